// Many host threads calling one object.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <log/log.h>

#include <gtest/gtest.h>

#include "mixer/MixerHarness.h"

using android::AudioFlingerUtil;
using android::sp;
using android::String8;
using namespace mixertest;

namespace {

// Many host threads on one object. Each worker owns one display, so whatever
// the interleaving its display's state after each of its own calls is known,
// and so is the whole registry at the end.
TEST(AudioFlingerUtilThreads, ConcurrentCallsKeepEachDisplayConsistent) {
    nbtest::LogCapture log;
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    const int kWorkers = 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::atomic<long> smartChecks{0};
    std::atomic<bool> stop{false};
    std::vector<std::string> failures(kWorkers + 1);

    auto set = [&util](const std::string& text) {
        return util->setParameters(String8(text.c_str()));
    };
    // Dumps into a memory file of the calling thread and reads it back.
    auto dumpSummary = [&util](int memfd) -> std::string {
        if (ftruncate(memfd, 0) != 0 || lseek(memfd, 0, SEEK_SET) != 0) return "bad dump (memfd)";
        util->dump(memfd);
        off_t size = lseek(memfd, 0, SEEK_CUR);
        std::string text(static_cast<size_t>(size), '\0');
        if (pread(memfd, &text[0], text.size(), 0) != size) return "bad dump (short read)";
        return summary(text);
    };

    auto worker = [&](int t) {
        const int display = 10 + t;
        const int thread = t;
        const int base = 1000 * (t + 1);
        int memfd = memfd_create("dump", MFD_CLOEXEC);
        std::string& failure = failures[static_cast<size_t>(t)];
        auto check = [&failure](bool ok, const std::string& what) {
            if (!ok && failure.empty()) failure = what;
            return ok;
        };
        for (int i = 0; std::chrono::steady_clock::now() < deadline && failure.empty(); ++i) {
            const int a = base + i % 50;
            const int b = base + 50 + i % 50;
            const std::string pids = std::to_string(a) + "," + std::to_string(b);
            check(set(create(display, 1)) == 1 && set(create(display, 2)) == 1, "create");
            set(displayChange(99, 0, display, 1, pids));
            set(mute(display, 2, 1));

            const std::string change = displayChange(display, 1, display, 2, std::to_string(a));
            const String8 text(change.c_str());
            check(util->isSmartAudioParameters(text) == 1, "isSmartAudioParameters");
            ++smartChecks;
            check(util->prepareThreadSetParameters(thread, text) == 1, "prepare");
            check(util->shouldInvalidateTracks(thread) == 1, "shouldInvalidateTracks");
            check(util->shouldInvalidateTrack(thread, static_cast<unsigned>(a), 0, 0) == 1,
                  "track a");
            check(util->shouldInvalidateTrack(thread, static_cast<unsigned>(b), 0, 0) == 0,
                  "track b");
            check(util->shouldMute(thread) == 0, "shouldMute");
            set(change);
            check(util->endThreadSetParameters(thread) == 1, "end");
            check(util->endThreadSetParameters(thread) == 0, "second end");

            check(util->isScreenMute(static_cast<unsigned>(a)) == 1, "a muted");
            check(util->isScreenMute(static_cast<unsigned>(b)) == 0, "b not muted");
            const std::string expected = std::to_string(display) + "{1:" + std::to_string(b) +
                                         ";2m:" + std::to_string(a) + "}";
            const std::string seen = displayPart(dumpSummary(memfd), display);
            check(seen == expected, "dump shows " + seen + ", expected " + expected);

            set(removeScreen(display, -1));
            check(util->isScreenMute(static_cast<unsigned>(a)) == 0, "a gone");
        }
        // The final state of this worker's display.
        set(create(display, 1));
        set(create(display, 2));
        set(displayChange(99, 0, display, 1,
                          std::to_string(base + 1) + "," + std::to_string(base + 2)));
        set(mute(display, 1, 1));
        close(memfd);
    };
    auto reader = [&] {
        int memfd = memfd_create("dump", MFD_CLOEXEC);
        std::string& failure = failures[kWorkers];
        while (!stop && failure.empty()) {
            std::string seen = dumpSummary(memfd);
            if (seen.rfind("bad dump", 0) == 0) failure = seen;
            if (util->isScreenMute(5) != 0) failure = "id 5 muted";
        }
        close(memfd);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) threads.emplace_back(worker, t);
    std::thread readerThread(reader);
    for (std::thread& thread : threads) thread.join();
    stop = true;
    readerThread.join();

    for (int t = 0; t <= kWorkers; ++t)
        EXPECT_EQ("", failures[static_cast<size_t>(t)]) << "thread " << t;
    std::string expected;
    for (int t = 0; t < kWorkers; ++t) {
        int base = 1000 * (t + 1);
        expected += (t ? " " : "") + std::to_string(10 + t) + "{1m:" + std::to_string(base + 1) +
                    "," + std::to_string(base + 2) + ";2:}";
    }
    EXPECT_EQ(expected, summary(nbtest::captureFd([&util](int fd) { util->dump(fd); })));
    for (int t = 0; t < kWorkers; ++t) EXPECT_EQ(0, util->endThreadSetParameters(t));
    EXPECT_GT(smartChecks.load(), 0);
    EXPECT_EQ(static_cast<size_t>(smartChecks.load()),
              log.texts(ANDROID_LOG_INFO, "AudioFlingerUtil").size());
}

// Track decisions of one thread key while other host threads replace its
// record and empty every record with a remove-all string. Each decision
// sees a whole record or none; a decision taken without the object's lock
// races the writers, which the thread sanitizer build reports.
TEST(AudioFlingerUtilThreads, TrackDecisionsRaceRecordChanges) {
    nbtest::LogCapture log;
    sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    const int kThread = 3;
    const String8 record("smartaudio=1;smartpids=7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,37");
    const String8 removeAll("smartaudio=1;smartdisplay=-1;smartremovescreen=0");
    const String8 create("smartaudio=1;smartcreatescreen=1;smartdisplay=2");
    std::atomic<bool> stop{false};
    std::atomic<long> decisions{0};
    std::atomic<long> bad{0};

    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            while (!stop) {
                if (w == 0) {
                    util->prepareThreadSetParameters(kThread, record);
                } else {
                    util->setParameters(create);
                    util->setParameters(removeAll);
                    util->endThreadSetParameters(kThread);
                }
            }
        });
    }
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        // Each reader takes decisions for 500 ms from its own start, at
        // least one: a slow start (valgrind, a busy core) cannot leave the
        // race untried, and writers that keep the lock cannot hold it up.
        readers.emplace_back([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            do {
                const int listed = util->shouldInvalidateTrack(kThread, 37, 0, 0);
                const int other = util->shouldInvalidateTrack(kThread, 8, 3, 5);
                const int any = util->shouldInvalidateTracks(kThread);
                const int muted = util->shouldMute(kThread);
                if ((listed != 0 && listed != 1) || other != 0 || (any != 0 && any != 1) ||
                    muted != 0)
                    ++bad;
                ++decisions;
            } while (std::chrono::steady_clock::now() < deadline);
        });
    }
    for (std::thread& reader : readers) reader.join();
    stop = true;
    for (std::thread& writer : writers) writer.join();

    EXPECT_EQ(0, bad.load());
    EXPECT_GT(decisions.load(), 0);
    // The record the writers left, if any, is whole.
    util->prepareThreadSetParameters(kThread, record);
    EXPECT_EQ(1, util->shouldInvalidateTrack(kThread, 37, 0, 0));
    EXPECT_EQ(0, util->shouldInvalidateTrack(kThread, 8, 3, 5));
}

}  // namespace
