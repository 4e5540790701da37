#include "SensorFeed.h"

#include <errno.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "LineSource.h"
#include "Output.h"
#include "Words.h"
#include "support/io/ConnectWithDeadline.h"
#include "support/io/SendAll.h"

namespace nbhost {

namespace {

constexpr size_t kMaxValues = sizeof(sensors_event_t::data) / sizeof(float);

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool SensorFeed::parseRow(const std::string& line, sensors_event_t& record, bool& isRecord,
                          std::string& what) {
    std::string text = line.substr(0, line.find('#'));
    isRecord = false;
    if (trimmed(text).empty()) return true;

    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        fields.push_back(trimmed(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 2) {
        what = "a row needs at least a type and a sensor";
        return false;
    }
    if (fields.size() - 2 > kMaxValues) {
        what = "a row holds at most " + std::to_string(kMaxValues) + " values, this one " +
               std::to_string(fields.size() - 2);
        return false;
    }

    memset(&record, 0, sizeof(record));
    record.version = static_cast<int32_t>(sizeof(sensors_event_t));
    if (!parseInt32(fields[0], record.type)) {
        what = "the type is not a 32-bit integer: \"" + fields[0] + "\"";
        return false;
    }
    if (!parseInt32(fields[1], record.sensor)) {
        what = "the sensor is not a 32-bit integer: \"" + fields[1] + "\"";
        return false;
    }
    for (size_t i = 2; i < fields.size(); ++i) {
        if (!parseFloat(fields[i], record.data[i - 2])) {
            what = "value " + std::to_string(i - 2) + " is not a number: \"" + fields[i] + "\"";
            return false;
        }
    }
    isRecord = true;
    return true;
}

SensorFeed::SensorFeed(const Options& options) : mOptions(options) {}

SensorFeed::~SensorFeed() {
    if (mSocket >= 0) close(mSocket);
}

bool SensorFeed::connectToDevice(std::string& what) {
    const std::string& path = mOptions.socketPath;
    // The device makes its socket only while its host polls, and between
    // two peers; keep trying for a while. Waits beyond 10^9 s (some 30
    // years) are cut to that, which the clock's count still holds.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::min(mOptions.waitSeconds, 1e9)));
    const nbio::Connection connection =
        nbio::connectWithDeadline(path, deadline, std::chrono::milliseconds(20));
    if (connection.fd >= 0) {
        mSocket = connection.fd;
        return true;
    }
    if (connection.socketFailed) {
        what = std::string("cannot make a socket: ") + strerror(connection.error);
    } else if (connection.error == ENAMETOOLONG) {
        what = "the socket path is too long: " + path;
    } else {
        what = "cannot connect to " + path + ": " + strerror(connection.error);
    }
    return false;
}

void SensorFeed::waitForTurn() {
    if (mOptions.rate <= 0) return;
    // The n-th record goes at start + n / rate, so that pauses do not add up.
    const int64_t due =
        mStartNs + static_cast<int64_t>(static_cast<double>(mSent) * 1e9 / mOptions.rate);
    timespec when{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

bool SensorFeed::send(sensors_event_t record, std::string& what) {
    if (mSocket < 0) {
        if (!connectToDevice(what)) return false;
        mStartNs = monotonicNs();
    }
    waitForTurn();
    record.timestamp = monotonicNs();
    if (!nbio::sendAll(mSocket, &record, sizeof(record))) {
        what = (errno == EPIPE || errno == ECONNRESET)
                   ? std::string("the device closed the connection")
                   : std::string("cannot send: ") + strerror(errno);
        return false;
    }
    ++mSent;
    return true;
}

int SensorFeed::run() {
    LineSource input(mOptions.input);
    int status = checkInput(input, "sensor feed");
    if (status >= 0) return status;
    Output out(mOptions.json, mOptions.strict);
    auto failure = [&out](const std::string& what) {
        fprintf(stderr, "nbfunc-host sensor feed: %s\n", what.c_str());
        if (out.json()) out.record("", {{"kind", "failure"}, {"message", what}});
        return 1;
    };
    const uint64_t count = mOptions.count;
    // Kept only when they may have to be sent again.
    std::vector<sensors_event_t> rows;
    std::string line;
    std::string what;
    while ((count == 0 || mSent < count) && input.next(line)) {
        sensors_event_t record;
        bool isRecord = false;
        if (!parseRow(line, record, isRecord, what)) {
            if (!out.error(input.name(), input.lineNumber(), what)) return 1;
            continue;
        }
        if (!isRecord) continue;
        if (count > 0) rows.push_back(record);
        if (!send(record, what)) return failure(what);
    }
    if ((status = checkInput(input, "sensor feed")) >= 0) return status;
    if (mSent == 0 && rows.empty()) return failure("no records in " + input.name());
    for (size_t next = 0; mSent < count; next = (next + 1) % rows.size()) {
        if (!send(rows[next], what)) return failure(what);
    }
    out.record("sent " + std::to_string(mSent) + " records to " + mOptions.socketPath,
               {{"kind", "feed"}, {"sent", mSent}, {"socket", mOptions.socketPath}});
    return out.status();
}

}  // namespace nbhost
