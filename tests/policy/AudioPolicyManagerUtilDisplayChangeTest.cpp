// Moving process ids between stacks (operation 0 of the device-17 command).

#include <random>
#include <string>
#include <vector>

#include <cutils/properties.h>
#include <log/log.h>
#include <standin/Properties.h>

#include <gtest/gtest.h>

#include "audio/policy/AudioPolicyManagerUtil.h"
#include "models/PolicyModel.h"
#include "policy/PolicyHarness.h"
#include "support/logcapture/LogCapture.h"

using nbtest::LogLine;
using policytest::PolicyHarness;

namespace {

constexpr const char* kTag = "AudioPolicyManagerUtil";
constexpr int kDebug = 3;
constexpr int kError = 6;

// Display 0 (type 0) with stack 3 holding 812 and 815; display 1 (type 1)
// with an empty stack 7.
constexpr const char* kStart = "0:t0{3[812,815]} 1:t1{7[]}";

struct ChangeCase {
    const char* start;
    const char* before;  // a move applied first with state 1, or null
    const char* payload;
    int state;
    unsigned int devices;
    int output;
    int result;
    std::vector<std::string> messages;
    const char* end;
    std::vector<LogLine> errors;
};

void runChangeCases(const std::vector<ChangeCase>& cases) {
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(std::string("start \"") + c.start + "\", before \"" +
                     (c.before ? c.before : "") + "\", payload \"" + c.payload + "\", state " +
                     std::to_string(c.state) + ", devices " + std::to_string(c.devices) +
                     ", output " + std::to_string(c.output));
        nbtest::LogCapture log;
        PolicyHarness h;
        h.build(c.start);
        if (c.before) {
            ASSERT_EQ(0, h.command(std::string("0>") + c.before));
            h.takeMessages();
        }
        log.clear();
        EXPECT_EQ(c.result, h.command(std::string("0>") + c.payload, c.state, c.devices, c.output));
        EXPECT_EQ(c.messages, h.takeMessages());
        EXPECT_EQ(c.end, h.registry());
        EXPECT_EQ(c.errors, policytest::policyProblems(log));
    }
}

const std::string kMove812 =
    "smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=812;smartsrc=3;smartsrcdisplay=0";

}  // namespace

TEST(PolicyDisplayChange, MovesIdsAndTellsTheMixer) {
    runChangeCases({
        {kStart, nullptr, "0:3:1:7:812", 1, 0, 13, 0, {kMove812}, "0:t0{3[815]} 1:t1{7[812]}", {}},
        {kStart,
         nullptr,
         "0:3:1:7:812",
         1,
         0x400,
         13,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartoutput=13;smartpids=812;smartsrc=3;"
          "smartsrcdisplay=0"},
         "0:t0{3[815]} 1:t1{7[812]}",
         {}},
        {kStart,
         nullptr,
         "0:3:1:7:812",
         1,
         0x400,
         -1,
         0,
         {kMove812},
         "0:t0{3[815]} 1:t1{7[812]}",
         {}},
        // Only entries above 0 join; the stream pair marks a stack still empty.
        {kStart,
         nullptr,
         "0:3:1:7:0",
         1,
         0x8000,
         13,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartoutput=13;smartpids=0;smartsrc=3;"
          "smartsrcdisplay=0;smartstream=11"},
         kStart,
         {}},
        {kStart,
         nullptr,
         "0:3:1:7:-5,812",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=-5,812;smartsrc=3;smartsrcdisplay="
          "0"},
         "0:t0{3[815]} 1:t1{7[812]}",
         {}},
        // Duplicates in the list all move.
        {kStart,
         nullptr,
         "0:3:1:7:812,812",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=812,812;smartsrc=3;smartsrcdisplay="
          "0"},
         "0:t0{3[815]} 1:t1{7[812,812]}",
         {}},
        // Source -1: every stack of the source display but the destination.
        {"0:t0{3[812,815] 4[815,900]} 1:t1{7[]}",
         nullptr,
         "0:-1:1:7:815",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=815;smartsrc=-1;smartsrcdisplay=0"},
         "0:t0{3[812] 4[900]} 1:t1{7[815]}",
         {}},
        // The stack with the destination's id is skipped on any display.
        {"0:t0{3[812] 7[812]} 1:t1{7[]}",
         nullptr,
         "0:-1:1:7:812",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=812;smartsrc=-1;smartsrcdisplay=0"},
         "0:t0{3[] 7[812]} 1:t1{7[812]}",
         {}},
        // A destination of type 0 never carries output or stream.
        {kStart,
         nullptr,
         "1:7:0:3:900",
         1,
         0x8400,
         13,
         0,
         {"smartaudio=1;smartdst=3;smartdstdisplay=0;smartpids=900;smartsrc=7;smartsrcdisplay=1"},
         "0:t0{3[812,815,900]} 1:t1{7[]}",
         {}},
        // A type 2 destination that already held ids carries neither.
        {"0:t0{3[812,815]} 1:t2{7[5]}",
         nullptr,
         "0:3:1:7:812",
         1,
         0x8000,
         13,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=812;smartsrc=3;smartsrcdisplay=0"},
         "0:t0{3[815]} 1:t2{7[5,812]}",
         {}},
        // Within one display.
        {kStart, nullptr, "0:3:0:3:812", 1, 0, -1, 0, {}, kStart, {}},
        {"0:t0{3[812,815] 4[]}",
         nullptr,
         "0:3:0:4:815",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=4;smartdstdisplay=0;smartpids=815;smartsrc=3;smartsrcdisplay=0"},
         "0:t0{3[812] 4[815]}",
         {}},
        // Empty fields vanish; a ":" ends the id list.
        {kStart, nullptr, "0:3::1:7:812", 1, 0, -1, 0, {kMove812}, "0:t0{3[815]} 1:t1{7[812]}", {}},
        {kStart,
         nullptr,
         "0:3:1:7:812:815",
         1,
         0,
         -1,
         0,
         {kMove812},
         "0:t0{3[815]} 1:t1{7[812]}",
         {}},
        {kStart,
         nullptr,
         "0:3:1:7:,812,,",
         1,
         0,
         -1,
         0,
         {kMove812},
         "0:t0{3[815]} 1:t1{7[812]}",
         {}},
    });
}

