// The playback threads and their tracks, as the mixer service's own dump
// lists them in a bugreport ("DUMP OF SERVICE media.audio_flinger:"):
//
//   Output thread 0x7b5c2e0040, name AudioOut_D, tid 1234, type 0 (MIXER):
//     I/O handle: 13
//     ...
//     2 Tracks of which 1 are active
//       Type     Id Active Client Session Port Id S  Flags   Format ... ST Usg CT ...
//             45    yes    812     305      12 A  0x000 00000001 00000003  48000  3   1  2 ...
//     ...
//
// A thread is known by its I/O handle, which is also the output its tracks
// play on; a track by its client's pid and its stream type (the columns
// "Client" and "ST", found through the header line, so the other columns
// may change between releases). Input threads are not playback threads and
// are passed over. What cannot be read is kept as a problem naming its line.
// The threads, tracks and problems kept are bounded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace nbhost {

class MixerThreadDump {
public:
    struct Track {
        uint32_t pid = 0;
        int stream = 0;
    };
    struct Thread {
        int line = 0;      // of its "Output thread" line
        std::string name;  // "AudioOut_D"
        std::string type;  // "MIXER"
        bool hasHandle = false;
        int handle = 0;      // its I/O handle
        long declared = -1;  // the tracks its dump says it has, when it says
        size_t listed = 0;   // track lines of its main list read
        std::vector<Track> tracks;
    };

    // One line of the input, numbered n.
    void feed(const std::string& line, int n);
    void finish();

    bool found() const { return mSectionLine > 0; }
    // The section was read to its end: nothing after it is needed.
    bool done() const { return found() && mState == State::kOutside; }
    int sectionLine() const { return mSectionLine; }
    // The playback threads with an I/O handle, in the order listed.
    const std::vector<Thread>& threads() const { return mThreads; }
    // "line 75: ..." for each thing that could not be read.
    const std::vector<std::string>& problems() const { return mProblems; }

private:
    enum class State { kOutside, kSection, kThread, kTracks };
    void startThread(const std::string& line, int n);
    void endThread();
    bool readHeader(const std::string& line);
    void readTrack(const std::string& line, int n);
    void problem(int n, const std::string& what);

    State mState = State::kOutside;
    int mSectionLine = 0;
    bool mInput = false;  // the thread being read records
    bool mHaveThread = false;
    Thread mThread;
    bool mInMainList = false;
    // Where "Client" and "ST" stand, counted in fields after "Active".
    size_t mClientField = 0, mStreamField = 0;
    bool mHeaderRead = false;
    std::vector<Thread> mThreads;
    std::vector<std::string> mProblems;
    size_t mProblemsLeftOut = 0;
};

}  // namespace nbhost
