// What only the stand-ins have: the log sink, the "D/Tag: text" lines on
// standard error, and String8's marking of bytes a writer has not set.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <cutils/properties.h>
#include <log/log.h>
#include <standin/LogSink.h>
#include <standin/Properties.h>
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

// Whether a line is loggable: somebody must receive it, and its priority
// must reach the tag's level (property "log.tag.<tag>", else "log.tag",
// else the caller's default).
TEST(StandinLog, LoggableNeedsAReceiverAndTheLevel) {
    standin_property_reset();
    struct Case {
        const char* what;
        const char* tagLevel;     // "log.tag.Tag", null for unset
        const char* globalLevel;  // "log.tag", null for unset
        int prio;
        int defaultPrio;
        int loggable;
    } cases[] = {
        {"no property: the default decides", nullptr, nullptr, ANDROID_LOG_DEBUG,
         ANDROID_LOG_VERBOSE, 1},
        {"no property, default above", nullptr, nullptr, ANDROID_LOG_DEBUG, ANDROID_LOG_INFO, 0},
        {"tag level below", "D", nullptr, ANDROID_LOG_DEBUG, ANDROID_LOG_ERROR, 1},
        {"tag level above", "I", nullptr, ANDROID_LOG_DEBUG, ANDROID_LOG_VERBOSE, 0},
        {"tag level before the global one", "V", "E", ANDROID_LOG_DEBUG, ANDROID_LOG_VERBOSE, 1},
        {"global level", nullptr, "W", ANDROID_LOG_INFO, ANDROID_LOG_VERBOSE, 0},
        {"global level reached", nullptr, "W", ANDROID_LOG_WARN, ANDROID_LOG_VERBOSE, 1},
        {"only the first letter counts", "ERROR", nullptr, ANDROID_LOG_ERROR, ANDROID_LOG_VERBOSE,
         1},
        {"S silences even fatal lines", "S", nullptr, ANDROID_LOG_FATAL, ANDROID_LOG_VERBOSE, 0},
        {"an unknown letter is no level", "x", "E", ANDROID_LOG_WARN, ANDROID_LOG_VERBOSE, 0},
    };
    std::vector<Line> lines;
    standin_log_set_stderr(0);
    standin_log_set_sink(record, &lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        property_set("log.tag.Tag", c.tagLevel ? c.tagLevel : "");
        property_set("log.tag", c.globalLevel ? c.globalLevel : "");
        EXPECT_EQ(c.loggable, __android_log_is_loggable(c.prio, "Tag", c.defaultPrio));
        // The print call asks with the lowest default: what it logs is what
        // the check says.
        lines.clear();
        __android_log_print(c.prio, "Tag", "line %d", 1);
        EXPECT_EQ(__android_log_is_loggable(c.prio, "Tag", ANDROID_LOG_VERBOSE) ? 1u : 0u,
                  lines.size());
    }
    // Another tag is not concerned by "log.tag.Tag".
    property_set("log.tag.Tag", "S");
    property_set("log.tag", "");
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_DEBUG, "Other", ANDROID_LOG_VERBOSE));
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_DEBUG, nullptr, ANDROID_LOG_VERBOSE));
    standin_log_set_sink(nullptr, nullptr);
    standin_log_set_stderr(1);
    standin_property_reset();
}

TEST(StandinLog, NothingIsLoggableWhileNobodyReceives) {
    standin_property_reset();
    standin_log_set_stderr(0);
    EXPECT_EQ(0, __android_log_is_loggable(ANDROID_LOG_FATAL, "Tag", ANDROID_LOG_VERBOSE));
    EXPECT_EQ(0, __android_log_print(ANDROID_LOG_ERROR, "Tag", "dropped %d", 1));
    std::vector<Line> lines;
    standin_log_set_sink(record, &lines);  // a sink makes lines loggable again
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_ERROR, "Tag", ANDROID_LOG_VERBOSE));
    __android_log_print(ANDROID_LOG_ERROR, "Tag", "kept %d", 2);
    EXPECT_EQ((std::vector<Line>{{6, "Tag", "kept 2"}}), lines);
    standin_log_set_sink(nullptr, nullptr);
    standin_log_set_stderr(1);  // the copy on standard error receives lines too
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_ERROR, "Tag", ANDROID_LOG_VERBOSE));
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
