// The registry steps of setParameters: create, mute and remove.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mixer/MixerHarness.h"

using android::AudioFlingerUtil;
using android::sp;
using android::String8;
using namespace mixertest;

namespace {

TEST(Summary, ReadsTheDumpForm) {
    EXPECT_EQ("", summary("Smart Info:\n"));
    EXPECT_EQ("2{3m:7,9}",
              summary("Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n    1 - 9 \n"));
    EXPECT_EQ("0{} -1{5:}",
              summary("Smart Info:\ndisplay -  0 \ndisplay -  -1 \n stack 5 muted: 0\n"));
    EXPECT_EQ(0u, summary("Smart Info:\n    0 - 7 \n").rfind("bad dump", 0));
    EXPECT_EQ("1{1:5;2:} 3{}",
              displayPart("1{1:5;2:} 3{}", 1) + " " + displayPart("1{1:5;2:} 3{}", 3));
    EXPECT_EQ("13{}", displayPart("1{1:5;2:} 13{}", 13));
    EXPECT_EQ("", displayPart("1{1:5;2:} 13{}", 3));
}

TEST_F(RegistryTest, CreateScreen) {
    run({
        {"registers display and stack",
         {},
         "smartaudio=1;smartcreatescreen=3;smartdisplay=2",
         1,
         "2{3:}"},
        {"sent again, changes nothing",
         {create(2, 3), mute(2, 3, 1)},
         "smartaudio=1;smartcreatescreen=3;smartdisplay=2",
         1,
         "2{3m:}"},
        {"stack -1 registers the display alone",
         {},
         "smartcreatescreen=-1;smartdisplay=2",
         0,
         "2{}"},
        {"no display key means display 0", {}, "smartcreatescreen=5", 0, "0{5:}"},
        {"negative display kept as unsigned, sorts last",
         {create(7, 1)},
         "smartcreatescreen=5;smartdisplay=-1",
         0,
         "7{1:} -1{5:}"},
        {"another stack sorts in",
         {create(2, 3)},
         "smartaudio=1;smartcreatescreen=1;smartdisplay=2",
         1,
         "2{1:;3:}"},
        {"negative stack other than -1 is a stack, sorts last",
         {create(2, 3)},
         "smartcreatescreen=-5;smartdisplay=2",
         0,
         "2{3:;-5:}"},
        {"smartaudio=0 still applies",
         {},
         "smartaudio=0;smartcreatescreen=4;smartdisplay=1",
         0,
         "1{4:}"},
        {"smartaudio without number",
         {},
         "smartaudio=x;smartcreatescreen=4;smartdisplay=1",
         0,
         "1{4:}"},
        {"trailing characters ignored",
         {},
         "smartaudio=2;smartcreatescreen=4x;smartdisplay=1y",
         1,
         "1{4:}"},
        {"stack without number: no create",
         {},
         "smartaudio=1;smartcreatescreen=abc;smartdisplay=1",
         1,
         ""},
        {"empty stack value: no create",
         {},
         "smartaudio=1;smartcreatescreen=;smartdisplay=1",
         1,
         ""},
        {"display without number reads 0", {}, "smartcreatescreen=4;smartdisplay=abc", 0, "0{4:}"},
    });
}

TEST_F(RegistryTest, MuteScreen) {
    run({
        {"mutes", {create(2, 3)}, "smartdisplay=2;smartmute=1;smartmutescreen=3", 0, "2{3m:}"},
        {"above 1 mutes",
         {create(2, 3)},
         "smartdisplay=2;smartmute=7;smartmutescreen=3",
         0,
         "2{3m:}"},
        {"0 unmutes",
         {create(2, 3), mute(2, 3, 1)},
         "smartdisplay=2;smartmute=0;smartmutescreen=3",
         0,
         "2{3:}"},
        {"negative unmutes",
         {create(2, 3), mute(2, 3, 1)},
         "smartdisplay=2;smartmute=-3;smartmutescreen=3",
         0,
         "2{3:}"},
        {"no number leaves it",
         {create(2, 3), mute(2, 3, 1)},
         "smartdisplay=2;smartmute=abc;smartmutescreen=3",
         0,
         "2{3m:}"},
        {"other stack untouched", {create(2, 3), create(2, 4)}, mute(2, 4, 1), 1, "2{3:;4m:}"},
        {"unregistered display", {create(2, 3)}, mute(5, 3, 1), 1, "2{3:}"},
        {"unregistered stack", {create(2, 3)}, mute(2, 4, 1), 1, "2{3:}"},
        {"no screen key means stack 0", {create(2, 0)}, "smartdisplay=2;smartmute=1", 0, "2{0m:}"},
        // Attention: the mute step runs before the create step.
        {"mute before create",
         {},
         "smartcreatescreen=3;smartdisplay=2;smartmute=1;smartmutescreen=3",
         0,
         "2{3:}"},
        {"flag goes with its stack",
         {create(2, 3), mute(2, 3, 1), removeScreen(2, 3)},
         create(2, 3),
         1,
         "2{3:}"},
    });
}

TEST_F(RegistryTest, RemoveScreen) {
    const std::vector<std::string> two = {create(1, 1), create(2, 3), create(2, 4)};
    run({
        {"negative display empties all", two, "smartdisplay=-1;smartremovescreen=0", 0, ""},
        {"-1 stack removes the display", two, "smartdisplay=2;smartremovescreen=-1", 0, "1{1:}"},
        {"removes one stack", two, removeScreen(2, 3), 1, "1{1:} 2{4:}"},
        {"last stack goes, display stays", {create(2, 3)}, removeScreen(2, 3), 1, "2{}"},
        {"no display key means display 0",
         {create(0, 3), create(0, 4)},
         "smartremovescreen=3",
         0,
         "0{4:}"},
        {"unregistered stack", two, removeScreen(2, 9), 1, "1{1:} 2{3:;4:}"},
        {"unregistered display", two, removeScreen(5, -1), 1, "1{1:} 2{3:;4:}"},
        {"no number: no remove", two, "smartdisplay=2;smartremovescreen=abc", 0, "1{1:} 2{3:;4:}"},
        // Attention: a display registered as -1 can only go with everything.
        {"display -1 empties all", {create(1, 1), create(-1, 5)}, removeScreen(-1, 5), 1, ""},
        {"negative stack other than -1",
         {create(2, 3), "smartcreatescreen=-5;smartdisplay=2"},
         removeScreen(2, -5),
         1,
         "2{3:}"},
    });
}

TEST_F(AudioFlingerUtilTest, SetParametersLogsNothing) {
    setAll({create(1, 1), mute(1, 1, 1), displayChange(99, 0, 1, 1, "5"), removeScreen(-1, 0),
            "garbage"});
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
