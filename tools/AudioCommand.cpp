// The replay format, one event per line ('#' starts a comment; a word with
// blanks goes in double quotes); the verbs and their syntax are the table
// kVerbs below, which the usage text is made from.
//
// A file holding the policy's log line "set device connection: D, S, A, X, O"
// is taken as a capture from a device: every such line is replayed as that
// report (an address logged as "(null)" as none), with the log's timestamp;
// lines of the replay format are used as well, and every other line is
// skipped.
#include "AudioCommand.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <cutils/properties.h>

#include "AudioReplay.h"
#include "CommandLine.h"
#include "DumpReader.h"
#include "HtmlPage.h"
#include "LineSource.h"
#include "LogcatReader.h"
#include "MixerThreadDump.h"
#include "Output.h"
#include "ReplayHistory.h"
#include "TraceEvents.h"
#include "Words.h"

namespace nbhost {

namespace {

// Reads the words of one event line; the first error names the bad word.
class Fields {
public:
    Fields(const std::vector<std::string>& words, const char* syntax)
        : mWords(words), mSyntax(syntax) {}
    const std::string& operator[](size_t i) const { return mWords[i]; }
    size_t size() const { return mWords.size(); }

    bool int32(size_t i, const char* name, int32_t& value) {
        return check(parseInt32(mWords[i], value), i, name);
    }
    bool uint32(size_t i, const char* name, uint32_t& value) {
        return check(parseUint32(mWords[i], value), i, name);
    }
    const std::string& error() const { return mError; }
    std::string fail(const std::string& what) {
        mError = "expected '" + std::string(mSyntax) + "': " + what;
        return mError;
    }

private:
    bool check(bool good, size_t i, const char* name) {
        if (!good && mError.empty())
            fail(std::string(name) + " '" + mWords[i] +
                 "' is not a 32-bit integer (decimal or 0x hexadecimal)");
        return good;
    }
    const std::vector<std::string>& mWords;
    const char* mSyntax;
    std::string mError;
};

struct Verb {
    const char* name;
    const char* syntax;
    size_t minWords, maxWords;  // including the verb
    const char* help;
    std::string (*run)(Fields& f, AudioReplay& replay);
};

const Verb kVerbs[] = {
    {"command", "command STATE ADDRESS [DEVICES [OUTPUT]]", 3, 5,
     "a policy command, a report of device 17\n                                  (DEVICES 0 and "
     "OUTPUT -1 unless given)",
     [](Fields& f, AudioReplay& replay) {
         int32_t state, output = -1;
         uint32_t devices = 0;
         if (!f.int32(1, "STATE", state) || (f.size() > 3 && !f.uint32(3, "DEVICES", devices)) ||
             (f.size() > 4 && !f.int32(4, "OUTPUT", output)))
             return f.error();
         replay.report(17, state, f[2].c_str(), devices, output);
         return std::string();
     }},
    {"connect", "connect DEVICE STATE ADDRESS DEVICES OUTPUT", 6, 6,
     "any device-connection report\n                                  (ADDRESS - for none)",
     [](Fields& f, AudioReplay& replay) {
         uint32_t device, devices;
         int32_t state, output;
         if (!f.uint32(1, "DEVICE", device) || !f.int32(2, "STATE", state) ||
             !f.uint32(4, "DEVICES", devices) || !f.int32(5, "OUTPUT", output))
             return f.error();
         replay.report(device, state, f[3] == "-" ? nullptr : f[3].c_str(), devices, output);
         return std::string();
     }},
    {"external", "external DEVICES", 2, 2, "ask isExternalAudioAllowed",
     [](Fields& f, AudioReplay& replay) {
         uint32_t devices;
         if (!f.uint32(1, "DEVICES", devices)) return f.error();
         replay.externalAllowed(devices);
         return std::string();
     }},
    {"output", "output PID HANDLE [STREAM]", 3, 4, "ask getOutput (STREAM 3, music, unless given)",
     [](Fields& f, AudioReplay& replay) {
         int32_t pid, handle, stream = 3;
         if (!f.int32(1, "PID", pid) || !f.int32(2, "HANDLE", handle) ||
             (f.size() > 3 && !f.int32(3, "STREAM", stream)))
             return f.error();
         replay.getOutput(pid, handle, stream);
         return std::string();
     }},
    {"property", "property KEY VALUE", 3, 3, "set a system property",
     [](Fields& f, AudioReplay& replay) {
         if (f[1].size() >= PROPERTY_KEY_MAX) return f.fail("KEY '" + f[1] + "' is too long");
         if (f[2].size() >= PROPERTY_VALUE_MAX)
             return f.fail("VALUE '" + f[2] + "' is longer than 91 bytes");
         if (property_set(f[1].c_str(), f[2].c_str()) != 0)
             return f.fail("the property store refused '" + f[1] + "'");
         replay.property(f[1], f[2]);
         return std::string();
     }},
    {"thread", "thread ID", 2, 2, "declare a mixer playback thread",
     [](Fields& f, AudioReplay& replay) {
         int32_t thread;
         if (!f.int32(1, "ID", thread)) return f.error();
         replay.addThread(thread);
         return std::string();
     }},
    {"track", "track THREAD PID STREAM OUTPUT", 5, 5,
     "declare a track (creator pid, stream, output)",
     [](Fields& f, AudioReplay& replay) {
         int32_t thread, stream, output;
         uint32_t pid;
         if (!f.int32(1, "THREAD", thread) || !f.uint32(2, "PID", pid) ||
             !f.int32(3, "STREAM", stream) || !f.int32(4, "OUTPUT", output))
             return f.error();
         replay.addTrack(thread, {pid, stream, output});
         return std::string();
     }},
    {"mute", "mute PID", 2, 2, "ask isScreenMute for a pid",
     [](Fields& f, AudioReplay& replay) {
         uint32_t pid;
         if (!f.uint32(1, "PID", pid)) return f.error();
         replay.screenMute(pid);
         return std::string();
     }},
    {"dump", "dump [policy|mixer]", 1, 2, "print the registries (both unless named)",
     [](Fields& f, AudioReplay& replay) {
         if (f.size() == 2 && f[1] != "policy" && f[1] != "mixer")
             return f.fail("'" + f[1] + "' is neither policy nor mixer");
         replay.dump(f.size() == 1 || f[1] == "policy", f.size() == 1 || f[1] == "mixer");
         return std::string();
     }},
};

std::string description() {
    std::string text =
        "Replays host events (default: standard input) against the library's policy\n"
        "side, whose messages reach its mixer side as on a device, and prints each\n"
        "report, message and track decision with its reason. After every message\n"
        "the two registries are compared through their dumps; a difference is\n"
        "printed when it appears (\"drift\"), changes and ends. A summary closes.\n"
        "\n"
        "Event lines ('#' starts a comment; quote a word with blanks):\n";
    for (const Verb& verb : kVerbs) {
        std::string left = std::string("  ") + verb.syntax;
        left.resize(std::max<size_t>(left.size() + 2, 34), ' ');
        if (left.size() + strlen(verb.help) > 79)
            left = left.substr(0, left.find_last_not_of(' ') + 1) + "\n" + std::string(34, ' ');
        text += left + verb.help + "\n";
    }
    text +=
        "Numbers are decimal or 0x hexadecimal (010 is ten, never octal).\n"
        "\n"
        "The ADDRESS of a policy command is \"OP>PAYLOAD\", fields joined by ':':\n"
        "  1>DISPLAY:STACK:TYPE     state 1: register the display and stack, e.g.\n"
        "                           \"1>0:3:0\"; other states remove the stack\n"
        "                           (\"1>2:-1:0\" removes display 2)\n"
        "  2>DISPLAY:STACK          state 1 mutes the stack (\"2>1:7\"); others unmute\n"
        "  0>SD:SS:DD:DS:ID,ID,...  state 1 moves the ids from display SD stack SS\n"
        "                           (-1: every other stack) to display DD stack DS,\n"
        "                           e.g. \"0>0:3:1:7:812\"; ID -1 alone empties DS\n"
        "\n"
        "A captured device log (in any logcat -v format and modifier, alone or in a\n"
        "bugreport; \"-\" follows a live one: adb logcat | nbfunc-host audio -) is\n"
        "replayed as it comes: each record of the policy's tag whose message is\n"
        "\"set device connection: D, S, ADDRESS, X, O\" becomes that report, with the\n"
        "log's time; every other line is skipped, event words included. A second\n"
        "boot, a new pid of the policy service or the clock going back starts fresh\n"
        "registries; a capture that starts mid-state is said (--seed sets the\n"
        "registries from a dump first). A bugreport's own mixer dump gives the\n"
        "playback threads and their tracks, whose decisions follow each message.\n"
        "FORMAT is threadtime, time, brief, process, tag, thread, long or raw (a\n"
        "-v raw log shows no header: name it).\n";
    return text;
}

const char kLogMarker[] = "set device connection: ";
const char kPolicyTag[] = "AudioPolicyManagerUtil";

// Reads "D, S, ADDRESS, X, O" (the address may itself hold ", ").
bool parseCapturedReport(const std::string& rest, uint32_t& device, int32_t& state,
                         std::string& address, bool& hasAddress, uint32_t& devices,
                         int32_t& output) {
    size_t first = rest.find(", ");
    if (first == std::string::npos) return false;
    size_t second = rest.find(", ", first + 2);
    size_t last = rest.rfind(", ");
    if (second == std::string::npos || last == std::string::npos || last <= second) return false;
    size_t beforeLast = rest.rfind(", ", last - 1);
    if (beforeLast == std::string::npos || beforeLast < second) return false;
    if (!parseUint32(rest.substr(0, first), device)) return false;
    if (!parseInt32(rest.substr(first + 2, second - first - 2), state)) return false;
    if (!parseUint32(rest.substr(beforeLast + 2, last - beforeLast - 2), devices)) return false;
    std::string tail = rest.substr(last + 2);
    while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t')) tail.pop_back();
    if (!parseInt32(tail, output)) return false;
    address = beforeLast >= second + 2 ? rest.substr(second + 2, beforeLast - second - 2) : "";
    hasAddress = address != "(null)";
    return true;
}

// The policy service's dump in a file (a bugreport, dumpsys output), for
// seeding the registries before a capture that starts mid-state.
bool readPolicyDump(const std::string& path, Registry& registry, std::string& where,
                    std::string& problem) {
    LineSource in(path);
    if (in.failed()) {
        problem = in.failure();
        return false;
    }
    std::string line, what;
    std::unique_ptr<DumpReader> reader;
    while (in.next(line)) {
        if (reader) {
            const DumpReader::Step step = reader->feed(line, what);
            if (step == DumpReader::Step::kRead) continue;
            if (step == DumpReader::Step::kError) {
                problem = in.name() + ":" + std::to_string(in.lineNumber()) + ": " + what;
                return false;
            }
            break;
        }
        DumpReader::Side side;
        std::string indent;
        if (DumpReader::isHeader(line, side, indent) && side == DumpReader::Side::kPolicy) {
            reader = std::make_unique<DumpReader>(side, indent);
            where = in.name() + ":" + std::to_string(in.lineNumber());
        }
    }
    if (in.failed()) {
        problem = in.failure();
        return false;
    }
    if (!reader) {
        problem = "no policy dump (\"" +
                  std::string(DumpReader::header(DumpReader::Side::kPolicy)) + "\") in " +
                  in.name();
        return false;
    }
    if (!reader->finish(what)) {
        problem = where + ": " + what;
        return false;
    }
    registry = reader->registry();
    return true;
}

// The services' own dump blocks in a capture (a bugreport holds the log and
// the dumps): read as they pass, compared with the replay at the end.
class DeviceDumps {
public:
    struct Block {
        bool read = false;
        int line = 0;
        Registry registry;
    };

