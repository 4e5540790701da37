#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include <cutils/properties.h>
#include <log/log.h>
#include <standin/LogSink.h>

namespace {

struct LogState {
    std::mutex lock;
    standin_log_sink_t sink = nullptr;
    void* cookie = nullptr;
    // Read without the lock by the loggable check: whether anyone receives
    // lines at all.
    std::atomic<bool> toStderr{true};
    std::atomic<bool> hasSink{false};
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

// The level a property's first letter names, or -1 for none.
int levelOf(const char* value) {
    switch (value[0]) {
        case 'V':
            return ANDROID_LOG_VERBOSE;
        case 'D':
            return ANDROID_LOG_DEBUG;
        case 'I':
            return ANDROID_LOG_INFO;
        case 'W':
            return ANDROID_LOG_WARN;
        case 'E':
            return ANDROID_LOG_ERROR;
        case 'F':
        case 'A':
            return ANDROID_LOG_FATAL;
        case 'S':
            return ANDROID_LOG_SILENT;
        default:
            return -1;
    }
}

int propertyLevel(const char* name) {
    char value[PROPERTY_VALUE_MAX] = {};
    if (property_get(name, value, "") <= 0) return -1;
    return levelOf(value);
}

}  // namespace

extern "C" int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
    LogState& s = state();
    if (!s.toStderr.load(std::memory_order_relaxed) && !s.hasSink.load(std::memory_order_relaxed))
        return 0;
    int level = -1;
    if (tag != nullptr && tag[0] != '\0') {
        static const char kPrefix[] = "log.tag.";
        char name[sizeof(kPrefix) + 96];
        const size_t length = strlen(tag);
        if (length < sizeof(name) - sizeof(kPrefix)) {
            memcpy(name, kPrefix, sizeof(kPrefix) - 1);
            memcpy(name + sizeof(kPrefix) - 1, tag, length + 1);
            level = propertyLevel(name);
        }
    }
    if (level < 0) level = propertyLevel("log.tag");
    if (level < 0) level = default_prio;
    return prio >= level ? 1 : 0;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // Nothing is formatted for a line that nobody receives.
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_VERBOSE)) return 0;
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
    if (s.toStderr.load(std::memory_order_relaxed))
        fprintf(stderr, "%c/%s: %s\n", priorityLetter(prio), tag ? tag : "", text);
    if (s.sink) s.sink(prio, tag, text, s.cookie);
    return n < 0 ? 0 : n;
}

extern "C" void standin_log_set_sink(standin_log_sink_t sink, void* cookie) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = sink;
    s.cookie = cookie;
    s.hasSink.store(sink != nullptr, std::memory_order_relaxed);
}

extern "C" void standin_log_set_stderr(int enabled) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.toStderr.store(enabled != 0, std::memory_order_relaxed);
}
