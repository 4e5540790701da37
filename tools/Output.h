// What a subcommand prints: plain readable lines by default, or with --json
// one JSON object per line (JSON Lines), so scripts can read records one at
// a time. Errors about the input go to standard error as
// "FILE:LINE: error: WHAT" (and, with --json, also as an object of kind
// "error" on standard output) and are counted; with --strict the first one
// ends the run.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <json/json.h>

namespace nbhost {

// The members of a JSON object written in place:
// {{"kind", "error"}, {"line", 7}}.
using JsonFields = std::initializer_list<std::pair<const char*, Json::Value>>;

// text with control bytes (but newlines) and backslashes written as \xNN.
std::string printable(const std::string& text);

// An object holding fields; add() sets more on an existing one.
Json::Value jsonObject(JsonFields fields);
void jsonAdd(Json::Value& object, JsonFields fields);

class Output {
public:
    Output(bool json, bool strict);
    ~Output();

    bool json() const { return mJson; }

    // Prints a record: text in plain mode, the object in JSON mode.
    void record(const std::string& text, const Json::Value& object);
    void record(const std::string& text, JsonFields fields) {
        record(text, mJson ? jsonObject(fields) : Json::Value());
    }

    // Sends what was printed on: called after each event, so that a live
    // input is followed without a write per line.
    void flush();

    // Reports a line of input that could not be used; returns false when the
    // run must stop (--strict).
    bool error(const std::string& file, int line, const std::string& what);

    int errors() const { return mErrors; }
    // The exit status of the subcommand: 0 when every line was used, else 1.
    int status() const { return mErrors == 0 ? 0 : 1; }

    // One object as compact JSON text on one line, any byte that is not
    // UTF-8 in its strings replaced by U+FFFD.
    std::string jsonText(const Json::Value& object) const;

private:
    std::unique_ptr<Json::StreamWriter> mWriter;
    bool mJson;
    bool mStrict;
    int mErrors = 0;
};

}  // namespace nbhost
