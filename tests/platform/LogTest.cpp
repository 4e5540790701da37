#include <unistd.h>

#include <cutils/properties.h>
#include <log/log.h>
#include <standin/LogSink.h>
#include <standin/Properties.h>

#include <gtest/gtest.h>

#include "support/FdCapture.h"
#include "support/LogCapture.h"

TEST(Log, SinkReceivesPriorityTagAndFormattedText) {
    nbtest::LogCapture log;
    __android_log_print(ANDROID_LOG_WARN, "Tag", "n=%d s=%s", 7, "x");
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "untagged");
    EXPECT_EQ((std::vector<nbtest::LogLine>{{5, "Tag", "n=7 s=x"}, {6, "", "untagged"}}),
              log.lines());
}

TEST(Log, StandardErrorShowsLetterTagAndText) {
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
TEST(Log, LoggableNeedsAReceiverAndTheLevel) {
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
    nbtest::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        property_set("log.tag.Tag", c.tagLevel ? c.tagLevel : "");
        property_set("log.tag", c.globalLevel ? c.globalLevel : "");
        EXPECT_EQ(c.loggable, __android_log_is_loggable(c.prio, "Tag", c.defaultPrio));
        // The print call asks with the lowest default: what it logs is what
        // the check says.
        log.clear();
        __android_log_print(c.prio, "Tag", "line %d", 1);
        EXPECT_EQ(__android_log_is_loggable(c.prio, "Tag", ANDROID_LOG_VERBOSE) ? 1u : 0u,
                  log.lines().size());
    }
    // Another tag is not concerned by "log.tag.Tag".
    property_set("log.tag.Tag", "S");
    property_set("log.tag", "");
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_DEBUG, "Other", ANDROID_LOG_VERBOSE));
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_DEBUG, nullptr, ANDROID_LOG_VERBOSE));
    standin_property_reset();
}

TEST(Log, NothingIsLoggableWhileNobodyReceives) {
    standin_property_reset();
    standin_log_set_stderr(0);
    EXPECT_EQ(0, __android_log_is_loggable(ANDROID_LOG_FATAL, "Tag", ANDROID_LOG_VERBOSE));
    EXPECT_EQ(0, __android_log_print(ANDROID_LOG_ERROR, "Tag", "dropped %d", 1));
    {
        nbtest::LogCapture log;  // a sink makes lines loggable again
        EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_ERROR, "Tag", ANDROID_LOG_VERBOSE));
        standin_log_set_stderr(0);
        __android_log_print(ANDROID_LOG_ERROR, "Tag", "kept %d", 2);
        EXPECT_EQ((std::vector<nbtest::LogLine>{{6, "Tag", "kept 2"}}), log.lines());
    }
    // The capture restored the copy on standard error, which receives lines too.
    EXPECT_EQ(1, __android_log_is_loggable(ANDROID_LOG_ERROR, "Tag", ANDROID_LOG_VERBOSE));
}
