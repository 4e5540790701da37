#include "MixerThreadDump.h"

#include <stdlib.h>

#include "Words.h"

namespace nbhost {

namespace {

// Bounds on what one dump may make the tool keep.
constexpr size_t kMaxThreads = 64;
constexpr size_t kMaxTracks = 256;  // per thread
constexpr size_t kMaxProblems = 20;
constexpr size_t kShownLine = 160;  // bytes of a line quoted in a problem

const char kSection[] = "DUMP OF SERVICE media.audio_flinger:";

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        const size_t end = line.find(' ', at);
        out.push_back(line.substr(at, end == std::string::npos ? end : end - at));
        at = end;
    }
    return out;
}

std::string quoted(const std::string& line) {
    return "'" + (line.size() > kShownLine ? line.substr(0, kShownLine) + "..." : line) + "'";
}

bool decimal(const std::string& word, long& value) {
    if (word.empty() || word.size() > 10 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = strtol(word.c_str(), nullptr, 10);
    return true;
}

}  // namespace

void MixerThreadDump::problem(int n, const std::string& what) {
    if (mProblems.size() < kMaxProblems) {
        mProblems.push_back("line " + std::to_string(n) + ": " + what);
    } else {
        ++mProblemsLeftOut;
    }
}

void MixerThreadDump::startThread(const std::string& line, int n) {
    endThread();
    mHaveThread = true;
    mInput = startsWith(line, "Input thread ");
    mThread = Thread();
    mThread.line = n;
    // "Output thread 0x..., name NAME, tid T, type N (TYPE):"
    const size_t name = line.find(", name ");
    if (name != std::string::npos) {
        const size_t end = line.find(", ", name + 7);
        mThread.name = line.substr(name + 7, end == std::string::npos ? end : end - name - 7);
    }
    const size_t open = line.rfind('(');
    const size_t close = line.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
        mThread.type = line.substr(open + 1, close - open - 1);
    mState = State::kThread;
}

void MixerThreadDump::endThread() {
    if (!mHaveThread) return;
    mHaveThread = false;
    if (mInput) return;
    const std::string name = "the thread of line " + std::to_string(mThread.line) +
                             (mThread.name.empty() ? "" : " (" + mThread.name + ")");
    if (!mThread.hasHandle) {
        problem(mThread.line, name + " shows no I/O handle: its tracks are not taken");
        return;
    }
    if (mThread.declared >= 0 && mThread.listed < static_cast<size_t>(mThread.declared))
        problem(mThread.line, "thread " + std::to_string(mThread.handle) + " lists " +
                                  std::to_string(mThread.declared) + " tracks; " +
                                  std::to_string(mThread.listed) + " could be read");
    if (mThreads.size() >= kMaxThreads) {
        problem(mThread.line, "more than " + std::to_string(kMaxThreads) +
                                  " playback threads: thread " + std::to_string(mThread.handle) +
                                  " is not taken");
        return;
    }
    mThreads.push_back(std::move(mThread));
}

bool MixerThreadDump::readHeader(const std::string& line) {
    // "Type     Id Active Client Session Port Id S  Flags ... ST Usg CT ...":
    // the names after "Active", some of two words.
    const std::vector<std::string> names = fields(line);
    size_t i = 0;
    while (i < names.size() && names[i] != "Active") ++i;
    if (i == names.size()) return false;
    bool client = false, stream = false;
    size_t field = 0;
    for (++i; i < names.size(); ++i) {
        ++field;
        const std::string& name = names[i];
        if (i + 1 < names.size()) {
            const std::string& next = names[i + 1];
            if ((name == "Port" && next == "Id") || (name == "Chn" && next == "mask") ||
                next == "dB" || next == "db")
                ++i;
        }
        if (name == "Client") {
            mClientField = field;
            client = true;
        } else if (name == "ST") {
            mStreamField = field;
            stream = true;
        }
    }
    return client && stream;
}

