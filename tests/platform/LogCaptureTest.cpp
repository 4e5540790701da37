// The log tap of tests/support in front of the platform's own print call,
// whichever log library the build uses.
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "support/FdCapture.h"
#include "support/logcapture/LogCapture.h"

namespace {

// What the platform's log writes to standard error while fn runs.
template <typename Fn>
std::string standardErrorOf(Fn fn) {
    return nbtest::captureFd([&fn](int fd) {
        fflush(stderr);
        int saved = dup(2);
        dup2(fd, 2);
        fn();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    });
}

}  // namespace

TEST(LogCapture, RecordsPriorityTagAndFormattedText) {
    nbtest::LogCapture log;
    const std::string longText(5000, 'L');
    __android_log_print(ANDROID_LOG_WARN, "Tag", "n=%d s=%s", 7, "x");
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "untagged");
    __android_log_print(ANDROID_LOG_INFO, "Long", "%s!", longText.c_str());
    EXPECT_EQ((std::vector<nbtest::LogLine>{
                  {5, "Tag", "n=7 s=x"}, {6, "", "untagged"}, {4, "Long", longText + "!"}}),
              log.lines());
    EXPECT_EQ(1u, log.count(5, "Tag", "n=7 s=x"));
    log.clear();
    EXPECT_TRUE(log.lines().empty());
}

TEST(LogCapture, QuietKeepsLinesFromThePlatformLogAndLoudPassesThemOn) {
    std::string quiet = standardErrorOf([] {
        nbtest::LogCapture log;
        __android_log_print(ANDROID_LOG_ERROR, "QuietTag", "quiet line");
    });
    EXPECT_EQ(std::string::npos, quiet.find("quiet line")) << quiet;

    std::vector<nbtest::LogLine> seen;
    std::string loud = standardErrorOf([&seen] {
        nbtest::LogCapture log(false);
        __android_log_print(ANDROID_LOG_ERROR, "LoudTag", "loud %s", "line");
        seen = log.lines();
    });
    EXPECT_EQ((std::vector<nbtest::LogLine>{{6, "LoudTag", "loud line"}}), seen);
    // The platform's own line: the stand-in writes "E/LoudTag: loud line",
    // the platform's liblog its own layout; both name the tag and the text.
    EXPECT_NE(std::string::npos, loud.find("LoudTag")) << loud;
    EXPECT_NE(std::string::npos, loud.find("loud line")) << loud;

    // A format character in the text is not read again by the platform log.
    std::string percent = standardErrorOf(
        [] { __android_log_print(ANDROID_LOG_ERROR, "Pct", "%s", "100%s%n done"); });
    EXPECT_NE(std::string::npos, percent.find("100%s%n done")) << percent;
}

TEST(LogCapture, LinesFromSeveralThreadsAreAllRecorded) {
    nbtest::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) __android_log_print(ANDROID_LOG_DEBUG, "T", "%d", t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(250u, log.count(3, "T", std::to_string(t)));
}
