// The clone profile loader over arbitrary file contents (the whole input is
// the file), then both lookups on keys and values taken from the table and
// from the input's lines, the preparation plan of every package the profile
// marks, the two text helpers on every line, and the table freed again.
//
// Checked: the reads are the pieces a model of the line reading cuts (up to
// 255 bytes, ending after a newline), each with the number of its physical
// line by the newlines before it, NUL bytes or not; each read's outcome
// agrees with its text; the table holds
// exactly the items the reader reported, in order, each the first two words
// of its line with no white space and within the word limit; both lookups
// find what the table holds and nothing else; every planned path fits the
// device's path buffers; log escaping leaves no control byte and can be
// undone.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <standin/LogSink.h>
#include <utils/Vector.h>

#include "FuzzCheck.h"
#include "dualinstance/WhiteList.h"
#include "dualinstance/internal/CloneProfile.h"
#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/CloneProfileTable.h"
#include "dualinstance/internal/DualInstancePlan.h"
#include "internal/LogEscape.h"

using android::CloneProfile;
using android::CloneProfileReader;
using android::CloneProfileTable;
using android::DualInstancePlan;
using android::escapeForLog;
using android::holdsControlByte;
using Outcome = CloneProfileReader::Outcome;

namespace {

constexpr size_t kMaxLookups = 16;  // per input: items looked up, lines tried
constexpr size_t kMaxPlans = 8;

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The first two words of a trimmed line.
void words(const std::string& line, std::string* key, std::string* value) {
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !isWhiteSpace(line[keyEnd])) ++keyEnd;
    size_t start = keyEnd;
    while (start < line.size() && isWhiteSpace(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !isWhiteSpace(line[end])) ++end;
    *key = line.substr(0, keyEnd);
    *value = line.substr(start, end - start);
}

void checkOutcome(const CloneProfileReader::Line& line, int itemsBefore) {
    const std::string& text = line.text;
    NBFUZZ_CHECK(text.size() < static_cast<size_t>(CloneProfileReader::kReadSize));
    NBFUZZ_CHECK(text.find('\0') == std::string::npos);
    if (!text.empty()) NBFUZZ_CHECK(!isWhiteSpace(text.front()) && !isWhiteSpace(text.back()));
    const bool comment = text.find("//") != std::string::npos;
    bool content = false;
    for (char c : text) content = content || isLetterOrDigit(c);
    std::string key, value;
    words(text, &key, &value);
    const bool tooLong = key.size() > 126 || value.size() > 126;
    switch (line.outcome) {
        case Outcome::kComment:
            NBFUZZ_CHECK(comment);
            break;
        case Outcome::kNoLetterOrDigit:
            NBFUZZ_CHECK(!comment && !content);
            break;
        case Outcome::kWordTooLong:
            NBFUZZ_CHECK(!comment && content && tooLong);
            break;
        case Outcome::kTableFull:
            NBFUZZ_CHECK(!comment && content && !tooLong &&
                         itemsBefore == CloneProfileTable::kSlots);
            break;
        case Outcome::kItem:
            NBFUZZ_CHECK(!comment && content && !tooLong &&
                         itemsBefore < CloneProfileTable::kSlots);
            break;
    }
}

// The oracle of getCompanyFromPackage: the second '.'-separated piece when
// the first is "com", empty pieces skipped.
const char* expectedCompany(const std::string& name, std::string* piece) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : name) {
        if (c == '.') {
            if (!current.empty()) pieces.push_back(current);
            current.clear();
            if (pieces.size() == 2) break;
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty() && pieces.size() < 2) pieces.push_back(current);
    if (pieces.empty() || pieces[0] != "com" || pieces.size() < 2) return nullptr;
    *piece = pieces[1];
    return piece->c_str();
}