TEST(PolicyDisplayChange, ClearsAndSkipsIdsAlreadyHeld) {
    runChangeCases({
        // A second identical move finds nothing left to add.
        {kStart,
         "0:3:1:7:812",
         "0:3:1:7:812",
         1,
         0x8400,
         13,
         0,
         {},
         "0:t0{3[815]} 1:t1{7[812]}",
         {}},
        // The clear empties the destination and never carries output or stream.
        {kStart,
         "0:3:1:7:812",
         "0:3:1:7:-1",
         1,
         0x8400,
         13,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=-1;smartsrc=3;smartsrcdisplay=0"},
         "0:t0{3[815]} 1:t1{7[]}",
         {}},
        // Stack 0 is a stack like any other: the clear empties it.
        {"0:t0{3[812]} 1:t1{0[5,6]}",
         nullptr,
         "0:3:1:0:-1",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=0;smartdstdisplay=1;smartpids=-1;smartsrc=3;smartsrcdisplay=0"},
         "0:t0{3[812]} 1:t1{0[]}",
         {}},
        {kStart,
         nullptr,
         "0:3:1:7:-1",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=-1;smartsrc=3;smartsrcdisplay=0"},
         kStart,
         {}},
        // The destination stack is the source: nothing moves, 812 is held.
        {kStart, nullptr, "0:-1:0:3:812", 1, 0, -1, 0, {}, kStart, {}},
        // Each held id drops the first equal list entry only.
        {"0:t0{3[]} 1:t1{7[812,5]}",
         nullptr,
         "0:3:1:7:812,812,5,6",
         1,
         0x400,
         13,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=812,6;smartsrc=3;smartsrcdisplay=0"},
         "0:t0{3[]} 1:t1{7[812,5,812,6]}",
         {}},
        // Two entries of -1 are not a clear.
        {kStart,
         nullptr,
         "0:3:1:7:-1,-1",
         1,
         0,
         -1,
         0,
         {"smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=-1,-1;smartsrc=3;smartsrcdisplay=0"},
         kStart,
         {}},
    });
}

