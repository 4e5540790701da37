// A loaded clone profile as the plan and the exported look-ups see it: the
// items of a table in the interface's layout (WhiteListItem.h), borrowed
// from whoever owns the table, and the two questions asked of it. It is a
// small value (a pointer and a count), handed from the loader's table to the
// plan builder, and made over WHITELIST by the exported look-ups, so that
// both answer by the same rules.
//
//   CloneProfileTable table = CloneProfileTable::load(stream);
//   plan.addStorageClones(table.profile());
//
// Not exported. A profile stays valid while its table is neither freed nor
// changed.
#pragma once

#include <utils/Vector.h>

#include "dualinstance/WhiteListItem.h"

namespace android {

class CloneProfile {
public:
    // No profile loaded: it holds nothing and finds nothing.
    CloneProfile() = default;
    // The first length items of a table; null items for no profile loaded.
    CloneProfile(WhiteListItem* const* items, int length);

    // False when no profile is loaded; a loaded one may hold 0 items.
    bool loaded() const { return mItems != nullptr; }
    int size() const { return mLength; }
    // The index-th item in file order, 0 <= index < size().
    const WhiteListItem& item(int index) const { return *mItems[index]; }

    // True when an item with exactly this key and exactly this value is
    // loaded, both compared byte for byte; key and value are not null.
    bool holds(const char* key, const char* value) const;
    // Appends to values the value text (the table's own, not a copy) of
    // every item whose key is exactly key, in file order, empty values
    // included; key is not null.
    void collect(const char* key, android::Vector<char*>& values) const;

private:
    WhiteListItem* const* mItems = nullptr;
    int mLength = 0;
};

}  // namespace android
