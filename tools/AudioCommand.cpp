// The replay format, one event per line ('#' starts a comment; a word with
// blanks goes in double quotes):
//
//   command STATE ADDRESS [DEVICES [OUTPUT]]   a device-17 report (a policy
//                                              command); DEVICES 0 and OUTPUT
//                                              -1 unless given
//   connect DEVICE STATE ADDRESS DEVICES OUTPUT  any device-connection report;
//                                              ADDRESS "-" stands for none
//   property KEY VALUE                         sets a system property
//   thread ID                                  declares a mixer playback thread
//   track THREAD PID STREAM OUTPUT             declares a track on a thread
//   mute PID                                   asks isScreenMute for a pid
//   dump [policy|mixer]                        prints the dumps (both when not
//                                              given)
//
// A file holding the policy's log line "set device connection: D, S, A, X, O"
// is taken as a capture from a device: every such line is replayed as that
// report (an address logged as "(null)" as none), lines of the format above
// are used as well, and every other line is skipped.
#include "AudioCommand.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <cutils/properties.h>

#include "Args.h"
#include "AudioReplay.h"
#include "LineSource.h"
#include "Output.h"
#include "Words.h"

namespace nbhost {

namespace {

const char kUsage[] =
    "usage: nbfunc-host audio [--dump] [--json] [--strict] [FILE|-]\n"
    "\n"
    "Replays host events (default: standard input) against the library's policy\n"
    "side, whose messages reach its mixer side as on a device, and prints each\n"
    "report, message and track decision.\n"
    "\n"
    "Event lines ('#' starts a comment):\n"
    "  command STATE ADDRESS [DEVICES [OUTPUT]]     a policy command (device 17)\n"
    "  connect DEVICE STATE ADDRESS DEVICES OUTPUT  any report; ADDRESS - for none\n"
    "  property KEY VALUE                           set a system property\n"
    "  thread ID                                    declare a mixer playback thread\n"
    "  track THREAD PID STREAM OUTPUT               declare a track on a thread\n"
    "  mute PID                                     ask whether a pid is muted\n"
    "  dump [policy|mixer]                          print the dumps\n"
    "\n"
    "A captured device log is replayed as it is: each line holding\n"
    "\"set device connection: D, S, ADDRESS, X, O\" becomes that report.\n"
    "--dump prints both dumps at the end.\n";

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
    Args args(argc, argv, {"dump"}, {});
    int status = args.checkUsage("audio", kUsage, 1);
    if (status >= 0) return status;
    std::string path = args.operands().empty() ? "-" : args.operands()[0];
    LineSource in(path);
    if (!in.ok()) {
        fprintf(stderr, "nbfunc-host audio: cannot open %s\n", path.c_str());
        return 2;
    }
    // The whole input first: whether it is a device capture decides how
    // lines that fit no event are treated.
    std::vector<std::string> lines;
    std::string line;
    bool capture = false;
    while (in.next(line)) {
        capture = capture || line.find(kLogMarker) != std::string::npos;
        lines.push_back(line);
    }

    Output out(args.has("json"), args.has("strict"));
    AudioReplay replay(out);
    std::vector<std::string> words;
    std::string what;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::string& text = lines[i];
        replay.setLine(n);
        auto fail = [&](const std::string& message) { return out.error(in.name(), n, message); };

        size_t marker = text.find(kLogMarker);
        if (marker != std::string::npos) {
            uint32_t device, devices;
            int32_t state, output;
            std::string address;
            bool hasAddress;
            if (!parseCapturedReport(text.substr(marker + strlen(kLogMarker)), device, state,
                                     address, hasAddress, devices, output)) {
                if (!fail("expected \"set device connection: DEVICE, STATE, ADDRESS, DEVICES, "
                          "OUTPUT\""))
                    break;
                continue;
            }
            replay.report(device, state, hasAddress ? address.c_str() : nullptr, devices, output);
            continue;
        }
        if (!splitWords(text, words, what)) {
            if (capture) continue;
            if (!fail(what)) break;
            continue;
        }
        if (words.empty()) continue;
        const std::string& verb = words[0];
        bool good = true;
        std::string expected;
        if (verb == "command") {
            int32_t state, output = -1;
            uint32_t devices = 0;
            expected =
                "'command STATE ADDRESS [DEVICES [OUTPUT]]' with integer STATE, DEVICES and OUTPUT";
            good = words.size() >= 3 && words.size() <= 5 && parseInt32(words[1], state) &&
                   (words.size() < 4 || parseUint32(words[3], devices)) &&
                   (words.size() < 5 || parseInt32(words[4], output));
            if (good) replay.report(17, state, words[2].c_str(), devices, output);
        } else if (verb == "connect") {
            uint32_t device, devices;
            int32_t state, output;
            expected =
                "'connect DEVICE STATE ADDRESS DEVICES OUTPUT' with integers (ADDRESS - for none)";
            good = words.size() == 6 && parseUint32(words[1], device) &&
                   parseInt32(words[2], state) && parseUint32(words[4], devices) &&
                   parseInt32(words[5], output);
            if (good)
                replay.report(device, state, words[3] == "-" ? nullptr : words[3].c_str(), devices,
                              output);
        } else if (verb == "property") {
            expected = "'property KEY VALUE' (a value of at most 91 bytes)";
            good = words.size() == 3 && property_set(words[1].c_str(), words[2].c_str()) == 0;
            if (good) {
                out.record(
                    "property " + words[1] + " = \"" + words[2] + "\"",
                    {{"kind", "property"}, {"line", n}, {"key", words[1]}, {"value", words[2]}});
            }
        } else if (verb == "thread") {
            int32_t thread;
            expected = "'thread ID' with an integer ID";
            good = words.size() == 2 && parseInt32(words[1], thread);
            if (good) replay.addThread(thread);
        } else if (verb == "track") {
            int32_t thread, stream, output;
            uint32_t pid;
            expected = "'track THREAD PID STREAM OUTPUT' with integers";
            good = words.size() == 5 && parseInt32(words[1], thread) &&
                   parseUint32(words[2], pid) && parseInt32(words[3], stream) &&
                   parseInt32(words[4], output);
            if (good) replay.addTrack(thread, {pid, stream, output});
        } else if (verb == "mute") {
            uint32_t pid;
            expected = "'mute PID' with an integer PID";
            good = words.size() == 2 && parseUint32(words[1], pid);
            if (good) replay.screenMute(pid);
        } else if (verb == "dump") {
            expected = "'dump', 'dump policy' or 'dump mixer'";
            good = words.size() == 1 ||
                   (words.size() == 2 && (words[1] == "policy" || words[1] == "mixer"));
            if (good)
                replay.dump(words.size() == 1 || words[1] == "policy",
                            words.size() == 1 || words[1] == "mixer");
        } else {
            if (capture) continue;  // any other line of a device log
            good = false;
            expected = "an event: command, connect, property, thread, track, mute or dump (got '" +
                       verb + "')";
        }
        if (!good && !fail("expected " + expected)) break;
    }
    if (args.has("dump")) {
        replay.setLine(0);
        replay.dump(true, true);
    }
    return out.status();
}

}  // namespace nbhost
