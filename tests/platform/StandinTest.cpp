// What only the stand-ins have: the log sink, the "D/Tag: text" lines on
// standard error, and String8's marking of bytes a writer has not set.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <log/log.h>
#include <standin/LogSink.h>
#include <utils/String8.h>

#include <gtest/gtest.h>

#include "support/FdCapture.h"

namespace {

struct Line {
    int prio;
    std::string tag;
    std::string text;
    bool operator==(const Line& other) const {
        return prio == other.prio && tag == other.tag && text == other.text;
    }
};

void record(int prio, const char* tag, const char* text, void* cookie) {
    static_cast<std::vector<Line>*>(cookie)->push_back(Line{prio, tag ? tag : "(null)", text});
}

}  // namespace

TEST(StandinLog, SinkReceivesPriorityTagAndFormattedText) {
    std::vector<Line> lines;
    standin_log_set_stderr(0);
    standin_log_set_sink(record, &lines);
    const std::string longText(700, 'L');  // past the stand-in's line buffer on the stack
    __android_log_print(ANDROID_LOG_WARN, "Tag", "n=%d s=%s", 7, "x");
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "untagged");
    __android_log_print(ANDROID_LOG_INFO, "Long", "%s!", longText.c_str());
    standin_log_set_sink(nullptr, nullptr);
    standin_log_set_stderr(1);
    EXPECT_EQ((std::vector<Line>{
                  {5, "Tag", "n=7 s=x"}, {6, "(null)", "untagged"}, {4, "Long", longText + "!"}}),
              lines);
}

TEST(StandinLog, StandardErrorShowsLetterTagAndText) {
    std::string err = nbtest::captureFd([](int fd) {
        int saved = dup(2);
        dup2(fd, 2);
        __android_log_print(ANDROID_LOG_DEBUG, "Tag", "one %d", 1);
        __android_log_print(ANDROID_LOG_INFO, "T", "two");
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "three");
        __android_log_print(ANDROID_LOG_VERBOSE, "T", "four");
        __android_log_print(ANDROID_LOG_FATAL, "T", "five");
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    });
    EXPECT_EQ("D/Tag: one 1\nI/T: two\nE/: three\nV/T: four\nF/T: five\n", err);
}

TEST(StandinString8, BytesNotYetWrittenReadAsQuestionMarks) {
    // On the platform they hold whatever the allocation held, the
    // terminator's place included; here a text nobody ended shows at once.
    android::String8 s("ab");
    char* data = s.lockBuffer(4);
    EXPECT_EQ(0, memcmp(data, "ab???", 5));
    EXPECT_EQ(0, s.unlockBuffer(4));  // the locked size: nothing is ended
    EXPECT_EQ(0, memcmp(s.c_str(), "ab???", 5));
    EXPECT_EQ(0, s.unlockBuffer(6));  // grown: the new bytes unset, then ended
    EXPECT_STREQ("ab????", s.c_str());
    android::String8 shorter("abcdef");
    data = shorter.lockBuffer(3);
    EXPECT_EQ(0, memcmp(data, "abc?", 4));
}
