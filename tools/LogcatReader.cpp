#include "LogcatReader.h"

#include <stdint.h>
#include <stdlib.h>

namespace nbhost {

namespace {

// The year a time without one starts in: a leap year, so that a capture
// holding 02-29 keeps that day.
constexpr int kFirstYear = 2000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isPriority(char c) {
    switch (c) {
        case 'V':
        case 'D':
        case 'I':
        case 'W':
        case 'E':
        case 'F':
        case 'S':
        case '?':
            return true;
        default:
            return false;
    }
}

// Days from 1970-01-01 to year-month-day in the proleptic Gregorian
// calendar (leap years counted).
int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Exactly count digits at line[pos...]; advances pos.
bool digits(const std::string& line, size_t& pos, size_t count, int& value) {
    if (pos + count > line.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!isDigit(line[pos + i])) return false;
        value = value * 10 + (line[pos + i] - '0');
    }
    pos += count;
    return true;
}

// Spaces, then a decimal number of up to 10 digits (a pid, a tid, a uid).
bool spacedNumber(const std::string& line, size_t& pos, int& value) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    size_t start = pos;
    int64_t v = 0;
    while (pos < line.size() && isDigit(line[pos]) && pos - start < 10)
        v = v * 10 + (line[pos++] - '0');
    if (pos == start || v > INT32_MAX || (pos < line.size() && isDigit(line[pos]))) return false;
    value = static_cast<int>(v);
    return true;
}

bool literal(const std::string& line, size_t& pos, const char* text) {
    size_t i = pos;
    for (; *text; ++text, ++i) {
        if (i >= line.size() || line[i] != *text) return false;
    }
    pos = i;
    return true;
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// "[uid:]pid" inside the parentheses of the brief, time and process
// formats: the uid (a number or a short user name) is skipped.
bool pidWithUid(const std::string& inside, int& pid, std::string& uid) {
    const size_t colon = inside.rfind(':');
    size_t pos = colon == std::string::npos ? 0 : colon + 1;
    if (!spacedNumber(inside, pos, pid) || pos != inside.size()) return false;
    if (colon != std::string::npos) {
        const size_t start = inside.find_first_not_of(' ');
        uid = start < colon ? inside.substr(start, colon - start) : "";
    }
    return true;
}

}  // namespace

LogcatReader::LogcatReader(LogFormat forced) : mFormat(forced) {}

const char* LogcatReader::formatName(LogFormat format) {
    switch (format) {
        case LogFormat::kThreadtime:
            return "threadtime";
        case LogFormat::kTime:
            return "time";
        case LogFormat::kBrief:
            return "brief";
        case LogFormat::kProcess:
            return "process";
        case LogFormat::kTag:
            return "tag";
        case LogFormat::kThread:
            return "thread";
        case LogFormat::kLong:
            return "long";
        case LogFormat::kRaw:
            return "raw";
        case LogFormat::kNone:
            break;
    }
    return "";
}

LogFormat LogcatReader::formatNamed(const std::string& name) {
    for (LogFormat f :
         {LogFormat::kThreadtime, LogFormat::kTime, LogFormat::kBrief, LogFormat::kProcess,
          LogFormat::kTag, LogFormat::kThread, LogFormat::kLong, LogFormat::kRaw}) {
        if (name == formatName(f)) return f;
    }
    return LogFormat::kNone;
}

