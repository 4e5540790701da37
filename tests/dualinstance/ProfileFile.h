// Loads a clone profile text through the library's own table loader from a real
// file into a table of its own, and reads the table back, so tests can say
// "this text gives these items".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dualinstance/internal/CloneProfile.h"
#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/CloneProfileTable.h"

namespace dualtest {

using android::CloneProfile;
using android::CloneProfileReader;
using android::CloneProfileTable;

struct Item {
    std::string key;
    std::string value;
    bool operator==(const Item& other) const { return key == other.key && value == other.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Item& item) {
    return os << "{\"" << item.key << "\", \"" << item.value << "\"}";
}

// Writes text to a temporary file and loads it with
// CloneProfileTable::load(); the table is freed when this goes away.
class ProfileFile {
public:
    explicit ProfileFile(const std::string& text);
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // What the reader reported for each read, in order.
    const std::vector<CloneProfileReader::Line>& lines() const { return mLines; }

    // The loaded table, as the plan takes it (unloaded once installed).
    CloneProfile profile() const { return mTable.profile(); }
    // Its items in order (empty when unloaded).
    std::vector<Item> items() const;

    // Hands the table to the process-wide WHITELIST and WHITELIST_LEN, which
    // the exported look-ups read, freeing what they held; freed again with
    // destroyWhiteList() when this goes away.
    void install();

private:
    std::vector<CloneProfileReader::Line> mLines;
    CloneProfileTable mTable;
    bool mInstalled = false;
};

}  // namespace dualtest