// The reads a file gives, as the reader must cut them: text before
// trimming, and the physical line each starts on.
std::vector<std::pair<std::string, int>> modelReads(const std::vector<char>& file) {
    std::vector<std::pair<std::string, int>> reads;
    int number = 1;
    size_t at = 0;
    while (at < file.size()) {
        size_t end = at;
        while (end < file.size() && end - at < 255) {
            if (file[end++] == '\n') break;
        }
        const std::string piece(file.data() + at, end - at);
        reads.emplace_back(piece.substr(0, piece.find('\0')), number);
        if (piece.back() == '\n') ++number;
        at = end;
    }
    return reads;
}

void checkEscape(const std::string& text) {
    const std::string escaped = escapeForLog(text);
    NBFUZZ_CHECK(!holdsControlByte(escaped));
    std::string undone;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\') {
            NBFUZZ_CHECK(i + 3 < escaped.size() + 0 || i + 3 == escaped.size() - 0 ||
                         i + 4 <= escaped.size());
            NBFUZZ_CHECK(escaped[i + 1] == 'x');
            undone += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            undone += escaped[i];
        }
    }
    NBFUZZ_CHECK(undone == text);
}

void checkTextHelpers(const std::string& line) {
    checkEscape(line);
    // trim on the line as read, with white space put back around it.
    std::string padded = " \t" + line + "\r\n";
    std::vector<char> buffer(padded.begin(), padded.end());
    buffer.push_back('\0');
    trim(buffer.data());
    NBFUZZ_CHECK(std::string(buffer.data()) == line);

    std::vector<char> name(line.begin(), line.end());
    name.push_back('\0');
    std::string piece;
    const char* expected = expectedCompany(line, &piece);
    char* company = getCompanyFromPackage(name.data());
    if (expected == nullptr) {
        NBFUZZ_CHECK(company == nullptr);
    } else {
        NBFUZZ_CHECK(company != nullptr);
        NBFUZZ_CHECK(company >= name.data() && company < name.data() + name.size());
        NBFUZZ_CHECK(piece == company);
    }
}

