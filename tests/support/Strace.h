// strace for the fault-injection tests: whether it can trace here, the
// command that starts a program under it, an attachment to a running
// process, and one reader of the trace files it writes.
//
//   if (!nbtest::straceUnavailable().empty()) GTEST_SKIP() << nbtest::straceUnavailable();
//   // as a prefix: strace starts the program and follows its children
//   run(nbtest::straceCommand(traceFile, {"-e", "inject=openat:error=EACCES:when=3"}), ...);
//   // or attached to a process that is already running
//   nbtest::StraceAttachment tracer;
//   ASSERT_EQ("", tracer.attach(pid, traceFile, {"-e", "trace=bind"}));
//   ... the process runs and ends ...
//   tracer.finish();
//   for (const nbtest::TracedCall& call : nbtest::readTrace(text)) ...
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace nbtest {

// "" when strace is on the PATH and can trace a program here; else why
// not, for a skip message. Found out once per process.
const std::string& straceUnavailable();

// strace's full path, as found on the PATH ("" when it is not there).
const std::string& stracePath();

// The arguments that run a program under strace, following its children
// and writing the trace to traceFile (no other output): the program and its
// arguments go after them.
std::vector<std::string> straceCommand(const std::string& traceFile,
                                       const std::vector<std::string>& extra = {});

// strace attached to a running process, writing its trace to a file. The
// attachment is over when the process ends; the destructor kills strace
// if it is still there.
class StraceAttachment {
public:
    StraceAttachment() = default;
    ~StraceAttachment();
    StraceAttachment(const StraceAttachment&) = delete;
    StraceAttachment& operator=(const StraceAttachment&) = delete;

    // "" once strace traces pid's calls, else why not. strace is named the
    // tracer (TracerPid in the process's status) as it seizes the process,
    // and traces calls only once it has stopped and restarted it: attach
    // waits for the name, then a moment more.
    std::string attach(pid_t pid, const std::string& traceFile,
                       const std::vector<std::string>& extra = {});

    // Waits for strace, which ends with the process it traces.
    void finish();

private:
    pid_t mPid = -1;
};

// One system call of a trace written with -f: the process, the call's name,
// its number among the calls of that name in the whole trace (what
// strace's when= counts, for one process), and the line from the name on.
struct TracedCall {
    pid_t pid;  // 0 where the line names none
    std::string name;
    int number;
    std::string text;
    bool injected;  // strace made it fail or delayed it: "(INJECTED)"
};

// The calls of a trace, in order. Signal lines ("--- SIG"), exits ("+++")
// and the second halves of interrupted calls ("<... resumed>") are not
// calls and are passed over.
std::vector<TracedCall> readTrace(const std::string& text);

}  // namespace nbtest
