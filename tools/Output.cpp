#include "Output.h"

#include <stdio.h>

#include <sstream>
#include <string_view>

#include "internal/LogEscape.h"

namespace nbhost {

using android::escapeForLog;
using android::isControlByte;

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not a
// well-formed one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

std::string validUtf8(const std::string& text) {
    std::string valid;
    valid.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text, i);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++i;
        } else {
            valid.append(text, i, length);
            i += length;
        }
    }
    return valid;
}

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The same value with every string (and member name) made valid UTF-8;
// the writer would pass other bytes through and make the line unreadable
// to a JSON parser.
void makeValid(Json::Value& value) {
    if (value.isString()) {
        const std::string text = value.asString();
        if (!isValidUtf8(text)) value = validUtf8(text);
    } else if (value.isArray()) {
        for (Json::Value& item : value) makeValid(item);
    } else if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            if (isValidUtf8(name)) {
                makeValid(value[name]);
            } else {
                Json::Value moved = value[name];
                value.removeMember(name);
                makeValid(moved);
                value[validUtf8(name)] = moved;
            }
        }
    }
}

// Whether every string and member name in value is valid UTF-8 already
// (most records are: no copy is made of them).
bool allValid(const Json::Value& value) {
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        return isValidUtf8(std::string_view(begin, static_cast<size_t>(end - begin)));
    }
    if (!value.isArray() && !value.isObject()) return true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (value.isObject() && !isValidUtf8(it.name())) return false;
        if (!allValid(*it)) return false;
    }
    return true;
}

std::unique_ptr<Json::StreamWriter> compactWriter() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    // The tool's real numbers are floats written through the double nearest
    // their shortest text: 15 significant digits give that text back.
    builder["precision"] = 15;
    builder["precisionType"] = "significant";
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

// Whether printable() would change text: a control byte other than the
// newline, or a backslash.
bool needsEscaping(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((isControlByte(byte) && byte != '\n') || byte == '\\') return true;
    }
    return false;
}

void writeLine(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    putchar('\n');
}

}  // namespace

std::string printable(const std::string& text) {
    // As the library's own log lines show outside text (a control byte and
    // the backslash as \xNN, so that no input can move the cursor, clear
    // the screen or forge a line), keeping the newlines between a record's
    // lines.
    const std::string_view all(text);
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t end = all.find('\n', start);
        out += escapeForLog(all.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

Json::Value jsonObject(JsonFields fields) {
    Json::Value object(Json::objectValue);
    jsonAdd(object, fields);
    return object;
}

void jsonAdd(Json::Value& object, JsonFields fields) {
    for (const auto& [name, value] : fields) object[name] = value;
}

Output::Output(bool json, bool strict) : mWriter(compactWriter()), mJson(json), mStrict(strict) {}

Output::~Output() = default;

std::string Output::jsonText(const Json::Value& object) const {
    std::ostringstream text;
    if (allValid(object)) {
        mWriter->write(object, &text);
    } else {
        Json::Value valid = object;
        makeValid(valid);
        mWriter->write(valid, &text);
    }
    return text.str();
}

void Output::record(const std::string& text, const Json::Value& object) {
    if (mJson) {
        writeLine(jsonText(object));
    } else if (needsEscaping(text)) {
        writeLine(printable(text));
    } else {
        // Most records are plain text already: printed as they are.
        writeLine(text);
    }
}

void Output::flush() { fflush(stdout); }

bool Output::error(const std::string& file, int line, const std::string& what) {
    ++mErrors;
    fprintf(stderr, "%s:%d: error: %s\n", printable(file).c_str(), line, printable(what).c_str());
    if (mJson) record("", {{"kind", "error"}, {"file", file}, {"line", line}, {"message", what}});
    return !mStrict;
}

}  // namespace nbhost