void checkPlan(const char* package) {
    DualInstancePlan plan = DualInstancePlan::forPackage(package, 10123, 10123);
    const std::string name(package);
    bool control = false;
    for (char c : name) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    const bool unsafe = name.empty() || name == "." || name == ".." ||
                        name.find('/') != std::string::npos || control;
    if (unsafe) NBFUZZ_CHECK(plan.refused());
    plan.addStorageClones(CloneProfile(WHITELIST, WHITELIST_LEN));
    if (plan.refused()) {
        NBFUZZ_CHECK(plan.steps().empty());
        return;
    }
    NBFUZZ_CHECK(plan.steps().size() >= 3);
    for (const DualInstancePlan::Step& step : plan.steps()) {
        NBFUZZ_CHECK(step.path.size() <= DualInstancePlan::kMaxPath);
        NBFUZZ_CHECK(step.source.size() <= DualInstancePlan::kMaxPath);
        NBFUZZ_CHECK(step.path.compare(0, 11, "/data/data/") == 0 ||
                     step.path.compare(0, 20, "/storage/emulated/0/") == 0);
        NBFUZZ_CHECK(!DualInstancePlan::describe(step).empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library's log lines only when asked for: NBFUZZ_LOG=1 when replaying a finding.
    standin_log_set_stderr(getenv("NBFUZZ_LOG") != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen refuses an empty buffer; an empty file reads as one that
    // ends at once, which a buffer of one zero byte also gives (a read of a
    // lone zero byte is an empty line).
    std::vector<char> file(data, data + size);
    if (file.empty()) file.push_back('\0');
    FILE* stream = fmemopen(file.data(), file.size(), "r");
    NBFUZZ_CHECK(stream != nullptr);

    std::vector<CloneProfileReader::Line> reads;
    int items = 0;
    CloneProfileTable table =
        CloneProfileTable::load(stream, [&](const CloneProfileReader::Line& line) {
            checkOutcome(line, items);
            if (line.outcome == Outcome::kItem) ++items;
            reads.push_back(line);
        });
    fclose(stream);
    // The exported look-ups read the process-wide table.
    table.release(WHITELIST, WHITELIST_LEN);

    NBFUZZ_CHECK(WHITELIST != nullptr);
    NBFUZZ_CHECK(WHITELIST_LEN == items);

    const std::vector<std::pair<std::string, int>> expectedReads = modelReads(file);
    NBFUZZ_CHECK(expectedReads.size() == reads.size());
    for (size_t i = 0; i < reads.size(); ++i) {
        std::vector<char> trimmed(expectedReads[i].first.begin(), expectedReads[i].first.end());
        trimmed.push_back('\0');
        trim(trimmed.data());
        NBFUZZ_CHECK(reads[i].text == trimmed.data());
        NBFUZZ_CHECK(reads[i].number == expectedReads[i].second);
    }

    // The table holds the reported items, in order.
    int slot = 0;
    for (const CloneProfileReader::Line& line : reads) {
        if (line.outcome != Outcome::kItem) continue;
        std::string key, value;
        words(line.text, &key, &value);
        const WhiteListItem* item = WHITELIST[slot++];
        NBFUZZ_CHECK(item != nullptr && item->key != nullptr && item->value != nullptr);
        NBFUZZ_CHECK(key == item->key && value == item->value);
        NBFUZZ_CHECK(!key.empty());
    }

    // Where each key and each (key, value) pair sits in the table.
    std::map<std::string, std::vector<int>> slotsOfKey;
    std::set<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < WHITELIST_LEN; ++i) {
        slotsOfKey[WHITELIST[i]->key].push_back(i);
        pairs.emplace(WHITELIST[i]->key, WHITELIST[i]->value);
    }

    // Lookups on what the table holds.
    for (int i = 0; i < WHITELIST_LEN && static_cast<size_t>(i) < kMaxLookups; ++i) {
        WhiteListItem* item = WHITELIST[i];
        std::string value = item->value;
        NBFUZZ_CHECK(isVelomirAllowItem(item->key, &value[0], nullptr) == 1);
        NBFUZZ_CHECK(isVelomirAllowItem(item->key, nullptr, &value[0]) == 0);
        NBFUZZ_CHECK(isVelomirAllowItem(item->key, nullptr, nullptr) == 0);

        // The table's own texts, in table order, appended after what the
        // vector held.
        android::Vector<char*> values;
        char before[] = "before";
        values.add(before);
        NBFUZZ_CHECK(getAllVelomirAllowItems(item->key, values) == 1);
        const std::vector<int>& slots = slotsOfKey[item->key];
        NBFUZZ_CHECK(values.size() == slots.size() + 1 && values[0] == before);
        for (size_t j = 0; j < slots.size(); ++j)
            NBFUZZ_CHECK(values[j + 1] == WHITELIST[slots[j]]->value);
    }

    // Lookups on the input's lines: a line's first word as the key and its
    // second as the value, and the whole line as a key.
    size_t plans = 0;
    for (size_t i = 0; i < reads.size() && i < kMaxLookups; ++i) {
        std::string key, value;
        words(reads[i].text, &key, &value);
        std::string whole = reads[i].text;
        const bool held = pairs.count({key, value}) != 0;
        auto slots = slotsOfKey.find(whole);
        const size_t heldWithKey = slots == slotsOfKey.end() ? 0 : slots->second.size();
        NBFUZZ_CHECK(isVelomirAllowItem(&key[0], &value[0], nullptr) == (held ? 1 : 0));
        android::Vector<char*> values;
        NBFUZZ_CHECK(getAllVelomirAllowItems(&whole[0], values) == (heldWithKey > 0 ? 1 : 0));
        NBFUZZ_CHECK(values.size() == heldWithKey);

        checkTextHelpers(reads[i].text);
        if (key == "package-name" && plans < kMaxPlans) {
            ++plans;
            checkPlan(value.c_str());
        }
    }
    NBFUZZ_CHECK(isVelomirAllowItem(nullptr, nullptr, nullptr) == 0);
    android::Vector<char*> none;
    NBFUZZ_CHECK(getAllVelomirAllowItems(nullptr, none) == 0 && none.isEmpty());

    WhiteList().destroyWhiteList();
    NBFUZZ_CHECK(WHITELIST == nullptr && WHITELIST_LEN == 0);
    return 0;
}
