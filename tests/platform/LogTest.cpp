#include <unistd.h>

#include <log/log.h>
#include <standin/LogSink.h>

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
