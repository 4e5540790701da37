#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>

#include <log/log.h>
#include <standin/LogSink.h>

namespace {

struct LogState {
    std::mutex lock;
    standin_log_sink_t sink = nullptr;
    void* cookie = nullptr;
    bool toStderr = true;
};

LogState& state() {
    static LogState s;  // made on first use, so a log line from a static constructor works
    return s;
}

char priorityLetter(int prio) {
    static const char kLetters[] = "VDIWEF";
    return (prio >= ANDROID_LOG_VERBOSE && prio <= ANDROID_LOG_FATAL)
               ? kLetters[prio - ANDROID_LOG_VERBOSE]
               : '?';
}

}  // namespace

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // Formatted once into a buffer on the stack; only a longer line is
    // formatted again into one of its size.
    char line[512];
    std::string longLine;
    const char* text = line;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(line, sizeof(line), fmt, copy);
    va_end(copy);
    if (n < 0) {
        line[0] = '\0';
    } else if (static_cast<size_t>(n) >= sizeof(line)) {
        longLine.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&longLine[0], longLine.size(), fmt, args);
        longLine.resize(static_cast<size_t>(n));
        text = longLine.c_str();
    }
    va_end(args);

    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.toStderr) fprintf(stderr, "%c/%s: %s\n", priorityLetter(prio), tag ? tag : "", text);
    if (s.sink) s.sink(prio, tag, text, s.cookie);
    return n < 0 ? 0 : n;
}

extern "C" void standin_log_set_sink(standin_log_sink_t sink, void* cookie) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = sink;
    s.cookie = cookie;
}

extern "C" void standin_log_set_stderr(int enabled) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.toStderr = enabled != 0;
}
