// A policy object wired to a client interface that records every message,
// with helpers that let a test set up a registry from a short description
// and read the registry back in the same form through the real dump.
//
// Registry description: displays in key order separated by " ", each
// "<display>:t<type>{<stacks>}", stacks separated by " ", each
// "<stack>[<ids>]" or, when muted, "<stack>m[<ids>]", ids joined by ",".
// Display ids are written as dump() prints them (4294967295 as -1).
//
//   "0:t0{3[812,815]} 1:t1{7[] 8m[]} 4:t2{}"
#pragma once

#include <AudioPolicyInterface.h>

#include <string>
#include <vector>

#include "audio/policy/AudioPolicyManagerUtil.h"
#include "models/ModelText.h"
#include "models/PolicyModel.h"
#include "support/logcapture/LogCapture.h"

namespace policytest {

struct SentMessage {
    audio_io_handle_t ioHandle;
    std::string text;
    int delayMs;
};

class CapturingClient : public android::AudioPolicyClientInterface {
public:
    void setParameters(audio_io_handle_t ioHandle, const android::String8& keyValuePairs,
                       int delayMs) override;

    std::vector<SentMessage> sent;
};

class PolicyHarness {
public:
    PolicyHarness() : policy(&client) {}

    // A device-connection report; address null is passed as null.
    int report(unsigned int device, int state, const char* address, unsigned int devices = 0,
               int output = -1);
    // A device-17 command.
    int command(const std::string& text, int state = 1, unsigned int devices = 0, int output = -1);

    // The texts sent since the last call, checking that each went to io
    // handle 0 with delay 0.
    std::vector<std::string> takeMessages();

    // The registry as described above, read from dump() through a pipe.
    std::string registry();
    // dump() through a pipe, as written.
    std::string dumpText();

    // Builds the described registry on an empty object with create, move
    // and mute commands, then forgets the messages those sent. Adds a
    // gtest failure when the result differs from the description. With a
    // model (an empty one), every command goes to it as well, so that it
    // holds the same registry.
    void build(const std::string& description, nbmodel::PolicyModel* model = nullptr);

    CapturingClient client;
    android::AudioPolicyManagerUtil policy;
};

// The lines log holds of warning priority and above with the policy's tag,
// in order: what a command that goes wrong leaves.
std::vector<nbtest::LogLine> policyProblems(const nbtest::LogCapture& log);

// Ids joined by "," as a command's id list.
using nbmodel::joinIds;

}  // namespace policytest
