#include "ReplayHistory.h"

#include <ctype.h>
#include <stdlib.h>

namespace nbhost {

std::string Place::text() const {
    if (!held) return "nowhere";
    return "display " + std::to_string(static_cast<int32_t>(display)) + " stack " +
           std::to_string(static_cast<int32_t>(stack));
}

std::string PidState::text() const {
    std::string t = mixer.text();
    if (mixer.held) t += muted ? ", muted" : ", not muted";
    if (policy != mixer) t += " (policy: " + policy.text() + ")";
    return t;
}

bool ReplayHistory::setState(uint32_t pid, const PidState& state, size_t event) {
    std::vector<PidChange>& changes = pids[pid];
    if (changes.empty() ? state == PidState() : changes.back().state == state) return false;
    changes.push_back({event, state});
    return true;
}

namespace {

// Reads exactly n digits at text[i].
bool digits(const std::string& text, size_t i, size_t n, int& value) {
    if (i + n > text.size()) return false;
    value = 0;
    for (size_t k = i; k < i + n; ++k) {
        if (!isdigit(static_cast<unsigned char>(text[k]))) return false;
        value = value * 10 + (text[k] - '0');
    }
    return true;
}

}  // namespace

bool logTimestamp(const std::string& line, std::string& time, double& seconds) {
    size_t i = 0;
    int year = 0, month, day, hour, minute, second, milli = 0;
    if (digits(line, 0, 4, year) && line.size() > 4 && line[4] == '-') i = 5;
    if (!digits(line, i, 2, month) || line.size() <= i + 2 || line[i + 2] != '-' ||
        !digits(line, i + 3, 2, day) || line.size() <= i + 5 || line[i + 5] != ' ' ||
        !digits(line, i + 6, 2, hour) || line.size() <= i + 8 || line[i + 8] != ':' ||
        !digits(line, i + 9, 2, minute) || line.size() <= i + 11 || line[i + 11] != ':' ||
        !digits(line, i + 12, 2, second))
        return false;
    size_t end = i + 14;
    if (line.size() > end + 1 && line[end] == '.') {
        size_t k = end + 1;
        double scale = 0.1, fraction = 0;
        while (k < line.size() && isdigit(static_cast<unsigned char>(line[k]))) {
            fraction += scale * (line[k] - '0');
            scale /= 10;
            ++k;
        }
        milli = static_cast<int>(fraction * 1000 + 0.5);
        end = k;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const double days = kDaysBefore[month - 1] + day - 1;
    seconds = ((days * 24 + hour) * 60 + minute) * 60 + second + milli / 1000.0;
    time = line.substr(0, end);
    (void)year;
    return true;
}

}  // namespace nbhost
