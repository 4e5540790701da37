// What a subcommand prints: plain readable lines by default, or with --json
// one JSON object per line (JSON Lines), so scripts can read records one at
// a time. Errors about the input go to standard error as
// "FILE:LINE: error: WHAT" (and, with --json, also as an object of kind
// "error" on standard output) and are counted; with --strict the first one
// ends the run.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nbhost {

class Output {
public:
    Output(bool json, bool strict) : mJson(json), mStrict(strict) {}

    bool json() const { return mJson; }

    // Prints a record: text in plain mode, the object in JSON mode.
    void record(const std::string& text, const nlohmann::json& object);

    // Reports a line of input that could not be used; returns false when the
    // run must stop (--strict).
    bool error(const std::string& file, int line, const std::string& what);

    int errors() const { return mErrors; }
    // The exit status of the subcommand: 0 when every line was used, else 1.
    int status() const { return mErrors == 0 ? 0 : 1; }

private:
    bool mJson;
    bool mStrict;
    int mErrors = 0;
};

}  // namespace nbhost
