// An AudioFlingerUtil in a test fixture, with the messages the policy
// service sends and a compact form of the registry read back through the
// real dump. The topic files (AudioFlingerUtil*Test.cpp) share it.
//
// Registry summary: displays in dump order separated by " ", each
// "D{...}" with its stacks separated by ";", each stack "S:ids" ("Sm:ids"
// when muted), ids joined by ",". A dump that is not well formed gives a
// text starting with "bad dump".
//
//   "Smart Info:\ndisplay -  2 \n stack 3 muted: 1\n    0 - 7 \n"  ->  "2{3m:7}"
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer/AudioFlingerUtil.h"
#include "support/FdCapture.h"
#include "support/logcapture/LogCapture.h"

namespace mixertest {

// The messages the policy service sends, as AudioParameter writes them.
std::string create(int display, int stack);
std::string removeScreen(int display, int stack);
std::string mute(int display, int stack, int muted);
std::string displayChange(int srcDisplay, int srcStack, int dstDisplay, int dstStack,
                          const std::string& pids);

// The summary of a dump, as above.
std::string summary(const std::string& dump);
// The part "D{...}" of a summary, or "" when display D is not in it.
std::string displayPart(const std::string& registry, int display);

class AudioFlingerUtilTest : public ::testing::Test {
protected:
    int set(const std::string& text) { return util->setParameters(android::String8(text.c_str())); }
    void setAll(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) set(text);
    }
    int prepare(int thread, const std::string& text) {
        return util->prepareThreadSetParameters(thread, android::String8(text.c_str()));
    }
    std::string dump() {
        return nbtest::captureFd([this](int fd) { util->dump(fd); });
    }
    std::string registry() { return summary(dump()); }
    void reset() { util = new android::AudioFlingerUtil(); }

    nbtest::LogCapture log;
    android::sp<android::AudioFlingerUtil> util = new android::AudioFlingerUtil();
};

// One setParameters call on a registry built by setup.
struct RegistryCase {
    const char* what;
    std::vector<std::string> setup;
    std::string text;
    int result;
    const char* registry;  // summary() of the dump afterwards
};

class RegistryTest : public AudioFlingerUtilTest {
protected:
    // Each case on a fresh object: setup, the text, then result and registry.
    void run(const std::vector<RegistryCase>& cases);
};

}  // namespace mixertest
