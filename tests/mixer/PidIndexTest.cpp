// The index of which stacks hold an id, against a plain map of the same
// pairs, through long runs of random changes: ids from a small range share
// runs of slots, so removals in the middle of a run and past the table's
// end are exercised, and the table grows several times.
#include <stdint.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer/internal/PidIndex.h"

using android::PidIndex;
using android::sp;

namespace {

// A stack record as the index sees one: an address it stores and hands back.
struct StackRecord : android::RefBase {};

struct Holder {
    uint32_t display;
    uint32_t key;
    uint32_t count;
};

TEST(PidIndex, AgreesWithAPlainMapThroughRandomChanges) {
    // Six stacks on three displays; display keys chosen so that the
    // unsigned order differs from the signed one.
    std::vector<sp<StackRecord>> stacks;
    const std::pair<uint32_t, uint32_t> keys[] = {{0, 1},           {0, 2},           {7, 0},
                                                  {7, 0xffffffffu}, {0xffffffffu, 1}, {3, 5}};
    for (size_t i = 0; i < 6; ++i) stacks.push_back(new StackRecord());

    for (uint32_t range : {8u, 300u, 5000u}) {
        SCOPED_TRACE(range);
        PidIndex index;
        std::map<std::pair<uint32_t, size_t>, Holder> plain;  // (id, stack) -> holder
        std::mt19937 random(range);
        for (int step = 0; step < 40000; ++step) {
            const uint32_t id = random() % range;
            const size_t s = random() % 6;
            const int what = static_cast<int>(random() % 10);
            if (what < 6) {
                const uint32_t n = 1 + random() % 3;
                index.add(id, keys[s].first, keys[s].second, stacks[s].get(), n);
                Holder& h = plain[{id, s}];
                h = Holder{keys[s].first, keys[s].second, h.count + n};
            } else if (what < 9) {
                index.removeAll(id, stacks[s].get());
                plain.erase({id, s});
            } else if (step % 997 == 0) {
                index.clear();
                plain.clear();
            }
            if (step % 7 != 0) continue;
            // A few ids as the plain map has them; every id of the range now
            // and then.
            const bool sweep = step % 1001 == 0;
            for (uint32_t probe = sweep ? 0 : id; probe < (sweep ? range : id + 3); ++probe) {
                PidIndex::Stack* first = nullptr;
                uint64_t firstOrder = UINT64_MAX;
                for (size_t t = 0; t < 6; ++t) {
                    auto it = plain.find({probe, t});
                    const uint32_t count = it == plain.end() ? 0 : it->second.count;
                    ASSERT_EQ(count, index.count(probe, stacks[t].get())) << probe << " " << t;
                    const uint64_t order = (uint64_t{keys[t].first} << 32) | keys[t].second;
                    if (count > 0 && order < firstOrder) {
                        first = stacks[t].get();
                        firstOrder = order;
                    }
                }
                ASSERT_EQ(first, index.first(probe)) << probe;
                size_t holders = 0;
                index.forEachHolder(
                    probe, [&](PidIndex::Stack*, uint32_t, uint32_t, uint32_t) { ++holders; });
                size_t expected = 0;
                for (size_t t = 0; t < 6; ++t) expected += plain.count({probe, t});
                ASSERT_EQ(expected, holders) << probe;
            }
            ASSERT_EQ(plain.size(), index.size());
        }
    }
}

}  // namespace

TEST(PidIndex, ConsecutiveIdsSpreadWhateverTheDrawnValue) {
    // Process ids often come in runs. Values that make a plain
    // multiply-shift lay every such id into one run of slots: 1 (every
    // small id picks slot 0), and multipliers near a third, a half and two
    // thirds of 2^64 (the ids cycle through three or two crowded places).
    sp<StackRecord> stack = new StackRecord();
    for (uint64_t key : {uint64_t{1}, uint64_t{0x5555555555555555}, uint64_t{0x8000000000000001},
                         uint64_t{0xaaaaaaaaaaaaaaab}, uint64_t{0x9e3779b97f4a7c15}}) {
        SCOPED_TRACE(key);
        PidIndex index(key);
        for (uint32_t id = 1000; id < 1000 + 8192; ++id) index.add(id, 0, 0, stack.get(), 1);
        // At most half full, random slots make runs of a few dozen at most.
        EXPECT_LE(index.longestRun(), 100u);
        EXPECT_EQ(1u, index.count(1000 + 4096, stack.get()));
        EXPECT_EQ(0u, index.count(999, stack.get()));
    }
}
