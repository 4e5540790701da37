// Moving process ids between stacks (operation 0 of the device-17 command).

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/policy/AudioPolicyManagerUtil.h"
#include "policy/PolicyHarness.h"
#include "support/LogCapture.h"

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
        EXPECT_EQ(c.errors, [&log] {
            std::vector<LogLine> errors;
            for (const LogLine& line : log.withTag(kTag)) {
                if (line.prio >= 5) errors.push_back(line);
            }
            return errors;
        }());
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

TEST(PolicyDisplayChange, NullPayloadIsRejected) {
    nbtest::LogCapture log;
    PolicyHarness h;
    EXPECT_EQ(-22, h.policy.handleDisplayIDChange(17, AUDIO_POLICY_DEVICE_STATE_AVAILABLE, nullptr,
                                                  0, -1));
    EXPECT_EQ(-22, h.command("0>", 1));
    EXPECT_TRUE(h.takeMessages().empty());
    EXPECT_EQ(2u, log.count(kDebug, kTag, "display change ids: (null)"));
}

namespace {

// A plain model of the registry and of the move, written as the nested
// loops that define it, to check the library's single-pass removal and
// duplicate drop against.
struct ModelStack {
    unsigned int id;
    bool muted;
    std::vector<unsigned int> ids;
};

struct ModelDisplay {
    unsigned int id;
    int type;
    std::vector<ModelStack> stacks;  // ascending id
};

typedef std::vector<ModelDisplay> Model;  // ascending id

std::string describe(const Model& model) {
    std::string out;
    for (const ModelDisplay& d : model) {
        if (!out.empty()) out += " ";
        out += std::to_string(static_cast<int>(d.id)) + ":t" + std::to_string(d.type) + "{";
        for (size_t i = 0; i < d.stacks.size(); ++i) {
            const ModelStack& s = d.stacks[i];
            if (i > 0) out += " ";
            out += std::to_string(static_cast<int>(s.id)) + (s.muted ? "m[" : "[");
            for (size_t k = 0; k < s.ids.size(); ++k) {
                out += (k ? "," : "") + std::to_string(static_cast<int>(s.ids[k]));
            }
            out += "]";
        }
        out += "}";
    }
    return out;
}

ModelDisplay* findDisplay(Model& model, unsigned int id) {
    for (ModelDisplay& d : model) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

ModelStack* findStack(ModelDisplay& display, unsigned int id) {
    for (ModelStack& s : display.stacks) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

struct Move {
    int srcDisplay, srcStack, dstDisplay, dstStack;
    std::vector<int> list;
    int state;
    unsigned int devices;
    int output;
};

int naiveMove(Model& model, const Move& m, std::vector<std::string>& messages) {
    // An empty id list is an empty last field, which vanishes: four fields.
    if (m.list.empty()) return -22;
    if (m.srcDisplay < 0 || m.dstDisplay < 0) return -22;
    ModelDisplay* src = findDisplay(model, static_cast<unsigned int>(m.srcDisplay));
    ModelDisplay* dst = findDisplay(model, static_cast<unsigned int>(m.dstDisplay));
    if (!src || !dst) return -22;
    if (m.srcStack == m.dstStack) return m.srcStack == -1 ? -22 : 0;
    if (m.dstStack == -1) return -22;
    std::vector<int> list = m.list;
    if (m.state != 1 || list.empty()) return 0;

    auto removeListed = [&list](std::vector<unsigned int>& ids) {
        for (size_t i = ids.size(); i-- > 0;) {
            for (int entry : list) {
                if (ids[i] == static_cast<unsigned int>(entry)) {
                    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
    };
    if (m.srcStack == -1) {
        for (ModelStack& s : src->stacks) {
            if (s.id != static_cast<unsigned int>(m.dstStack)) removeListed(s.ids);
        }
    } else {
        ModelStack* s = findStack(*src, static_cast<unsigned int>(m.srcStack));
        if (!s) return -22;
        removeListed(s->ids);
    }
    ModelStack* target = findStack(*dst, static_cast<unsigned int>(m.dstStack));
    if (!target) return -22;
    for (unsigned int held : target->ids) {
        for (size_t k = 0; k < list.size(); ++k) {
            if (static_cast<unsigned int>(list[k]) == held) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
    }
    if (list.empty()) return 0;

    bool external = false, wasEmpty = false;
    if (list.size() == 1 && list[0] == -1) {
        target->ids.clear();
    } else {
        wasEmpty = target->ids.empty();
        external = dst->type == 1 || dst->type == 2;
        for (int entry : list) {
            if (entry > 0) target->ids.push_back(static_cast<unsigned int>(entry));
        }
    }
    const bool routed = external && (m.devices & 0x8400) != 0;
    std::string text = "smartaudio=1;smartdst=" + std::to_string(m.dstStack) +
                       ";smartdstdisplay=" + std::to_string(m.dstDisplay);
    if (routed && wasEmpty && m.output != -1) text += ";smartoutput=" + std::to_string(m.output);
    text += ";smartpids=" + policytest::joinIds(list) + ";smartsrc=" + std::to_string(m.srcStack) +
            ";smartsrcdisplay=" + std::to_string(m.srcDisplay);
    if (routed && target->ids.empty()) text += ";smartstream=11";
    messages.push_back(text);
    return 0;
}

}  // namespace

// Random registries and moves, with ids drawn from a small range so that
// stacks and lists are full of repeats, against the nested-loop model.
TEST(PolicyDisplayChange, MatchesTheNestedLoopDefinitionOnRandomInputs) {
    std::mt19937 random(20240611u);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto randomIds = [&](int maxCount) {
        std::vector<unsigned int> ids(static_cast<size_t>(pick(0, maxCount)));
        for (unsigned int& id : ids) id = static_cast<unsigned int>(pick(1, 9));
        return ids;
    };

    int moved = 0, rejected = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Model model = {
            {0,
             pick(0, 2),
             {{1, false, randomIds(12)}, {2, false, randomIds(12)}, {3, false, randomIds(6)}}},
            {1, pick(0, 2), {{2, false, randomIds(12)}, {5, false, randomIds(12)}}},
        };
        Move m;
        m.srcDisplay = pick(0, 1);
        m.dstDisplay = pick(0, 1);
        const int stacks[] = {-1, 1, 2, 3, 5};
        m.srcStack = stacks[pick(0, 4)];
        m.dstStack = stacks[pick(1, 4)];
        if (pick(0, 9) == 0) {
            m.list = {-1};
        } else {
            m.list.resize(static_cast<size_t>(pick(0, 24)));
            for (int& entry : m.list) entry = pick(-1, 9);
        }
        m.state = pick(0, 9) == 0 ? 0 : 1;
        const unsigned int devices[] = {0, 0x400, 0x8000};
        m.devices = devices[pick(0, 2)];
        m.output = pick(0, 1) ? -1 : 13;

        nbtest::LogCapture log;
        PolicyHarness h;
        h.build(describe(model));
        if (::testing::Test::HasFatalFailure()) return;

        std::vector<std::string> expectedMessages;
        const int expected = naiveMove(model, m, expectedMessages);
        const std::string payload = "0>" + std::to_string(m.srcDisplay) + ":" +
                                    std::to_string(m.srcStack) + ":" +
                                    std::to_string(m.dstDisplay) + ":" +
                                    std::to_string(m.dstStack) + ":" + policytest::joinIds(m.list);
        SCOPED_TRACE(payload);
        EXPECT_EQ(expected, h.command(payload, m.state, m.devices, m.output));
        EXPECT_EQ(expectedMessages, h.takeMessages());
        EXPECT_EQ(describe(model), h.registry());
        moved += expectedMessages.empty() ? 0 : 1;
        rejected += expected != 0 ? 1 : 0;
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
