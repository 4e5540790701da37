// The mixer side fed parameter strings and per-thread operations for several
// thread keys, with dumps and mute queries in between. Every answer is
// compared with the reference model (tests/models/MixerModel.h) written the plain way from
// the mixer's rules: after each string the dump must be the model's, and
// isScreenMute, the per-thread questions and every result must agree.
//
// Input, one operation after another (integers little-endian; text runs to
// a zero byte), at most kMaxOperations:
//   0  setParameters                    text
//   1  isSmartAudioParameters, prepare  thread i8, text
//   2  prepareThreadSetParameters       thread i8, text
//   3  shouldInvalidateTracks           thread i8
//   4  shouldInvalidateTrack            thread i8, pid u32, stream i32, output i32
//   5  shouldMute                       thread i8
//   6  endThreadSetParameters           thread i8
//   7  isScreenMute                     pid u32
//   8  dump, compared with the model    pid u32 (asked isScreenMute too)
//   9  creator-pid tag round trip       first u32, second u32, pid u32
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <standin/LogSink.h>
#include <utils/StrongPointer.h>

#include "DumpFile.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "audio/common/SmartID.h"
#include "audio/mixer/AudioFlingerUtil.h"
#include "models/MixerModel.h"

using android::AudioFlingerUtil;
using android::String8;
using nbfuzz::DumpFile;
using nbfuzz::FuzzInput;
using nbmodel::MixerModel;

namespace {

constexpr size_t kMaxOperations = 256;
constexpr size_t kMaxCrossChecks = 64;  // isScreenMute calls per dump

DumpFile* gDumpFile = nullptr;

// The dump must be the model's, and isScreenMute must answer as the model
// does for the ids the registry holds (the first stack in display, then
// stack order decides) and for one more.
void compareRegistry(AudioFlingerUtil& util, const MixerModel& model, uint32_t otherPid) {
    std::string text = gDumpFile->capture([&](int fd) { util.dump(fd); });
    NBFUZZ_CHECK(text == model.dumpText());
    std::vector<uint32_t> held = model.heldIds();
    for (size_t i = 0; i < held.size() && i < kMaxCrossChecks; ++i) {
        NBFUZZ_CHECK(util.isScreenMute(held[i]) == model.isScreenMute(held[i]));
    }
    NBFUZZ_CHECK(util.isScreenMute(otherPid) == model.isScreenMute(otherPid));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library's log lines only when asked for: NBFUZZ_LOG=1 when replaying a finding.
    standin_log_set_stderr(getenv("NBFUZZ_LOG") != nullptr);
    gDumpFile = new DumpFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    android::sp<AudioFlingerUtil> util = new AudioFlingerUtil();
    MixerModel model;

    for (size_t n = 0; n < kMaxOperations && !in.empty(); ++n) {
        switch (in.u8() % 10) {
            case 0: {
                String8 text(in.text().c_str());
                NBFUZZ_CHECK(util->setParameters(text) == model.setParameters(text.c_str()));
                compareRegistry(*util, model, 0);
                break;
            }
            case 1: {
                int thread = in.i8();
                String8 text(in.text().c_str());
                NBFUZZ_CHECK(util->isSmartAudioParameters(text) ==
                             MixerModel::isSmart(text.c_str()));
                NBFUZZ_CHECK(util->prepareThreadSetParameters(thread, text) ==
                             model.prepare(thread, text.c_str()));
                break;
            }
            case 2: {
                int thread = in.i8();
                String8 text(in.text().c_str());
                NBFUZZ_CHECK(util->prepareThreadSetParameters(thread, text) ==
                             model.prepare(thread, text.c_str()));
                break;
            }
            case 3: {
                int thread = in.i8();
                NBFUZZ_CHECK(util->shouldInvalidateTracks(thread) ==
                             model.invalidateTracks(thread));
                break;
            }
            case 4: {
                int thread = in.i8();
                uint32_t pid = in.u32();
                int32_t stream = in.i32();
                int32_t output = in.i32();
                NBFUZZ_CHECK(util->shouldInvalidateTrack(thread, pid, stream, output) ==
                             model.invalidateTrack(thread, pid, stream, output));
                break;
            }
            case 5: {
                int thread = in.i8();
                NBFUZZ_CHECK(util->shouldMute(thread) == model.mute(thread));
                break;
            }
            case 6: {
                int thread = in.i8();
                NBFUZZ_CHECK(util->endThreadSetParameters(thread) == model.end(thread));
                break;
            }
            case 7: {
                const uint32_t pid = in.u32();
                NBFUZZ_CHECK(util->isScreenMute(pid) == model.isScreenMute(pid));
                break;
            }
            case 8:
                compareRegistry(*util, model, in.u32());
                break;
            case 9: {
                const uint32_t first = in.u32();
                const uint32_t second = in.u32();
                const uint32_t pid = in.u32();
                uint32_t f = first, s = second, back = 0;
                int tagged = android::enableSmartID(&f, &s, pid == 0 ? 1 : pid);
                NBFUZZ_CHECK(tagged == (static_cast<int32_t>(first) < 0 ? 0 : 1));
                const bool marked = static_cast<int32_t>(f) < 0;
                int found = AudioFlingerUtil::checkSmartID(&f, &s, &back);
                NBFUZZ_CHECK(found == (marked ? 1 : 0));
                if (tagged && first < 0x8000u && (second & 0xffff0000u) == 0) {
                    // A request the tag fits: the pid comes back, the words as they were.
                    NBFUZZ_CHECK(found == 1);
                    NBFUZZ_CHECK(back == (pid == 0 ? 1 : pid));
                    NBFUZZ_CHECK(f == first && s == second);
                }
                break;
            }
        }
    }
    compareRegistry(*util, model, 0);
    return 0;
}