bool LogcatReader::readTime(const std::string& line, size_t& pos, LogRecord& record) {
    const size_t start = pos;
    size_t i = pos;
    while (i < line.size() && line[i] == ' ') ++i;
    size_t first = i;
    while (i < line.size() && isDigit(line[i])) ++i;
    if (i == first || i >= line.size()) return false;
    if (line[i] == '.') {
        // epoch or monotonic: seconds (padded on the left) and a fraction
        size_t fraction = i + 1, end = fraction;
        while (end < line.size() && isDigit(line[end])) ++end;
        const size_t count = end - fraction;
        if (count != 3 && count != 6 && count != 9) return false;
        if (i - first > 12) return false;  // past any real clock
        record.time = line.substr(first, end - first);
        record.seconds = strtod(record.time.c_str(), nullptr);
        pos = end;
        return true;
    }
    if (first != start || line[i] != '-') return false;
    int year = 0, month, day, hour, minute, second;
    size_t p = first;
    const bool hasYear = i - first == 4;
    if (hasYear) {
        if (!digits(line, p, 4, year) || !literal(line, p, "-")) return false;
    } else if (i - first != 2) {
        return false;
    }
    if (!digits(line, p, 2, month) || !literal(line, p, "-") || !digits(line, p, 2, day) ||
        !literal(line, p, " ") || !digits(line, p, 2, hour) || !literal(line, p, ":") ||
        !digits(line, p, 2, minute) || !literal(line, p, ":") || !digits(line, p, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    double fraction = 0;
    if (p < line.size() && line[p] == '.') {
        size_t end = p + 1;
        while (end < line.size() && isDigit(line[end])) ++end;
        const size_t count = end - p - 1;
        if (count != 3 && count != 6 && count != 9) return false;
        fraction = strtod(line.substr(p, end - p).c_str(), nullptr);
        p = end;
    }
    int zone = 0;
    if (p + 6 <= line.size() && line[p] == ' ' && (line[p + 1] == '+' || line[p + 1] == '-')) {
        size_t z = p + 2;
        int hh, mm;
        if (digits(line, z, 2, hh) && digits(line, z, 2, mm) &&
            (z == line.size() || line[z] == ' ')) {
            zone = (line[p + 1] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
            p = z;
        }
    }
    if (hasYear) {
        mYear = year;
    } else {
        if (mYear == 0) mYear = kFirstYear;
        // Back by more than half a year: the calendar went past New Year.
        if (mLastMonth != 0 && month + 6 < mLastMonth) ++mYear;
        year = mYear;
    }
    mLastMonth = month;
    record.time = line.substr(first, p - first);
    record.seconds = static_cast<double>(daysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                         minute * 60 + second - zone) +
                     fraction;
    pos = p;
    return true;
}

bool LogcatReader::parseTime(const std::string& text, double& seconds) {
    // Placed as the next line of the capture would be, without moving the
    // capture's own year on.
    const int year = mYear, lastMonth = mLastMonth;
    LogRecord record;
    size_t pos = 0;
    const bool good = readTime(text, pos, record) && pos == text.size();
    mYear = year;
    mLastMonth = lastMonth;
    if (good) seconds = record.seconds;
    return good;
}

bool LogcatReader::parseHeader(const std::string& line, size_t start, LogFormat format,
                               LogRecord& record, size_t& messageStart) {
    record = LogRecord();
    record.format = format;
    size_t pos = start;
    switch (format) {
        case LogFormat::kThreadtime: {
            // TIME [UID] PID TID P TAG: MESSAGE
            if (!readTime(line, pos, record) || !literal(line, pos, " ")) return false;
            int numbers[3];
            int count = 0;
            while (count < 3) {
                size_t p = pos;
                int n;
                if (!spacedNumber(line, p, n) || p >= line.size() || line[p] != ' ') break;
                numbers[count++] = n;
                pos = p;
            }
            if (count < 2) {
                // A uid shown as a short user name: "audio  612   655 D ..."
                size_t p = pos;
                while (p < line.size() && line[p] == ' ') ++p;
                size_t nameStart = p;
                while (p < line.size() && line[p] != ' ') ++p;
                if (count != 0 || p == nameStart || p - nameStart > 5) return false;
                record.uid = line.substr(nameStart, p - nameStart);
                pos = p;
                for (count = 0; count < 2; ++count) {
                    if (!spacedNumber(line, pos, numbers[count])) return false;
                }
                count = 3;
                numbers[2] = numbers[1];
                numbers[1] = numbers[0];
            }
            if (count == 3 && record.uid.empty()) record.uid = std::to_string(numbers[0]);
            record.pid = numbers[count - 2];
            record.tid = numbers[count - 1];
            if (pos + 3 > line.size() || line[pos] != ' ' || !isPriority(line[pos + 1]) ||
                line[pos + 2] != ' ')
                return false;
            record.priority = line[pos + 1];
            pos += 3;
            const size_t colon = line.find(": ", pos);
            if (colon == std::string::npos) return false;
            record.tag = trimmedRight(line.substr(pos, colon - pos));
            messageStart = colon + 2;
            return true;
        }
        case LogFormat::kTime:
        case LogFormat::kBrief: {
            // [TIME ]P/TAG(UID:PID): MESSAGE
            if (format == LogFormat::kTime &&
                (!readTime(line, pos, record) || !literal(line, pos, " ")))
                return false;
            if (pos + 2 > line.size() || !isPriority(line[pos]) || line[pos + 1] != '/')
                return false;
            record.priority = line[pos];
            pos += 2;
            const size_t close = line.find("): ", pos);
            if (close == std::string::npos) return false;
            const size_t open = line.rfind('(', close);
            if (open == std::string::npos || open < pos) return false;
            if (!pidWithUid(line.substr(open + 1, close - open - 1), record.pid, record.uid))
                return false;
            record.tag = trimmedRight(line.substr(pos, open - pos));
            messageStart = close + 3;
            return true;
        }
        case LogFormat::kTag: {
            // P/TAG: MESSAGE
            if (pos + 2 > line.size() || !isPriority(line[pos]) || line[pos + 1] != '/')
                return false;
            record.priority = line[pos];
            pos += 2;
            const size_t colon = line.find(": ", pos);
            if (colon == std::string::npos) return false;
            record.tag = trimmedRight(line.substr(pos, colon - pos));
            messageStart = colon + 2;
            return true;
        }
        case LogFormat::kProcess:
        case LogFormat::kThread: {
            // P(UID:PID) MESSAGE  (TAG)   or   P(UID:PID:TID) MESSAGE
            if (pos + 2 > line.size() || !isPriority(line[pos]) || line[pos + 1] != '(')
                return false;
            record.priority = line[pos];
            pos += 2;
            const size_t close = line.find(") ", pos);
            if (close == std::string::npos) return false;
            std::string inside = line.substr(pos, close - pos);
            if (format == LogFormat::kThread) {
                const size_t colon = inside.rfind(':');
                if (colon == std::string::npos) return false;
                size_t p = colon + 1;
                if (!spacedNumber(inside, p, record.tid) || p != inside.size()) return false;
                inside.resize(colon);
            }
            if (!pidWithUid(inside, record.pid, record.uid)) return false;
            messageStart = close + 2;
            if (format == LogFormat::kProcess) {
                if (line.empty() || line.back() != ')') return false;
                const size_t tagOpen = line.rfind("  (");
                if (tagOpen == std::string::npos || tagOpen + 3 > line.size() - 1 ||
                    tagOpen + 1 < messageStart)
                    return false;
                record.tag = line.substr(tagOpen + 3, line.size() - 1 - tagOpen - 3);
            }
            return true;
        }
        case LogFormat::kLong: {
            // [ TIME [UID:]PID:TID P/TAG ]
            if (!literal(line, pos, "[ ") || !readTime(line, pos, record) ||
                !literal(line, pos, " "))
                return false;
            size_t p = pos;
            while (p < line.size() && line[p] == ' ') ++p;
            size_t tokenStart = p;
            while (p < line.size() && line[p] != ':' && line[p] != ' ') ++p;
            if (p >= line.size() || line[p] != ':' || p == tokenStart) return false;
            // Either UID:PID:TID or PID:TID.
            size_t q = p + 1;
            int second, third;
            if (!spacedNumber(line, q, second)) return false;
            if (q < line.size() && line[q] == ':') {
                ++q;
                if (!spacedNumber(line, q, third)) return false;
                record.uid = line.substr(tokenStart, p - tokenStart);
                record.pid = second;
                record.tid = third;
            } else {
                size_t f = tokenStart;
                if (!spacedNumber(line, f, record.pid) || f != p) return false;
                record.tid = second;
            }
            if (q + 3 > line.size() || line[q] != ' ' || !isPriority(line[q + 1]) ||
                line[q + 2] != '/')
                return false;
            record.priority = line[q + 1];
            q += 3;
            if (line.size() < q + 2 || line.compare(line.size() - 2, 2, " ]") != 0) return false;
            record.tag = trimmedRight(line.substr(q, line.size() - 2 - q));
            messageStart = line.size();
            return true;
        }
        case LogFormat::kRaw:
            messageStart = start;
            return true;
        case LogFormat::kNone:
            break;
    }
    return false;
}

void LogcatReader::stripColour(std::string& line) const {
    // -v color: "ESC[NNm" before the header and "ESC[0m" after the message.
    if (line.size() >= 3 && line[0] == '\x1b' && line[1] == '[') {
        size_t p = 2;
        while (p < line.size() && (isDigit(line[p]) || line[p] == ';')) ++p;
        if (p < line.size() && line[p] == 'm') line.erase(0, p + 1);
    }
    static const char kReset[] = "\x1b[0m";
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, kReset) == 0)
        line.resize(line.size() - 4);
}

LogcatReader::Kind LogcatReader::read(const std::string& text, LogRecord& record) {
    std::string line = text;
    stripColour(line);
    if (line.rfind("--------- beginning of ", 0) == 0 ||
        line.rfind("--------- switch to ", 0) == 0) {
        record = LogRecord();
        record.message = line;
        mInLong = false;
        return Kind::kBanner;
    }
    size_t messageStart = 0;
    if (mFormat == LogFormat::kRaw) {
        record = LogRecord();
        record.format = LogFormat::kRaw;
        record.message = line;
        return Kind::kRecord;
    }
    if (mFormat == LogFormat::kNone) {
        for (LogFormat f :
             {LogFormat::kLong, LogFormat::kThreadtime, LogFormat::kTime, LogFormat::kProcess,
              LogFormat::kThread, LogFormat::kBrief, LogFormat::kTag}) {
            if (parseHeader(line, 0, f, record, messageStart)) {
                mFormat = f;
                break;
            }
        }
        if (mFormat == LogFormat::kNone) return Kind::kOther;
    } else if (!parseHeader(line, 0, mFormat, record, messageStart)) {
        if (mFormat == LogFormat::kLong && mInLong) {
            if (line.empty()) {
                mInLong = false;
                return Kind::kOther;
            }
            record = mLongHeader;
            record.message = line;
            return Kind::kRecord;
        }
        return Kind::kOther;
    }
    if (mFormat == LogFormat::kLong) {
        mLongHeader = record;
        mInLong = true;
        return Kind::kOther;
    }
    if (mFormat == LogFormat::kProcess) {
        const size_t tagOpen = line.rfind("  (");
        record.message = line.substr(messageStart, tagOpen - messageStart);
    } else {
        record.message = line.substr(messageStart);
    }
    return Kind::kRecord;
}

}  // namespace nbhost