void MixerThreadDump::readTrack(const std::string& line, int n) {
    const std::vector<std::string> words = fields(line);
    // "F0 ", a type letter and the track's id come before Active.
    size_t active = 1;
    long number;
    while (active < words.size() && active <= 3 && words[active] != "yes" && words[active] != "no")
        ++active;
    long pid, stream;
    const bool read = active < words.size() && active <= 3 && decimal(words[active - 1], number) &&
                      active + mClientField < words.size() &&
                      active + mStreamField < words.size() &&
                      decimal(words[active + mClientField], pid) && pid <= UINT32_MAX &&
                      decimal(words[active + mStreamField], stream) && stream <= INT32_MAX;
    if (mInMainList) ++mThread.listed;
    if (!read) {
        problem(n, "a track line of thread " + std::to_string(mThread.handle) +
                       " cannot be read: " + quoted(line));
        return;
    }
    if (mThread.tracks.size() >= kMaxTracks) {
        if (mThread.tracks.size() == kMaxTracks)
            problem(n, "thread " + std::to_string(mThread.handle) + " has more than " +
                           std::to_string(kMaxTracks) + " tracks: the rest are not taken");
        return;
    }
    mThread.tracks.push_back({static_cast<uint32_t>(pid), static_cast<int>(stream)});
}

void MixerThreadDump::feed(const std::string& rawLine, int n) {
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (mState == State::kOutside) {
        if (mSectionLine == 0 && line == kSection) {
            mSectionLine = n;
            mState = State::kSection;
        }
        return;
    }
    if (startsWith(line, "DUMP OF SERVICE ") ||
        (startsWith(line, "--------- ") &&
         line.find("was the duration of dumpsys media.audio_flinger") != std::string::npos)) {
        finish();
        return;
    }
    if (startsWith(line, "*** SERVICE 'media.audio_flinger' DUMP TIMEOUT")) {
        problem(n, "the mixer's dump was cut short by dumpsys' timeout: " + quoted(line) +
                       "; the threads after it are missing");
        finish();
        return;
    }
    if (startsWith(line, "Output thread ") || startsWith(line, "Input thread ")) {
        startThread(line, n);
        return;
    }
    if (mState == State::kSection || mInput) return;
    if (mState == State::kTracks) {
        if (!mHeaderRead) {
            if (startsWith(line, "    Type ")) {
                mHeaderRead = readHeader(line);
                if (!mHeaderRead)
                    problem(n,
                            "the track list of thread " + std::to_string(mThread.handle) +
                                " has a header without the columns Client and ST: " + quoted(line));
                if (!mHeaderRead) mState = State::kThread;
                return;
            }
            mState = State::kThread;
        } else if (startsWith(line, "    ") && line.find_first_not_of(' ') != std::string::npos) {
            readTrack(line, n);
            return;
        } else {
            mState = State::kThread;
        }
    }
    // A line of the thread itself.
    long value;
    if (startsWith(line, "  I/O handle: ")) {
        const std::string word = line.substr(14);
        int32_t handle;
        if (parseInt32(word, handle)) {
            mThread.handle = handle;
            mThread.hasHandle = true;
        } else {
            problem(n, "an I/O handle that is not a number: " + quoted(line));
        }
    } else if (startsWith(line, "  ") && line.size() > 2 && line[2] >= '0' && line[2] <= '9' &&
               line.find(" Tracks") != std::string::npos) {
        // "  2 Tracks of which 1 are active", "  0 Tracks"
        const std::vector<std::string> words = fields(line);
        if (words.size() >= 2 && words[1] == "Tracks" && decimal(words[0], value)) {
            mThread.declared = value;
            mState = value > 0 ? State::kTracks : State::kThread;
            mHeaderRead = false;
            mInMainList = true;
        }
    } else if (startsWith(line,
                          "  The following tracks are in the active list but not in the "
                          "track list")) {
        mState = State::kTracks;
        mHeaderRead = false;
        mInMainList = false;
    }
}

void MixerThreadDump::finish() {
    endThread();
    mState = State::kOutside;
    if (mProblemsLeftOut > 0) {
        mProblems.push_back("and " + std::to_string(mProblemsLeftOut) + " more");
        mProblemsLeftOut = 0;
    }
}

}  // namespace nbhost
