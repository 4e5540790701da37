// The policy side fed device-connection reports: a sequence of commands
// decoded from the input, with dumps and queries in between. Every report is
// compared with the reference model (tests/models/PolicyModel.h) written the
// plain way from the rules of the commands: the status, the message sent (exactly the
// model's text, or none), and afterwards the whole dump. Every message must
// also be a normalised parameter string carrying "smartaudio=1" in one of
// the five message shapes, and is applied to a mixer-side mirror, as the
// mixer host would, whose dump must match the mixer model's.
//
// Input, one command after another (integers little-endian; text runs to a
// zero byte), at most kMaxCommands:
//   0  report     device u32, state u8, devices u32, output i32, address text
//   1  command    device 17: state u8, devices u32, output i32, address text
//   2  report     device u32, state u8, devices u32, output i32, no address
//   3  dump
//   4  isExternalAudioAllowed  devices u32
//   5  getOutput  stream i8, three u32, flags u8, pid i32, output i32
//   6  property   "dev.velomir.audio_flocal" := text, "dev.velomir.audio_fremote" := text
//   7  checkSmartID  two u32 words
// The state is taken & 3, the stream % 16 and the flags & 15: the values
// the enum types can hold (a host cannot pass others).
#include <AudioPolicyInterface.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <cutils/properties.h>
#include <standin/LogSink.h>
#include <standin/Properties.h>
#include <utils/StrongPointer.h>

#include "DumpFile.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "audio/common/AudioParameter.h"
#include "audio/common/internal/NumberReader.h"
#include "audio/common/internal/SmartAudioKeys.h"
#include "audio/mixer/AudioFlingerUtil.h"
#include "audio/policy/AudioPolicyManagerUtil.h"
#include "models/MixerModel.h"
#include "models/PolicyModel.h"

using android::AudioFlingerUtil;
using android::AudioParameter;
using android::AudioPolicyManagerUtil;
using android::String8;
using nbfuzz::DumpFile;
using nbfuzz::FuzzInput;

