// The policy registry and its create/remove and mute commands, the loss of
// an external output device, teardown, and the creator-pid tag.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/policy/AudioPolicyManagerUtil.h"
#include "policy/PolicyHarness.h"
#include "support/logcapture/LogCapture.h"

using android::AudioPolicyManagerUtil;
using nbtest::LogLine;
using policytest::PolicyHarness;

namespace {

constexpr const char* kTag = "AudioPolicyManagerUtil";
constexpr int kDebug = 3;
constexpr int kWarn = 5;
constexpr int kError = 6;

// Display 0 (type 0) with stack 3 holding 100; display 2 (type 1) with stack
// 7 holding 812 and 815 and an empty stack 8; display 4 (type 2) with stack
// 9 holding 900.
constexpr const char* kPopulated = "0:t0{3[100]} 2:t1{7[812,815] 8[]} 4:t2{9[900]}";

class PolicyCommandTest : public ::testing::Test {
protected:
    // Lines of warning priority and above with the policy tag.
    std::vector<LogLine> problems() const { return policytest::policyProblems(log); }

    nbtest::LogCapture log;
    PolicyHarness h;
};

// One report on a registry built from a description, and what it leaves.
// A row names only what differs from the usual: a device-17 command with
// state 1, no devices and no output, on an empty registry, that returns 0,
// sends nothing, leaves the registry as it was and logs no warning.
//
//   command("1>2:7:1").sends({"smartaudio=1;..."}).leaves("2:t1{7[]}")
//   report(0x400, 0, "").on(kPopulated).withDevices(0x400).withOutput(3)
struct ReportCase {
    const char* start = "";  // registry before
    unsigned int device = 17;
    int state = 1;
    const char* address = nullptr;  // may be null
    unsigned int devices = 0;
    int output = -1;
    int result = 0;
    std::vector<std::string> messages;
    const char* end = nullptr;      // registry after; null: as before
    std::vector<LogLine> problems;  // warning and error lines

    ReportCase& on(const char* registry) {
        start = registry;
        return *this;
    }
    ReportCase& withState(int value) {
        state = value;
        return *this;
    }
    ReportCase& withDevices(unsigned int value) {
        devices = value;
        return *this;
    }
    ReportCase& withOutput(int value) {
        output = value;
        return *this;
    }
    ReportCase& returns(int value) {
        result = value;
        return *this;
    }
    ReportCase& sends(std::vector<std::string> texts) {
        messages = std::move(texts);
        return *this;
    }
    ReportCase& leaves(const char* registry) {
        end = registry;
        return *this;
    }
    ReportCase& warns(std::vector<LogLine> lines) {
        problems = std::move(lines);
        return *this;
    }
};

// A device-17 command with the given address.
ReportCase command(const char* address) {
    ReportCase c;
    c.address = address;
    return c;
}

// A device-connection report of any device.
ReportCase report(unsigned int device, int state, const char* address) {
    ReportCase c;
    c.device = device;
    c.state = state;
    c.address = address;
    return c;
}

void runReportCases(const std::vector<ReportCase>& cases) {
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(std::string("start \"") + c.start + "\", device " + std::to_string(c.device) +
                     ", state " + std::to_string(c.state) + ", address \"" +
                     (c.address ? c.address : "(null)") + "\", devices " +
                     std::to_string(c.devices) + ", output " + std::to_string(c.output));
        nbtest::LogCapture log;
        PolicyHarness h;
        h.build(c.start);
        log.clear();
        EXPECT_EQ(c.result, h.report(c.device, c.state, c.address, c.devices, c.output));
        EXPECT_EQ(c.messages, h.takeMessages());
        EXPECT_EQ(c.end ? c.end : c.start, h.registry());
        EXPECT_EQ(c.problems, policytest::policyProblems(log));
    }
}

}  // namespace

