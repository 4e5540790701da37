#include "audio/common/internal/IdMoves.h"

#include <algorithm>

#include "audio/common/internal/RandomKey.h"

namespace android {

namespace {

// A run of occupied slots longer than this makes the table answer from the
// sorted keys instead. With the multiplier secret and the table at most
// half full, runs this long do not happen by chance, and ids cannot be
// picked to make them; if the multiplier were known, colliding ids would
// cost a sort instead of a walk along the run.
constexpr size_t kMaxRun = 128;

// Slots past their own, on average, beyond which a table counts as crowded
// as well: spread ids at this load average well under one.
constexpr size_t kMaxDisplaced = 2;

// Multipliers drawn again for one list before it goes to its sorted copy.
constexpr int kMaxDraws = 3;

// Whether ids in a row spread under the multiplier: the slots of ids q
// apart lie q times the multiplier apart (as a fraction of the table), so
// a multiple of it near a whole number bunches them. The few multipliers
// with such a multiple among the first 64 are drawn again.
bool spreads(uint64_t multiplier) {
    for (uint64_t q = 1; q <= 64; ++q) {
        const uint64_t step = multiplier * q;
        const uint64_t distance = step < (uint64_t{1} << 63) ? step : 0 - step;
        if (distance < (uint64_t{1} << 53)) return false;
    }
    return true;
}

uint64_t drawMultiplier(const void* self) {
    uint64_t key = randomOddKey(self, 0);
    for (int draw = 0; draw < 8 && !spreads(key); ++draw) key = randomOddKey(self, key);
    return key;
}

}  // namespace

uint64_t IdMove::mixedId(uint32_t id) {
    if (mMultiplier == 0) mMultiplier = drawMultiplier(this);
    return mMultiplier * uint64_t{id};
}

bool readIds(const char* begin, const char* end, std::vector<int32_t>& list, size_t max) {
    // An id takes at least one byte and a "," after it: room for every id
    // the text can hold (the text is bounded), without a pass to count them;
    // one more than max says the text holds too many.
    const size_t most = (static_cast<size_t>(end - begin) + 1) / 2;
    const size_t room = std::min(most, max) + 1;
    list.reserve(list.size() + room);
    // The ids gather in a buffer on the stack that goes into list when it
    // is full: a push_back per id would cost about as much as reading the
    // id, and room made in list beforehand would be written twice.
    constexpr size_t kChunk = 256;
    int32_t chunk[kChunk];
    int32_t* out = chunk;
    size_t left = room;  // ids list may still take, those in chunk included
    int32_t* stop = chunk + std::min(left, kChunk);
    // Past max + 1 ids the text is only walked, not kept.
    readIdList(begin, end, [&](int32_t id) {
        if (out == stop) {
            list.insert(list.end(), chunk, out);
            left -= static_cast<size_t>(out - chunk);
            out = chunk;
            stop = chunk + std::min(left, kChunk);
            if (out == stop) return;
        }
        *out++ = id;
    });
    list.insert(list.end(), chunk, out);
    left -= static_cast<size_t>(out - chunk);
    return room - left <= max;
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

size_t IdMove::fillSlots(const int32_t* list, size_t count, size_t size, size_t mask,
                         size_t* displaced) {
    mSlots.assign(size, Slot{0, 0});
    Slot* const slots = mSlots.data();
    size_t steps = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = static_cast<uint32_t>(list[i]);
        size_t slot = home(id);
        while (slots[slot].state != 0 && slots[slot].id != id) {
            slot = (slot + 1) & mask;
            ++steps;
        }
        slots[slot] = Slot{id, 1};
    }
    *displaced = steps;

    // The longest run of occupied slots bounds every lookup. The table is
    // at most half full, so it has free slots: the runs lie between them,
    // the one before the first free slot continuing the one at the end.
    size_t slot = 0;
    while (slots[slot].state != 0) ++slot;
    const size_t leading = slot;
    size_t longest = leading;
    while (slot < size) {
        while (slot < size && slots[slot].state == 0) ++slot;
        const size_t start = slot;
        while (slot < size && slots[slot].state != 0) ++slot;
        const size_t run = slot - start + (slot == size ? leading : 0);
        if (run > longest) longest = run;
    }
    return longest;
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
    if (mMultiplier == 0) mMultiplier = drawMultiplier(this);
    size_t bits = 4;
    while ((size_t{1} << bits) < count * 2) ++bits;
    const size_t size = size_t{1} << bits;
    const size_t mask = size - 1;
    mShift = static_cast<uint32_t>(64 - bits);
    // Ids in a row, the usual case, take slots in step under one
    // multiplication, so the lookups walk the table in order. Ids in some
    // other steps bunch under a few multipliers (a list of multiples of one
    // number does under about one in fifty): a multiplier that crowds this
    // list, in one long run or in many short ones, is drawn again, a few
    // times, and a list that still crowds the table is looked up in its
    // sorted copy.
    for (int draw = 0;; ++draw) {
        size_t displaced = 0;
        const size_t longest = fillSlots(list, count, size, mask, &displaced);
        if (longest <= kMaxRun && displaced <= kMaxDisplaced * count) return;
        if (mFixed || draw == kMaxDraws) break;
        mMultiplier = drawMultiplier(this);
    }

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
    for (size_t slot = home(id);; slot = (slot + 1) & mask) {
        const Slot& s = mSlots[slot];
        if (s.state == 0) return kAbsent;
        if (s.id == id) return slot;
    }
}

template <typename Self, typename Body>
size_t IdMove::withLookup(Self& self, Body&& body) {
    // The counts are const where self is.
    using Count = decltype(&self.mSmallCounts[0]);
    if (self.mSmallMode) {
        return body([&self](uint32_t id) -> Count {
            for (size_t at = 0; at < self.mSmall; ++at) {
                if (self.mSmallIds[at] == id) return &self.mSmallCounts[at];
            }
            return nullptr;
        });
    }
    if (self.mSorted) {
        return body([&self](uint32_t id) -> Count {
            auto it = std::lower_bound(self.mKeys.begin(), self.mKeys.end(), id);
            if (it == self.mKeys.end() || *it != id) return nullptr;
            return &self.mKeyCounts[static_cast<size_t>(it - self.mKeys.begin())];
        });
    }
    auto* const slots = self.mSlots.data();
    const size_t mask = self.mSlots.size() - 1;
    return body([&self, slots, mask](uint32_t id) -> Count {
        for (size_t slot = self.home(id);; slot = (slot + 1) & mask) {
            auto& s = slots[slot];
            if (s.state == 0) return nullptr;
            if (s.id == id) return &s.state;
        }
    });
}

size_t IdMove::removeListed(uint32_t* ids, size_t count) const {
    if (mEmpty) return count;
    return withLookup(*this, [ids, count](auto&& lookup) {
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = ids[i];
            ids[kept] = id;
            kept += lookup(id) == nullptr ? 1U : 0U;
        }
        return kept;
    });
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
    withLookup(*this, [held, heldCount](auto&& lookup) {
        for (size_t i = 0; i < heldCount; ++i) {
            uint32_t* const at = lookup(held[i]);
            if (at != nullptr) ++*at;
        }
        return size_t{0};
    });
    return dropCounted(list, count);
}

size_t IdMove::dropCounted(int32_t* list, size_t count) {
    // An id held n times drops its first n occurrences in the list.
    return withLookup(*this, [list, count](auto&& lookup) {
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            const int32_t entry = list[i];
            uint32_t* const at = lookup(static_cast<uint32_t>(entry));
            if (at != nullptr && *at > 1) {
                --*at;
                continue;
            }
            list[kept++] = entry;
        }
        return kept;
    });
}

}  // namespace android
