// Which stacks of the mixer registry hold a process id, and how often: the
// index through which a mute query and a move find the stacks an id is in
// without a walk over the registry.
//
// One entry per (id, stack) pair with the stack's display and stack keys
// and how many times the stack holds the id. The entries live in one
// open-addressing table, at most half full, under a hash keyed with a value
// drawn for each index, so that ids chosen to share a slot cannot be chosen
// from outside. Every entry of an id lies in the run of occupied slots that
// starts at the id's slot, so an id's entries cost a walk along that run.
// The hash takes two multiplies, inline: the id mixed with the drawn value,
// multiplied, folded and multiplied by the drawn value again. A plain
// multiply-shift would cost one multiply, but for some multipliers it lays
// runs of consecutive ids (which process ids often are) side by side into
// one long run.
//
//   PidIndex index;
//   index.add(812, display, stack, record, 1);
//   index.first(812);            // record: the first holder in key order
//   index.count(812, record);    // 1
//   index.removeAll(812, record);
//
// Not thread-safe: AudioFlingerUtil uses it with its lock held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <utils/RefBase.h>

namespace android {

class PidIndex {
public:
    // The mixer's stack records, which the index only stores, compares and
    // hands back: it needs no more of them than their address, and so none
    // of the mixer's class.
    using Stack = RefBase;

    PidIndex();
    // With the given value in place of a drawn one: for tests of how the
    // slots spread under chosen values.
    explicit PidIndex(uint64_t key);
    PidIndex(const PidIndex&) = delete;
    PidIndex& operator=(const PidIndex&) = delete;

    // The stack (of the given display and stack keys) holds id n times more.
    void add(uint32_t id, uint32_t display, uint32_t stackKey, Stack* stack, uint32_t n);
    // add(ids[i], ..., 1) for each of the count ids, with the slots of the
    // ids ahead fetched early: a long list costs fewer waits on memory.
    void addEach(const uint32_t* ids, size_t count, uint32_t display, uint32_t stackKey,
                 Stack* stack);
    // Asks the processor for the slot of id ahead of its use.
    void prefetch(uint32_t id) const { __builtin_prefetch(&mSlots[home(id)]); }
    // How many times stack holds id.
    uint32_t count(uint32_t id, const Stack* stack) const;
    // The stack no longer holds id.
    void removeAll(uint32_t id, const Stack* stack);
    // The holder of id that comes first in display, then stack key order
    // (both unsigned); null when no stack holds id.
    Stack* first(uint32_t id) const;
    // f(stack, display, stackKey, count) for each holder of id, in no order.
    // f must not change the index.
    template <typename F>
    void forEachHolder(uint32_t id, F&& f) const;
    // Removes the entries of id whose holder take(stack, display, stackKey)
    // accepts, in one walk, calling gone(stack) for each.
    template <typename Take, typename Gone>
    void takeHolders(uint32_t id, Take&& take, Gone&& gone);
    // Forgets every entry: the whole registry is gone.
    void clear();

    size_t size() const { return mUsed; }
    // The longest run of occupied slots, which bounds the walk for any id.
    size_t longestRun() const;

private:
    struct Entry {
        uint32_t id;
        uint32_t count;  // 0: a free slot
        uint32_t display;
        uint32_t stackKey;
        Stack* stack;
    };

    size_t home(uint32_t id) const {
        uint64_t x = (uint64_t{id} ^ mKey) * 0xff51afd7ed558ccdull;
        x ^= x >> 32;
        return static_cast<size_t>((x * mKey) >> mShift);
    }
    size_t find(uint32_t id, const Stack* stack) const;  // slot, or kAbsent
    void grow();
    void erase(size_t slot);

    static constexpr size_t kAbsent = static_cast<size_t>(-1);
    static constexpr size_t kFirstSize = 64;

    std::vector<Entry> mSlots;
    size_t mUsed = 0;
    uint32_t mShift = 58;  // 64 - log2(size)
    uint64_t mKey;         // odd
};

template <typename F>
void PidIndex::forEachHolder(uint32_t id, F&& f) const {
    if (mUsed == 0) return;
    const size_t mask = mSlots.size() - 1;
    for (size_t slot = home(id); mSlots[slot].count != 0; slot = (slot + 1) & mask) {
        const Entry& e = mSlots[slot];
        if (e.id == id) f(e.stack, e.display, e.stackKey, e.count);
    }
}

template <typename Take, typename Gone>
void PidIndex::takeHolders(uint32_t id, Take&& take, Gone&& gone) {
    if (mUsed == 0) return;
    const size_t mask = mSlots.size() - 1;
    for (size_t slot = home(id); mSlots[slot].count != 0;) {
        const Entry& e = mSlots[slot];
        if (e.id == id && take(e.stack, e.display, e.stackKey)) {
            gone(e.stack);
            // The run closes up from this slot on: look at it again.
            erase(slot);
            continue;
        }
        slot = (slot + 1) & mask;
    }
}

}  // namespace android
