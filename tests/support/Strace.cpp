#include "support/Strace.h"

#include <ctype.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/io/WaitForChild.h"

namespace nbtest {

namespace {

std::string findOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Starts args with its output on /dev/null; the child's pid, or -1.
pid_t spawnQuiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void sleepMs(long ms) {
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const std::string& stracePath() {
    static const std::string path = findOnPath("strace");
    return path;
}

const std::string& straceUnavailable() {
    static const std::string why = [] {
        if (stracePath().empty()) return std::string("strace is not installed");
        const std::string truth = findOnPath("true");
        if (truth.empty()) return std::string("no true program to try strace on");
        const pid_t pid = spawnQuiet(straceCommand("/dev/null", {truth}));
        const int status = pid > 0 ? nbio::waitForChild(pid) : -1;
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::string("strace cannot trace here (ptrace not allowed?)");
        return std::string();
    }();
    return why;
}

std::vector<std::string> straceCommand(const std::string& traceFile,
                                       const std::vector<std::string>& extra) {
    std::vector<std::string> args = {stracePath(), "-f", "-qq", "-o", traceFile};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

StraceAttachment::~StraceAttachment() {
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        finish();
    }
}

std::string StraceAttachment::attach(pid_t pid, const std::string& traceFile,
                                     const std::vector<std::string>& extra) {
    if (mPid > 0) return "strace is attached already";
    if (stracePath().empty()) return "strace is not installed";
    std::vector<std::string> args = straceCommand(traceFile, extra);
    args.push_back("-p");
    args.push_back(std::to_string(pid));
    mPid = spawnQuiet(args);
    if (mPid < 0) return "fork failed";
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 2500; ++i) {
        const std::string text = readFile(status);
        const size_t at = text.find("TracerPid:\t");
        if (at != std::string::npos && atoi(text.c_str() + at + 11) == mPid) {
            sleepMs(50);
            return "";
        }
        int ended = 0;
        if (waitpid(mPid, &ended, WNOHANG) == mPid) {
            mPid = -1;
            return "strace could not attach (ptrace not allowed here?)";
        }
        sleepMs(2);
    }
    return "strace did not attach within 5 s";
}

void StraceAttachment::finish() {
    if (mPid <= 0) return;
    nbio::waitForChild(mPid);
    mPid = -1;
}

std::vector<TracedCall> readTrace(const std::string& text) {
    std::vector<TracedCall> calls;
    std::map<std::string, int> seen;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t at = 0;
        pid_t pid = 0;
        while (at < line.size() && isdigit(static_cast<unsigned char>(line[at])))
            pid = pid * 10 + (line[at++] - '0');
        while (at < line.size() && line[at] == ' ') ++at;
        const size_t open = line.find('(', at);
        if (open == std::string::npos) continue;
        const std::string name = line.substr(at, open - at);
        if (name.empty() || !isalpha(static_cast<unsigned char>(name[0]))) continue;
        calls.push_back({pid, name, ++seen[name], line.substr(at),
                         line.find("(INJECTED)") != std::string::npos});
    }
    return calls;
}

}  // namespace nbtest
