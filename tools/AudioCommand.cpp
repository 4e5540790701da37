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

#include <string>
#include <vector>

#include <cutils/properties.h>

#include "AudioReplay.h"
#include "CommandLine.h"
#include "HtmlPage.h"
#include "LineSource.h"
#include "Output.h"
#include "ReplayHistory.h"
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
        "A captured device log is replayed as it is: each line holding\n"
        "\"set device connection: D, S, ADDRESS, X, O\" becomes that report, with the\n"
        "log's timestamp; event lines count too and all other lines are skipped.\n";
    return text;
}

const char kLogMarker[] = "set device connection: ";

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

}  // namespace

int runAudio(int argc, char** argv) {
    CommandLine args(
        "audio", "[FILE|-]",
        {{"dump", nullptr, "print both dumps at the end"},
         {"timeline", nullptr, "print each pid's display, stack and mute state over time"},
         {"html", "FILE", "also write the replay as a self-contained HTML page"}},
        description());
    int status = args.parse(argc, argv, 0, 1);
    if (status >= 0) return status;
    std::string path = args.operands().empty() ? "-" : args.operands()[0];
    LineSource in(path);
    if ((status = checkInput(in, "audio")) >= 0) return status;
    // The whole input first: whether it is a device capture decides how
    // lines that fit no event are treated.
    std::vector<std::string> lines;
    std::string line;
    bool capture = false;
    while (in.next(line)) {
        capture = capture || line.find(kLogMarker) != std::string::npos;
        lines.push_back(line);
    }
    if ((status = checkInput(in, "audio")) >= 0) return status;

    Output out(args.json(), args.strict());
    ReplayHistory history;
    AudioReplay replay(out, history);
    std::vector<std::string> words;
    std::string what;
    int events = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::string& text = lines[i];
        std::string time;
        double seconds = -1;
        logTimestamp(text, time, seconds);
        replay.setSource(n, time, seconds);
        auto fail = [&](const std::string& message) {
            replay.noteError(message);
            return out.error(in.name(), n, message);
        };

        size_t marker = text.find(kLogMarker);
        if (marker != std::string::npos) {
            uint32_t device, devices;
            int32_t state, output;
            std::string address;
            bool hasAddress;
            if (!parseCapturedReport(text.substr(marker + strlen(kLogMarker)), device, state,
                                     address, hasAddress, devices, output)) {
                if (!fail("expected \"set device connection: DEVICE, STATE, ADDRESS, DEVICES, "
                          "OUTPUT\", got \"" +
                          text.substr(marker) + "\""))
                    break;
                continue;
            }
            ++events;
            replay.report(device, state, hasAddress ? address.c_str() : nullptr, devices, output);
            continue;
        }
        if (!splitWords(text, words, what)) {
            if (capture) continue;
            if (!fail(what)) break;
            continue;
        }
        if (words.empty()) continue;
        const Verb* verb = nullptr;
        for (const Verb& v : kVerbs) {
            if (words[0] == v.name) verb = &v;
        }
        if (verb == nullptr) {
            if (capture) continue;  // any other line of a device log
            std::string names;
            for (const Verb& v : kVerbs) names += std::string(names.empty() ? "" : ", ") + v.name;
            if (!fail("expected an event (" + names + "), got '" + words[0] + "'")) break;
            continue;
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
        if (error.empty()) {
            ++events;
        } else if (!fail(error)) {
            break;
        }
    }
    if (args.has("dump")) {
        replay.setSource(0, "", -1);
        replay.dump(true, true);
    }
    replay.finish(args.has("timeline"), events, out.errors());
    if (args.has("html")) {
        std::string problem;
        if (!writeHtmlPage(history, "nbfunc-host audio " + in.name(), args.value("html"),
                           problem)) {
            fprintf(stderr, "nbfunc-host audio: %s\n", problem.c_str());
            return 2;
        }
    }
    return out.status();
}

}  // namespace nbhost
