// Runs a program to its end with its standard output and standard error in
// temporary files, for the host tool's tests.
#pragma once

#include <string>
#include <vector>

namespace nbtools {

struct ToolRun {
    int status = -1;     // exit status; -1 when it did not start or exit
    std::string output;  // standard output
    std::string errors;  // standard error
};

// argv[0] is the program's path. The program's standard input is empty;
// it starts in folder workdir when one is given (relative names in argv are
// then taken from there), else in this program's own working folder.
ToolRun runProgram(const std::vector<std::string>& argv, const std::string& workdir = "");

// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

// A whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace nbtools
