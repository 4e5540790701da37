// The command line of one subcommand: options (--name or --name VALUE) and
// the remaining operands, checked against what the subcommand accepts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nbhost {

class Args {
public:
    // flags take no value, options take one. Every subcommand accepts
    // --help, --json and --strict.
    Args(int argc, char** argv, const std::set<std::string>& flags,
         const std::set<std::string>& options);

    bool ok() const { return mError.empty(); }
    const std::string& error() const { return mError; }

    bool has(const std::string& name) const { return mSeen.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = "") const;
    const std::vector<std::string>& operands() const { return mOperands; }

    // The common start of a subcommand: prints usage for --help (status 0)
    // or on a bad command line (status 2, with what was wrong). Returns -1
    // when the subcommand should go on.
    int checkUsage(const char* command, const char* usage, size_t maxOperands) const;

private:
    std::set<std::string> mSeen;
    std::map<std::string, std::string> mValues;
    std::vector<std::string> mOperands;
    std::string mError;
};

}  // namespace nbhost
