// Why the library answered as it did: the mixer's track decisions, its
// isScreenMute answers and the policy's isExternalAudioAllowed, worked out
// from the message a thread applied and the registries read back from the
// dumps, by the rules the library documents. Each function also says what
// those rules predict; a reason whose prediction differs from the
// library's answer says so instead of explaining it away.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "Registry.h"

namespace nbhost {

// The keys of one multi-display message that the decisions read.
struct MessageKeys {
    bool smart = false;  // "smartaudio" above 0: the thread makes a record
    bool hasPids = false;
    std::vector<uint32_t> pids;  // "smartpids", as the mixer converts them
    int output = 0;              // "smartoutput", 0 when absent
    int stream = 0;              // "smartstream", 0 when absent
    bool hasDisplay = false;
    int display = 0;  // "smartdisplay"
    bool hasMute = false;
    int mute = 0;  // "smartmute"
    bool hasMuteScreen = false;
    int muteScreen = 0;  // "smartmutescreen"
    int srcDisplay = 0, src = 0, dstDisplay = 0, dst = 0;
    bool hasMove = false;  // "smartdst" present

    static MessageKeys read(const std::string& text);
};

// shouldInvalidateTrack: why a track of pid (stream, output) on a thread
// that applied msg is or is not invalidated; before and after are the
// mixer's registry around the message. answer is the library's.
std::string invalidateReason(const MessageKeys& msg, uint32_t pid, int stream, int output,
                             const Registry& before, const Registry& after, bool answer);

// isScreenMute: why pid is or is not muted in registry (the mixer's);
// msg, when given, is the message just applied (a mute it carried is named).
std::string muteReason(const Registry& mixer, uint32_t pid, bool answer,
                       const MessageKeys* msg = nullptr);

// isExternalAudioAllowed(devices) on the policy's registry, with the
// property "dev.velomir.audio_flocal" as read (flocal, set: whether set).
std::string externalReason(const Registry& policy, uint32_t devices, int flocal, bool set,
                           bool answer);

}  // namespace nbhost
