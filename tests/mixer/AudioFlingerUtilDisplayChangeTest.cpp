// The move step of setParameters: display-change messages.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/MixerHarness.h"
#include "models/MixerModel.h"

using android::AudioFlingerUtil;
using android::sp;
using android::String8;
using namespace mixertest;

namespace {

TEST_F(RegistryTest, MoveBetweenStacks) {
    // Display 1 with stacks 1 (ids 5, 6) and 2 (id 7); display 99 is never registered.
    const std::vector<std::string> base = {create(1, 1), create(1, 2),
                                           displayChange(99, 0, 1, 1, "5,6"),
                                           displayChange(99, 0, 1, 2, "7")};
    std::vector<std::string> threeStacks = base;
    threeStacks.push_back(create(1, 3));
    threeStacks.push_back(displayChange(99, 0, 1, 3, "5,8"));
    threeStacks.push_back(displayChange(99, 0, 1, 2, "5"));  // 1{1:5,6;2:7,5;3:5,8}
    std::vector<std::string> otherDisplay = base;
    otherDisplay.push_back(create(2, 2));
    otherDisplay.push_back(mute(2, 2, 1));

    run({
        {"setup", base, "", 0, "1{1:5,6;2:7}"},
        {"moves one id", base,
         "smartdst=2;smartdstdisplay=1;smartpids=5;smartsrc=1;smartsrcdisplay=1", 0,
         "1{1:6;2:7,5}"},
        {"moves in list order", base, displayChange(1, 1, 1, 2, "6,5"), 1, "1{1:;2:7,6,5}"},
        {"source -1: every stack but the destination", threeStacks,
         displayChange(1, -1, 1, 2, "5,8"), 1, "1{1:6;2:7,5,8;3:}"},
        // Attention: with source -1 the stack whose key is the destination's
        // stays, even when the destination is on another display.
        {"source -1 spares the destination's key", otherDisplay, displayChange(1, -1, 2, 2, "5,7"),
         1, "1{1:6;2:7} 2{2m:5,7}"},
        {"source and destination -1 remove nothing", base, displayChange(1, -1, 1, -1, "5"), 1,
         "1{1:5,6;2:7}"},
        {"all occurrences leave",
         {create(1, 1), create(1, 2), displayChange(99, 0, 1, 1, "5,6,5")},
         displayChange(1, 1, 1, 2, "5"),
         1,
         "1{1:6;2:5}"},
        {"into its own stack goes to the end", base, displayChange(1, 1, 1, 1, "5"), 1,
         "1{1:6,5;2:7}"},
        {"unregistered source still appends", base, displayChange(99, 1, 1, 2, "8"), 1,
         "1{1:5,6;2:7,8}"},
        {"unregistered source stack still appends", base, displayChange(1, 9, 1, 2, "5"), 1,
         "1{1:5,6;2:7,5}"},
        {"unregistered destination still removes", base, displayChange(1, 1, 1, 9, "5"), 1,
         "1{1:6;2:7}"},
        {"destination on another display", otherDisplay, displayChange(1, 1, 2, 2, "6"), 1,
         "1{1:5;2:7} 2{2m:6}"},
        {"destination -1 appends nothing", base, displayChange(99, 0, 1, -1, "8"), 1,
         "1{1:5,6;2:7}"},
        {"no smartpids: no move", base, "smartdst=2;smartdstdisplay=1;smartsrc=1;smartsrcdisplay=1",
         0, "1{1:5,6;2:7}"},
    });
}

TEST_F(RegistryTest, IdListForms) {
    const std::vector<std::string> base = {create(1, 1), create(1, 2),
                                           displayChange(99, 0, 1, 2, "5")};
    run({
        {"duplicates into a stack without them", base, displayChange(99, 0, 1, 1, "6,6"), 1,
         "1{1:6,6;2:5}"},
        {"a held id cancels one list entry", base, displayChange(99, 0, 1, 2, "5,5"), 1,
         "1{1:;2:5,5}"},
        {"0 and below skipped", base, displayChange(99, 0, 1, 1, "0,-3,7"), 1, "1{1:7;2:5}"},
        {"empty list", base, displayChange(99, 0, 1, 1, ""), 1, "1{1:;2:5}"},
        {"empty fields vanish", base, displayChange(99, 0, 1, 1, ",,7,,8,"), 1, "1{1:7,8;2:5}"},
        {"atoi rules", base, displayChange(99, 0, 1, 1, " 7x,+8,abc"), 1, "1{1:7,8;2:5}"},
        {"two -1 are not the clear form", base, displayChange(99, 0, 1, 2, "-1,-1"), 1,
         "1{1:;2:5}"},
    });
}

TEST_F(RegistryTest, ClearForm) {
    const std::vector<std::string> base = {create(1, 1), create(1, 2),
                                           displayChange(99, 0, 1, 1, "5,6"),
                                           displayChange(99, 0, 1, 2, "7"), mute(1, 2, 1)};
    const std::vector<std::string> display3 = {create(3, 1), create(3, 2),
                                               displayChange(99, 0, 3, 1, "5")};
    run({
        {"removes the destination stack", base,
         "smartdst=2;smartdstdisplay=1;smartpids=-1;smartsrc=1;smartsrcdisplay=1", 0, "1{1:5,6}"},
        {"unregistered destination stack", base, displayChange(1, 1, 1, 9, "-1"), 1,
         "1{1:5,6;2m:7}"},
        // Attention: a held id cancels its list entry, and what is left can
        // be the clear form.
        {"held id leaves -1 alone", base, displayChange(99, 0, 1, 2, "7,-1"), 1, "1{1:5,6}"},
        {"whole display, source and destination -1", display3, displayChange(3, -1, 3, -1, "-1"), 1,
         "3{}"},
        {"whole display needs one display", display3, displayChange(2, -1, 3, -1, "-1"), 1,
         "3{1:5;2:}"},
        {"whole display unregistered", base, displayChange(3, -1, 3, -1, "-1"), 1, "1{1:5,6;2m:7}"},
        {"whole display needs source -1", display3, displayChange(3, 1, 3, -1, "-1"), 1,
         "3{1:5;2:}"},
    });
}

TEST_F(AudioFlingerUtilTest, ClearedStackIsGoneUntilCreatedAgain) {
    setAll({create(1, 1), create(1, 2), displayChange(99, 0, 1, 2, "7")});
    set(displayChange(1, 1, 1, 2, "-1"));
    setAll({mute(1, 2, 1), displayChange(99, 0, 1, 2, "8")});
    EXPECT_EQ("1{1:}", registry());
    setAll({create(1, 2), displayChange(99, 0, 1, 2, "8")});
    EXPECT_EQ("1{1:;2:8}", registry());
}

// Random registries and moves, ids from a small range so that stacks and
// lists are full of repeats, against the reference model.
TEST_F(AudioFlingerUtilTest, MoveMatchesTheReferenceModelOnRandomInput) {
    std::mt19937 random(20240611);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    nbmodel::MixerModel model;
    for (int step = 0; step < 3000; ++step) {
        std::string text;
        const int kind = pick(0, 9);
        if (kind < 3) {
            text = create(pick(0, 2), pick(-1, 3));
        } else if (kind == 3) {
            text = mute(pick(0, 3), pick(-1, 3), pick(0, 1));
        } else {
            std::vector<int32_t> list;
            int length = pick(0, 9);
            for (int i = 0; i < length; ++i)
                list.push_back(pick(-1, 6));          // small range: many duplicates
            if (pick(0, 9) == 0) list.push_back(-1);  // now and then a held id before a -1
            std::string pids;
            for (int32_t id : list) pids += (pids.empty() ? "" : ",") + std::to_string(id);
            int srcDisplay = pick(0, 3);
            int srcStack = pick(-1, 3);
            int dstDisplay = pick(0, 9) < 3 ? srcDisplay : pick(0, 3);
            int dstStack = pick(-1, 3);
            text = displayChange(srcDisplay, srcStack, dstDisplay, dstStack, pids);
        }
        ASSERT_EQ(model.setParameters(text), set(text)) << text;
        ASSERT_EQ(model.dumpText(), dump()) << "after step " << step << ": " << text;
        // The mute query answers through the pid index, which each move
        // keeps: it must follow the registry too.
        for (uint32_t pid = 0; pid <= 7; ++pid) {
            ASSERT_EQ(model.isScreenMute(pid), util->isScreenMute(pid))
                << "pid " << pid << " after step " << step << ": " << text;
        }
    }
}

// Long lists against long stacks, with ids spread over the whole range and
// with ids that are all equal modulo a power of two (which share a bucket
// under an identity hash), give the defined result.
TEST_F(AudioFlingerUtilTest, LargeMovesGiveTheDefinedResult) {
    struct Case {
        const char* what;
        uint32_t first;
        uint32_t step;
    } cases[] = {
        {"consecutive ids", 1, 1},
        {"ids equal modulo 65536", 65536, 65536},
        {"ids equal modulo 4096, up to the 32-bit limit", 4096, 4096 * 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // n ids leave a stack that holds them and join one that holds every
        // second of them already.
        const int n = 20000;
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i) ids.push_back(static_cast<int32_t>(c.first + c.step * i));
        std::string all;
        std::string odd;
        for (int i = 0; i < n; ++i) {
            all += (i == 0 ? "" : ",") + std::to_string(ids[i]);
            if (i % 2 == 0) odd += (i == 0 ? "" : ",") + std::to_string(ids[i]);
        }
        setAll({create(1, 1), create(1, 2), displayChange(99, 0, 1, 1, all),
                displayChange(99, 0, 1, 2, odd)});
        EXPECT_EQ(1, set(displayChange(1, 1, 1, 2, all)));

        std::string expected = "Smart Info:\ndisplay -  1 \n stack 1 muted: 0\n stack 2 muted: 0\n";
        int position = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = pass; i < n; i += 2) {
                expected +=
                    "    " + std::to_string(position++) + " - " + std::to_string(ids[i]) + " \n";
            }
        }
        EXPECT_TRUE(dump() == expected);  // not EXPECT_EQ: a failure would print megabytes
    }
}

}  // namespace
