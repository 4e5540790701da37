// The platform log: one print call with a priority, a tag and a printf
// format. The ALOG macros log under the tag LOG_TAG, which a source file
// defines before it includes this header.
//
// This stand-in writes every loggable line to standard error as
// "D/Tag: text" (the letters V D I W E F for priorities 2 to 7) and hands it
// to the sink that <standin/LogSink.h> installs.
//
// Which lines are loggable (__android_log_is_loggable, which the print call
// asks before it formats anything, so a line nobody receives costs only
// that question):
//   - none while nobody receives lines: the copy on standard error is off
//     (standin_log_set_stderr(0)) and no sink is installed;
//   - otherwise those whose priority reaches the tag's level. As on the
//     platform, the level is the first letter (V D I W E F, or S for none)
//     of the property "log.tag.<tag>", else of "log.tag", else the
//     default_prio the caller passes (the print call passes
//     ANDROID_LOG_VERBOSE, so by default every line is loggable).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT,
    ANDROID_LOG_VERBOSE,
    ANDROID_LOG_DEBUG,
    ANDROID_LOG_INFO,
    ANDROID_LOG_WARN,
    ANDROID_LOG_ERROR,
    ANDROID_LOG_FATAL,
    ANDROID_LOG_SILENT,
} android_LogPriority;

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// 1 when a line of priority prio under tag would be logged, else 0.
// default_prio is the level that holds when no property sets one.
int __android_log_is_loggable(int prio, const char* tag, int default_prio);

#ifdef __cplusplus
}
#endif

#ifndef LOG_TAG
#define LOG_TAG NULL
#endif

#define ALOG(priority, tag, ...) __android_log_print(ANDROID_##priority, tag, __VA_ARGS__)
#define ALOGV(...) ((void)0)
#define ALOGD(...) ((void)__android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__))
#define ALOGI(...) ((void)__android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__))
#define ALOGW(...) ((void)__android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__))
#define ALOGE(...) ((void)__android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__))