TEST(PolicyDisplayChange, RejectsPayloadsItCannotApply) {
    runChangeCases({
        // The removal from the source stays done when the destination is missing.
        {kStart,
         nullptr,
         "0:3:1:9:812",
         1,
         0,
         -1,
         -22,
         {},
         "0:t0{3[815]} 1:t1{7[]}",
         {{kError, kTag, "dst stack is NOT found - 9"}}},
        {kStart,
         nullptr,
         "0:4:1:7:812",
         1,
         0,
         -1,
         -22,
         {},
         kStart,
         {{kError, kTag, "src stack is NOT found - 4"}}},
        {kStart, nullptr, "0:3:1:3:812", 1, 0, -1, 0, {}, kStart, {}},
        {kStart, nullptr, "0:-1:1:-1:812", 1, 0, -1, -22, {}, kStart, {}},
        {kStart, nullptr, "0:3:1:-1:812", 1, 0, -1, -22, {}, kStart, {}},
        {kStart,
         nullptr,
         "-1:3:1:7:812",
         1,
         0,
         -1,
         -22,
         {},
         kStart,
         {{kError, kTag, "src or dst display is NOT reasonable: -1 1"}}},
        {kStart,
         nullptr,
         "0:3:-3:7:812",
         1,
         0,
         -1,
         -22,
         {},
         kStart,
         {{kError, kTag, "src or dst display is NOT reasonable: 0 -3"}}},
        {kStart,
         nullptr,
         "5:3:1:7:812",
         1,
         0,
         -1,
         -22,
         {},
         kStart,
         {{kError, kTag, "src or dst display is NOT existed: -2 1 "}}},
        {kStart,
         nullptr,
         "0:3:6:7:812",
         1,
         0,
         -1,
         -22,
         {},
         kStart,
         {{kError, kTag, "src or dst display is NOT existed: 0 -2 "}}},
        {kStart, nullptr, "0:3:1:7", 1, 0, -1, -22, {}, kStart, {}},
        {kStart, nullptr, "0:3::1:7", 1, 0, -1, -22, {}, kStart, {}},
        {kStart, nullptr, "", 1, 0, -1, -22, {}, kStart, {}},
        // Validation happens in any state; only state 1 applies.
        {kStart,
         nullptr,
         "5:3:1:7:812",
         0,
         0,
         -1,
         -22,
         {},
         kStart,
         {{kError, kTag, "src or dst display is NOT existed: -2 1 "}}},
        {kStart, nullptr, "0:3:1:7:812", 0, 0x400, 13, 0, {}, kStart, {}},
        {kStart, nullptr, "0:3:1:7:812", 2, 0, -1, 0, {}, kStart, {}},
        // An id list without ids changes nothing.
        {kStart, nullptr, "0:3:1:7:,", 1, 0, -1, 0, {}, kStart, {}},
    });
}

TEST(PolicyDisplayChange, LogsTheMoveStepByStep) {
    nbtest::LogCapture log;
    PolicyHarness h;
    h.build(kStart);
    log.clear();
    EXPECT_EQ(0, h.command("0>0:3:1:7:812,0", 1, 0, -1));
    EXPECT_EQ(0, h.command("0>0:3:1:7:-1", 1, 0, -1));
    EXPECT_EQ(-22, h.command("0", 1, 0, -1));
    EXPECT_EQ((std::vector<LogLine>{
                  {kDebug, kTag, "set device connection: 17, 1, 0>0:3:1:7:812,0, 0, -1"},
                  {kDebug, kTag, "display change ids: 0:3:1:7:812,0"},
                  {kDebug, kTag, "src display: 0, stack: 3, dst display: 1, stack: 7"},
                  {kDebug, kTag, " Smart IDs: 812 "},
                  {kDebug, kTag, " Smart IDs: 0 "},
                  {kDebug, kTag, "dIndex: 0"},
                  {kDebug, kTag, "try to add: 812"},
                  {kDebug, kTag, "try to add: 0"},
                  {kDebug, kTag, "set device connection: 17, 1, 0>0:3:1:7:-1, 0, -1"},
                  {kDebug, kTag, "display change ids: 0:3:1:7:-1"},
                  {kDebug, kTag, "src display: 0, stack: 3, dst display: 1, stack: 7"},
                  {kDebug, kTag, " Smart IDs: -1 "},
                  {kDebug, kTag, "dIndex: 0"},
                  {kDebug, kTag, "clear ..."},
                  {kDebug, kTag, "set device connection: 17, 1, 0, 0, -1"},
                  {kDebug, kTag, "display change ids: (null)"},
              }),
              log.withTag(kTag));
}

