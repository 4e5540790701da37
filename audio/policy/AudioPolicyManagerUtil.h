// The audio policy service's share of multi-display audio.
//
// The policy host makes one AudioPolicyManagerUtil with its client
// interface and keeps it for its whole life. It forwards every
// device-connection report to setDeviceConnectionState(); reports for the
// device value 17 are commands whose address text says what changed on the
// displays:
//
//   "<op>><payload>"   payload fields joined by ":"
//   op 0  display change   srcDisplay:srcStack:dstDisplay:dstStack:id,id,...
//   op 1  create/remove    display:stack:type      state 1 creates, else removes
//   op 2  mute             display:stack           state 1 mutes, else unmutes
//
// Example: with state 1, "1>2:7:1" registers stack 7 on display 2 (type 1)
// and sends "smartaudio=1;smartcreatescreen=7;smartdisplay=2"; then
// "0>0:3:2:7:812,815" moves ids 812 and 815 from stack 3 of display 0 to
// stack 7. Numbers are read by atoi's rules (saturating at the 32-bit
// limits); empty fields vanish ("1>2::7:1" reads as "1>2:7:1").
//
// The object keeps the registry of displays, their stacks and each stack's
// process ids, and keeps the mixer service in step by sending the messages
// of audio/common/SmartAudioKeys.h through the client interface's
// setParameters(0, text, 0), at most one per command, on the calling
// thread, before the call returns.
//
// A command that cannot be read (no address, no operation field, a
// create/remove command with fewer than three fields, a mute command with
// fewer than two) changes nothing, sends nothing, logs one warning and
// returns 0. A display-change command that cannot be read returns -22.
//
// The registry is bounded (audio/common/internal/RegistryBounds.h): a
// create command for a display or stack past its bound, and a display
// change with too many ids or that would make the registry hold too many,
// are refused with a warning and send nothing (a refused display change
// returns -22; ids it had already taken out of the source stay out, as for
// its other refusals).
//
// Ownership: the registry owns its display and stack records; it deletes a
// record whenever it drops it, and every record when the object goes.
// The client interface is the host's; it must outlive the object and must
// not be null.
//
// Locking: none. The host calls one operation at a time; overlapping calls
// would corrupt the registry.
#pragma once

#include <system/audio.h>
#include <system/audio_policy.h>
#include <utils/KeyedVector.h>
#include <utils/Vector.h>

#include "nbfunc_export.h"

namespace android {

// The policy service's client interface (AudioPolicyInterface.h). Only its
// address passes through this header, so a host including it needs none of
// the audio client headers that interface brings with it.
class AudioPolicyClientInterface;

class NBFUNC_EXPORT AudioPolicyManagerUtil {
public:
    // One stack of a display: the process ids whose audio it holds, in the
    // order they joined (an id may occur more than once), and whether the
    // stack is muted.
    class StackInfoDesc {
    public:
        StackInfoDesc() = default;
        StackInfoDesc(const StackInfoDesc&) = delete;
        StackInfoDesc& operator=(const StackInfoDesc&) = delete;

        Vector<unsigned int> ids;
        bool muted = false;
    };

    // One registered display: its stacks by stack id (unsigned order), which
    // it owns, and its type (1 and 2 mark an external display).
    class DisplayInfoDesc {
    public:
        DisplayInfoDesc() = default;
        ~DisplayInfoDesc();
        DisplayInfoDesc(const DisplayInfoDesc&) = delete;
        DisplayInfoDesc& operator=(const DisplayInfoDesc&) = delete;

        // Deletes every stack record and empties the stack registry.
        void clearStacks();

        KeyedVector<unsigned int, StackInfoDesc*> stacks;
        int type = 0;
    };

    // clientInterface: the host's, not owned; used only to send messages.
    AudioPolicyManagerUtil(AudioPolicyClientInterface* clientInterface);  // NOLINT: as hosts use it
    ~AudioPolicyManagerUtil();

    // A device-connection report. Device 17 carries a command in address
    // (the command's result is returned). State 0 for device 0x400 or
    // 0x8000 (an external output gone) empties the stacks of every display
    // of type 1 or 2 and sends "smartaudio=1[;smartoutput=<output>]".
    // Anything else returns 0 and changes nothing.
    int setDeviceConnectionState(unsigned int device, audio_policy_dev_state_t state,
                                 const char* address, unsigned int devices, int output);

    // The command handlers; payload is split in place. Each returns 0
    // except handleDisplayIDChange, which returns -22 for a payload it
    // rejects. device has no effect.
    int handleDisplayManipulate(unsigned int device, audio_policy_dev_state_t state, char* payload,
                                unsigned int devices, int output);
    int handleDisplayMute(unsigned int device, audio_policy_dev_state_t state, char* payload,
                          unsigned int devices, int output);
    int handleDisplayIDChange(unsigned int device, audio_policy_dev_state_t state, char* payload,
                              unsigned int devices, int output);

    // Returns output, the handle the host chose, unchanged.
    int getOutput(audio_stream_type_t stream, unsigned int request1, unsigned int request2,
                  unsigned int request3, audio_output_flags_t flags, int pid, int output);

    // 1 when audio may go to an external output: always with bit 0x400 in
    // devices; with bit 0x8000 when display 0 is the only display; and when
    // some display of type 1 or 2 holds no id in any stack, unless the
    // property "dev.velomir.audio_flocal" holds a number other than 0.
    int isExternalAudioAllowed(unsigned int devices);

    // Writes the registry as text to fd and returns 0. Lines, displays and
    // stacks in key order (each line written in full, retried on EINTR;
    // the dump stops at the first other write error):
    //   "Smart Audio Info: \n"
    //   "display - 2 type - 1\n"
    //   " stack 7 muted: 1\n"
    //   "    0 - 812 \n"            (position, id), or "    ids is empty\n"
    int dump(int fd);

    // Reads a creator-pid tag (see enableSmartID): when *first is negative,
    // stores the pid, keeps the low 15 bits of *first and the low 12 bits
    // of *second, and returns 1; otherwise returns 0 and changes nothing.
    static int checkSmartID(unsigned int* first, unsigned int* second, unsigned int* pid);

private:
    AudioPolicyManagerUtil(const AudioPolicyManagerUtil&) = delete;
    AudioPolicyManagerUtil& operator=(const AudioPolicyManagerUtil&) = delete;

    void clearDisplays();

    AudioPolicyClientInterface* clientInterface;
    KeyedVector<unsigned int, DisplayInfoDesc*> displays;
    // The ids of every stack together, kept with each change so that the
    // registry's bound is checked without a walk over it.
    size_t idCount = 0;
};

}  // namespace android
