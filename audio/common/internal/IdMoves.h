// The two steps of moving process ids from one stack to another, shared by
// the policy and the mixer registries:
//
//   1. take the listed ids out of a source stack: every element of the
//      stack equal to any entry of the list goes, the others keep their
//      order;
//   2. drop from the list the ids the destination already holds: for each
//      element of the destination, in its order, the first equal entry of
//      the list that is still there goes.
//
// Both are the nested loops of their definitions in effect, done in time
// about linear in the number of ids whatever their values: the distinct
// listed ids go into an open-addressing table whose slots a multiplier
// drawn at random for each IdMove picks (so ids sent from outside cannot be
// chosen to share slots), and a list whose ids still crowd the table is
// looked up in a sorted copy instead, so the cost never grows faster than
// n log n.
//
//   IdMove move;
//   move.setList(list, count);                       // the ids of the command
//   size = move.removeListed(stack, size);           // step 1, per source stack
//   count = move.dropHeld(list, count, dst, dstSize);  // step 2, once
//
// An IdMove keeps its tables between moves, so a caller that keeps one
// allocates nothing once the tables have grown to its largest list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <charconv>
#include <vector>

#include <utils/Vector.h>

#include "audio/common/internal/NumberReader.h"

namespace android {

// The ids of an id-list text [begin, end), read where they stand: the text
// is split at "," (empty fields vanish, as my_strtok makes them; a zero
// byte ends the text) and each field is read as readInt32Or0 reads it,
// which stops at the "," that ends it. add(int32_t) is called once per id,
// in text order. The text need not be terminated at end: no byte at or past
// end is read, and a number that reaches end stops there. One pass: the
// reading of a field goes on from where its number stopped.
//
//   readIdList(text, text + strlen(text), add);   // "5,,-3,7x": 5, -3, 7
template <typename Add>
void readIdList(const char* begin, const char* end, Add&& add) {
    for (const char* p = begin; p < end;) {
        // The usual field, a few digits, is read eight bytes at a time
        // while eight are left; any other field, a "," or a zero byte, and
        // the last few bytes, one byte at a time.
        int32_t id;
        if (end - p >= 8 && readShortInt32At(p, &id, &p)) {
            add(id);
            // The byte after the digits is one of the eight just read.
            if (*p == ',') {
                ++p;
                continue;
            }
        } else {
            const char c = *p;
            if (c == ',') {
                ++p;
                continue;
            }
            if (c == '\0') return;
            add(readInt32Or0At(p, end, &p));
        }
        // A field usually ends where its number does.
        while (p < end && *p != ',' && *p != '\0') ++p;
    }
}

// The ids of an id-list text [begin, end) as readIdList reads them, appended
// to list in text order. Returns false, with list holding max + 1 ids, when
// the text holds more than max: the ids past those are not kept.
bool readIds(const char* begin, const char* end, std::vector<int32_t>& list, size_t max);

// Writes id as "%d" does, without a terminating zero, and returns how many
// characters that took (at most kMaxIdText).
// The standard library's conversion writes two digits per step.
constexpr size_t kMaxIdText = 11;
inline size_t writeId(char* out, int32_t id) {
    return static_cast<size_t>(std::to_chars(out, out + kMaxIdText, id).ptr - out);
}

class IdMove {
public:
    IdMove() = default;
    // For tests: the given multiplier (made odd), kept whatever the lists,
    // where the default draws one and draws again for a list it bunches.
    explicit IdMove(uint64_t multiplier) : mMultiplier(multiplier | 1), mFixed(true) {}
    IdMove(const IdMove&) = delete;
    IdMove& operator=(const IdMove&) = delete;

    // The entries of a move's id list (any values, repeats allowed). Ids
    // compare as 32-bit values, so -1 equals 4294967295.
    void setList(const int32_t* list, size_t count);

    // Step 1 on ids[0, count): keeps, in order, the elements not listed.
    // Returns how many are kept; they are ids[0, result).
    size_t removeListed(uint32_t* ids, size_t count) const;

