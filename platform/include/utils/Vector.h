// A growable array with value semantics: a copy is independent of its
// source. As on the platform there is no move: a Vector that is "moved
// from" is copied and keeps its items. Indexes are size_t; results that can
// fail are ssize_t, negative on failure (BAD_INDEX for an index past the end
// of insertAt and replaceAt, BAD_VALUE for a range past it in
// removeItemsAt).
//
// Example:
//   Vector<int32_t> ids;
//   ids.add(7); ids.add(9);          // 7, 9
//   ids.insertAt(5, 0);              // 5, 7, 9
//   ids.removeItemsAt(1, 1);         // 5, 9
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <vector>

#include <utils/Errors.h>

namespace android {

template <typename T>
class Vector {
public:
    Vector() = default;
    Vector(const Vector& other) = default;
    Vector& operator=(const Vector& other) = default;

    size_t size() const { return mItems.size(); }
    bool isEmpty() const { return mItems.empty(); }
    size_t capacity() const { return mItems.capacity(); }
    ssize_t setCapacity(size_t capacity) {
        mItems.reserve(capacity);
        return static_cast<ssize_t>(mItems.capacity());
    }

    const T* array() const { return mItems.data(); }
    T* editArray() { return mItems.data(); }

    const T& itemAt(size_t index) const { return mItems[index]; }
    const T& operator[](size_t index) const { return mItems[index]; }
    T& editItemAt(size_t index) { return mItems[index]; }
    const T& top() const { return mItems.back(); }
    T& editTop() { return mItems.back(); }

    // Appends the item; returns its index.
    ssize_t add(const T& item) {
        mItems.push_back(item);
        return static_cast<ssize_t>(mItems.size() - 1);
    }
    ssize_t add() { return add(T()); }
    void push_back(const T& item) { mItems.push_back(item); }
    void push() { mItems.emplace_back(); }
    void pop() { mItems.pop_back(); }

    // Inserts count copies of item before index (index == size() appends).
    ssize_t insertAt(const T& item, size_t index, size_t count = 1) {
        if (index > mItems.size()) return BAD_INDEX;
        mItems.insert(mItems.begin() + static_cast<ptrdiff_t>(index), count, item);
        return static_cast<ssize_t>(index);
    }
    ssize_t insertAt(size_t index, size_t count = 1) { return insertAt(T(), index, count); }

    // Appends the items of other (which may be this vector); returns the
    // index of the first one.
    ssize_t appendVector(const Vector<T>& other) {
        const size_t index = mItems.size();
        const std::vector<T> items = other.mItems;
        mItems.insert(mItems.end(), items.begin(), items.end());
        return static_cast<ssize_t>(index);
    }

    // Appends length items copied from array; the index of the first.
    ssize_t appendArray(const T* array, size_t length) {
        const size_t index = mItems.size();
        mItems.insert(mItems.end(), array, array + length);
        return static_cast<ssize_t>(index);
    }

    ssize_t replaceAt(const T& item, size_t index) {
        if (index >= mItems.size()) return BAD_INDEX;
        mItems[index] = item;
        return static_cast<ssize_t>(index);
    }

    // Removes count items from index on; later items move down.
    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mItems.size() || count > mItems.size() - index) return BAD_VALUE;
        auto first = mItems.begin() + static_cast<ptrdiff_t>(index);
        mItems.erase(first, first + static_cast<ptrdiff_t>(count));
        return static_cast<ssize_t>(index);
    }
    ssize_t removeAt(size_t index) { return removeItemsAt(index, 1); }

    void clear() { mItems.clear(); }

    typedef typename std::vector<T>::iterator iterator;
    typedef typename std::vector<T>::const_iterator const_iterator;
    iterator begin() { return mItems.begin(); }
    iterator end() { return mItems.end(); }
    const_iterator begin() const { return mItems.begin(); }
    const_iterator end() const { return mItems.end(); }

private:
    std::vector<T> mItems;
};

}  // namespace android
