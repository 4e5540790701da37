// The host tool's --json output read back with a JSON parser: every line is
// one object, and the records carry what the text shows, as numbers where
// JSON numbers can hold them.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "ToolRun.h"
#include "support/io/BesideThisProgram.h"
#include "support/io/WaitForChild.h"

extern char** environ;

namespace {

using json = Json::Value;

// One line of output as JSON; false when it is not exactly one JSON value.
bool parse(const std::string& line, json& object) {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(line.data(), line.data() + line.size(), &object, &errors);
}

json array(std::initializer_list<json> items) {
    json list(Json::arrayValue);
    for (const json& item : items) list.append(item);
    return list;
}

// Runs nbfunc-host with args from the source folder and parses each line.
std::vector<json> records(const std::vector<std::string>& args, int expectedStatus = 0) {
    std::vector<std::string> argv{NBFUNC_HOST_TOOL};
    for (const std::string& arg : args) {
        const bool file = arg.rfind("examples/", 0) == 0 || arg.rfind("tests/", 0) == 0;
        argv.push_back(file ? nbio::besideThisProgram(NBFUNC_SOURCE_DIR) + "/" + arg : arg);
    }
    nbtools::ToolRun run = nbtools::runProgram(argv);
    EXPECT_EQ(expectedStatus, run.status) << run.errors;
    std::vector<json> parsed;
    for (const std::string& line : nbtools::linesOf(run.output)) {
        json object;
        EXPECT_TRUE(parse(line, object)) << "not JSON: " << line;
        EXPECT_TRUE(object.isObject()) << line;
        if (object.isObject()) parsed.push_back(object);
    }
    return parsed;
}

std::vector<json> ofKind(const std::vector<json>& all, const std::string& kind) {
    std::vector<json> some;
    for (const json& r : all)
        if (r.get("kind", "").asString() == kind) some.push_back(r);
    return some;
}

TEST(NbfuncHostJson, TypicalEventCarriesReasonsDriftAndSummary) {
    const std::vector<json> all =
        records({"audio", "--quiet-log", "--json", "examples/typical-event.txt"});
    const std::vector<json> tracks = ofKind(all, "track");
    ASSERT_EQ(18u, tracks.size());
    for (const json& t : tracks) {
        EXPECT_TRUE(t["pid"].isUInt()) << t;
        EXPECT_TRUE(t["line"].isInt()) << t;
        EXPECT_TRUE(t["invalidate"].isBool()) << t;
        EXPECT_FALSE(t["invalidateReason"].asString().empty()) << t;
        EXPECT_FALSE(t["muteReason"].asString().empty()) << t;
        EXPECT_EQ(std::string::npos, t["invalidateReason"].asString().find("unexplained")) << t;
    }
    // The move of 812 to the external display, with where it came from.
    bool moved = false;
    for (const json& t : tracks)
        moved =
            moved || (t["pid"] == 812 && t["line"] == 22 &&
                      t["invalidateReason"] == "moved from display 0 stack 3 to display 1 stack 7");
    EXPECT_TRUE(moved);

    const std::vector<json> drift = ofKind(all, "drift");
    ASSERT_EQ(1u, drift.size());
    EXPECT_EQ(json("open"), drift[0]["state"]);
    EXPECT_EQ(json("display 1 stack 7"), drift[0]["subject"]);
    EXPECT_EQ(json(31), drift[0]["line"]);

    const std::vector<json> summary = ofKind(all, "summary");
    ASSERT_EQ(1u, summary.size());
    EXPECT_EQ(json(14), summary[0]["events"]);
    EXPECT_EQ(json(0), summary[0]["errors"]);
    EXPECT_EQ(array({812, 815, 900}), summary[0]["pids"]);
    ASSERT_EQ(1u, summary[0]["openDifferences"].size());
    EXPECT_EQ(json("display 1 stack 7"), summary[0]["openDifferences"][0]["subject"]);

    const std::vector<json> mutes = ofKind(all, "muteQuery");
    ASSERT_EQ(2u, mutes.size());
    EXPECT_EQ(json(true), mutes[0]["muted"]);
    EXPECT_EQ(json("display 1 stack 7 is muted"), mutes[0]["reason"]);
}

TEST(NbfuncHostJson, DeviceLogTimelineKeepsLinesAndTimestamps) {
    const std::vector<json> all =
        records({"audio", "--quiet-log", "--json", "--timeline", "examples/device-log.txt"});
    const std::vector<json> reports = ofKind(all, "report");
    ASSERT_EQ(6u, reports.size());
    EXPECT_EQ(json("12-31 09:14:05.301"), reports[0]["time"]);
    json pid815;
    for (const json& t : ofKind(all, "timeline"))
        if (t["pid"] == 815) pid815 = t;
    ASSERT_TRUE(pid815.isObject());
    const json& changes = pid815["changes"];
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ(json(6), changes[0]["line"]);
    EXPECT_EQ(json("12-31 09:14:06.020"), changes[0]["time"]);
    EXPECT_EQ(json(0), changes[0]["display"]);
    EXPECT_EQ(json(3), changes[0]["stack"]);
    EXPECT_EQ(json(2), changes[1]["display"]);
    EXPECT_EQ(json(7), changes[1]["stack"]);
    EXPECT_EQ(json("12-31 09:14:11.590"), changes[2]["time"]);
    EXPECT_EQ(json(false), changes[2]["held"]);
}

TEST(NbfuncHostJson, RoutingQueriesAnswerWithReasons) {
    const std::vector<json> all =
        records({"audio", "--quiet-log", "--json", "examples/external-audio.txt"});
    const std::vector<json> external = ofKind(all, "external");
    ASSERT_EQ(6u, external.size());
    // The property switches the empty-external-display rule off and on.
    EXPECT_EQ(json(true), external[2]["allowed"]);
    EXPECT_EQ(json(false), external[3]["allowed"]);
    EXPECT_NE(std::string::npos,
              external[3]["reason"].asString().find("dev.velomir.audio_flocal is 1"));
    const std::vector<json> outputs = ofKind(all, "output");
    ASSERT_EQ(2u, outputs.size());
    EXPECT_EQ(json(13), outputs[0]["output"]);
    EXPECT_EQ(json(1), outputs[1]["stream"]);
}

TEST(NbfuncHostJson, FloatsAreNumbersAndOnlyNonFiniteOnesText) {
    const std::vector<json> all =
        records({"touch", "--json", "--viewport", "0,0,1920,1080", "--rect", "100,200,960,540",
                 "tests/tools/inputs/touch-edges.txt"});
    ASSERT_EQ(7u, all.size());
    EXPECT_TRUE(all[0]["in"][0][0].isNumeric());
    EXPECT_EQ(json(100.0), all[0]["in"][0][0]);
    EXPECT_EQ(json("nan"), all[5]["in"][0][0]);
    EXPECT_EQ(json("inf"), all[5]["in"][0][1]);
    EXPECT_EQ(json(1080.0), all[5]["out"][0][1]);
    const std::vector<json> rotated =
        records({"sensor", "rotate", "--json", "examples/sensor-rotate.txt"});
    ASSERT_FALSE(rotated.empty());
    EXPECT_EQ(array({-2.0, 1.0, 9.8}), rotated[0]["out"]);
}

TEST(NbfuncHostJson, DumpsReportBlocksAndDifferences) {
    const std::vector<json> all = records({"dumps", "--json", "examples/bugreport.txt"});
    const std::vector<json> blocks = ofKind(all, "block");
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(json(25), blocks[0]["line"]);
    EXPECT_EQ(json(9), blocks[1]["line"]);
    const std::vector<json> differences = ofKind(all, "difference");
    ASSERT_EQ(2u, differences.size());
    EXPECT_EQ(json("ids"), differences[0]["aspect"]);
    EXPECT_EQ(json("display 1 stack 7"), differences[1]["subject"]);

    const std::vector<json> missing =
        records({"dumps", "--json", "examples/bugreport-mixer-missing.txt"}, 1);
    const std::vector<json> missingBlocks = ofKind(missing, "block");
    ASSERT_EQ(2u, missingBlocks.size());
    EXPECT_EQ(json(false), missingBlocks[1]["found"]);
    EXPECT_TRUE(ofKind(missing, "summary")[0]["differences"].isNull());
}

TEST(NbfuncHostJson, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // A property value holding a lone 0xff, a cut two-byte sequence and an
    // escape byte: the line must stay one JSON object, valid UTF-8, with
    // the escape byte written as an escape.
    const std::string path = testing::TempDir() + "/nbfunc-host-not-utf8.txt";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("property persist.test.bytes \"a\xff\xc3\x1b\xc3\xa9\"\n", file);
    fclose(file);
    const std::vector<json> all = records({"audio", "--quiet-log", "--json", path});
    const std::vector<json> properties = ofKind(all, "property");
    ASSERT_EQ(1u, properties.size());
    EXPECT_EQ(json("a\xEF\xBF\xBD\xEF\xBF\xBD\x1b\xC3\xA9"), properties[0]["value"]);
    const nbtools::ToolRun run =
        nbtools::runProgram({NBFUNC_HOST_TOOL, "audio", "--quiet-log", "--json", path});
    EXPECT_NE(std::string::npos, run.output.find("\"a\xEF\xBF\xBD\xEF\xBF\xBD\\u001b\xC3\xA9\""))
        << run.output;
}

// Every logcat format and modifier gives the same reports, and where it
// shows times, the same spacing between them on its axis (a capture over
// New Year's midnight included).
TEST(NbfuncHostJson, EveryLogFormatKeepsTheReportsAndTheirSpacing) {
    const double expected[] = {0, 0.109, 0.719, 2.432, 6.289, 6.700};
    const struct {
        const char* file;
        bool timed;
    } cases[] = {{"threadtime", true}, {"time", true},     {"brief", false},    {"process", false},
                 {"tag", false},       {"thread", false},  {"long", true},      {"color", true},
                 {"color_long", true}, {"epoch", true},    {"monotonic", true}, {"uid", true},
                 {"uid_brief", false}, {"uid_long", true}, {"usec", true},      {"nsec", true},
                 {"year_zone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<json> reports =
            ofKind(records({"audio", "--quiet-log", "--json",
                            std::string("tests/tools/inputs/logcat/") + c.file + ".txt"}),
                   "report");
        ASSERT_EQ(6u, reports.size());
        EXPECT_EQ(json("0>0:3:2:7:815"), reports[3]["address"]);
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(c.timed, reports[i].isMember("seconds")) << reports[i];
            if (!c.timed || !reports[i].isMember("seconds")) continue;
            EXPECT_NEAR(expected[i],
                        reports[i]["seconds"].asDouble() - reports[0]["seconds"].asDouble(), 1e-6)
                << reports[i];
        }
    }
    const std::vector<json> newYear = ofKind(
        records({"audio", "--quiet-log", "--json", "tests/tools/inputs/logcat/new-year.txt"}),
        "report");
    ASSERT_EQ(2u, newYear.size());
    EXPECT_NEAR(3.15, newYear[1]["seconds"].asDouble() - newYear[0]["seconds"].asDouble(), 1e-6);
}

// The trace for Perfetto: one JSON object whose traceEvents carry the
// fields the trace event format documents for each phase, and what the
// replay showed: stays as slices, moves as flows, mutes as counters.
TEST(NbfuncHostJson, TraceEventsFollowTheFormatAndShowTheReplay) {
    for (const char* input : {"examples/device-log.txt", "examples/typical-event.txt"}) {
        SCOPED_TRACE(input);
        const std::string path = testing::TempDir() + "/nbfunc-host-trace.json";
        records({"audio", "--quiet-log", "--json", "--trace", path, input});
        const std::string text = nbtools::readFile(path);
        json trace;
        ASSERT_TRUE(parse(text, trace)) << text.substr(0, 200);
        ASSERT_TRUE(trace.isObject());
        EXPECT_EQ(json("ms"), trace["displayTimeUnit"]);
        const json& events = trace["traceEvents"];
        ASSERT_TRUE(events.isArray());
        std::map<int, int> flowEnds;  // id -> starts minus finishes
        std::vector<json> stays, counters;
        for (const json& e : events) {
            ASSERT_TRUE(e.isObject());
            const std::string ph = e["ph"].asString();
            EXPECT_TRUE(e["name"].isString()) << e;
            EXPECT_TRUE(e["pid"].isIntegral()) << e;
            if (ph == "M") {
                EXPECT_TRUE(e["name"] == "process_name" || e["name"] == "thread_name") << e;
                EXPECT_TRUE(e["args"]["name"].isString()) << e;
                continue;
            }
            ASSERT_TRUE(e["ts"].isNumeric()) << e;
            EXPECT_GE(e["ts"].asDouble(), 0) << e;
            if (ph == "X") {
                ASSERT_TRUE(e["dur"].isNumeric()) << e;
                EXPECT_GE(e["dur"].asDouble(), 0) << e;
                EXPECT_TRUE(e["tid"].isIntegral()) << e;
                stays.push_back(e);
            } else if (ph == "i") {
                EXPECT_TRUE(e["s"] == "g" || e["s"] == "p" || e["s"] == "t") << e;
            } else if (ph == "C") {
                ASSERT_TRUE(e["args"].isObject()) << e;
                for (const std::string& name : e["args"].getMemberNames())
                    EXPECT_TRUE(e["args"][name].isNumeric()) << e;
                counters.push_back(e);
            } else if (ph == "s" || ph == "f") {
                ASSERT_TRUE(e["id"].isIntegral()) << e;
                flowEnds[e["id"].asInt()] += ph == "s" ? 1 : -1;
                if (ph == "f") {
                    EXPECT_EQ(json("e"), e["bp"]) << e;
                }
            } else {
                ADD_FAILURE() << "a phase the trace does not use: " << e;
            }
        }
        ASSERT_FALSE(flowEnds.empty());
        for (const auto& [id, balance] : flowEnds) EXPECT_EQ(0, balance) << "flow " << id;
        if (std::string(input) == "examples/device-log.txt") {
            // 815 on display 0 stack 3 from 09:14:06.020, then on display 2
            // stack 7 from 09:14:07.733 (microseconds from 09:14:05.301).
            bool first = false, second = false;
            for (const json& e : stays) {
                if (e["name"] != "pid 815") continue;
                first = first || (e["pid"] == 0 && e["tid"] == 3 && e["ts"].asDouble() == 719000);
                second =
                    second || (e["pid"] == 2 && e["tid"] == 7 && e["ts"].asDouble() == 2432000);
            }
            EXPECT_TRUE(first && second);
        } else {
            bool muted = false;
            for (const json& e : counters)
                muted = muted ||
                        (e["pid"] == 1 && e["name"] == "muted stack 7" && e["args"]["muted"] == 1);
            EXPECT_TRUE(muted);
        }
    }
}

// Follows a live log through pipes, as "adb logcat | nbfunc-host audio -"
// does: the records of each report must arrive before the next line is
// written.
TEST(NbfuncHostLive, EachReportIsPrintedBeforeTheNextLineIsWritten) {
    int in[2], out[2];
    ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> argv{NBFUNC_HOST_TOOL, "audio", "--quiet-log", "--json", "-"};
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);

