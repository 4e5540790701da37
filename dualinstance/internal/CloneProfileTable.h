// A clone profile table read from a stream: the pointer array, the items and
// both texts of each, in the layout the interface gives WHITELIST
// (WhiteListItem.h), owned by this value until it is freed or released.
// WhiteList::initWhiteList() loads "/system/etc/nimbara_clone" into one and
// releases it to WHITELIST and WHITELIST_LEN; tools and fuzzers load any
// stream into one of their own, leaving the process-wide table alone.
//
//   CloneProfileTable table = CloneProfileTable::load(stream);
//   if (table.profile().holds("package-name", name)) ...
//
// Not exported. Move-only; nothing locks.
#pragma once

#include <stdio.h>

#include "dualinstance/WhiteListItem.h"
#include "dualinstance/internal/CloneProfile.h"
#include "dualinstance/internal/CloneProfileReader.h"

namespace android {

class CloneProfileTable {
public:
    static constexpr int kSlots = 1024;

    // No profile loaded.
    CloneProfileTable() = default;
    ~CloneProfileTable();
    CloneProfileTable(CloneProfileTable&& other) noexcept;
    CloneProfileTable& operator=(CloneProfileTable&& other) noexcept;
    CloneProfileTable(const CloneProfileTable&) = delete;
    CloneProfileTable& operator=(const CloneProfileTable&) = delete;

    // Stores every item the reader reports, in order, until the stream ends;
    // the table is loaded afterwards, possibly with 0 items (unloaded only
    // when its pointer array cannot be had). An item past the last slot is
    // dropped (reported as kTableFull); the first 16 dropped lines are
    // warned about one by one, the rest counted in one warning at the end.
    // observer, when set, hears of every read with the table's outcome.
    static CloneProfileTable load(FILE* stream, const CloneProfileReader::Observer& observer = {});

    // The loaded items, borrowed from this table.
    CloneProfile profile() const { return CloneProfile(mItems, mLength); }

    // Hands the table over in the interface's layout (null and 0 when not
    // loaded); this one is unloaded afterwards and frees nothing.
    void release(WhiteListItem**& items, int& length);
    // Frees a table in the interface's layout: the first length items, both
    // texts of each and the pointer array; nothing when items is null.
    static void destroy(WhiteListItem** items, int length);

private:
    WhiteListItem** mItems = nullptr;
    int mLength = 0;
};

}  // namespace android
