/*
 * Counts how often each stack holds an id, in a table probed linearly from the id's home slot.
 * add() and erase() leave no gap between an entry and its home slot, so a lookup may stop at the
 * first free slot. Growing past half full ensures that such a slot exists, and mShift has to
 * follow the table's size because home() depends on it.
 */
#include "audio/mixer/internal/PidIndex.h"

#include <algorithm>

#include "audio/common/internal/RandomKey.h"

namespace android {

PidIndex::PidIndex()
    : mSlots(kFirstSize, Entry{0, 0, 0, 0, nullptr}), mKey(randomOddKey(this, 0)) {}

PidIndex::PidIndex(uint64_t key) : mSlots(kFirstSize, Entry{0, 0, 0, 0, nullptr}), mKey(key | 1) {}

size_t PidIndex::longestRun() const {
    // A run may wrap past the end into the slots at the start.
    const size_t size = mSlots.size();
    size_t longest = 0;
    size_t run = 0;
    size_t leading = 0;
    for (size_t slot = 0; slot < size; ++slot) {
        if (mSlots[slot].count == 0) {
            // Only a run that began at slot 0 has run == slot at its first free slot. With slots
            // 62, 63 and 0 of 64 occupied, leading is 1 and the final run 2, giving 3.
            if (leading == 0 && run == slot) leading = slot;
            run = 0;
            continue;
        }
        longest = std::max(longest, ++run);
    }
    return std::max(longest, run + leading);
}

size_t PidIndex::find(uint32_t id, const Stack* stack) const {
    const size_t mask = mSlots.size() - 1;
    for (size_t slot = home(id); mSlots[slot].count != 0; slot = (slot + 1) & mask) {
        if (mSlots[slot].id == id && mSlots[slot].stack == stack) return slot;
    }
    return kAbsent;
}

void PidIndex::add(uint32_t id, uint32_t display, uint32_t stackKey, Stack* stack, uint32_t n) {
    // A count of 0 marks a free slot, so storing one would raise mUsed without leaving an entry.
    if (n == 0) return;
    const size_t mask = mSlots.size() - 1;
    size_t slot = home(id);
    for (; mSlots[slot].count != 0; slot = (slot + 1) & mask) {
        if (mSlots[slot].id == id && mSlots[slot].stack == stack) {
            mSlots[slot].count += n;
            return;
        }
    }
    mSlots[slot] = Entry{id, n, display, stackKey, stack};
    // The 33rd entry in 64 slots makes 66 > 64 and doubles the table; a repeated pair returned
    // above and leaves mUsed alone.
    if (++mUsed * 2 > mSlots.size()) grow();
}

void PidIndex::addEach(const uint32_t* ids, size_t count, uint32_t display, uint32_t stackKey,
                       Stack* stack) {
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) prefetch(ids[i + kAhead]);
        add(ids[i], display, stackKey, stack, 1);
    }
}

uint32_t PidIndex::count(uint32_t id, const Stack* stack) const {
    const size_t slot = find(id, stack);
    return slot == kAbsent ? 0 : mSlots[slot].count;
}

void PidIndex::removeAll(uint32_t id, const Stack* stack) {
    if (mUsed == 0) return;
    const size_t slot = find(id, stack);
    if (slot != kAbsent) erase(slot);
}

PidIndex::Stack* PidIndex::first(uint32_t id) const {
    Stack* best = nullptr;
    uint64_t bestOrder = 0;
    forEachHolder(id, [&](Stack* stack, uint32_t display, uint32_t stackKey, uint32_t) {
        // The display fills the high half, so display 1, stack 9 sorts before display 2, stack 0.
        const uint64_t order = (static_cast<uint64_t>(display) << 32) | stackKey;
        if (best == nullptr || order < bestOrder) {
            best = stack;
            bestOrder = order;
        }
    });
    return best;
}

void PidIndex::clear() {
    std::vector<Entry>(kFirstSize, Entry{0, 0, 0, 0, nullptr}).swap(mSlots);
    // Has to match the 64 fresh slots: a smaller shift left from growth could index past them.
    mShift = 58;
    mUsed = 0;
}

void PidIndex::grow() {
    std::vector<Entry> old(mSlots.size() * 2, Entry{0, 0, 0, 0, nullptr});
    old.swap(mSlots);
    --mShift;
    const size_t mask = mSlots.size() - 1;
    for (const Entry& e : old) {
        if (e.count == 0) continue;
        // The pairs in old are distinct, so the first free slot will do without comparing.
        size_t slot = home(e.id);
        while (mSlots[slot].count != 0) slot = (slot + 1) & mask;
        mSlots[slot] = e;
    }
}

// Linear probing without tombstones: the entries after the freed slot in
// its run move back where their own slot allows, so that no run is cut.
void PidIndex::erase(size_t slot) {
    const size_t mask = mSlots.size() - 1;
    size_t hole = slot;
    for (size_t next = (hole + 1) & mask; mSlots[next].count != 0; next = (next + 1) & mask) {
        const size_t want = home(mSlots[next].id);
        // next may fill the hole when its own slot is not in (hole, next].
        const bool inBetween =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        // With hole 5 and next 6, an entry whose home is 5 moves back; one whose home is 6 stays,
        // since a lookup starting at 6 would miss it in slot 5.
        if (!inBetween) {
            mSlots[hole] = mSlots[next];
            hole = next;
        }
    }
    mSlots[hole] = Entry{0, 0, 0, 0, nullptr};
    --mUsed;
}

}  // namespace android
