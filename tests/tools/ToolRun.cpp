#include "ToolRun.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/io/BesideThisProgram.h"
#include "support/io/WaitForChild.h"

extern char** environ;

namespace nbtools {

namespace {

std::string readAll(FILE* file) {
    std::string text;
    rewind(file);
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

ToolRun runProgram(const std::vector<std::string>& argv, const std::string& workdir) {
    ToolRun run;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (out == nullptr || err == nullptr) {
        if (out) fclose(out);
        if (err) fclose(err);
        return run;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    pid_t pid = -1;
    const std::string program = nbio::besideThisProgram(argv[0]);
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started == 0) {
        const int status = nbio::waitForChild(pid);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    } else {
        run.errors = "could not start " + argv[0];
    }
    run.output = readAll(out);
    if (started == 0) run.errors = readAll(err);
    fclose(out);
    fclose(err);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace nbtools
