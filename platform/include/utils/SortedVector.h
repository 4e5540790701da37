// A vector kept in ascending order of its items, at most one entry per
// item. Order is that of operator< on the item type: unsigned integers
// compare unsigned (so (uint32_t)-1 sorts last), signed integers signed, and
// String8 bytewise as strcmp does. As on the platform there is no move: a
// SortedVector that is "moved from" is copied and keeps its items.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <algorithm>
#include <vector>

#include <utils/Errors.h>

namespace android {

template <typename T>
class SortedVector {
public:
    SortedVector() = default;
    SortedVector(const SortedVector& other) = default;
    SortedVector& operator=(const SortedVector& other) = default;

    size_t size() const { return mItems.size(); }
    bool isEmpty() const { return mItems.empty(); }
    const T* array() const { return mItems.data(); }
    const T& itemAt(size_t index) const { return mItems[index]; }
    const T& operator[](size_t index) const { return mItems[index]; }

    // Index of item, or NAME_NOT_FOUND (negative) when absent.
    ssize_t indexOf(const T& item) const {
        auto it = lowerBound(item);
        if (it == mItems.end() || item < *it) return NAME_NOT_FOUND;
        return static_cast<ssize_t>(it - mItems.begin());
    }

    // Index at which item is or would be inserted.
    size_t orderOf(const T& item) const {
        return static_cast<size_t>(lowerBound(item) - mItems.begin());
    }

    // Inserts item at its place, or replaces the equal entry; returns the index.
    ssize_t add(const T& item) {
        auto it = lowerBound(item);
        if (it != mItems.end() && !(item < *it)) {
            *it = item;
        } else {
            it = mItems.insert(it, item);
        }
        return static_cast<ssize_t>(it - mItems.begin());
    }

    // Removes item; returns its former index or NAME_NOT_FOUND.
    ssize_t remove(const T& item) {
        ssize_t index = indexOf(item);
        if (index >= 0) mItems.erase(mItems.begin() + index);
        return index;
    }

    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mItems.size() || count > mItems.size() - index) return BAD_VALUE;
        auto first = mItems.begin() + static_cast<ptrdiff_t>(index);
        mItems.erase(first, first + static_cast<ptrdiff_t>(count));
        return static_cast<ssize_t>(index);
    }
    ssize_t removeAt(size_t index) { return removeItemsAt(index, 1); }

    void clear() { mItems.clear(); }

    typedef typename std::vector<T>::const_iterator const_iterator;
    const_iterator begin() const { return mItems.begin(); }
    const_iterator end() const { return mItems.end(); }

private:
    typename std::vector<T>::const_iterator lowerBound(const T& item) const {
        return std::lower_bound(mItems.begin(), mItems.end(), item);
    }
    typename std::vector<T>::iterator lowerBound(const T& item) {
        return std::lower_bound(mItems.begin(), mItems.end(), item);
    }

    std::vector<T> mItems;
};

}  // namespace android