    // Step 2: list[0, count) must hold the entries given to setList (in any
    // order of calls to removeListed). Returns how many entries are kept;
    // they are list[0, result), in their order.
    size_t dropHeld(int32_t* list, size_t count, const uint32_t* held, size_t heldCount);
    // Step 2 with the destination given by how often it holds an id,
    // heldCount(uint32_t id) -> uint32_t, asked only for listed ids: the
    // same result as dropHeld over a destination holding them so, in time
    // that follows the list alone.
    template <typename HeldCount>
    size_t dropHeldCounted(int32_t* list, size_t count, HeldCount&& heldCount);

    // Lets the tables go when they were built for a list of more than
    // count entries, so that an object kept from move to move does not hold
    // the storage of its longest list; the next setList builds them again.
    void releaseBeyond(size_t count);

    // Whether the last list is looked up in its sorted copy (its ids
    // crowded the table), and the hashed value of an id whose top bits pick
    // its slot in this object's tables (drawing the multiplier if none is
    // drawn yet): for tests that make ids collide on purpose.
    bool sortedLookup() const { return mSorted; }
    uint64_t mixedId(uint32_t id);

private:
    // Slot of id, or kAbsent.
    size_t find(uint32_t id) const;
    // Puts the distinct ids of list into a fresh table of size slots;
    // the longest run of occupied slots.
    // *displaced is how many slots past their own the ids were put, in all.
    size_t fillSlots(const int32_t* list, size_t count, size_t size, size_t mask,
                     size_t* displaced);
    size_t home(uint32_t id) const {
        return static_cast<size_t>((mMultiplier * uint64_t{id}) >> mShift);
    }
    // Calls body(lookup) with the lookup of the current mode, where
    // lookup(id) is a pointer to the listed id's count (see Slot::state)
    // or null: one test of the mode per step rather than per id.
    template <typename Self, typename Body>
    static size_t withLookup(Self& self, Body&& body);
    // Starts the counts of a dropHeld afresh; 1 + how often the
    // destination holds the id at slot or key at.
    void resetCounts();
    uint32_t& countAt(size_t at) {
        return mSmallMode ? mSmallCounts[at] : mSorted ? mKeyCounts[at] : mSlots[at].state;
    }
    // Drops, in order, the entries whose id countAt still finds held.
    size_t dropCounted(int32_t* list, size_t count);

    static constexpr size_t kAbsent = static_cast<size_t>(-1);
    static constexpr size_t kSmallList = 8;

    struct Slot {
        uint32_t id;
        uint32_t state;  // 0: free; else 1 + how often dropHeld found the id held
    };

    // Small mode (mSmallMode): the distinct ids of a list of at most
    // kSmallList entries in mSmallIds, searched one by one. Hash mode: mSlots, a power-of-two
    // count, at most half full, the slot of an id picked by the top bits (mShift) of its
    // product with mMultiplier, a random odd number drawn when the first table is made.
    // Sorted mode (mSorted): mKeys holds the distinct ids ascending, mKeyCounts their counts.
    std::vector<Slot> mSlots;
    std::vector<uint32_t> mKeys;
    std::vector<uint32_t> mKeyCounts;
    uint64_t mMultiplier = 0;  // 0: not drawn yet
    bool mFixed = false;       // the multiplier was given, not drawn
    uint32_t mShift = 60;
    uint32_t mSmallIds[kSmallList] = {};
    uint32_t mSmallCounts[kSmallList] = {};
    size_t mSmall = 0;
    bool mSmallMode = true;
    bool mSorted = false;
    bool mEmpty = true;
    bool mCounted = false;
};

// Step 1 of a move on one stack's ids; returns how many went.
size_t takeOutListed(Vector<uint32_t>& ids, const IdMove& move);

// The last step of a move: appends the entries of list[0, count) above 0
// to ids, in their order, unless they are more than room (then ids stays
// as it was). Returns how many entries are above 0: the caller logs its
// refusal when that is more than room, and counts them in otherwise.
size_t appendAboveZero(Vector<uint32_t>& ids, const int32_t* list, size_t count, size_t room);

template <typename HeldCount>
size_t IdMove::dropHeldCounted(int32_t* list, size_t count, HeldCount&& heldCount) {
    if (mEmpty) return count;
    resetCounts();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = static_cast<uint32_t>(list[i]);
        const size_t at = find(id);
        // Each id once (a held id's count is above 1 once it is asked).
        if (at != kAbsent && countAt(at) == 1) countAt(at) = 1 + heldCount(id);
    }
    return dropCounted(list, count);
}

}  // namespace android
