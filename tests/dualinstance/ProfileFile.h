// Loads a clone profile text through the library's own table loader from a real
// file, and reads the table back, so tests can say "this text gives these
// items".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dualinstance/internal/CloneProfileReader.h"

namespace dualtest {

struct Item {
    std::string key;
    std::string value;
    bool operator==(const Item& other) const { return key == other.key && value == other.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Item& item) {
    return os << "{\"" << item.key << "\", \"" << item.value << "\"}";
}

// Writes text to a temporary file, loads it into WHITELIST with
// loadWhiteList() and frees the table again when it goes away.
class ProfileFile {
public:
    explicit ProfileFile(const std::string& text);
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // What the reader reported for each read, in order.
    const std::vector<CloneProfileReader::Line>& lines() const { return mLines; }

    // The items of the table as it is now (empty when unloaded).
    static std::vector<Item> items();

private:
    std::vector<CloneProfileReader::Line> mLines;
};

}  // namespace dualtest