    // One line of the input; false (with what) when a block's line could
    // not be read.
    bool feed(const std::string& line, int n, std::string& what) {
        if (mReader) {
            const DumpReader::Step step = mReader->feed(line, what);
            if (step == DumpReader::Step::kRead) return true;
            std::unique_ptr<DumpReader> reader = std::move(mReader);
            if (step == DumpReader::Step::kError) return false;
            if (!reader->finish(what)) return false;
            Block& block = mBlocks[mSide == DumpReader::Side::kPolicy ? 0 : 1];
            block.read = true;
            block.registry = reader->registry();
        }
        std::string indent;
        if (!DumpReader::isHeader(line, mSide, indent)) return true;
        Block& block = mBlocks[mSide == DumpReader::Side::kPolicy ? 0 : 1];
        if (block.line != 0) return true;  // the first of each is compared
        block.line = n;
        mReader = std::make_unique<DumpReader>(mSide, indent);
        return true;
    }
    bool finish(std::string& what) {
        if (!mReader) return true;
        std::unique_ptr<DumpReader> reader = std::move(mReader);
        if (!reader->finish(what)) return false;
        Block& block = mBlocks[mSide == DumpReader::Side::kPolicy ? 0 : 1];
        block.read = true;
        block.registry = reader->registry();
        return true;
    }
    const Block& policy() const { return mBlocks[0]; }
    const Block& mixer() const { return mBlocks[1]; }

private:
    std::unique_ptr<DumpReader> mReader;
    DumpReader::Side mSide = DumpReader::Side::kPolicy;
    Block mBlocks[2];
};

// The device's dump against the replay's final registry of the same side.
void compareWithDevice(Output& out, const std::string& file, const DeviceDumps::Block& block,
                       DumpReader::Side side, const Registry& replayed) {
    const std::string name = DumpReader::sideName(side);
    if (!block.read) return;
    const std::vector<Difference> differences =
        compareRegistries(block.registry, replayed, "device's dump", "replay");
    out.record("the device's " + name + " dump (" + file + ":" + std::to_string(block.line) +
                   ") against the replay's final " + name +
                   " registry: " + std::to_string(differences.size()) +
                   (differences.size() == 1 ? " difference" : " differences"),
               {{"kind", "deviceDump"},
                {"side", name},
                {"line", block.line},
                {"differences", static_cast<int>(differences.size())}});
    for (const Difference& d : differences)
        out.record("  device vs replay: " + d.subject + ": " + d.text,
                   {{"kind", "deviceDifference"},
                    {"side", name},
                    {"subject", d.subject},
                    {"aspect", d.aspect},
                    {"text", d.text}});
}

// A bugreport's mixer dump lists the playback threads and their tracks,
// which a captured log lacks: they stand in for thread and track lines, so
// that each message's track decisions are asked and explained. Said as
// taken, with what could not be read. A file that does not start as
// dumpstate writes a bugreport is not read twice.
void takeMixerThreads(const std::string& path, Output& out, AudioReplay& replay) {
    if (path == "-") return;
    LineSource in(path);
    if (!in.ok()) return;
    std::string line;
    bool bugreport = false;
    MixerThreadDump dump;
    while (!dump.done() && in.next(line)) {
        if (in.lineNumber() <= 3 && line.rfind("== dumpstate: ", 0) == 0) bugreport = true;
        if (in.lineNumber() == 3 && !bugreport) return;
        dump.feed(line, in.lineNumber());
    }
    dump.finish();
    if (!bugreport) return;
    if (!dump.found()) {
        out.record(
            "note: the bugreport holds no mixer dump (\"DUMP OF SERVICE "
            "media.audio_flinger:\"): no threads, so no track decisions",
            {{"kind", "notice"}, {"message", "no mixer threads"}});
        return;
    }
    size_t tracks = 0;
    for (const MixerThreadDump::Thread& t : dump.threads()) tracks += t.tracks.size();
    std::string text = "threads from the mixer's dump (" + in.name() + ":" +
                       std::to_string(dump.sectionLine()) + "): ";
    if (dump.threads().empty()) {
        text += "no playback thread listed, so no track decisions";
    } else {
        text += std::to_string(dump.threads().size()) +
                (dump.threads().size() == 1 ? " playback thread, " : " playback threads, ") +
                std::to_string(tracks) + (tracks == 1 ? " track" : " tracks");
    }
    Json::Value threads(Json::arrayValue);
    for (const MixerThreadDump::Thread& t : dump.threads()) {
        std::string listed;
        Json::Value list(Json::arrayValue);
        for (const MixerThreadDump::Track& track : t.tracks) {
            listed += (listed.empty() ? "" : ", ") + std::string("pid ") +
                      std::to_string(track.pid) + " stream " + std::to_string(track.stream);
            list.append(jsonObject({{"pid", track.pid}, {"stream", track.stream}}));
        }
        std::string about = t.name;
        if (!t.type.empty()) about += (about.empty() ? "" : ", ") + t.type;
        text += "\n  thread " + std::to_string(t.handle) +
                (about.empty() ? "" : " (" + about + ")") + ": " +
                (listed.empty() ? "no tracks" : listed);
        threads.append(jsonObject({{"thread", t.handle},
                                   {"line", t.line},
                                   {"name", t.name},
                                   {"type", t.type},
                                   {"tracks", list}}));
    }
    Json::Value problems(Json::arrayValue);
    for (const std::string& problem : dump.problems()) {
        text += "\n  not read: " + problem;
        problems.append(problem);
    }
    out.record(text, {{"kind", "mixerThreads"},
                      {"line", dump.sectionLine()},
                      {"threads", threads},
                      {"problems", problems}});
    for (const MixerThreadDump::Thread& t : dump.threads()) {
        replay.addThread(t.handle);
        for (const MixerThreadDump::Track& track : t.tracks)
            replay.addTrack(t.handle, {track.pid, track.stream, t.handle});
    }
}

// What a capture's lines say about the services besides the reports: the
// policy service's pid and the clock, to see a restart; where the reports
// come from, to take only the service's own.
struct CaptureState {
    int servicePid = -1;
    std::string serviceUid;  // where -v uid shows it
    double lastSeconds = -1;
    bool recordsSinceBanner = false;
    bool toldNoTag = false;
    int records = 0;  // log records of the capture's format
};

// "12-31 09:14:05.301" as --since and --until give it, checked once the
// capture's first time is known.
struct TimeBound {
    std::string text;
    bool resolved = false;
    double seconds = 0;
};

}  // namespace

int runAudio(int argc, char** argv) {
    CommandLine args(
        "audio", "[FILE|-]",
        {{"dump", nullptr, "print both dumps at the end"},
         {"timeline", nullptr, "print each pid's display, stack and mute state over time"},
         {"html", "FILE", "also write the replay as a self-contained HTML page"},
         {"trace", "FILE", "also write the replay as trace events (JSON) for Perfetto"},
         {"format", "FORMAT", "read a log of this logcat -v format (default: as it shows)"},
         {"tag", "TAG", "the tag of the policy's reports (default AudioPolicyManagerUtil)"},
         {"pid", "PID", "take only log records of this process id"},
         {"since", "TIME", "skip log records before TIME (as the log writes it)"},
         {"until", "TIME", "skip log records after TIME"},
         {"seed", "FILE", "first set the registries to the policy dump in FILE"}},
        description());
    int status = args.parse(argc, argv, 0, 1);
    if (status >= 0) return status;
    LogFormat forced = LogFormat::kNone;
    if (args.has("format")) {
        forced = LogcatReader::formatNamed(args.value("format"));
        if (forced == LogFormat::kNone)
            return args.fail(
                "--format needs one of threadtime, time, brief, process, tag, "
                "thread, long, raw: " +
                args.value("format"));
    }
    const std::string wantedTag = args.has("tag") ? args.value("tag") : kPolicyTag;
    int32_t wantedPid = -1;
    if (args.has("pid") && (!parseInt32(args.value("pid"), wantedPid) || wantedPid < 0))
        return args.fail("--pid needs a process id: " + args.value("pid"));
    LogcatReader reader(forced);
    TimeBound since{args.has("since") ? args.value("since") : ""};
    TimeBound until{args.has("until") ? args.value("until") : ""};
    for (TimeBound* bound : {&since, &until}) {
        double ignored;
        if (!bound->text.empty() && !LogcatReader(forced).parseTime(bound->text, ignored))
            return args.fail(
                "--since and --until need a time as the log writes it "
                "(12-31 09:14:05.301, 2026-12-31 09:14:05.301 or 1767172445.301): " +
                bound->text);
    }
    Registry seed;
    std::string seedWhere;
    if (args.has("seed")) {
        std::string problem;
        if (!readPolicyDump(args.value("seed"), seed, seedWhere, problem)) {
            fprintf(stderr, "nbfunc-host audio: --seed: %s\n", problem.c_str());
            return 2;
        }
    }
    std::string path = args.operands().empty() ? "-" : args.operands()[0];
    LineSource in(path);
    if ((status = checkInput(in, "audio")) >= 0) return status;

    Output out(args.json(), args.strict());
    ReplayHistory history;
    history.keep = args.has("html") || args.has("timeline") || args.has("trace");
    AudioReplay replay(out, history);
    takeMixerThreads(path, out, replay);
    if (args.has("seed")) replay.seed(seed, seedWhere);
    std::vector<std::string> words;
    std::string what;
    int events = 0;
    // The input is read as it comes, so that a live log (adb logcat | ...)
    // is followed: the first line that says something decides whether it
    // is a file of events or a captured log.
    enum class Mode {
        kUndecided,
        kEvents,
        kCapture
    } mode = forced == LogFormat::kNone ? Mode::kUndecided : Mode::kCapture;
    CaptureState capture;
    DeviceDumps deviceDumps;
    bool stopped = false;
    int lastEventLine = 0;
    std::string line;

    auto formatSaid = [&]() {
        const char* name = LogcatReader::formatName(reader.format());
        return *name ? std::string(" (read as logcat -v ") + name + ")" : std::string();
    };
    auto fail = [&](int n, const std::string& message) {
        replay.noteError(message);
        return out.error(in.name(), n, message);
    };

    // One report of the policy, from a log record's message.
    auto captured = [&](int n, const LogRecord& record) {
        const std::string rest = record.message.substr(strlen(kLogMarker));
        uint32_t device, devices;
        int32_t state, output;
        std::string address;
        bool hasAddress;
        if (!parseCapturedReport(rest, device, state, address, hasAddress, devices, output))
            return fail(n,
                        "expected \"set device connection: DEVICE, STATE, ADDRESS, DEVICES, "
                        "OUTPUT\", got \"" +
                            record.message + "\"" + formatSaid());
        ++events;
        lastEventLine = n;
        replay.report(device, state, hasAddress ? address.c_str() : nullptr, devices, output);
        return true;
    };

    auto captureRecord = [&](int n, const LogRecord& record) {
        ++capture.records;
        capture.recordsSinceBanner = true;
        replay.setSource(n, record.time, record.seconds);
        if (record.seconds >= 0) {
            for (TimeBound* bound : {&since, &until}) {
                if (!bound->text.empty() && !bound->resolved) {
                    reader.parseTime(bound->text, bound->seconds);
                    bound->resolved = true;
                }
            }
            if (!since.text.empty() && record.seconds < since.seconds) return true;
            if (!until.text.empty() && record.seconds > until.seconds) return true;
        }
        if (wantedPid >= 0 && record.pid >= 0 && record.pid != wantedPid) return true;
        const bool ours = record.message.rfind(kLogMarker, 0) == 0 &&
                          (record.tag.empty() ? record.format == LogFormat::kRaw ||
                                                    record.format == LogFormat::kThread
                                              : record.tag == wantedTag) &&
                          (record.priority == 0 || record.priority == 'D');
        // The clock going back (past the small disorder of merged buffers)
        // means a second capture or boot.
        const bool clockBack = record.seconds >= 0 && capture.lastSeconds >= 0 &&
                               record.seconds + 2 < capture.lastSeconds;
        if (record.seconds >= 0) capture.lastSeconds = record.seconds;
        if (clockBack && capture.servicePid >= 0) {
            replay.restart("the log's clock went back from " +
                           std::to_string(static_cast<long long>(capture.lastSeconds)) + " s");
            capture.servicePid = -1;
        }
        if (!ours) return true;
        if (record.tag.empty() && !capture.toldNoTag) {
            capture.toldNoTag = true;
            out.record(std::string("note: the -v ") + LogcatReader::formatName(record.format) +
                           " format shows no tag: reports are known by their text alone",
                       {{"kind", "notice"}, {"line", n}, {"message", "format without tags"}});
        }
        // Any app may log with the policy's tag; where the log shows uids,
        // a report from another uid than the service's is not the service's.
        if (!record.uid.empty()) {
            if (capture.serviceUid.empty()) capture.serviceUid = record.uid;
            if (record.uid != capture.serviceUid) {
                out.record(
                    "line " + std::to_string(n) + ": a report with the policy's tag from uid " +
                        record.uid + " (pid " + std::to_string(record.pid) +
                        "), not the policy service's uid " + capture.serviceUid + ": skipped",
                    {{"kind", "notice"},
                     {"line", n},
                     {"message", "report from another uid"},
                     {"uid", record.uid},
                     {"pid", record.pid}});
                return true;
            }
        }
        if (record.pid >= 0) {
            if (capture.servicePid >= 0 && record.pid != capture.servicePid)
                replay.restart("the policy service's pid changed from " +
                               std::to_string(capture.servicePid) + " to " +
                               std::to_string(record.pid));
            capture.servicePid = record.pid;
        }
        return captured(n, record);
    };

    // A capture line, which may hold two records glued together.
    auto captureLine = [&](int n, const std::string& text) {
        LogRecord record;
        const LogcatReader::Kind kind = reader.read(text, record);
        if (kind == LogcatReader::Kind::kBanner) {
            if (record.message == "--------- beginning of main" && capture.recordsSinceBanner &&
                capture.servicePid >= 0) {
                replay.setSource(n, "", -1);
                replay.restart("a second \"--------- beginning of main\"");
                capture.servicePid = -1;
            }
            capture.recordsSinceBanner = false;
            return true;
        }
        if (kind != LogcatReader::Kind::kRecord) return true;
        // A second report's header inside this one: two records on one line.
        const size_t first = text.find(kLogMarker);
        const size_t second =
            first == std::string::npos ? first : text.find(kLogMarker, first + strlen(kLogMarker));
        if (second != std::string::npos) {
            size_t split = std::string::npos;
            LogRecord probe;
            size_t messageStart = 0;
            if (reader.format() == LogFormat::kRaw) {
                split = second;
            } else {
                const size_t low = second > first + 200 ? second - 200 : first + strlen(kLogMarker);
                for (size_t pos = low; pos < second && split == std::string::npos; ++pos) {
                    LogcatReader trial(reader.format());
                    if (trial.parseHeader(text, pos, reader.format(), probe, messageStart) &&
                        messageStart == second)
                        split = pos;
                }
            }
            if (split != std::string::npos) {
                out.record(
                    "note: line " + std::to_string(n) +
                        " holds two log records (the second starts at byte " +
                        std::to_string(split + 1) + "): both are read",
                    {{"kind", "notice"}, {"line", n}, {"message", "two records on one line"}});
                LogRecord firstRecord = record;
                firstRecord.message =
                    record.message.substr(0, record.message.size() - (text.size() - split));
                if (!captureRecord(n, firstRecord)) return false;
                LogRecord secondRecord;
                if (reader.read(text.substr(split), secondRecord) != LogcatReader::Kind::kRecord)
                    return true;
                return captureRecord(n, secondRecord);
            }
        }
        return captureRecord(n, record);
    };

    auto eventLine = [&](int n, const std::string& text) {
        replay.setSource(n, "", -1);
        if (!splitWords(text, words, what)) return fail(n, what);
        if (words.empty()) return true;
        const Verb* verb = nullptr;
        for (const Verb& v : kVerbs) {
            if (words[0] == v.name) verb = &v;
        }
        if (verb == nullptr) {
            std::string names;
            for (const Verb& v : kVerbs) names += std::string(names.empty() ? "" : ", ") + v.name;
            return fail(n, "expected an event (" + names + "), got '" + words[0] + "'");
        }
        Fields fields(words, verb->syntax);
        std::string error;
        if (words.size() < verb->minWords) {
            const size_t needed = verb->minWords - 1, got = words.size() - 1;
            error = fields.fail("'" + words[0] + "' needs " +
                                (verb->minWords == verb->maxWords ? "" : "at least ") +
                                std::to_string(needed) + (needed == 1 ? " word" : " words") +
                                " after it, got " + std::to_string(got));
        } else if (words.size() > verb->maxWords) {
            error = fields.fail("got an extra word '" + words[verb->maxWords] + "'");
        } else {
            error = verb->run(fields, replay);
        }
        if (!error.empty()) return fail(n, error);
        ++events;
        lastEventLine = n;
        return true;
    };

    while (!stopped && in.next(line)) {
        const int n = in.lineNumber();
        if (mode == Mode::kUndecided) {
            // A file of events starts with events, comments or blank lines;
            // anything else is taken as a captured log (its first record
            // header says its format).
            if (!splitWords(line, words, what) || !words.empty()) {
                bool verb = false;
                for (const Verb& v : kVerbs) verb = verb || (!words.empty() && words[0] == v.name);
                mode = verb && line.find(kLogMarker) == std::string::npos ? Mode::kEvents
                                                                          : Mode::kCapture;
            }
        }
        if (mode == Mode::kCapture) {
            std::string problem;
            if (!deviceDumps.feed(line, n, problem)) stopped = !fail(n, problem);
            if (!stopped) stopped = !captureLine(n, line);
        } else if (mode == Mode::kEvents) {
            stopped = !eventLine(n, line);
        }
        out.flush();
    }
    if ((status = checkInput(in, "audio")) >= 0) return status;
    if (in.crOnlyLines() > 0)
        out.record("note: " + std::to_string(in.crOnlyLines()) +
                       (in.crOnlyLines() == 1 ? " line ends" : " lines end") +
                       " with a carriage return alone; each was read as a line",
                   {{"kind", "notice"}, {"message", "carriage return line ends"}});
    if (in.lastLineUnended() && lastEventLine == in.lineNumber() && lastEventLine > 0) {
        const std::string said = "the input ends inside line " + std::to_string(lastEventLine) +
                                 " (no newline after it): its event may be cut short";
        fprintf(stderr, "%s:%d: warning: %s\n", in.name().c_str(), lastEventLine, said.c_str());
        out.record("note: " + said,
                   {{"kind", "notice"}, {"line", lastEventLine}, {"message", "last line unended"}});
    }
    if (mode == Mode::kCapture && capture.records == 0 && !stopped)
        fail(in.lineNumber(),
             "no log record found: the input is neither events nor a log in a "
             "format logcat writes (a -v raw log shows no header: use --format raw)");
    if (mode == Mode::kCapture && !stopped) {
        std::string problem;
        if (!deviceDumps.finish(problem)) fail(in.lineNumber(), problem);
        replay.setSource(0, "", -1);
        compareWithDevice(out, in.name(), deviceDumps.policy(), DumpReader::Side::kPolicy,
                          replay.policyNow());
        compareWithDevice(out, in.name(), deviceDumps.mixer(), DumpReader::Side::kMixer,
                          replay.mixerNow());
    }
    if (args.has("dump")) {
        replay.setSource(0, "", -1);
        replay.dump(true, true);
    }
    replay.finish(args.has("timeline"), events, out.errors());
    out.flush();
    if (args.has("html")) {
        std::string problem;
        if (!writeHtmlPage(history, "nbfunc-host audio " + in.name(), args.value("html"),
                           problem)) {
            fprintf(stderr, "nbfunc-host audio: %s\n", problem.c_str());
            return 2;
        }
    }
    if (args.has("trace")) {
        std::string problem;
        if (!writeTraceEvents(history, args.value("trace"), problem)) {
            fprintf(stderr, "nbfunc-host audio: %s\n", problem.c_str());
            return 2;
        }
    }
    return out.status();
}

}  // namespace nbhost