// With the tag's level above debug no debug line is logged, per id or
// otherwise, while the move, its message and the other lines stay.
TEST(PolicyDisplayChange, DebugLinesAreLeftOutWhenNotLoggable) {
    struct Case {
        const char* property;
        const char* value;
    } cases[] = {
        {"log.tag.AudioPolicyManagerUtil", "I"},
        {"log.tag", "W"},
        {"log.tag.AudioPolicyManagerUtil", "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.value);
        standin_property_reset();
        nbtest::LogCapture log;
        PolicyHarness h;
        h.build(kStart);
        log.clear();
        ASSERT_EQ(0, property_set(c.property, c.value));
        if (__android_log_is_loggable(ANDROID_LOG_DEBUG, kTag, ANDROID_LOG_VERBOSE) != 0) {
            standin_property_reset();
            GTEST_SKIP() << "this platform's log does not read the process's property store "
                            "(Debian's liblog on a workstation): the levels cannot be set here";
        }
        EXPECT_EQ(0, h.command("0>0:3:1:7:812,0", 1, 0, -1));
        EXPECT_EQ(-22, h.command("0>0:3:1:9:815", 1, 0, -1));
        EXPECT_EQ((std::vector<std::string>{
                      "smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=812,0;smartsrc=3;"
                      "smartsrcdisplay=0"}),
                  h.takeMessages());
        EXPECT_EQ("0:t0{3[]} 1:t1{7[812]}", h.registry());
        std::vector<LogLine> expected;
        if (std::string(c.value) != "S")
            expected.push_back({kError, kTag, "dst stack is NOT found - 9"});
        EXPECT_EQ(expected, log.withTag(kTag));
        standin_property_reset();
    }
}

TEST(PolicyDisplayChange, NullPayloadIsRejected) {
    nbtest::LogCapture log;
    PolicyHarness h;
    EXPECT_EQ(-22, h.policy.handleDisplayIDChange(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, nullptr,
                                                  0, -1));
    EXPECT_EQ(-22, h.command("0>", 1));
    EXPECT_TRUE(h.takeMessages().empty());
    EXPECT_EQ(2u, log.count(kDebug, kTag, "display change ids: (null)"));
}

// Random registries and moves, with ids drawn from a small range so that
// stacks and lists are full of repeats, against the reference model.
TEST(PolicyDisplayChange, MatchesTheReferenceModelOnRandomInputs) {
    std::mt19937 random(20240611u);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto randomIds = [&](int maxCount) {
        std::vector<int> ids(static_cast<size_t>(pick(0, maxCount)));
        for (int& id : ids) id = pick(1, 9);
        return policytest::joinIds(ids);
    };

    int moved = 0, rejected = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string description = "0:t" + std::to_string(pick(0, 2)) + "{1[" + randomIds(12) +
                                        "] 2[" + randomIds(12) + "] 3[" + randomIds(6) + "]} 1:t" +
                                        std::to_string(pick(0, 2)) + "{2[" + randomIds(12) +
                                        "] 5[" + randomIds(12) + "]}";
        const int srcDisplay = pick(0, 1);
        const int dstDisplay = pick(0, 1);
        const int stacks[] = {-1, 1, 2, 3, 5};
        const int srcStack = stacks[pick(0, 4)];
        const int dstStack = stacks[pick(1, 4)];
        std::vector<int> list;
        if (pick(0, 9) == 0) {
            list = {-1};
        } else {
            list.resize(static_cast<size_t>(pick(0, 24)));
            for (int& entry : list) entry = pick(-1, 9);
        }
        const int state = pick(0, 9) == 0 ? 0 : 1;
        const unsigned int devicesChoice[] = {0, 0x400, 0x8000};
        const unsigned int devices = devicesChoice[pick(0, 2)];
        const int output = pick(0, 1) ? -1 : 13;

        nbtest::LogCapture log;
        PolicyHarness h;
        nbmodel::PolicyModel model;
        h.build(description, &model);
        if (::testing::Test::HasFatalFailure()) return;

        const std::string payload = "0>" + std::to_string(srcDisplay) + ":" +
                                    std::to_string(srcStack) + ":" + std::to_string(dstDisplay) +
                                    ":" + std::to_string(dstStack) + ":" +
                                    policytest::joinIds(list);
        SCOPED_TRACE(payload);
        const nbmodel::PolicyModel::Outcome expected =
            model.report(17, state, payload.c_str(), devices, output);
        EXPECT_EQ(expected.status, h.command(payload, state, devices, output));
        std::vector<std::string> expectedMessages;
        if (expected.sends) expectedMessages.push_back(expected.message);
        EXPECT_EQ(expectedMessages, h.takeMessages());
        EXPECT_EQ(model.dumpText(), h.dumpText());
        moved += expected.sends ? 1 : 0;
        rejected += expected.status != 0 ? 1 : 0;
    }
    // The rounds must exercise both the moves and the rejections.
    EXPECT_GT(moved, 200);
    EXPECT_GT(rejected, 200);
}

// Thousands of ids in one command, present several times on both sides,
// still give the defined result.
TEST(PolicyDisplayChange, HandlesLongIdLists) {
    std::vector<int> ids, odd, even;
    for (int i = 1; i <= 4096; ++i) {
        ids.push_back(i);
        (i % 2 ? odd : even).push_back(i);
    }
    const std::string all = policytest::joinIds(ids);
    nbtest::LogCapture log;
    PolicyHarness h;
    h.build("0:t0{3[" + all + "," + all + "]} 1:t1{7[" + policytest::joinIds(odd) + "]}");

    // Every id leaves stack 3 (both copies); the odd ones are already held
    // by stack 7, so only the even ones join it and go out.
    EXPECT_EQ(0, h.command("0>0:3:1:7:" + all, 1));
    std::vector<std::string> messages = h.takeMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("smartaudio=1;smartdst=7;smartdstdisplay=1;smartpids=" + policytest::joinIds(even) +
                  ";smartsrc=3;smartsrcdisplay=0",
              messages[0]);
    std::vector<int> held = odd;
    held.insert(held.end(), even.begin(), even.end());
    EXPECT_EQ("0:t0{3[]} 1:t1{7[" + policytest::joinIds(held) + "]}", h.registry());
}