TEST(PolicyCommands, CreateCommands) {
    runReportCases({
        command("1>2:7:1")
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t1{7[]}"),
        // A remote-submix display other than 0 is always external.
        command("1>2:7:0")
            .withDevices(0x8000)
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t1{7[]}"),
        command("1>0:7:0")
            .withDevices(0x8000)
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=0"})
            .leaves("0:t0{7[]}"),
        command("1>2:7:5")
            .withDevices(0x400)
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t5{7[]}"),
        // A negative stack registers the display alone.
        command("1>3:-1:2").leaves("3:t2{}"),
        // Display -1 is kept as 4294967295 and sorts last.
        command("1>-1:0:2")
            .on("0:t0{}")
            .sends({"smartaudio=1;smartcreatescreen=0;smartdisplay=-1"})
            .leaves("0:t0{} -1:t2{0[]}"),
        // An existing stack: nothing sent, but the type is still rewritten.
        command("1>2:7:1").on(kPopulated),
        command("1>2:7:2").on(kPopulated).leaves("0:t0{3[100]} 2:t2{7[812,815] 8[]} 4:t2{9[900]}"),
        command("1>2:5:1")
            .on(kPopulated)
            .sends({"smartaudio=1;smartcreatescreen=5;smartdisplay=2"})
            .leaves("0:t0{3[100]} 2:t1{5[] 7[812,815] 8[]} 4:t2{9[900]}"),
        // Stray ">" and empty fields vanish; a third ">" part is ignored.
        command(">>1>2:7:1>9")
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t1{7[]}"),
        command("1>2::7:1")
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t1{7[]}"),
        command("1>2:7:1:99")
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t1{7[]}"),
        // Fields read by atoi's rules.
        command(" 1> 2:7x:+1")
            .sends({"smartaudio=1;smartcreatescreen=7;smartdisplay=2"})
            .leaves("2:t1{7[]}"),
    });
}

TEST(PolicyCommands, RemoveCommands) {
    runReportCases({
        command("1>2:7:1")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=2;smartremovescreen=7"})
            .leaves("0:t0{3[100]} 2:t1{8[]} 4:t2{9[900]}"),
        // Display 0 is a display like any other: only its stack goes.
        command("1>0:3:0")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=0;smartremovescreen=3"})
            .leaves("0:t0{} 2:t1{7[812,815] 8[]} 4:t2{9[900]}"),
        command("1>0:-1:0")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=0;smartremovescreen=-1"})
            .leaves("2:t1{7[812,815] 8[]} 4:t2{9[900]}"),
        // Any state other than 1 removes.
        command("1>2:7:1")
            .on(kPopulated)
            .withState(2)
            .sends({"smartaudio=1;smartdisplay=2;smartremovescreen=7"})
            .leaves("0:t0{3[100]} 2:t1{8[]} 4:t2{9[900]}"),
        // An unregistered stack of a registered display: same message, no change.
        command("1>2:5:1")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=2;smartremovescreen=5"}),
        command("1>2:-1:0")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=2;smartremovescreen=-1"})
            .leaves("0:t0{3[100]} 4:t2{9[900]}"),
        command("1>-1:0:0")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=-1;smartremovescreen=0"})
            .leaves(""),
        command("1>-5:3:0")
            .on(kPopulated)
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=-5;smartremovescreen=3"})
            .leaves(""),
        command("1>-1:-1:0")
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=-1;smartremovescreen=-1"}),
        // Only a negative display removes the display registered under -1.
        command("1>-1:0:0")
            .on("0:t0{} -1:t2{0[]}")
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=-1;smartremovescreen=0"})
            .leaves(""),
        command("1>9:1:0")
            .on(kPopulated)
            .withState(0)
            .warns({{kWarn, kTag, "display 9 is not supported."}}),
    });
}

TEST(PolicyCommands, MuteCommands) {
    runReportCases({
        command("2>2:7")
            .on(kPopulated)
            .sends({"smartaudio=1;smartdisplay=2;smartmute=1;smartmutescreen=7"})
            .leaves("0:t0{3[100]} 2:t1{7m[812,815] 8[]} 4:t2{9[900]}"),
        command("2>2:7")
            .on("2:t1{7m[812]}")
            .withState(0)
            .sends({"smartaudio=1;smartdisplay=2;smartmute=0;smartmutescreen=7"})
            .leaves("2:t1{7[812]}"),
        // Muting twice sends twice.
        command("2>2:7")
            .on("2:t1{7m[812]}")
            .sends({"smartaudio=1;smartdisplay=2;smartmute=1;smartmutescreen=7"}),
        command("2>2:7:1")
            .on(kPopulated)
            .sends({"smartaudio=1;smartdisplay=2;smartmute=1;smartmutescreen=7"})
            .leaves("0:t0{3[100]} 2:t1{7m[812,815] 8[]} 4:t2{9[900]}"),
        command("2>5:7").on(kPopulated).warns({{kWarn, kTag, "display 5 is not supported: -2"}}),
        command("2>2:9").on(kPopulated).warns({{kWarn, kTag, "stack 9 is not supported: -2"}}),
    });
}

