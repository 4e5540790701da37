// The mixer service's view of multi-display audio.
//
// The audio mixer service keeps one AudioFlingerUtil for its whole life and
// holds it through sp. The object mirrors the registry of the policy
// service: which displays exist, which app stacks each display shows, which
// process ids belong to each stack, and whether a stack is muted. The policy
// service keeps the mirror in step with the messages listed in
// audio/common/SmartAudioKeys.h; the mixer host hands every parameter string
// it receives to setParameters().
//
// For each playback thread that is about to apply a parameter string the
// object also keeps one pending record, and answers the thread's questions
// about its tracks until the thread is done with it:
//
//   if (util->isSmartAudioParameters(text)) {
//       util->prepareThreadSetParameters(thread, text);
//       ... for each track:
//           util->shouldInvalidateTrack(thread, creatorPid, stream, output);
//       util->shouldMute(thread);
//       util->endThreadSetParameters(thread);
//   }
//   util->setParameters(text);
//
// Locking: every public operation takes the object's one mutex (a plain,
// non-recursive POSIX mutex) on entry and releases it on return, so the host
// may call any of them from any thread and each call applies or reads the
// registry as a whole. No operation calls another while it holds the
// mutex. dump() writes to its descriptor with the mutex held, so a reader
// that blocks the descriptor holds up every other call meanwhile.
//
// Bounds: the registry keeps at most the displays, stacks and ids of
// audio/common/internal/RegistryBounds.h, and a string longer than its
// bound is not read at all. A step that would go past a bound is refused
// with a warning line and changes nothing.
//
// Ownership: the maps own their records through sp; removing an entry
// releases it, and a removed display releases its stacks with it.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <map>
#include <memory>

#include <utils/KeyedVector.h>
#include <utils/RefBase.h>
#include <utils/String8.h>
#include <utils/StrongPointer.h>
#include <utils/Vector.h>

#include "nbfunc_export.h"

// Clang's thread-safety attributes, which -Wthread-safety checks; other
// compilers see nothing.
#if defined(__clang__)
#define NBFUNC_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define NBFUNC_THREAD_ANNOTATION(x)
#endif

namespace android {

class MixerState;
class SmartMessage;

class NBFUNC_EXPORT AudioFlingerUtil : public RefBase {
public:
    // One stack of a display: the process ids whose audio it holds, in the
    // order they joined (duplicates possible), and its mute flag.
    class NBFUNC_EXPORT StackInfoDesc : public RefBase {
    public:
        StackInfoDesc() = default;
        virtual ~StackInfoDesc();

        Vector<uint32_t> ids;
        bool muted = false;
    };

    // One registered display and its stacks, by stack id (unsigned order).
    class NBFUNC_EXPORT DisplayInfoDesc : public RefBase {
    public:
        DisplayInfoDesc() = default;
        virtual ~DisplayInfoDesc();

        KeyedVector<uint32_t, sp<StackInfoDesc>> stacks;
    };

    // What a pending parameter string asks of one playback thread.
    class NBFUNC_EXPORT SmartAudioParametersDesc : public RefBase {
    public:
        SmartAudioParametersDesc() = default;
        virtual ~SmartAudioParametersDesc();

        Vector<uint32_t> ids;  // "smartpids" as read, unfiltered (-1 included)
        int32_t output = 0;    // "smartoutput", 0 when absent
        int32_t stream = 0;    // "smartstream", 0 when absent
        int32_t mute = 0;      // 1 when the string carries a numeric "smartmute"
    };

    AudioFlingerUtil();
    virtual ~AudioFlingerUtil();

    // Applies whatever the string carries to the registry, in this order:
    // mute ("smartdisplay", "smartmutescreen", "smartmute"), create
    // ("smartdisplay", "smartcreatescreen"), remove ("smartdisplay",
    // "smartremovescreen"; a negative display empties the registry and
    // every thread record) and move ("smartsrcdisplay", "smartsrc",
    // "smartdstdisplay", "smartdst", "smartpids"). A step runs when its key
    // is present with a number; steps naming a display or stack that does
    // not exist do nothing. Every step runs whatever "smartaudio" says.
    // Returns 1 when "smartaudio" is above 0, else 0.
    //
    //   "smartaudio=1;smartcreatescreen=3;smartdisplay=2"  registers stack 3
    //                                                      on display 2
    //   "smartdst=2;smartdstdisplay=1;smartpids=5,6;smartsrc=1;smartsrcdisplay=1"
    //        moves ids 5 and 6 from stack 1 to stack 2 of display 1
    //   "...;smartpids=-1;..."  removes the destination stack
    int setParameters(const String8& keyValuePairs);

