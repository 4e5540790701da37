// The sensor peer: reads sensor records from a CSV text and sends them to
// the external sensor device's socket, paced at a chosen rate, so that a
// running sensor host can be fed from a workstation or a device shell.
//
// Input rows are `type,sensor,v0,v1,...,v15`: the sensor type, the value of
// the record's `sensor` field (the device drops records whose sensor is 0)
// and up to 16 data values. Blank lines and text after '#' are ignored;
// white space around fields is allowed. Integers are decimal or 0x
// hexadecimal (a leading 0 is not octal); values are floats as strtof reads
// them (also "nan", "inf"). Example:
//
//   # accelerometer, then light
//   1, 1, 0.12, 9.78, 0.40
//   5, 2, 310
//
// Each row becomes one 104-byte record: version 104, the type, the sensor,
// the values (missing ones 0) and the time of sending (CLOCK_MONOTONIC
// nanoseconds; the device puts its own delivery time there). Rows are sent
// as they are read, so the input may be a pipe fed by a live source.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <hardware/sensors.h>

namespace nbhost {

class LineSource;

class SensorFeed {
public:
    static constexpr const char* kDefaultSocket = "/data/com.nimbara.sensor.sock";

    struct Options {
        std::string socketPath = kDefaultSocket;
        double rate = 50;         // records per second; 0 sends as fast as it can
        uint64_t count = 0;       // records in all; 0: every row once
        double waitSeconds = 10;  // how long to keep trying to connect
        std::string input;        // a file, or "-" for standard input
        bool json = false;        // the summary and errors as JSON lines
        bool strict = false;      // stop at the first bad row
    };

    // Reads one input row into record. Returns false, with what, on a bad
    // row; a blank or comment-only line gives true with isRecord false.
    static bool parseRow(const std::string& line, sensors_event_t& record, bool& isRecord,
                         std::string& what);

    explicit SensorFeed(const Options& options);
    ~SensorFeed();
    SensorFeed(const SensorFeed&) = delete;
    SensorFeed& operator=(const SensorFeed&) = delete;

    // Runs the whole feed. Rows are read and sent in turn; with a count
    // larger than the number of rows, the rows are sent again from the
    // first once the input has ended. A bad row is reported as
    // "FILE:LINE: error: WHAT" and skipped (--strict: the feed stops there);
    // a connection or send failure ends the feed. The summary ("sent N
    // records to PATH") goes to standard output. Returns the exit status: 0
    // when every row was good and sent, 1 otherwise, 2 when the input cannot
    // be read (a folder, a missing file, a read error).
    int run();

    uint64_t sent() const { return mSent; }

private:
    bool connectToDevice(std::string& what);
    bool send(sensors_event_t record, std::string& what);
    void waitForTurn();

    Options mOptions;
    int mSocket = -1;
    uint64_t mSent = 0;
    int64_t mStartNs = 0;
};

}  // namespace nbhost