TEST(PolicyCommands, UnsupportedOperationsAndOtherReports) {
    runReportCases({
        command("5>1:2").on(kPopulated).warns({{kError, kTag, "OP: 5 is NOT supported"}}),
        command("-1>1:2").on(kPopulated).warns({{kError, kTag, "OP: -1 is NOT supported"}}),
        // Device 17 with an output device state means nothing else.
        command("3>")
            .on(kPopulated)
            .withState(0)
            .withDevices(0x400)
            .withOutput(3)
            .warns({{kError, kTag, "OP: 3 is NOT supported"}}),
        report(2, 0, "1>2:7:1").on(kPopulated).withDevices(0x400).withOutput(3),
        report(2, 1, nullptr).on(kPopulated),
        report(0x400, 1, "").on(kPopulated).withDevices(0x400).withOutput(3),
        report(0x8000, 2, "").on(kPopulated).withDevices(0x400).withOutput(3),
        // Bit 0x400 among others is not the aux-digital device itself.
        report(0x401, 0, "").on(kPopulated).withDevices(0x400).withOutput(3),
    });
}

TEST(PolicyCommands, ExternalOutputLossEmptiesExternalDisplays) {
    runReportCases({
        report(0x400, 0, "")
            .on(kPopulated)
            .withDevices(0x400)
            .withOutput(3)
            .sends({"smartaudio=1;smartoutput=3"})
            .leaves("0:t0{3[100]} 2:t1{} 4:t2{}"),
        report(0x400, 0, nullptr)
            .on(kPopulated)
            .sends({"smartaudio=1"})
            .leaves("0:t0{3[100]} 2:t1{} 4:t2{}"),
        report(0x8000, 0, "card=1")
            .on(kPopulated)
            .withOutput(0)
            .sends({"smartaudio=1;smartoutput=0"})
            .leaves("0:t0{3[100]} 2:t1{} 4:t2{}"),
        // Sent even when there is nothing to empty.
        report(0x8000, 0, "").withOutput(21).sends({"smartaudio=1;smartoutput=21"}),
        report(0x8000, 0, "").on("1:t5{2[]}").sends({"smartaudio=1"}),
    });
}

// Commands the host should not send: each is ignored with one warning
// naming it, and nothing changes or goes out.
TEST(PolicyCommands, UnreadableCommandsAreIgnoredWithAWarning) {
    runReportCases({
        command(nullptr).on(kPopulated).warns({{kWarn, kTag, "smart command without address"}}),
        command("").on(kPopulated).warns({{kWarn, kTag, "smart command without operation: "}}),
        command(">").on(kPopulated).warns({{kWarn, kTag, "smart command without operation: >"}}),
        command(">>>")
            .on(kPopulated)
            .withState(0)
            .warns({{kWarn, kTag, "smart command without operation: >>>"}}),
        command("1")
            .on(kPopulated)
            .warns({{kWarn, kTag, "display manipulate command without enough fields: (null)"}}),
        command("1>")
            .on(kPopulated)
            .withState(0)
            .warns({{kWarn, kTag, "display manipulate command without enough fields: (null)"}}),
        command("1>2:7")
            .on(kPopulated)
            .warns({{kWarn, kTag, "display manipulate command without enough fields: 2:7"}}),
        command("1>-1:0")
            .on(kPopulated)
            .withState(0)
            .warns({{kWarn, kTag, "display manipulate command without enough fields: -1:0"}}),
        command("1>2::7:")
            .on(kPopulated)
            .withState(0)
            .warns({{kWarn, kTag, "display manipulate command without enough fields: 2::7:"}}),
        command("2")
            .on(kPopulated)
            .warns({{kWarn, kTag, "display mute command without enough fields: (null)"}}),
        command("2>2")
            .on(kPopulated)
            .warns({{kWarn, kTag, "display mute command without enough fields: 2"}}),
        command("2>::")
            .on(kPopulated)
            .warns({{kWarn, kTag, "display mute command without enough fields: ::"}}),
    });
}

