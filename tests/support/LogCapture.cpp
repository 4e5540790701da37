#include "support/LogCapture.h"

#include <standin/LogSink.h>

namespace nbtest {

LogCapture::LogCapture(bool quiet) {
    if (quiet) standin_log_set_stderr(0);
    standin_log_set_sink(&LogCapture::sink, this);
}

LogCapture::~LogCapture() {
    standin_log_set_sink(nullptr, nullptr);
    standin_log_set_stderr(1);
}

void LogCapture::sink(int prio, const char* tag, const char* text, void* cookie) {
    auto* self = static_cast<LogCapture*>(cookie);
    std::lock_guard<std::mutex> guard(self->mLock);
    self->mLines.push_back(LogLine{prio, tag ? tag : "", text ? text : ""});
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mLines;
}

std::vector<LogLine> LogCapture::withTag(const std::string& tag) const {
    std::vector<LogLine> out;
    for (const LogLine& line : lines()) {
        if (line.tag == tag) out.push_back(line);
    }
    return out;
}

std::vector<std::string> LogCapture::texts(int prio, const std::string& tag) const {
    std::vector<std::string> out;
    for (const LogLine& line : lines()) {
        if (line.prio == prio && line.tag == tag) out.push_back(line.text);
    }
    return out;
}

bool LogCapture::contains(int prio, const std::string& tag, const std::string& text) const {
    return count(prio, tag, text) > 0;
}

size_t LogCapture::count(int prio, const std::string& tag, const std::string& text) const {
    size_t n = 0;
    for (const LogLine& line : lines()) {
        if (line.prio == prio && line.tag == tag && line.text == text) ++n;
    }
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mLines.clear();
}

}  // namespace nbtest
