// The command line of every subcommand, read with getopt_long from one
// table of the options it takes. The usage text is made from the same
// table, so a subcommand's --help always lists exactly what it accepts.
//
// Every subcommand takes -h/--help, --version, --json, --strict and
// --quiet-log. "--name=VALUE" and "--name VALUE" both work; options may
// stand before or after the operands; "--" ends the options. A word that
// is a negative number ("-1", "-0x10") is an operand, not an option, so
// ids and rotations can be given as they are.
#pragma once

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

namespace nbhost {

// The version the tool reports with --version.
extern const char kToolVersion[];

class CommandLine {
public:
    struct Option {
        const char* name;   // long name, without "--"
        const char* value;  // what its value is called ("PATH"); nullptr for a flag
        const char* help;   // one line
    };

    // command: the words after "nbfunc-host" ("audio", "sensor feed");
    // synopsis: the operands part of the usage line ("[FILE|-]");
    // description: the text after the usage line (ends with a newline).
    CommandLine(std::string command, std::string synopsis, std::vector<Option> options,
                std::string description);

    // Reads argv (the subcommand's own arguments). Returns -1 when the
    // subcommand should go on; otherwise the exit status: 0 after printing
    // --help or --version, 2 (with what was wrong and the usage) for a bad
    // command line or an operand count outside [minOperands, maxOperands].
    int parse(int argc, char** argv, size_t minOperands, size_t maxOperands);

    bool has(const std::string& name) const { return mValues.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = "") const;
    const std::vector<std::string>& operands() const { return mOperands; }

    bool json() const { return has("json"); }
    bool strict() const { return has("strict"); }

    std::string usage() const;
    // Prints "nbfunc-host COMMAND: WHAT" and the usage to standard error;
    // returns 2, the status of a bad command line.
    int fail(const std::string& what) const;

private:
    std::string mCommand;
    std::string mSynopsis;
    std::vector<Option> mOptions;
    std::string mDescription;
    std::map<std::string, std::string> mValues;
    std::vector<std::string> mOperands;
};

}  // namespace nbhost
