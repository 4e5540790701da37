#include "audio/common/internal/IdMoves.h"

#include <algorithm>

namespace android {

namespace {

// A run of occupied slots longer than this makes the table answer from the
// sorted keys instead. With the hash below and the table at most half full,
// runs this long do not happen by chance; ids chosen to collide under it
// cost a sort instead of a walk along the run.
constexpr size_t kMaxRun = 128;

// Mixes every bit of id into the top bits, which pick the slot.
inline uint64_t mix(uint32_t id) {
    uint32_t x = id;
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return static_cast<uint64_t>(x ^ id) * 0x9e3779b97f4a7c15ull + id;
}

}  // namespace

uint64_t IdMove::mixedId(uint32_t id) { return mix(id); }

bool readIds(const char* begin, const char* end, std::vector<int32_t>& list, size_t max) {
    // An id takes at least one byte and a "," after it: room for every id
    // the text can hold (the text is bounded), without a pass to count them.
    const size_t most = (static_cast<size_t>(end - begin) + 1) / 2;
    list.reserve(list.size() + std::min(most, max) + 1);
    bool fits = true;
    // Past max + 1 ids the text is only walked, not kept.
    readIdList(begin, end, [&](int32_t id) {
        if (!fits) return;
        list.push_back(id);
        fits = list.size() <= max;
    });
    return fits;
}

size_t takeOutListed(Vector<uint32_t>& ids, const IdMove& move) {
    const size_t size = ids.size();
    if (size == 0) return 0;
    const size_t kept = move.removeListed(ids.editArray(), size);
    if (kept < size) ids.removeItemsAt(kept, size - kept);
    return size - kept;
}

size_t appendAboveZero(Vector<uint32_t>& ids, const int32_t* list, size_t count, size_t room) {
    size_t above = 0;
    for (size_t i = 0; i < count; ++i) above += list[i] > 0 ? 1 : 0;
    if (above == 0 || above > room) return above;
    // Grown in one step and written in place: the platform's vector copies
    // item by item through a virtual call on every add.
    const size_t before = ids.size();
    if (ids.insertAt(0u, before, above) < 0) return above;
    uint32_t* out = ids.editArray() + before;
    for (size_t i = 0; i < count; ++i) {
        if (list[i] > 0) *out++ = static_cast<uint32_t>(list[i]);
    }
    return above;
}

void IdMove::setList(const int32_t* list, size_t count) {
    mEmpty = count == 0;
    mSorted = false;
    mCounted = false;
    mSmall = 0;
    if (count <= kSmallList) {
        // A short list (the usual command moves an app or two) is searched
        // in place: no table to fill.
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = static_cast<uint32_t>(list[i]);
            size_t at = 0;
            while (at < mSmall && mSmallIds[at] != id) ++at;
            if (at == mSmall) mSmallIds[mSmall++] = id;
        }
        for (size_t i = 0; i < mSmall; ++i) mSmallCounts[i] = 1;
        mSmallMode = true;
        return;
    }
    mSmallMode = false;
    size_t bits = 4;
    while ((size_t{1} << bits) < count * 2) ++bits;
    const size_t size = size_t{1} << bits;
    const size_t mask = size - 1;
    mShift = static_cast<uint32_t>(64 - bits);
    mSlots.assign(size, Slot{0, 0});

    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = static_cast<uint32_t>(list[i]);
        size_t slot = static_cast<size_t>(mix(id) >> mShift);
        while (mSlots[slot].state != 0 && mSlots[slot].id != id) slot = (slot + 1) & mask;
        mSlots[slot] = Slot{id, 1};
    }

    // The longest run of occupied slots bounds every lookup; a run that
    // wraps past the end continues with the slots at the start.
    size_t longest = 0;
    size_t run = 0;
    size_t leading = 0;
    for (size_t slot = 0; slot < size; ++slot) {
        if (mSlots[slot].state == 0) {
            if (leading == 0 && run == slot) leading = slot;
            run = 0;
            continue;
        }
        if (++run > longest) longest = run;
    }
    if (run + leading > longest) longest = run + leading;
    if (longest <= kMaxRun) return;

    mSorted = true;
    mKeys.clear();
    mKeys.reserve(count);
    for (size_t i = 0; i < count; ++i) mKeys.push_back(static_cast<uint32_t>(list[i]));
    std::sort(mKeys.begin(), mKeys.end());
    mKeys.erase(std::unique(mKeys.begin(), mKeys.end()), mKeys.end());
    mKeyCounts.assign(mKeys.size(), 1);
}

void IdMove::releaseBeyond(size_t count) {
    if (mSlots.size() > 2 * count || mKeys.capacity() > count) {
        std::vector<Slot>().swap(mSlots);
        std::vector<uint32_t>().swap(mKeys);
        std::vector<uint32_t>().swap(mKeyCounts);
        // Nothing is listed until the next setList.
        mEmpty = true;
        mSmallMode = true;
        mSmall = 0;
        mSorted = false;
    }
}

size_t IdMove::find(uint32_t id) const {
    if (mSmallMode) {
        for (size_t at = 0; at < mSmall; ++at) {
            if (mSmallIds[at] == id) return at;
        }
        return kAbsent;
    }
    if (mSorted) {
        auto it = std::lower_bound(mKeys.begin(), mKeys.end(), id);
        return it != mKeys.end() && *it == id ? static_cast<size_t>(it - mKeys.begin()) : kAbsent;
    }
    const size_t mask = mSlots.size() - 1;
    for (size_t slot = static_cast<size_t>(mix(id) >> mShift);; slot = (slot + 1) & mask) {
        const Slot& s = mSlots[slot];
        if (s.state == 0) return kAbsent;
        if (s.id == id) return slot;
    }
}

size_t IdMove::removeListed(uint32_t* ids, size_t count) const {
    if (mEmpty) return count;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        ids[kept] = id;
        kept += find(id) == kAbsent ? 1U : 0U;
    }
    return kept;
}

void IdMove::resetCounts() {
    if (mCounted) {
        // A second call after one setList starts from fresh counts.
        if (mSmallMode) {
            for (size_t i = 0; i < mSmall; ++i) mSmallCounts[i] = 1;
        } else if (mSorted) {
            mKeyCounts.assign(mKeys.size(), 1);
        } else {
            for (Slot& slot : mSlots) slot.state = slot.state != 0 ? 1 : 0;
        }
    }
    mCounted = true;
}

size_t IdMove::dropHeld(int32_t* list, size_t count, const uint32_t* held, size_t heldCount) {
    if (mEmpty || heldCount == 0) return count;
    resetCounts();
    for (size_t i = 0; i < heldCount; ++i) {
        const size_t at = find(held[i]);
        if (at != kAbsent) ++countAt(at);
    }
    return dropCounted(list, count);
}

size_t IdMove::dropCounted(int32_t* list, size_t count) {
    // An id held n times drops its first n occurrences in the list.
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t entry = list[i];
        const size_t at = find(static_cast<uint32_t>(entry));
        if (at != kAbsent && countAt(at) > 1) {
            --countAt(at);
            continue;
        }
        list[kept++] = entry;
    }
    return kept;
}

}  // namespace android
