// The lower bounds of the id-move benchmarks: the two steps of a move
// written plainly over std::vector with a small open-addressing table
// (linear probing, multiplicative hash), no fallback and nothing else,
// the numbers read with a plain digit loop rather than the C library's
// conversions (which also skip spaces, read a locale and check for overflow).
// Only for the benchmarks' inputs; each benchmark checks once that it gives
// the library's result.
#pragma once

#include <stdint.h>

#include <vector>

namespace nbbench {

// The number at p: an optional '-' and decimal digits, read in one pass up
// to the first other byte (the texts are NUL-terminated, so no end is
// needed). *stop is left after the last digit; got says whether there was
// a digit. The benchmarks' numbers fit an int32_t; a longer run of digits
// wraps instead of being undefined.
inline int32_t plainNumber(const char* p, const char** stop, bool* got) {
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* first = p;
    uint32_t value = 0;
    for (unsigned digit; (digit = static_cast<unsigned char>(*p) - 0x30u) < 10; ++p)
        value = value * 10 + digit;
    *stop = p;
    *got = p > first;
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Appends the ids of "5,7,9" to out, each digit read once, and returns
// where the list ends (the first byte that is neither part of a number nor
// a comma after one).
template <typename Id>
const char* plainReadIds(const char* p, std::vector<Id>& out) {
    for (;;) {
        bool got = false;
        const char* stop = nullptr;
        const int32_t id = plainNumber(p, &stop, &got);
        if (!got) return p;
        out.push_back(static_cast<Id>(id));
        p = stop;
        if (*p != ',') return p;
        ++p;
    }
}

class PlainMove {
public:
    void setList(const std::vector<int32_t>& list) {
        mShort = list.size() <= 8;
        if (mShort) {
            // A short list is searched one by one (a repeat finds its first copy).
            mKeys.assign(list.begin(), list.end());
            mCounts.assign(list.size(), 1);
            return;
        }
        size_t size = 16;
        while (size < list.size() * 2) size *= 2;
        mMask = size - 1;
        mKeys.assign(size, 0);
        mCounts.assign(size, 0);  // 0: free, else 1 + times held
        for (int32_t entry : list) {
            size_t slot = slotOf(static_cast<uint32_t>(entry));
            while (mCounts[slot] != 0 && mKeys[slot] != static_cast<uint32_t>(entry))
                slot = (slot + 1) & mMask;
            mKeys[slot] = static_cast<uint32_t>(entry);
            mCounts[slot] = 1;
        }
    }
    // Step 1.
    void removeListed(std::vector<uint32_t>& ids) const {
        size_t kept = 0;
        for (uint32_t id : ids) {
            if (find(id) == kNone) ids[kept++] = id;
        }
        ids.resize(kept);
    }
    // Step 2.
    void dropHeld(std::vector<int32_t>& list, const std::vector<uint32_t>& held) {
        for (uint32_t id : held) {
            size_t slot = find(id);
            if (slot != kNone) ++mCounts[slot];
        }
        size_t kept = 0;
        for (int32_t entry : list) {
            size_t slot = find(static_cast<uint32_t>(entry));
            if (slot != kNone && mCounts[slot] > 1) {
                --mCounts[slot];
                continue;
            }
            list[kept++] = entry;
        }
        list.resize(kept);
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t slotOf(uint32_t id) const {
        return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9e3779b97f4a7c15ull) >> 32) &
               mMask;
    }
    size_t find(uint32_t id) const {
        if (mShort) {
            for (size_t i = 0; i < mKeys.size(); ++i) {
                if (mKeys[i] == id) return i;
            }
            return kNone;
        }
        for (size_t slot = slotOf(id);; slot = (slot + 1) & mMask) {
            if (mCounts[slot] == 0) return kNone;
            if (mKeys[slot] == id) return slot;
        }
    }

    std::vector<uint32_t> mKeys;
    std::vector<uint32_t> mCounts;
    size_t mMask = 15;
    bool mShort = false;
};

}  // namespace nbbench
