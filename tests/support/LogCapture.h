// Records every log line while it is alive, through the log stand-in's sink.
// Lines from any thread are recorded; reading is safe while others log.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace nbtest {

struct LogLine {
    int prio;
    std::string tag;  // "" for a line without a tag
    std::string text;

    bool operator==(const LogLine& other) const {
        return prio == other.prio && tag == other.tag && text == other.text;
    }
};

class LogCapture {
public:
    // quiet: also silence the copy on standard error while capturing.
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

// Lets gtest print a LogLine in failure messages.
#include <ostream>
inline std::ostream& operator<<(std::ostream& os, const nbtest::LogLine& line) {
    return os << line.prio << "/" << line.tag << ": " << line.text;
}