namespace {

constexpr size_t kMaxCommands = 256;
constexpr size_t kCompareEveryReportBytes = 512;
constexpr const char* kLocalProperty = "dev.velomir.audio_flocal";
constexpr const char* kRemoteProperty = "dev.velomir.audio_fremote";

DumpFile* gDumpFile = nullptr;

// The keys of the five messages, as sets: a message must be one of them.
const std::vector<std::set<std::string>>& messageShapes() {
    static const std::vector<std::set<std::string>> shapes = {
        {android::kAudio},                    // output gone
        {android::kAudio, android::kOutput},  // output gone, with its handle
        {android::kAudio, android::kDisplay, android::kCreateScreen},
        {android::kAudio, android::kDisplay, android::kRemoveScreen},
        {android::kAudio, android::kDisplay, android::kMuteScreen, android::kMute},
    };
    return shapes;
}

bool isDisplayChangeShape(const std::set<std::string>& keySet) {
    std::set<std::string> required = {android::kAudio,      android::kPids, android::kSrcDisplay,
                                      android::kDstDisplay, android::kSrc,  android::kDst};
    std::set<std::string> rest;
    for (const std::string& key : keySet) {
        if (required.erase(key) == 0) rest.insert(key);
    }
    if (!required.empty()) return false;
    for (const std::string& key : rest) {
        if (key != android::kOutput && key != android::kStream) return false;
    }
    return true;
}

// Each token of an id list reads as a 32-bit number.
bool isIdList(const std::string& text) {
    if (text.empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(',', start);
        std::string token =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int32_t value;
        if (token.empty() || !android::readInt32(token.c_str(), &value)) return false;
        if (std::to_string(value) != token) return false;  // written with "%d"
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void checkMessage(const String8& text) {
    AudioParameter message(text);
    int audio = 0;
    NBFUZZ_CHECK(message.getInt(String8(android::kAudio), audio) == 0);
    NBFUZZ_CHECK(audio == 1);
    NBFUZZ_CHECK(message.toString() == text);  // sent in normal form

    std::set<std::string> keySet;
    String8 key, value;
    for (unsigned int i = 0; message.getAt(i, key, value) == 0; ++i) {
        keySet.insert(key.c_str());
        if (key == String8(android::kPids)) {
            NBFUZZ_CHECK(isIdList(value.c_str()));
        } else {
            int number;
            NBFUZZ_CHECK(message.getInt(key, number) == 0);
            NBFUZZ_CHECK(std::to_string(number) == value.c_str());
        }
    }
    bool known = isDisplayChangeShape(keySet);
    for (const auto& shape : messageShapes()) known = known || shape == keySet;
    NBFUZZ_CHECK(known);
    if (keySet.count(android::kStream) != 0) {
        int stream = 0;
        message.getInt(String8(android::kStream), stream);
        NBFUZZ_CHECK(stream == android::kStreamValue);
    }
}

// The host's client interface: checks and keeps every message.
class CapturingClient : public android::AudioPolicyClientInterface {
public:
    void setParameters(audio_io_handle_t ioHandle, const String8& keyValuePairs,
                       int delayMs) override {
        NBFUZZ_CHECK(ioHandle == 0);
        NBFUZZ_CHECK(delayMs == 0);
        checkMessage(keyValuePairs);
        messages.push_back(keyValuePairs);
    }

    std::vector<String8> messages;
};

int32_t localProperty() {
    char value[PROPERTY_VALUE_MAX] = {};
    if (property_get(kLocalProperty, value, nullptr) < 0) return 0;
    return android::readInt32Or0(value);
}

void compareRegistry(AudioPolicyManagerUtil& policy, const nbmodel::PolicyModel& model,
                     AudioFlingerUtil& mirror, const nbmodel::MixerModel& mirrorModel) {
    int result = -1;
    std::string text = gDumpFile->capture([&](int fd) { result = policy.dump(fd); });
    NBFUZZ_CHECK(result == 0);
    NBFUZZ_CHECK(text == model.dumpText());
    std::string mirrored = gDumpFile->capture([&](int fd) { mirror.dump(fd); });
    NBFUZZ_CHECK(mirrored == mirrorModel.dumpText());
}

struct Sides {
    AudioPolicyManagerUtil& policy;
    CapturingClient& client;
    nbmodel::PolicyModel& model;
    AudioFlingerUtil& mirror;
    nbmodel::MixerModel& mirrorModel;
};

void report(Sides& sides, unsigned int device, int32_t state, const char* address,
            unsigned int devices, int32_t output) {
    const size_t before = sides.client.messages.size();
    int result = sides.policy.setDeviceConnectionState(
        device, static_cast<audio_policy_dev_state_t>(state), address, devices, output);
    nbmodel::PolicyModel::Outcome expected =
        sides.model.report(device, state, address, devices, output);
    NBFUZZ_CHECK(result == expected.status);
    NBFUZZ_CHECK(sides.client.messages.size() == before + (expected.sends ? 1 : 0));
    if (expected.sends) {
        const String8& sent = sides.client.messages.back();
        NBFUZZ_CHECK(sent == String8(expected.message.c_str()));
        // The mixer host applies every message it gets.
        NBFUZZ_CHECK(sides.mirror.setParameters(sent) == 1);
        NBFUZZ_CHECK(sides.mirrorModel.setParameters(sent.c_str()) == 1);
    }
    if (sides.client.messages.size() > 64) sides.client.messages.clear();
    // The dump writes line by line, so a long one is compared only at the
    // dump commands and at the end; a short one after every report.
    if (sides.model.dumpText().size() <= kCompareEveryReportBytes) {
        compareRegistry(sides.policy, sides.model, sides.mirror, sides.mirrorModel);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library's log lines only when asked for: NBFUZZ_LOG=1 when replaying a finding.
    standin_log_set_stderr(getenv("NBFUZZ_LOG") != nullptr);
    gDumpFile = new DumpFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    standin_property_reset();
    FuzzInput in(data, size);
    CapturingClient client;
    AudioPolicyManagerUtil policy(&client);
    nbmodel::PolicyModel model;
    android::sp<AudioFlingerUtil> mirror = new AudioFlingerUtil();
    nbmodel::MixerModel mirrorModel;
    Sides sides{policy, client, model, *mirror, mirrorModel};

    for (size_t n = 0; n < kMaxCommands && !in.empty(); ++n) {
        switch (in.u8() % 8) {
            case 0: {
                unsigned int device = in.u32();
                int32_t state = in.u8() & 3;
                unsigned int devices = in.u32();
                int32_t output = in.i32();
                std::string address = in.text();
                report(sides, device, state, address.c_str(), devices, output);
                break;
            }
            case 1: {
                int32_t state = in.u8() & 3;
                unsigned int devices = in.u32();
                int32_t output = in.i32();
                std::string address = in.text();
                report(sides, android::kCommandDevice, state, address.c_str(), devices, output);
                break;
            }
            case 2: {
                unsigned int device = in.u32();
                int32_t state = in.u8() & 3;
                unsigned int devices = in.u32();
                int32_t output = in.i32();
                report(sides, device, state, nullptr, devices, output);
                break;
            }
            case 3:
                compareRegistry(policy, model, *mirror, mirrorModel);
                break;
            case 4: {
                unsigned int devices = in.u32();
                NBFUZZ_CHECK(policy.isExternalAudioAllowed(devices) ==
                             model.externalAllowed(devices, localProperty()));
                break;
            }
            case 5: {
                auto stream = static_cast<audio_stream_type_t>(in.i8() % 16);
                unsigned int a = in.u32(), b = in.u32(), c = in.u32();
                auto flags = static_cast<audio_output_flags_t>(in.u8() & 15);
                int32_t pid = in.i32();
                int32_t output = in.i32();
                NBFUZZ_CHECK(policy.getOutput(stream, a, b, c, flags, pid, output) == output);
                break;
            }
            case 6: {
                std::string local = in.text();
                std::string remote = in.text();
                property_set(kLocalProperty, local.c_str());
                property_set(kRemoteProperty, remote.c_str());
                break;
            }
            case 7: {
                const uint32_t first = in.u32();
                const uint32_t second = in.u32();
                unsigned int f = first, s = second, pid = 0xdeadbeef;
                int tagged = AudioPolicyManagerUtil::checkSmartID(&f, &s, &pid);
                NBFUZZ_CHECK(tagged == (static_cast<int32_t>(first) < 0 ? 1 : 0));
                if (tagged) {
                    NBFUZZ_CHECK(f == (first & 0x7fffu) && s == (second & 0xfffu));
                    NBFUZZ_CHECK(pid == (((first >> 15) & 0xffffu) | (second & 0xffff0000u)));
                } else {
                    NBFUZZ_CHECK(f == first && s == second && pid == 0xdeadbeef);
                }
                break;
            }
        }
    }
    // Every record goes with the object: leaks show up under the leak checker.
    compareRegistry(policy, model, *mirror, mirrorModel);
    return 0;
}
