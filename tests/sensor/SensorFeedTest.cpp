// The peer tool, nbfunc-sensor-feed, run as a program: against a device in
// a sandbox, and on input it must refuse.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SensorSandbox.h"
#include "support/io/BesideThisProgram.h"
#include "support/io/ReadAll.h"
#include "support/io/WaitForChild.h"

using sensortest::Delivered;
using sensortest::Peer;
using sensortest::SensorSandbox;

namespace {

#ifdef NBFUNC_HOST_TOOL
constexpr const char* kTool = NBFUNC_HOST_TOOL;
#else
constexpr const char* kTool = "";
#endif

#define REQUIRE_TOOL() \
    if (kTool[0] == '\0') GTEST_SKIP() << "nbfunc-host is built only with NBFUNC_BUILD_TOOLS=ON"

struct ToolRun {
    int status = -1;     // exit status, or -1 when it did not exit
    std::string output;  // what it wrote to standard output
    std::string errors;  // what it wrote to standard error
};

// Reads a pipe to its end.
std::string drain(int fd) {
    std::string text = nbio::readAll(fd);
    close(fd);
    return text;
}

// Runs "nbfunc-host sensor feed" with args, feeding input to its standard
// input. Standard output goes to a temporary file, so the two pipes read one
// after the other cannot block each other.
ToolRun runTool(const std::vector<std::string>& args, const std::string& input = "") {
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    FILE* out = tmpfile();
    if (out == nullptr) return {};
    const std::string tool = nbio::besideThisProgram(kTool);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(fileno(out), 1);
        dup2(err[1], 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        argv.push_back(const_cast<char*>("sensor"));
        argv.push_back(const_cast<char*>("feed"));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(err[1]);
    if (!input.empty() &&
        write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ADD_FAILURE() << "could not write the tool's input";
    }
    close(in[1]);
    ToolRun run;
    run.errors = drain(err[0]);
    const int status = nbio::waitForChild(pid);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    rewind(out);
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), out)) > 0) run.output.append(buffer, n);
    fclose(out);
    return run;
}

class SensorFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = (std::filesystem::temp_directory_path() / "nbfunc-feed-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(&base[0]));
        folder = base;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string writeInput(const std::string& text) {
        std::string path = folder + "/rows.csv";
        std::ofstream(path) << text;
        return path;
    }
    std::string folder;
};

using SensorFeedSandbox = SensorFeedTest;

TEST_F(SensorFeedSandbox, FeedsTheRowsOfAFileToARunningDevice) {
    REQUIRE_TOOL();
    NBTEST_REQUIRE_SANDBOX();
    SensorSandbox device;
    device.start([](ExternalSensorInterface& d) {
        d.activate(0, 101, SENSOR_TYPE_ACCELEROMETER, 1);
        d.activate(0, 105, SENSOR_TYPE_LIGHT, 1);
    });
    const std::string input = writeInput(
        "# type, sensor, values\n"
        "1, 3, 0.5, 9.75, -0.25\r\n"
        "\n"
        "5,4,310   # light\n"
        "1,3,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,-4242\n");
    ToolRun run = runTool({"--socket", device.socketPath(), "--rate", "20", input});
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("sent 3 records to " + device.socketPath() + "\n", run.output) << run.errors;

    Delivered first, second, third;
    ASSERT_TRUE(device.nextEvent(first));
    ASSERT_TRUE(device.nextEvent(second));
    ASSERT_TRUE(device.nextEvent(third));
    EXPECT_EQ(SENSOR_TYPE_ACCELEROMETER, first.event.type);
    EXPECT_EQ(3, first.sensorOut);
    EXPECT_EQ(101, first.event.sensor);
    EXPECT_EQ(104, first.event.version);
    EXPECT_EQ(0.5f, first.event.data[0]);
    EXPECT_EQ(9.75f, first.event.data[1]);
    EXPECT_EQ(-0.25f, first.event.data[2]);
    for (int i = 3; i < 16; ++i) EXPECT_EQ(0.0f, first.event.data[i]) << i;

    EXPECT_EQ(SENSOR_TYPE_LIGHT, second.event.type);
    EXPECT_EQ(4, second.sensorOut);
    EXPECT_EQ(310.0f, second.event.data[0]);
    // 20 records a second: 50 ms apart.
    EXPECT_GE(second.event.timestamp - first.event.timestamp, 25000000);

    for (int i = 0; i < 15; ++i) EXPECT_EQ(static_cast<float>(i + 1), third.event.data[i]) << i;
    EXPECT_EQ(sensortest::kStopMarker, third.event.data[15]);
    EXPECT_EQ("", device.finish());
}