TEST_F(PolicyCommandTest, HandlersCalledDirectlyApplyTheSameRules) {
    char create[] = "2:7:1";
    EXPECT_EQ(0, h.policy.handleDisplayManipulate(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, create,
                                                  0, -1));
    char mute[] = "2:7";
    EXPECT_EQ(0, h.policy.handleDisplayMute(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, mute, 0, -1));
    EXPECT_EQ(
        (std::vector<std::string>{"smartaudio=1;smartcreatescreen=7;smartdisplay=2",
                                  "smartaudio=1;smartdisplay=2;smartmute=1;smartmutescreen=7"}),
        h.takeMessages());
    EXPECT_EQ("2:t1{7m[]}", h.registry());

    EXPECT_EQ(0, h.policy.handleDisplayManipulate(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, nullptr,
                                                  0, -1));
    EXPECT_EQ(0,
              h.policy.handleDisplayMute(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, nullptr, 0, -1));
    EXPECT_TRUE(h.takeMessages().empty());
    EXPECT_EQ("2:t1{7m[]}", h.registry());
    EXPECT_EQ(2u, problems().size());
}

TEST_F(PolicyCommandTest, LogsEveryReportAndCommand) {
    EXPECT_EQ(0, h.command("1>2:7:1", 1, 0x8400, 5));
    EXPECT_EQ(0, h.command("2>2:7", 0));
    EXPECT_EQ(0, h.report(0x400, 0, "card=1;device=0", 0x400, -1));
    EXPECT_EQ(0, h.report(17, 1, nullptr, 0, -1));
    EXPECT_EQ(0, h.report(0x80000000u, 1, "", 0xFFFFFFFFu, -7));
    EXPECT_EQ(0, h.command("1>9:1:0", 0));

    EXPECT_EQ((std::vector<LogLine>{
                  {kDebug, kTag, "set device connection: 17, 1, 1>2:7:1, 33792, 5"},
                  {kDebug, kTag, "manipulate display: 2-7 with type: 1 - state: 1"},
                  {kDebug, kTag, "set device connection: 17, 0, 2>2:7, 0, -1"},
                  {kDebug, kTag, "mute display: 2-7"},
                  {kDebug, kTag, "set device connection: 1024, 0, card=1;device=0, 1024, -1"},
                  {kDebug, kTag, "set device connection: 17, 1, (null), 0, -1"},
                  {kWarn, kTag, "smart command without address"},
                  {kDebug, kTag, "set device connection: -2147483648, 1, , -1, -7"},
                  {kDebug, kTag, "set device connection: 17, 0, 1>9:1:0, 0, -1"},
                  {kDebug, kTag, "manipulate display: 9-1 with type: 0 - state: 0"},
                  {kWarn, kTag, "display 9 is not supported."},
              }),
              log.withTag(kTag));
}

