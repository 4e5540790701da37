// The registry steps of setParameters: create, mute and remove.
#include <string>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "mixer/MixerHarness.h"
#include "models/MixerModel.h"
#include "models/RegistryDump.h"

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

// The one reader of both registries' dumps takes each form exactly and
// names the first thing that is not of it.
TEST(RegistryDump, ReadsEachFormExactly) {
    using nbmodel::DumpForm;
    struct Case {
        DumpForm form;
        const char* text;
        const char* why;
        size_t ids;  // ids read in all, when it reads
    } cases[] = {
        {DumpForm::kPolicy, "Smart Audio Info: \n", "", 0},
        {DumpForm::kPolicy,
         "Smart Audio Info: \ndisplay - -1 type - 2\n stack 7 muted: 3\n    0 - 812 \n"
         "    1 - -5 \n stack 8 muted: 0\n    ids is empty\n",
         "", 2},
        {DumpForm::kMixer, "Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n", "", 1},
        {DumpForm::kMixer, "Smart Audio Info: \n", "header", 0},
        {DumpForm::kPolicy, "Smart Audio Info: ", "no final newline", 0},
        {DumpForm::kMixer, "", "no final newline", 0},
        // Forms mixed up, numbers not as "%d" writes them, ids out of turn.
        {DumpForm::kMixer, "Smart Info:\ndisplay - 2 type - 1\n", "line \"display - 2 type - 1\"",
         0},
        {DumpForm::kPolicy, "Smart Audio Info: \ndisplay - 02 type - 1\n",
         "line \"display - 02 type - 1\"", 0},
        {DumpForm::kPolicy, "Smart Audio Info: \ndisplay - +2 type - 1\n",
         "line \"display - +2 type - 1\"", 0},
        {DumpForm::kMixer, "Smart Info:\ndisplay -  4294967295 \n",
         "line \"display -  4294967295 \"", 0},
        {DumpForm::kMixer, "Smart Info:\ndisplay -  2 \n stack 3 muted: 2\n",
         "line \" stack 3 muted: 2\"", 0},
        {DumpForm::kMixer, "Smart Info:\ndisplay -  2 \n stack 3 muted: 0\n    1 - 7 \n",
         "line \"    1 - 7 \"", 0},
        {DumpForm::kMixer, "Smart Info:\n stack 3 muted: 0\n", "line \" stack 3 muted: 0\"", 0},
        {DumpForm::kMixer, "Smart Info:\ndisplay -  2 \n stack 3 muted: 0\n    ids is empty\n",
         "line \"    ids is empty\"", 0},
        {DumpForm::kPolicy,
         "Smart Audio Info: \ndisplay - 2 type - 1\n stack 3 muted: 0\n    0 - 7 \n"
         "    ids is empty\n",
         "line \"    ids is empty\"", 0},
        {DumpForm::kPolicy,
         "Smart Audio Info: \ndisplay - 2 type - 1\n stack 3 muted: 0\n    ids is empty\n"
         "    0 - 7 \n",
         "line \"    0 - 7 \"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<nbmodel::DumpDisplay> displays;
        EXPECT_EQ(c.why, nbmodel::readDump(c.text, c.form, displays));
        size_t ids = 0;
        for (const auto& display : displays)
            for (const auto& stack : display.stacks) ids += stack.ids.size();
        if (std::string(c.why).empty()) {
            EXPECT_EQ(c.ids, ids);
        }
    }
    std::vector<nbmodel::DumpDisplay> displays;
    ASSERT_EQ("", nbmodel::readDump("Smart Audio Info: \ndisplay - -1 type - 2\n stack 7 muted: "
                                    "3\n    0 - 812 \n    1 - -5 \n",
                                    DumpForm::kPolicy, displays));
    ASSERT_EQ(1u, displays.size());
    EXPECT_EQ(-1, displays[0].id);
    EXPECT_EQ(2, displays[0].type);
    ASSERT_EQ(1u, displays[0].stacks.size());
    EXPECT_EQ(7, displays[0].stacks[0].id);
    EXPECT_EQ(3, displays[0].stacks[0].muted);
    EXPECT_EQ((std::vector<int32_t>{812, -5}), displays[0].stacks[0].ids);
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
        {"a stack made after one removed starts empty",
         {create(2, 3), displayChange(9, 0, 2, 3, "5,6"), mute(2, 3, 1), removeScreen(2, 3)},
         create(2, 4),
         1,
         "2{4:}"},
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

// Ids first, first + 1, ... joined by ",".
std::string idRun(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ",";
        text += std::to_string(first + i);
    }
    return text;
}

// What strings can make the registry hold is bounded: past a bound the step
// is refused with a warning and the registry stays as the reference model
// keeps it.
TEST_F(AudioFlingerUtilTest, BoundsRefuseStepsWithAWarning) {
    nbmodel::MixerModel model;
    auto both = [&](const std::string& text) {
        const int result = set(text);
        EXPECT_EQ(model.setParameters(text), result) << text.substr(0, 40);
        return result;
    };
    auto warnings = [&] { return log.texts(ANDROID_LOG_WARN, "AudioFlingerUtil"); };
    using Texts = std::vector<std::string>;

    // 64 displays, registered in descending order.
    for (int display = 64; display >= 1; --display) both(create(display, 0));
    log.clear();
    both(create(0, 0));
    EXPECT_EQ(Texts{"display 0 refused: 64 displays are registered, the most kept"}, warnings());
    for (int stack = 1; stack < 64; ++stack) both(create(5, stack));
    log.clear();
    both(create(5, 64));
    EXPECT_EQ(Texts{"stack 64 of display 5 refused: the display has 64 stacks, the most kept"},
              warnings());
    EXPECT_EQ(model.dumpText(), dump());

    log.clear();
    both(displayChange(5, -1, 5, 1, idRun(1, 65537)));
    EXPECT_EQ(Texts{"display change refused: more than 65536 ids in one message"}, warnings());
    both(displayChange(5, -1, 5, 1, idRun(1, 65536)));
    log.clear();
    both(displayChange(5, -1, 5, 2, "70000"));
    EXPECT_EQ(Texts{"display change refused: 1 more ids would make more than 65536 in the "
                    "registry"},
              warnings());
    // A move out of a stack makes room for as many as it took out.
    both(displayChange(5, 1, 5, 2, "7,8"));
    both(displayChange(5, 1, 5, 3, "9,10,70000"));
    both(displayChange(5, -1, 5, 4, "70001,70002"));
    both(displayChange(5, -1, 5, 4, "70003"));
    // Removing a stack, or a display, gives its ids back to the bound.
    both(removeScreen(5, 1));
    both(displayChange(5, -1, 5, 3, idRun(100000, 65530)));
    both(removeScreen(5, -1));
    both(create(6, 1));
    both(displayChange(6, -1, 6, 1, idRun(200000, 65536)));
    EXPECT_EQ(model.dumpText(), dump());

    // A string longer than 1 MiB is not read at all.
    reset();
    model = nbmodel::MixerModel();
    const std::string head = create(2, 3) + ";pad=";
    const std::string longest = head + std::string(1024 * 1024 - head.size(), 'x');
    log.clear();
    EXPECT_EQ(0, both(longest + "x"));
    EXPECT_EQ(0, prepare(4, longest + "x"));
    EXPECT_EQ(Texts({"parameters refused: 1048577 bytes, more than 1048576",
                     "thread parameters refused: 1048577 bytes, more than 1048576"}),
              warnings());
    EXPECT_EQ("", registry());
    EXPECT_EQ(0, util->shouldInvalidateTrack(4, 0, 3, 0) + util->shouldMute(4));
    EXPECT_EQ(1, both(longest));
    EXPECT_EQ(1, prepare(4, longest));
    EXPECT_EQ("2{3:}", registry());
}

}  // namespace
