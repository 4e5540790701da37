#include "policy/PolicyHarness.h"

#include <stdlib.h>

#include <log/log.h>

#include <gtest/gtest.h>

#include "models/ModelText.h"
#include "models/RegistryDump.h"
#include "support/FdCapture.h"

namespace policytest {

namespace {

// A display that build() uses to hand ids to a stack; it sorts after every
// display the tests describe and is removed again.
constexpr int kStagingDisplay = 1000000;

struct StackSpec {
    int id;
    bool muted;
    std::vector<int> ids;
};

struct DisplaySpec {
    int id;
    int type;
    std::vector<StackSpec> stacks;
};

bool readNumber(const std::string& text, size_t& at, int& value) {
    const char* start = text.c_str() + at;
    char* end = nullptr;
    long number = strtol(start, &end, 10);
    if (end == start) return false;
    value = static_cast<int>(number);
    at += static_cast<size_t>(end - start);
    return true;
}

bool expect(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

bool parse(const std::string& text, std::vector<DisplaySpec>& displays) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        DisplaySpec display;
        if (!readNumber(text, at, display.id) || !expect(text, at, ':') || !expect(text, at, 't') ||
            !readNumber(text, at, display.type) || !expect(text, at, '{')) {
            return false;
        }
        while (!expect(text, at, '}')) {
            if (expect(text, at, ' ')) continue;
            StackSpec stack;
            if (!readNumber(text, at, stack.id)) return false;
            stack.muted = expect(text, at, 'm');
            if (!expect(text, at, '[')) return false;
            while (!expect(text, at, ']')) {
                if (expect(text, at, ',')) continue;
                int id;
                if (!readNumber(text, at, id)) return false;
                stack.ids.push_back(id);
            }
            display.stacks.push_back(stack);
        }
        displays.push_back(display);
    }
    return true;
}

}  // namespace

void CapturingClient::setParameters(audio_io_handle_t ioHandle,
                                    const android::String8& keyValuePairs, int delayMs) {
    sent.push_back({ioHandle, std::string(keyValuePairs.c_str(), keyValuePairs.length()), delayMs});
}

int PolicyHarness::report(unsigned int device, int state, const char* address, unsigned int devices,
                          int output) {
    return policy.setDeviceConnectionState(device, static_cast<audio_policy_dev_state_t>(state),
                                           address, devices, output);
}

int PolicyHarness::command(const std::string& text, int state, unsigned int devices, int output) {
    return report(17, state, text.c_str(), devices, output);
}

std::vector<std::string> PolicyHarness::takeMessages() {
    std::vector<std::string> texts;
    for (const SentMessage& message : client.sent) {
        EXPECT_EQ(0, message.ioHandle) << message.text;
        EXPECT_EQ(0, message.delayMs) << message.text;
        texts.push_back(message.text);
    }
    client.sent.clear();
    return texts;
}

std::string PolicyHarness::dumpText() {
    return nbtest::captureFd([this](int fd) { EXPECT_EQ(0, policy.dump(fd)); });
}

std::string PolicyHarness::registry() {
    std::vector<nbmodel::DumpDisplay> displays;
    const std::string why = nbmodel::readDump(dumpText(), nbmodel::DumpForm::kPolicy, displays);
    if (!why.empty()) return "<bad dump: " + why + ">";
    std::string out;
    for (const nbmodel::DumpDisplay& display : displays) {
        if (!out.empty()) out += " ";
        out += std::to_string(display.id) + ":t" + std::to_string(display.type) + "{";
        for (size_t i = 0; i < display.stacks.size(); ++i) {
            const nbmodel::DumpStack& stack = display.stacks[i];
            out += (i == 0 ? "" : " ") + std::to_string(stack.id) + (stack.muted ? "m[" : "[");
            out += joinIds(stack.ids) + "]";
        }
        out += "}";
    }
    return out;
}

void PolicyHarness::build(const std::string& description, nbmodel::PolicyModel* model) {
    std::vector<DisplaySpec> displays;
    ASSERT_TRUE(parse(description, displays)) << "bad registry description: " << description;
    auto command = [this, model](const std::string& text, int state = 1) {
        if (model != nullptr) model->report(17, state, text.c_str(), 0, -1);
        return this->command(text, state);
    };
    const std::string staging = std::to_string(kStagingDisplay);
    // Two staging stacks: a move needs one whose id differs from the target's.
    ASSERT_EQ(0, command("1>" + staging + ":1:0"));
    ASSERT_EQ(0, command("1>" + staging + ":2:0"));
    for (const DisplaySpec& display : displays) {
        const std::string d = std::to_string(display.id);
        ASSERT_EQ(0, command("1>" + d + ":-1:" + std::to_string(display.type)));
        for (const StackSpec& stack : display.stacks) {
            const std::string s = std::to_string(stack.id);
            ASSERT_EQ(0, command("1>" + d + ":" + s + ":" + std::to_string(display.type)));
            if (!stack.ids.empty()) {
                const char* from = stack.id == 1 ? ":2:" : ":1:";
                ASSERT_EQ(0,
                          command("0>" + staging + from + d + ":" + s + ":" + joinIds(stack.ids)));
            }
            if (stack.muted) {
                ASSERT_EQ(0, command("2>" + d + ":" + s));
            }
        }
    }
    ASSERT_EQ(0, command("1>" + staging + ":-1:0", 0));
    client.sent.clear();
    ASSERT_EQ(description, registry());
    if (model != nullptr) {
        ASSERT_EQ(model->dumpText(), dumpText());
    }
}

std::vector<nbtest::LogLine> policyProblems(const nbtest::LogCapture& log) {
    std::vector<nbtest::LogLine> out;
    for (const nbtest::LogLine& line : log.withTag("AudioPolicyManagerUtil")) {
        if (line.prio >= ANDROID_LOG_WARN) out.push_back(line);
    }
    return out;
}

}  // namespace policytest
