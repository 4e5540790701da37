// A reference model of the policy side (AudioPolicyManagerUtil), written the
// plain way (ordered maps, loops over every element, its own text reading)
// from the rules of the commands: what each device-connection report does
// to the registry, the status it returns, the message it sends (or none),
// the answer of isExternalAudioAllowed and the dump text. Shared by the
// policy tests and the fuzz targets.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace nbmodel {

class PolicyModel {
public:
    struct Outcome {
        int status = 0;
        bool sends = false;
        std::string message;  // the text sent, as AudioParameter writes it
    };

    // setDeviceConnectionState; address may be null.
    Outcome report(unsigned int device, int state, const char* address, unsigned int devices,
                   int output);
    // isExternalAudioAllowed, given the number the property
    // "dev.velomir.audio_flocal" reads as.
    int externalAllowed(unsigned int devices, int32_t localProperty) const;
    std::string dumpText() const;

private:
    struct Stack {
        std::vector<uint32_t> ids;
        bool muted = false;
    };
    struct Display {
        std::map<uint32_t, Stack> stacks;
        int type = 0;
    };

    Outcome manipulate(int state, const std::string& payload, unsigned int devices);
    Outcome mute(int state, const std::string& payload);
    Outcome change(int state, bool hasPayload, const std::string& payload, unsigned int devices,
                   int output);

    std::map<uint32_t, Display> displays;
};

}  // namespace nbmodel
