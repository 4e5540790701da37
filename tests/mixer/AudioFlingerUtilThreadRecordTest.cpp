// Per-thread records and the track decisions made from them.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "mixer/MixerHarness.h"

using android::AudioFlingerUtil;
using android::sp;
using android::String8;
using namespace mixertest;

namespace {

struct Question {
    std::string what;
    int answer;
    std::function<int(AudioFlingerUtil&)> ask;
};

class ThreadRecordTest : public AudioFlingerUtilTest {
protected:
    static Question invalidate(unsigned int pid, int stream, int output, int answer) {
        std::string what = "shouldInvalidateTrack(3, " + std::to_string(pid) + ", " +
                           std::to_string(stream) + ", " + std::to_string(output) + ")";
        return {what, answer, [=](AudioFlingerUtil& u) {
                    return u.shouldInvalidateTrack(3, pid, stream, output);
                }};
    }
    static Question tracks(int answer) {
        return {"shouldInvalidateTracks(3)", answer,
                [](AudioFlingerUtil& u) { return u.shouldInvalidateTracks(3); }};
    }
    static Question muted(int answer) {
        return {"shouldMute(3)", answer, [](AudioFlingerUtil& u) { return u.shouldMute(3); }};
    }
    void ask(const std::vector<Question>& questions) {
        for (const Question& q : questions) {
            SCOPED_TRACE(q.what);
            EXPECT_EQ(q.answer, q.ask(*util));
        }
    }
};

TEST_F(ThreadRecordTest, AnswersFromTheRecord) {
    const std::string change = displayChange(0, 1, 1, 2, "7,9");
    struct Case {
        std::string text;
        std::vector<Question> questions;
    } cases[] = {
        {change,
         {tracks(1), invalidate(9, 0, 0, 1), invalidate(7, 5, 5, 1), invalidate(8, 3, 0, 0),
          muted(0)}},
        {change + ";smartstream=11",
         {invalidate(8, 1, 0, 1), invalidate(8, 3, 0, 1), invalidate(8, 9, 0, 1),
          invalidate(8, 0, 0, 0), invalidate(8, 2, 0, 0), invalidate(8, 4, 0, 0),
          invalidate(8, 8, 0, 0), invalidate(8, 10, 0, 0), invalidate(8, 11, 0, 0),
          invalidate(8, -1, 0, 0)}},
        // The record's stream is only tested for 0.
        {change + ";smartstream=5", {invalidate(8, 3, 0, 1), invalidate(8, 5, 0, 0)}},
        {"smartaudio=1;smartoutput=13",
         {tracks(0), invalidate(1, 0, 13, 1), invalidate(4242, 7, 13, 1), invalidate(1, 0, 14, 0),
          invalidate(1, 3, 14, 0), muted(0)}},
        {"smartaudio=1;smartoutput=0", {invalidate(1, 0, 0, 0)}},
        {"smartaudio=1;smartoutput=-1", {invalidate(1, 0, -1, 1)}},
        {"smartaudio=1;smartoutput=abc", {invalidate(1, 0, 0, 0)}},
        {mute(1, 2, 0), {muted(1), tracks(0), invalidate(1, 0, 0, 0)}},
        {mute(1, 2, 1), {muted(1)}},
        {"smartaudio=1;smartmute=abc", {muted(0)}},
        {create(1, 2), {muted(0), tracks(0)}},
        {displayChange(1, 2, 1, 3, "-1"),
         {tracks(1), invalidate(4294967295u, 0, 0, 1), invalidate(1, 0, 0, 0)}},
        {"smartaudio=1;smartpids=0,,-3",
         {tracks(1), invalidate(0, 0, 0, 1), invalidate(4294967293u, 0, 0, 1)}},
        {"smartaudio=1;smartpids=", {tracks(0)}},
        // Every position of a long list is looked at: 40 ids fill two blocks
        // of 16 and some.
        {"smartaudio=1;smartpids=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,"
         "25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40",
         {invalidate(1, 0, 0, 1), invalidate(12, 0, 0, 1), invalidate(13, 0, 0, 1),
          invalidate(14, 0, 0, 1), invalidate(15, 0, 0, 1), invalidate(16, 0, 0, 1),
          invalidate(17, 0, 0, 1), invalidate(28, 0, 0, 1), invalidate(29, 0, 0, 1),
          invalidate(30, 0, 0, 1), invalidate(31, 0, 0, 1), invalidate(32, 0, 0, 1),
          invalidate(33, 0, 0, 1), invalidate(36, 0, 0, 1), invalidate(37, 0, 0, 1),
          invalidate(40, 0, 0, 1), invalidate(41, 0, 0, 0), invalidate(0, 0, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        ASSERT_EQ(1, prepare(3, c.text));
        ask(c.questions);
    }
}

TEST_F(ThreadRecordTest, OnlyMultiDisplayStringsMakeRecords) {
    struct Case {
        const char* text;
        int made;
    } cases[] = {
        {"smartaudio=1", 1},
        {"smartaudio=7;smartpids=5", 1},
        {"smartaudio=0;smartpids=5", 0},
        {"smartaudio=-1;smartpids=5", 0},
        {"smartaudio=abc;smartpids=5", 0},
        {"smartpids=5", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=9"));
        EXPECT_EQ(c.made, prepare(3, c.text));
        // A string that makes no record leaves the earlier one in place.
        EXPECT_EQ(c.made ? 0 : 1, util->shouldInvalidateTrack(3, 9, 0, 0));
    }
}

TEST_F(ThreadRecordTest, NewRecordReplacesTheOld) {
    ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=5"));
    ASSERT_EQ(1, prepare(3, "smartaudio=1"));
    ask({tracks(0), invalidate(5, 0, 0, 0)});
}

TEST_F(ThreadRecordTest, EndDropsTheRecord) {
    ASSERT_EQ(1, prepare(3, mute(1, 2, 1) + ";smartpids=5;smartoutput=13;smartstream=11"));
    ask({tracks(1), muted(1), invalidate(5, 0, 0, 1)});
    EXPECT_EQ(1, util->endThreadSetParameters(3));
    ask({tracks(0), muted(0), invalidate(5, 3, 13, 0)});
    EXPECT_EQ(0, util->endThreadSetParameters(3));
}

TEST_F(ThreadRecordTest, WithoutARecordEveryQuestionAnswers0) {
    ask({tracks(0), muted(0), invalidate(0, 3, 0, 0), invalidate(5, 1, 13, 0)});
    EXPECT_EQ(0, util->endThreadSetParameters(3));
}

// A text the object has just read, or read before another, makes the same
// record as on its own; a record left by an ended thread keeps nothing of it.
TEST_F(ThreadRecordTest, ATextReadAgainMakesTheSameRecord) {
    std::string longList = "smartaudio=1;smartpids=";
    for (int id = 100000; id < 115000; ++id) longList += std::to_string(id) + ",";
    longList += "7";  // past the size of a text kept for reuse
    struct Case {
        std::string what;
        std::vector<std::string> before;  // read by setParameters first
        std::string text;
        std::vector<Question> questions;
    } cases[] = {
        {"the same text",
         {"smartaudio=1;smartpids=5"},
         "smartaudio=1;smartpids=5",
         {tracks(1), invalidate(5, 0, 0, 1), invalidate(6, 0, 0, 0)}},
        {"the same length, other bytes",
         {"smartaudio=1;smartpids=5"},
         "smartaudio=1;smartpids=6",
         {invalidate(5, 0, 0, 0), invalidate(6, 0, 0, 1)}},
        {"one text between",
         {"smartaudio=1;smartpids=5", "smartaudio=1;smartmute=1"},
         "smartaudio=1;smartpids=5",
         {invalidate(5, 0, 0, 1), muted(0)}},
        {"a long text",
         {longList},
         longList,
         {invalidate(7, 0, 0, 1), invalidate(114999, 0, 0, 1), invalidate(99999, 0, 0, 0)}},
        {"a long text, then a short one",
         {longList},
         "smartaudio=1;smartstream=1",
         {tracks(0), invalidate(7, 3, 0, 1), invalidate(7, 2, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        util = new AudioFlingerUtil();
        for (const std::string& text : c.before) set(text);
        ASSERT_EQ(1, prepare(3, c.text));
        ask(c.questions);
        // A second thread reads it after the first.
        ASSERT_EQ(1, prepare(4, c.text));
        EXPECT_EQ(util->shouldInvalidateTracks(3), util->shouldInvalidateTracks(4));
    }

    // Thread 4 takes over what thread 3 left: none of its answers stay.
    util = new AudioFlingerUtil();
    ASSERT_EQ(1, prepare(3, mute(1, 2, 0) + ";smartpids=5,6,7;smartoutput=13;smartstream=11"));
    ask({tracks(1), muted(1), invalidate(6, 0, 0, 1)});
    ASSERT_EQ(1, util->endThreadSetParameters(3));
    ASSERT_EQ(1, prepare(4, "smartaudio=1;smartpids=8"));
    EXPECT_EQ(0, util->shouldMute(4));
    for (unsigned int pid : {5u, 6u, 7u}) EXPECT_EQ(0, util->shouldInvalidateTrack(4, pid, 3, 13));
    EXPECT_EQ(1, util->shouldInvalidateTrack(4, 8, 0, 0));
    EXPECT_EQ(0, util->shouldInvalidateTracks(3));
}

TEST_F(ThreadRecordTest, RecordsArePerThread) {
    ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=5"));
    ASSERT_EQ(1, prepare(-3, "smartaudio=1;smartmute=1"));
    EXPECT_EQ(0, util->shouldMute(3));
    EXPECT_EQ(1, util->shouldMute(-3));
    EXPECT_EQ(0, util->shouldInvalidateTracks(-3));
    EXPECT_EQ(1, util->endThreadSetParameters(-3));
    EXPECT_EQ(1, util->shouldInvalidateTracks(3));
}

TEST_F(ThreadRecordTest, RemovingEveryDisplayDropsEveryRecord) {
    setAll({create(1, 2), create(2, 2)});
    ASSERT_EQ(1, prepare(3, "smartaudio=1;smartpids=5"));
    ASSERT_EQ(1, prepare(4, "smartaudio=1;smartpids=5"));

    setAll({removeScreen(1, -1), removeScreen(2, 2)});  // non-negative displays: records stay
    EXPECT_EQ(1, util->shouldInvalidateTracks(3));

    set(removeScreen(-1, 0));
    EXPECT_EQ(0, util->shouldInvalidateTracks(3));
    EXPECT_EQ(0, util->endThreadSetParameters(4));
    EXPECT_EQ("", registry());
}

TEST_F(AudioFlingerUtilTest, IsSmartAudioParametersLogsEveryString) {
    struct Case {
        const char* text;
        int answer;
        const char* logged = nullptr;  // the text as the line shows it, when not as it is
    } cases[] = {
        {"smartaudio=1;smartcreatescreen=3;smartdisplay=2", 1},
        {"smartaudio=2", 1},
        {"smartaudio=0", 0},
        {"smartaudio=-1", 0},
        {"smartaudio=x", 0},
        {"routing=2", 0},
        {"smartaudix=1", 0},  // a key is matched to its last byte
        {"smartaudiox=1", 0},
        {"", 0},
        {"smartaudio=1;note=100%s%n", 1},  // the text is an argument, never a format
        // Any app that may change audio settings sends these strings: a
        // control byte or "\\" is written as \xNN, so that no string ends
        // the line or forges another.
        {"smartaudio=1;x=a\nE/AudioFlingerUtil: forged", 1,
         "smartaudio=1;x=a\\x0aE/AudioFlingerUtil: forged"},
        {"a\r\x1b[2Kb\\n", 0, "a\\x0d\\x1b[2Kb\\x5cn"},
        {"smartaudio=1;t=\x7f\x01\t", 1, "smartaudio=1;t=\\x7f\\x01\\x09"},
        {"smartaudio=1;name=caf\xc3\xa9", 1},  // 128 and above stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        EXPECT_EQ(c.answer, util->isSmartAudioParameters(String8(c.text)));
        std::vector<nbtest::LogLine> expected = {
            {ANDROID_LOG_ERROR, "AudioFlingerUtil",
             std::string("is smat audio parater: ") + (c.logged ? c.logged : c.text)}};
        if (c.answer)
            expected.push_back(
                {ANDROID_LOG_INFO, "AudioFlingerUtil", "Do NOT wait for parameter handling"});
        EXPECT_EQ(expected, log.lines());
    }
    // Texts past what the mixer keeps for reuse (64 KiB) are scanned where
    // they stand; the answer and the line are the same, and a short text
    // asked next is read afresh.
    const std::string padding(100 * 1024, 'a');
    for (const auto& [text, answer] :
         std::vector<std::pair<std::string, int>>{{"smartaudio=1;x=" + padding, 1},
                                                  {"x=" + padding + ";smartaudio=3", 1},
                                                  {"smartaudio=0;x=" + padding, 0},
                                                  {"smartaudio=1", 1}}) {
        SCOPED_TRACE(text.substr(0, 20));
        log.clear();
        EXPECT_EQ(answer, util->isSmartAudioParameters(String8(text.c_str())));
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ("is smat audio parater: " + text, log.lines()[0].text);
        EXPECT_EQ(answer ? 2u : 1u, log.lines().size());
    }
}

}  // namespace