// A command's text comes from outside: its control bytes and "\\" reach the
// log as \xNN, so that no text can end a line early or forge another, and
// the lines are otherwise the same.
TEST_F(PolicyCommandTest, OutsideTextInLogLinesIsEscaped) {
    struct Case {
        const char* address;
        std::vector<LogLine> lines;  // among the lines logged, in this order
    } cases[] = {
        {"1>2\n:7",
         {{kDebug, kTag, "set device connection: 17, 1, 1>2\\x0a:7, 0, -1"},
          {kWarn, kTag, "display manipulate command without enough fields: 2\\x0a:7"}}},
        {"2>\x1b[2K\rE/AudioPolicyManagerUtil forged",
         {{kDebug, kTag,
           "set device connection: 17, 1, 2>\\x1b[2K\\x0dE/AudioPolicyManagerUtil forged, 0, -1"},
          {kWarn, kTag,
           "display mute command without enough fields: \\x1b[2K\\x0dE/AudioPolicyManagerUtil "
           "forged"}}},
        {"0>0:3:2:7:812\\n,\x7f\x01",
         {{kDebug, kTag, "set device connection: 17, 1, 0>0:3:2:7:812\\x5cn,\\x7f\\x01, 0, -1"},
          {kDebug, kTag, "display change ids: 0:3:2:7:812\\x5cn,\\x7f\\x01"}}},
        // Bytes of 128 and above are no control bytes; they stay.
        {"1>caf\xc3\xa9",
         {{kDebug, kTag, "set device connection: 17, 1, 1>caf\xc3\xa9, 0, -1"},
          {kWarn, kTag, "display manipulate command without enough fields: caf\xc3\xa9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        log.clear();
        h.command(c.address);
        const std::vector<LogLine> logged = log.withTag(kTag);
        auto at = logged.begin();
        for (const LogLine& line : c.lines) {
            at = std::find(at, logged.end(), line);
            EXPECT_NE(logged.end(), at) << "missing: " << line.text;
        }
        for (const LogLine& line : logged) {
            for (char byte : line.text) {
                EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f)
                    << "raw control byte in: " << line.text;
            }
        }
    }
}

TEST_F(PolicyCommandTest, CreatingAStackTwiceKeepsOneRecord) {
    EXPECT_EQ(0, h.command("1>2:7:1"));
    EXPECT_EQ(0, h.command("0>2:-1:2:7:812"));
    EXPECT_EQ(0, h.command("1>2:7:1"));
    EXPECT_EQ("2:t1{7[812]}", h.registry());
    EXPECT_EQ(2u, h.takeMessages().size());  // the create and the move, not the second create
}

// Every state the registry can be in is torn down by the destructor and by
// each removal path; LeakSanitizer (the sanitizer build) reports any record
// left behind when the test binary exits.
TEST(PolicyTeardown, ReleasesRecordsInEveryState) {
    struct Case {
        const char* start;
        std::vector<std::pair<const char*, int>> commands;  // text, state
        const char* end;
    } cases[] = {
        {"", {}, ""},
        {"3:t2{}", {}, "3:t2{}"},
        {kPopulated, {}, kPopulated},
        {"0:t0{1m[5,5,6] 2[7]} -1:t2{0[]}", {}, "0:t0{1m[5,5,6] 2[7]} -1:t2{0[]}"},
        {kPopulated, {{"1>2:7:1", 0}}, "0:t0{3[100]} 2:t1{8[]} 4:t2{9[900]}"},
        {kPopulated, {{"1>2:-1:1", 0}}, "0:t0{3[100]} 4:t2{9[900]}"},
        {kPopulated, {{"1>-1:0:0", 0}}, ""},
        {kPopulated, {{"1>-1:0:0", 0}, {"1>5:6:1", 1}}, "5:t1{6[]}"},
        {kPopulated,
         {{"0>2:7:4:9:812,815", 1}, {"0>4:9:2:8:-1", 1}},
         "0:t0{3[100]} 2:t1{7[] 8[]} 4:t2{9[900,812,815]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        nbtest::LogCapture log;
        auto h = std::make_unique<PolicyHarness>();
        h->build(c.start);
        for (const auto& command : c.commands) h->command(command.first, command.second);
        EXPECT_EQ(c.end, h->registry());
        h.reset();
    }

    // Output-device loss drops the stacks of external displays.
    nbtest::LogCapture log;
    auto h = std::make_unique<PolicyHarness>();
    h->build(kPopulated);
    EXPECT_EQ(0, h->report(0x8000, 0, "", 0, -1));
    EXPECT_EQ("0:t0{3[100]} 2:t1{} 4:t2{}", h->registry());
    h.reset();
}

TEST(PolicyCheckSmartID, RestoresTaggedWordsKeepingTwelveLowBitsOfTheSecond) {
    struct Case {
        unsigned int first, second;
        int result;
        unsigned int pid, firstAfter, secondAfter;
    } cases[] = {
        // A first word of 0 is no tag: the tag sets the top bit.
        {0u, 0xFFFF0000u, 0, 0xDEADu, 0u, 0xFFFF0000u},
        // (5, 0x10) tagged with pid 0x12345.
        {0x91A28005u, 0x10010u, 1, 0x12345u, 5u, 0x10u},
        // A second word of 0x1234 before tagging keeps only 0x234.
        {0x91A28005u, 0x11234u, 1, 0x12345u, 5u, 0x234u},
        {0x80000000u, 0u, 1, 0u, 0u, 0u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0x7FFFu, 0xFFFu},
        // Untagged words: nothing changes, the pid output is left alone.
        {5u, 0x10010u, 0, 0xDEADu, 5u, 0x10010u},
        {0x7FFFFFFFu, 0xFFFFFFFFu, 0, 0xDEADu, 0x7FFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second);
        unsigned int first = c.first, second = c.second, pid = 0xDEADu;
        EXPECT_EQ(c.result, AudioPolicyManagerUtil::checkSmartID(&first, &second, &pid));
        EXPECT_EQ(c.pid, pid);
        EXPECT_EQ(c.firstAfter, first);
        EXPECT_EQ(c.secondAfter, second);
    }
}

namespace {

// Ids first, first + 1, ... joined by ",".
std::string idRun(int first, int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(first + i);
    return policytest::joinIds(ids);
}

}  // namespace

// What commands can make the registry hold is bounded: past a bound the
// command is refused with a warning, sends nothing and the registry stays
// as the reference model keeps it.
TEST_F(PolicyCommandTest, BoundsRefuseCommandsWithAWarning) {
    nbmodel::PolicyModel model;
    auto both = [&](const std::string& text) {
        const nbmodel::PolicyModel::Outcome expected = model.report(17, 1, text.c_str(), 0, -1);
        const int status = h.command(text);
        EXPECT_EQ(expected.status, status) << text.substr(0, 40);
        const std::vector<std::string> sent = h.takeMessages();
        EXPECT_EQ(expected.sends ? 1u : 0u, sent.size()) << text.substr(0, 40);
        return status;
    };
    // 64 displays, registered in descending order.
    for (int display = 64; display >= 1; --display) both("1>" + std::to_string(display) + ":0:0");
    log.clear();
    both("1>0:0:0");
    EXPECT_EQ((std::vector<LogLine>{
                  {kWarn, kTag, "display 0 refused: 64 displays are registered, the most kept"}}),
              problems());
    both("1>5:1:0");  // a registered display takes a stack all the same
    for (int stack = 2; stack < 64; ++stack) both("1>5:" + std::to_string(stack) + ":0");
    log.clear();
    both("1>5:64:0");
    EXPECT_EQ((std::vector<LogLine>{
                  {kWarn, kTag,
                   "stack 64 of display 5 refused: the display has 64 stacks, the most kept"}}),
              problems());

    // One list holds at most 65536 ids, the registry as many.
    log.clear();
    EXPECT_EQ(-22, both("0>5:-1:5:1:" + idRun(1, 65537)));
    EXPECT_EQ((std::vector<LogLine>{
                  {kWarn, kTag, "display change refused: more than 65536 ids in one command"}}),
              problems());
    EXPECT_EQ(0, both("0>5:-1:5:1:" + idRun(1, 65536)));
    log.clear();
    EXPECT_EQ(-22, both("0>5:-1:5:2:70000"));
    EXPECT_EQ((std::vector<LogLine>{{kWarn, kTag,
                                     "display change refused: 1 more ids would make more than "
                                     "65536 in the registry"}}),
              problems());
    // A move out of a stack makes room for as many as it took out; a
    // refused move leaves out what it took out, as its other refusals do.
    EXPECT_EQ(0, both("0>5:1:5:2:7,8"));
    EXPECT_EQ(-22, both("0>5:1:5:3:9,10,70000"));
    EXPECT_EQ(0, both("0>5:-1:5:4:70000,70001"));
    EXPECT_EQ(-22, both("0>5:-1:5:4:70002"));
    // Removing a stack gives its ids back to the bound.
    EXPECT_EQ(0, h.command("1>5:1:0", 0));
    model.report(17, 0, "1>5:1:0", 0, -1);
    h.takeMessages();
    EXPECT_EQ(0, both("0>5:-1:5:3:" + idRun(100000, 65530)));
    EXPECT_EQ(model.dumpText(), h.dumpText());
}
