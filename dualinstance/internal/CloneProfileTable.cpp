#define LOG_TAG "NBFunc"

#include "dualinstance/internal/CloneProfileTable.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include <log/log.h>

#include "internal/LogEscape.h"

namespace android {

namespace {

// Dropped lines are warned about one by one up to this many; the rest are
// counted in one line at the end, so that a huge profile costs a bounded
// log at every preparation.
constexpr int kShownDrops = 16;

// A new item holding copies of both words in zero-filled buffers of 127
// bytes; null when memory runs out. The reader keeps words within 126
// characters.
WhiteListItem* makeItem(const std::string& key, const std::string& value) {
    auto* item = static_cast<WhiteListItem*>(malloc(sizeof(WhiteListItem)));
    if (item == nullptr) return nullptr;
    item->key = static_cast<char*>(calloc(CloneProfileReader::kWordSize, 1));
    item->value = static_cast<char*>(calloc(CloneProfileReader::kWordSize, 1));
    if (item->key == nullptr || item->value == nullptr) {
        free(item->key);
        free(item->value);
        free(item);
        return nullptr;
    }
    memcpy(item->key, key.data(), key.size());
    memcpy(item->value, value.data(), value.size());
    return item;
}

}  // namespace

CloneProfileTable::~CloneProfileTable() { destroy(mItems, mLength); }

CloneProfileTable::CloneProfileTable(CloneProfileTable&& other) noexcept {
    other.release(mItems, mLength);
}

CloneProfileTable& CloneProfileTable::operator=(CloneProfileTable&& other) noexcept {
    if (this != &other) {
        destroy(mItems, mLength);
        other.release(mItems, mLength);
    }
    return *this;
}

CloneProfileTable CloneProfileTable::load(FILE* stream,
                                          const CloneProfileReader::Observer& observer) {
    CloneProfileTable table;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a table of pointers
    table.mItems = static_cast<WhiteListItem**>(calloc(kSlots, sizeof(WhiteListItem*)));
    if (table.mItems == nullptr) return table;

    int dropped = 0;
    bool outOfMemory = false;
    CloneProfileReader::read(stream, [&](const CloneProfileReader::Line& read) {
        if (outOfMemory) return;
        CloneProfileReader::Line line = read;
        using Outcome = CloneProfileReader::Outcome;
        if (line.outcome == Outcome::kItem && table.mLength >= kSlots) {
            line.outcome = Outcome::kTableFull;
        }
        const bool drop =
            line.outcome == Outcome::kWordTooLong || line.outcome == Outcome::kTableFull;
        if (drop && ++dropped > kShownDrops) {
            // Counted only.
        } else if (line.outcome == Outcome::kWordTooLong) {
            ALOGW("clone profile line %d dropped, a word is longer than %zu characters: %s",
                  line.number, CloneProfileReader::kWordSize - 1, escapeForLog(line.text).c_str());
        } else if (line.outcome == Outcome::kTableFull) {
            ALOGW("clone profile line %d dropped, more than %d items: %s", line.number, kSlots,
                  escapeForLog(line.text).c_str());
        } else if (line.outcome == Outcome::kItem) {
            WhiteListItem* item = makeItem(line.key, line.value);
            if (item == nullptr) {
                outOfMemory = true;
                return;
            }
            table.mItems[table.mLength++] = item;
        }
        if (observer) observer(line);
    });
    if (dropped > kShownDrops) {
        ALOGW("clone profile: %d more dropped lines not shown", dropped - kShownDrops);
    }
    return table;
}

void CloneProfileTable::release(WhiteListItem**& items, int& length) {
    items = mItems;
    length = mLength;
    mItems = nullptr;
    mLength = 0;
}

void CloneProfileTable::destroy(WhiteListItem** items, int length) {
    if (items == nullptr) return;
    for (int i = 0; i < length; ++i) {
        free(items[i]->key);
        free(items[i]->value);
        free(items[i]);
    }
    free(items);
}

}  // namespace android
