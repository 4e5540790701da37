// Lines of a captured device log, as the platform's logcat writes them in
// each of its -v formats (threadtime, time, brief, process, tag, thread,
// long, raw) and modifiers (color, year, zone, epoch, monotonic, usec,
// nsec, uid, UTC, printable, descriptive): the priority, tag, pid, thread,
// time and message of each record, where the format shows them.
//
// The first line with a record header fixes the capture's format; later
// lines of other shapes (the sections of a bugreport that are not the log,
// a shell's own output) are not records. A time without a year is placed in
// a year that moves on when the calendar goes back past New Year, counted
// with leap years, so that a capture over midnight keeps its axis.
#pragma once

#include <stddef.h>

#include <string>

namespace nbhost {

enum class LogFormat { kNone, kThreadtime, kTime, kBrief, kProcess, kTag, kThread, kLong, kRaw };

struct LogRecord {
    LogFormat format = LogFormat::kNone;
    char priority = 0;  // V D I W E F S, or 0 where not shown
    std::string tag;    // empty where not shown
    int pid = -1;       // -1 where not shown
    int tid = -1;
    std::string uid;      // as -v uid shows it (a number or a short name); empty where not
    std::string time;     // the time as printed, without padding
    double seconds = -1;  // that time in seconds on one axis, or -1
    std::string message;
};

class LogcatReader {
public:
    enum class Kind {
        kRecord,  // record holds a record of the capture's format
        kBanner,  // "--------- beginning of main" and the like; record.message holds it
        kOther,   // not a record of this capture (or a long header, kept for what follows)
    };

    // forced: read every line in that format (raw: every line is a
    // message); kNone: take the format of the first record header.
    explicit LogcatReader(LogFormat forced = LogFormat::kNone);

    Kind read(const std::string& line, LogRecord& record);

    LogFormat format() const { return mFormat; }
    static const char* formatName(LogFormat format);  // "threadtime"; "" for none
    static LogFormat formatNamed(const std::string& name);

    // Reads a record header of format at line[start...]; sets record (not
    // its message) and where the message starts. For the process format the
    // tag is taken from the end of the line.
    bool parseHeader(const std::string& line, size_t start, LogFormat format, LogRecord& record,
                     size_t& messageStart);

    // A time as --since and --until take it: any of the capture's time
    // forms ("12-31 09:14:05.301", "2026-12-31 09:14:05", "1767172445.301").
    // A time without a year is placed on this capture's axis.
    bool parseTime(const std::string& text, double& seconds);

private:
    bool readTime(const std::string& line, size_t& pos, LogRecord& record);
    void stripColour(std::string& line) const;

    LogFormat mFormat = LogFormat::kNone;
    int mYear = 0;       // the year a time without one is placed in
    int mLastMonth = 0;  // of the last such time
    bool mInLong = false;
    LogRecord mLongHeader;
};

}  // namespace nbhost
