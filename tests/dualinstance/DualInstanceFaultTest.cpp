// The preparation when its system calls fail, and when it is killed part
// way. The preparation runs as a program of its own (PrepareInSandbox.cpp)
// under strace, which makes one chosen call fail with a real error, or
// kills the program with SIGKILL as it enters that call. For each call of a
// clean run, in turn: the faulted run must end normally and say what failed,
// and a later run on the same tree must leave exactly what a clean run
// leaves (and mount the same); a killed run must be followed by a run that
// does the same.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "support/Strace.h"

using namespace dualtest;

namespace {

// The calls of the preparation that make, own, link, mount or read; each
// fails with an error the kernel really gives for it.
const std::map<std::string, std::string> kFaults = {
    {"unshare", "ENOMEM"},    {"mount", "ENOMEM"},  {"open_tree", "ENOMEM"},
    {"move_mount", "ENOMEM"}, {"openat", "EACCES"}, {"openat2", "EACCES"},
    {"mkdirat", "ENOSPC"},    {"fchown", "EPERM"},  {"readlinkat", "EIO"},
    {"symlinkat", "ENOSPC"},  {"renameat2", "EIO"}, {"newfstatat", "EIO"},
    {"fstat", "EIO"},         {"read", "EIO"},      {"statx", "EIO"},
    {"getdents64", "EIO"},    {"umount2", "EBUSY"},
};

std::string tracedSet() {
    std::string set = "faccessat,faccessat2";
    for (const auto& fault : kFaults) set += "," + fault.first;
    return set;
}

// One traced call: its name and which call of that name it is in the
// program's run (strace counts per call and per process).
struct Call {
    std::string name;
    int number;
    std::string line;
};

// The calls between the markers of PrepareInSandbox.cpp, from a trace.
std::vector<Call> preparationCalls(const std::string& traceFile, std::vector<int>* injected) {
    std::ifstream in(traceFile);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Call> calls;
    bool inside = false;
    for (const nbtest::TracedCall& traced : nbtest::readTrace(text.str())) {
        if (traced.text.find("nbtest-prepare-begin") != std::string::npos) {
            inside = true;
            continue;
        }
        if (traced.text.find("nbtest-prepare-end") != std::string::npos) break;
        if (!inside) continue;
        if (injected && traced.injected) injected->push_back(static_cast<int>(calls.size()));
        calls.push_back({traced.name, traced.number, traced.text.substr(0, 100)});
    }
    return calls;
}

std::vector<std::string> strace(const std::string& traceFile, const std::string& inject) {
    std::vector<std::string> extra = {"-e", "trace=" + tracedSet()};
    if (!inject.empty()) {
        extra.push_back("-e");
        extra.push_back("inject=" + inject);
    }
    return nbtest::straceCommand(traceFile, extra);
}

// A device laid out for a preparation that uses every step: the data folder
// with its lib link, a profile with a listed folder that exists and one that
// does not, and the Android folders.
void layOut(Device& device) {
    device.package();
    device.androidFolders();
    device.box.writeFile(kStorage + "/DCIM/photo", "p");
    device.profile("package-name alpha.notes\nalpha.notes DCIM\nalpha.notes Pictures\n");
}

class DualInstanceFaults : public ::testing::Test {
protected:
    void SetUp() override {
        NBTEST_REQUIRE_SANDBOX();
        if (!nbtest::straceUnavailable().empty()) GTEST_SKIP() << nbtest::straceUnavailable();
    }
};

TEST_F(DualInstanceFaults, EachFailingCallIsSurvivedAndALaterRunCompletes) {
    Device clean;
    layOut(clean);
    const std::string trace = clean.box.hostPath("/nbtest/trace");
    CallRecord reference = clean.runProgram(strace(trace, ""), NBTEST_PREPARE_PROGRAM, kPackage);
    ASSERT_EQ("", reference.failure);
    ASSERT_EQ(6u, reference.mounts.size());  // the data folder, DCIM, Pictures, Android/*
    const std::map<std::string, std::string> finished = clean.snapshot();
    const std::vector<Call> calls = preparationCalls(trace, nullptr);
    ASSERT_LT(20u, calls.size()) << "the trace did not show the preparation";

    int tried = 0;
    int survived = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        auto fault = kFaults.find(call.name);
        if (fault == kFaults.end()) continue;  // a marker
        SCOPED_TRACE("call " + std::to_string(i) + ": " + call.line + " fails with " +
                     fault->second);
        ++tried;
        Device device;
        layOut(device);
        const std::string faultTrace = device.box.hostPath("/nbtest/trace");
        CallRecord faulted =
            device.runProgram(strace(faultTrace, call.name + ":error=" + fault->second +
                                                     ":when=" + std::to_string(call.number)),
                              NBTEST_PREPARE_PROGRAM, kPackage);
        std::vector<int> injected;
        preparationCalls(faultTrace, &injected);
        ASSERT_EQ(std::vector<int>{static_cast<int>(i)}, injected) << "the fault missed its call";
        EXPECT_EQ("", faulted.failure) << "the faulted run did not end normally";
        // A failure either shows in the log, or did not matter: then the run
        // did all a clean run does (the C library's stream works without
        // the size it asks the kernel for, say).
        const bool unsaid = reference.log == faulted.log;
        const bool harmless =
            unsaid && reference.mounts == faulted.mounts && finished == device.snapshot();
        EXPECT_TRUE(!unsaid || harmless) << "the failure went unsaid";
        std::string said;
        for (const LogLine& line : faulted.log) {
            bool known = false;
            for (const LogLine& cleanLine : reference.log) known = known || cleanLine == line;
            if (!known && said.empty()) said = line.text;
        }
        if (said.empty()) said = harmless ? "(no effect)" : "(returns at once, no line)";

        CallRecord later = device.runProgram({}, NBTEST_PREPARE_PROGRAM, kPackage);
        EXPECT_EQ("", later.failure);
        EXPECT_EQ(reference.mounts, later.mounts);
        EXPECT_EQ(finished, device.snapshot()) << "the later run did not complete the tree";
        const bool ok = faulted.failure.empty() && (!unsaid || harmless) && later.failure.empty() &&
                        reference.mounts == later.mounts && finished == device.snapshot();
        if (ok) ++survived;
        printf("  fault %2zu %-11s %-7s -> %s\n", i, call.name.c_str(), fault->second.c_str(),
               said.c_str());
    }
    printf("faults tried: %d, survived: %d\n", tried, survived);
    EXPECT_EQ(tried, survived);
}

