// The platform log as tests and host tools see it, the same over the
// stand-in log and over the platform's own liblog.
//
// A program that links this defines the platform's print call,
// __android_log_print, itself, as a host's test would: every line the
// library logs comes here first. It is formatted once, handed to the sink
// when one is set, and then passed on to the platform's own print call (the
// next definition in the process) unless echo is off. It defines the
// loggability check, __android_log_is_loggable, too: while nobody receives
// (no sink and echo off) nothing is loggable, so the library skips its
// debug lines as it does on a device where they go nowhere.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace nbtest {

// Receives every line after it has been formatted, with its priority and tag
// (tag may be null). It is called with the tap's lock held, so lines from
// several threads reach it one at a time; it must not log itself.
typedef void (*LogSink)(int prio, const char* tag, const char* text, void* cookie);

// Installs sink (null removes it).
void setLogSink(LogSink sink, void* cookie);

// Passes lines on to the platform's log (the default) or not.
void setLogEcho(bool enabled);

struct LogLine {
    int prio;
    std::string tag;  // "" for a line without a tag
    std::string text;

    bool operator==(const LogLine& other) const {
        return prio == other.prio && tag == other.tag && text == other.text;
    }
};

// As a failed comparison shows a line ("3/Tag: text"); found by argument
// lookup, so gtest prints lines, not their bytes.
inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << line.prio << "/" << line.tag << ": " << line.text;
}

// Records every log line while it is alive. Lines from any thread are
// recorded; reading is safe while others log.
class LogCapture {
public:
    // quiet: also keep the lines from the platform's log while capturing.
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // Lines with the given tag, in order.
    std::vector<LogLine> withTag(const std::string& tag) const;
    // Texts of the lines with the given priority and tag, in order.
    std::vector<std::string> texts(int prio, const std::string& tag) const;
    bool contains(int prio, const std::string& tag, const std::string& text) const;
    size_t count(int prio, const std::string& tag, const std::string& text) const;
    void clear();

private:
    static void sink(int prio, const char* tag, const char* text, void* cookie);

    mutable std::mutex mLock;
    std::vector<LogLine> mLines;
};

}  // namespace nbtest
