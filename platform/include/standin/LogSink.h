// Not part of the platform: how tests and tools of this stand-in watch the
// log. A sink receives every line after it has been formatted, with its
// priority and tag (tag may be null). The sink is called with the log's
// lock held, so lines from several threads reach it one at a time; it must
// not log itself.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*standin_log_sink_t)(int prio, const char* tag, const char* text, void* cookie);

// Installs sink (null removes it).
void standin_log_set_sink(standin_log_sink_t sink, void* cookie);

// Turns the copy on standard error on (the default) or off.
void standin_log_set_stderr(int enabled);

#ifdef __cplusplus
}
#endif