TEST_F(SensorFeedSandbox, RepeatsTheRowsFromStandardInputUpToTheCount) {
    REQUIRE_TOOL();
    NBTEST_REQUIRE_SANDBOX();
    SensorSandbox device;
    device.start(
        [](ExternalSensorInterface& d) { d.activate(0, 101, SENSOR_TYPE_ACCELEROMETER, 1); });
    ToolRun run = runTool({"--socket=" + device.socketPath(), "--rate", "0", "--count", "5", "-"},
                          "1,1,1\n1,1,2\n");
    EXPECT_EQ(0, run.status) << run.errors;

    // The tool has gone; a last peer ends the device's run.
    Peer last;
    ASSERT_TRUE(last.connect(device.socketPath()));
    ASSERT_TRUE(last.sendRecord(sensortest::makeRecord(SENSOR_TYPE_ACCELEROMETER, 1, 0, true)));
    std::vector<float> markers;
    Delivered event;
    while (device.nextEvent(event)) {
        markers.push_back(event.event.data[0]);
        if (event.event.data[15] == sensortest::kStopMarker) break;
    }
    EXPECT_EQ((std::vector<float>{1, 2, 1, 2, 1, 0}), markers);
    EXPECT_EQ("", device.finish());
}

TEST_F(SensorFeedTest, NamesABadRowAndStopsThereWhenStrict) {
    REQUIRE_TOOL();
    struct Case {
        const char* row;
        const char* message;
    };
    const Case cases[] = {
        {"x,1,2", "the type is not a 32-bit integer: \"x\""},
        {"1", "a row needs at least a type and a sensor"},
        {"1,,2", "the sensor is not a 32-bit integer: \"\""},
        {"1,2,0.5,abc", "value 1 is not a number: \"abc\""},
        {"1,2,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
         "a row holds at most 16 values, this one 17"},
        {"1,99999999999,0", "the sensor is not a 32-bit integer: \"99999999999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string input = writeInput(std::string("# first line\n") + c.row + "\n");
        // No device: a bad first row must be found before connecting.
        ToolRun run =
            runTool({"--strict", "--socket", folder + "/none.sock", "--wait", "0", input});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(input + ":2: error: " + c.message + "\n", run.errors);
    }
}

TEST_F(SensorFeedTest, GoesOnAfterABadRowUnlessStrict) {
    REQUIRE_TOOL();
    // The good third row is still sent: here it fails to connect, which
    // shows it was reached.
    const std::string input = writeInput("# first line\n1\n1,1,0\n");
    ToolRun run = runTool({"--socket", folder + "/none.sock", "--wait", "0", input});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(0u, run.errors.find(input + ":2: error: a row needs at least a type and a sensor\n"))
        << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("cannot connect to " + folder + "/none.sock"))
        << run.errors;
}

TEST_F(SensorFeedTest, ReportsADeviceThatIsNotThere) {
    REQUIRE_TOOL();
    ToolRun run =
        runTool({"--socket", folder + "/none.sock", "--wait", "0.1", writeInput("1,1,0\n")});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.errors.find("cannot connect to " + folder + "/none.sock"))
        << run.errors;
}

TEST_F(SensorFeedTest, RefusesBadArguments) {
    REQUIRE_TOOL();
    const std::vector<std::string> cases[] = {
        {},
        {"--rate", "-1", "x.csv"},
        {"--rate", "fast", "x.csv"},
        {"--count", "1.5", "x.csv"},
        {"--socket"},
        {"--bogus", "x.csv"},
        {"a.csv", "b.csv"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string joined;
        for (const std::string& arg : args) joined += arg + " ";
        SCOPED_TRACE(joined);
        ToolRun run = runTool(args);
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.errors.find("usage: nbfunc-host sensor feed"))
            << run.errors;
    }
    EXPECT_EQ(0, runTool({"--help"}).status);
}

}  // namespace
