// A map kept as a vector of (key, value) entries in ascending key order, at
// most one entry per key. Keys order as SortedVector items do (operator< on
// the key type). Iterate by index with keyAt/valueAt; the order is the key
// order. As on the platform there is no move: a KeyedVector that is
// "moved from" is copied and keeps its entries.
//
// valueFor() of an absent key is a fatal error, as on the platform: test
// with indexOfKey() first.
#pragma once

#include <stddef.h>
#include <stdlib.h>
#include <sys/types.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <utils/Errors.h>

namespace android {

template <typename KEY, typename VALUE>
class KeyedVector {
public:
    KeyedVector() = default;
    KeyedVector(const KeyedVector& other) = default;
    KeyedVector& operator=(const KeyedVector& other) = default;

    size_t size() const { return mEntries.size(); }
    bool isEmpty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); }

    // Index of key, or NAME_NOT_FOUND (negative) when absent.
    ssize_t indexOfKey(const KEY& key) const {
        auto it = lowerBound(key);
        if (it == mEntries.end() || key < it->first) return NAME_NOT_FOUND;
        return static_cast<ssize_t>(it - mEntries.begin());
    }

    const VALUE& valueFor(const KEY& key) const {
        ssize_t index = indexOfKey(key);
        if (index < 0) abort();
        return mEntries[static_cast<size_t>(index)].second;
    }
    VALUE& editValueFor(const KEY& key) {
        ssize_t index = indexOfKey(key);
        if (index < 0) abort();
        return mEntries[static_cast<size_t>(index)].second;
    }

    const KEY& keyAt(size_t index) const { return mEntries[index].first; }
    const VALUE& valueAt(size_t index) const { return mEntries[index].second; }
    VALUE& editValueAt(size_t index) { return mEntries[index].second; }
    const VALUE& operator[](size_t index) const { return valueAt(index); }

    // Inserts the entry at its key's place, or replaces the value of a key
    // already present; returns the entry's index.
    ssize_t add(const KEY& key, const VALUE& value) {
        auto it = lowerBound(key);
        if (it != mEntries.end() && !(key < it->first)) {
            it->second = value;
        } else {
            it = mEntries.insert(it, std::make_pair(key, value));
        }
        return static_cast<ssize_t>(it - mEntries.begin());
    }

    ssize_t setCapacity(size_t capacity) {
        mEntries.reserve(capacity);
        return static_cast<ssize_t>(mEntries.capacity());
    }

    // Replaces the value of key, inserting the entry when absent.
    ssize_t replaceValueFor(const KEY& key, const VALUE& value) { return add(key, value); }

    ssize_t replaceValueAt(size_t index, const VALUE& value) {
        if (index >= mEntries.size()) return BAD_INDEX;
        mEntries[index].second = value;
        return static_cast<ssize_t>(index);
    }

    // Removes key; returns its former index or NAME_NOT_FOUND.
    ssize_t removeItem(const KEY& key) {
        ssize_t index = indexOfKey(key);
        if (index >= 0) mEntries.erase(mEntries.begin() + index);
        return index;
    }

    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mEntries.size() || count > mEntries.size() - index) return BAD_VALUE;
        auto first = mEntries.begin() + static_cast<ptrdiff_t>(index);
        mEntries.erase(first, first + static_cast<ptrdiff_t>(count));
        return static_cast<ssize_t>(index);
    }

private:
    typedef std::pair<KEY, VALUE> Entry;

    typename std::vector<Entry>::const_iterator lowerBound(const KEY& key) const {
        return std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                [](const Entry& e, const KEY& k) { return e.first < k; });
    }
    typename std::vector<Entry>::iterator lowerBound(const KEY& key) {
        return std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                [](const Entry& e, const KEY& k) { return e.first < k; });
    }

    std::vector<Entry> mEntries;
};

}  // namespace android
