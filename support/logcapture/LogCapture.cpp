#include "support/logcapture/LogCapture.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include <log/log.h>

namespace {

typedef int (*PrintCall)(int prio, const char* tag, const char* fmt, ...);
typedef int (*LoggableCall)(int prio, const char* tag, int default_prio);

struct Tap {
    std::mutex lock;
    nbtest::LogSink sink = nullptr;
    void* cookie = nullptr;
    bool echo = true;
    // Whether anybody receives lines (a sink, or the platform's log), read
    // without the lock on every loggability check.
    std::atomic<bool> received{true};
};

Tap& tap() {
    static Tap t;  // made on first use, so a log line from a static constructor works
    return t;
}

// The platform's own print call, which this program's definition hides.
PrintCall platformPrint() {
    static const PrintCall call =
        reinterpret_cast<PrintCall>(dlsym(RTLD_NEXT, "__android_log_print"));
    return call;
}

// The platform's own loggability check.
LoggableCall platformLoggable() {
    static const LoggableCall call =
        reinterpret_cast<LoggableCall>(dlsym(RTLD_NEXT, "__android_log_is_loggable"));
    return call;
}

#ifdef NBFUNC_DEBIAN_LIBLOG
// Debian's liblog, built for a workstation, drops every line below INFO
// unless told otherwise, where a device's log keeps the debug lines of a
// tag no property narrows: programs with the tap see what a device shows.
const int kAllLevels = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
#endif

}  // namespace

// A line is loggable when somebody receives it (the sink, or the platform's
// log while echo is on) and the platform's log would take it: a program
// that silences the log costs the library no formatting.
extern "C" int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
    if (!tap().received.load(std::memory_order_relaxed)) return 0;
    LoggableCall platform = platformLoggable();
    return platform ? platform(prio, tag, default_prio) : 1;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // The platform's print call drops lines below the tag's level; the tap
    // sees what that call would have written, no more.
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_VERBOSE)) return 0;
    std::string text;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&text[0], text.size(), fmt, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);

    PrintCall platform = platformPrint();
    Tap& t = tap();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.sink) t.sink(prio, tag, text.c_str(), t.cookie);
    if (!t.echo) return n < 0 ? 0 : n;
    if (platform) return platform(prio, tag, "%s", text.c_str());
    fprintf(stderr, "%d/%s: %s\n", prio, tag ? tag : "", text.c_str());
    return n < 0 ? 0 : n;
}

namespace nbtest {

void setLogSink(LogSink sink, void* cookie) {
    Tap& t = tap();
    std::lock_guard<std::mutex> guard(t.lock);
    t.sink = sink;
    t.cookie = cookie;
    t.received = t.sink != nullptr || t.echo;
}

void setLogEcho(bool enabled) {
    Tap& t = tap();
    std::lock_guard<std::mutex> guard(t.lock);
    t.echo = enabled;
    t.received = t.sink != nullptr || t.echo;
}

LogCapture::LogCapture(bool quiet) {
    if (quiet) setLogEcho(false);
    setLogSink(&LogCapture::sink, this);
}

LogCapture::~LogCapture() {
    setLogSink(nullptr, nullptr);
    setLogEcho(true);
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