    const std::vector<std::string> log = {
        "--------- beginning of main",
        "12-31 09:14:05.301   612   655 D AudioPolicyManagerUtil: set device connection: 17, "
        "1, 1>0:3:0, 0, -1",
        "12-31 09:14:05.350  2301  2310 I Worker  : command 240 queued",
        "12-31 09:14:06.020   612   655 D AudioPolicyManagerUtil: set device connection: 17, "
        "1, 0>0:-1:0:3:812, 0, -1",
        "12-31 09:14:07.733   612   655 D AudioPolicyManagerUtil: set device connection: 17, "
        "1, 2>0:3, 0, -1"};
    std::string pending;
    std::vector<json> seen;
    // Reads what the tool printed until a result for line n has come, for
    // at most ten seconds.
    auto waitForResult = [&](int n) {
        for (int waited = 0; waited < 100; ++waited) {
            for (const json& r : seen)
                if (r["kind"] == "result" && r["line"] == n) return true;
            pollfd fd{out[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(out[0], buffer, sizeof(buffer));
            if (got <= 0) return false;
            pending.append(buffer, static_cast<size_t>(got));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                json object;
                EXPECT_TRUE(parse(pending.substr(0, end), object)) << pending.substr(0, end);
                seen.push_back(object);
                pending.erase(0, end + 1);
            }
        }
        return false;
    };
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string line = log[i] + "\n";
        ASSERT_EQ(static_cast<ssize_t>(line.size()), write(in[1], line.data(), line.size()));
        const int n = static_cast<int>(i) + 1;
        if (log[i].find("set device connection") != std::string::npos) {
            EXPECT_TRUE(waitForResult(n))
                << "no result for line " << n << " before line " << n + 1 << " was written";
        }
    }
    close(in[1]);
    std::string rest;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof(buffer))) > 0) rest.append(buffer, got);
    close(out[0]);
    const int status = nbio::waitForChild(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(std::string::npos, (pending + rest).find("\"kind\":\"summary\""));
    // The app's line that starts with an event word was not run.
    for (const json& r : seen) EXPECT_NE(json(3), r["line"]) << r;
}

}  // namespace