// A staging folder that could not be finished is not mounted: the app would
// write into it, and the next run could then no longer tell it as one this
// library left. The next run finishes it.
TEST_F(DualInstanceFaults, AnUnfinishedStagingFolderIsNotMountedAndTheNextRunFinishesIt) {
    struct Case {
        const char* inject;
        LogLine said;
    } cases[] = {
        {"fchown:error=EPERM", warn("can not give .1 to 10123:10124, error: 1")},
        {"symlinkat:error=ENOSPC", warn("link buf - [" + kLibTarget + "], ret - -1, error: 28")},
        {"renameat2:error=EIO", info("can not create .1 folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        Device device;
        device.package();
        CallRecord faulted =
            device.runProgram(strace("/dev/null", c.inject), NBTEST_PREPARE_PROGRAM, kPackage);
        ASSERT_EQ("", faulted.failure);
        EXPECT_EQ((std::vector<LogLine>{info("prepare 1 alpha.notes"), c.said,
                                        warn("mount - ret: -1 error: 2"),
                                        error("clone profile not exist")}),
                  faulted.log);
        EXPECT_TRUE(faulted.mounts.empty());
        EXPECT_TRUE(device.exists(kData + "/.1.new"));

        CallRecord next = device.runProgram({}, NBTEST_PREPARE_PROGRAM, kPackage);
        EXPECT_EQ(std::vector<std::string>{kDataMount}, next.mounts);
        EXPECT_FALSE(device.exists(kData + "/.1.new"));
        EXPECT_EQ(kUid, device.info(kData + "/.1").st_uid);
        EXPECT_EQ(kLibTarget, device.linkTarget(kData + "/.1/lib"));
    }
}

TEST_F(DualInstanceFaults, AfterAKillAtAnyCallTheNextRunEndsAsAnUninterruptedOne) {
    Device clean;
    layOut(clean);
    const std::string trace = clean.box.hostPath("/nbtest/trace");
    CallRecord reference = clean.runProgram(strace(trace, ""), NBTEST_PREPARE_PROGRAM, kPackage);
    ASSERT_EQ("", reference.failure);
    const std::map<std::string, std::string> finished = clean.snapshot();
    const std::vector<Call> calls = preparationCalls(trace, nullptr);
    ASSERT_LT(20u, calls.size()) << "the trace did not show the preparation";

    int tried = 0;
    int survived = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        SCOPED_TRACE("killed entering call " + std::to_string(i) + ": " + call.line);
        ++tried;
        Device device;
        layOut(device);
        CallRecord killed = device.runProgram(
            strace(device.box.hostPath("/nbtest/trace"),
                   call.name + ":signal=SIGKILL:when=" + std::to_string(call.number)),
            NBTEST_PREPARE_PROGRAM, kPackage);
        EXPECT_TRUE(killed.failure == "killed by signal 9" || killed.failure == "exited with 137")
            << killed.failure;
        CallRecord next = device.runProgram({}, NBTEST_PREPARE_PROGRAM, kPackage);
        EXPECT_EQ("", next.failure);
        EXPECT_EQ(reference.mounts, next.mounts);
        EXPECT_EQ(finished, device.snapshot());
        if (next.failure.empty() && reference.mounts == next.mounts &&
            finished == device.snapshot())
            ++survived;
    }
    printf("kill points tried: %d, survived: %d\n", tried, survived);
    EXPECT_EQ(tried, survived);
}

}  // namespace