    // 1 when the string carries "smartaudio" above 0. Logs the whole
    // string at error priority on every call.
    int isSmartAudioParameters(const String8& keyValuePairs);

    // Records what a multi-display audio string asks of thread (replacing
    // the thread's earlier record); 1 when a record was made, 0 (nothing
    // changed) when the string has no "smartaudio" above 0.
    int prepareThreadSetParameters(int thread, const String8& keyValuePairs);
    // 1 when the thread's record lists at least one id.
    int shouldInvalidateTracks(int thread);
    // 1 when the record lists pid, or carries a stream and the track plays
    // the system, music or text-to-speech stream (1, 3, 9), or carries a
    // non-zero output equal to the track's output.
    int shouldInvalidateTrack(int thread, unsigned int pid, int stream, int output);
    // 1 when the record came from a mute message ("smartmute=0" included).
    int shouldMute(int thread);
    // Drops the thread's record; 1 when there was one.
    int endThreadSetParameters(int thread);
    // Without a record every question above answers 0.

    // The mute flag of the first stack, in display then stack order, that
    // holds pid; 0 when none does.
    int isScreenMute(unsigned int pid);

    // Writes the registry to fd (all of it, across short writes):
    //   "Smart Info:\n"
    //   "display -  2 \n"          for each display, ids printed signed
    //   " stack 3 muted: 1\n"      for each of its stacks
    //   "    0 - 7 \n"             for each id of the stack: position, id
    void dump(int fd);

    // Recovers the creator pid that enableSmartID() put into a track
    // request's two words and restores them (the second word keeps its low
    // 16 bits). 1 when the words were tagged, 0 (nothing touched) otherwise.
    static int checkSmartID(uint32_t* first, uint32_t* second, uint32_t* pid);

private:
    // The object's one mutex: the plain POSIX mutex in a class of its own
    // (same size and layout), so that the annotations can name it.
    class NBFUNC_THREAD_ANNOTATION(capability("mutex")) Mutex {
    public:
        pthread_mutex_t raw;
    };
    class LockGuard;

    // setParameters' move step, called with lock held; pids is the value
    // of message's "smartpids", [pidsBegin, pidsEnd).
    void moveIds(const SmartMessage& message, int32_t srcDisplay, int32_t dstDisplay,
                 int32_t srcStack, int32_t dstStack, const char* pidsBegin, const char* pidsEnd)
        NBFUNC_THREAD_ANNOTATION(requires_capability(lock));
    // Counts a stack's ids off idCount and out of the index, before the
    // stack goes; the same for every stack of a display.
    void forgetStack(const StackInfoDesc& stack)
        NBFUNC_THREAD_ANNOTATION(requires_capability(lock));
    void forgetStacks(const DisplayInfoDesc& display)
        NBFUNC_THREAD_ANNOTATION(requires_capability(lock));
    // Look-ups with lock held: the maps keep the records alive meanwhile,
    // so no reference is taken. Null when absent.
    DisplayInfoDesc* findDisplay(uint32_t display) const
        NBFUNC_THREAD_ANNOTATION(requires_capability(lock));
    StackInfoDesc* findStack(uint32_t display, uint32_t stack) const
        NBFUNC_THREAD_ANNOTATION(requires_capability(lock));
    SmartAudioParametersDesc* findRecord(int thread) const
        NBFUNC_THREAD_ANNOTATION(requires_capability(lock));
    // An empty stack record: the one a removed stack left, or a new one.
    sp<StackInfoDesc> newStack() NBFUNC_THREAD_ANNOTATION(requires_capability(lock));

    Mutex lock;
    KeyedVector<uint32_t, sp<DisplayInfoDesc>> displays NBFUNC_THREAD_ANNOTATION(guarded_by(lock));
    // The ids of every stack together, kept with each change so that the
    // registry's bound is checked without a walk over it.
    size_t idCount NBFUNC_THREAD_ANNOTATION(guarded_by(lock)) = 0;
    // Which stacks hold each id, kept with each change: a mute query and a
    // move find an id's stacks through it, in time that does not follow
    // what the registry holds. Beside it, the last message read and the
    // buffers reused from one message to the next.
    std::unique_ptr<MixerState> state NBFUNC_THREAD_ANNOTATION(guarded_by(lock));
    // By thread key, ascending. A tree rather than a sorted array: hosts
    // may number their threads in any order, and a record is made for every
    // message, so an insertion must not move the records after it. Each
    // record is a SmartAudioParametersDesc, held as RefBase so that the
    // private state can keep a spare map node without this class's type.
    std::map<int32_t, sp<RefBase>> threadParameters NBFUNC_THREAD_ANNOTATION(guarded_by(lock));
};

}  // namespace android
