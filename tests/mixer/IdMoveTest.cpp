// The two steps of an id move that both registries share, against the
// reference model's loop-in-loop definitions, for ids that spread, ids that
// repeat, ids that share a bucket under an identity hash and ids chosen to
// collide under the move's own hash.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/common/Tokenizer.h"
#include "audio/common/internal/IdMoves.h"
#include "audio/common/internal/NumberReader.h"
#include "models/ModelText.h"

using android::IdMove;

namespace {

struct Moved {
    std::vector<uint32_t> source;
    std::vector<int32_t> list;
};

// Both steps by the library: the source loses the listed ids, then the
// list loses what held holds.
Moved moveByLibrary(std::vector<uint32_t> source, std::vector<int32_t> list,
                    const std::vector<uint32_t>& held, IdMove& move) {
    move.setList(list.data(), list.size());
    source.resize(move.removeListed(source.data(), source.size()));
    list.resize(move.dropHeld(list.data(), list.size(), held.data(), held.size()));
    return {source, list};
}

Moved moveByModel(std::vector<uint32_t> source, std::vector<int32_t> list,
                  const std::vector<uint32_t>& held) {
    nbmodel::removeListed(source, list);
    nbmodel::dropHeld(list, held);
    return {source, list};
}

// count ids whose hashed values under move's multiplier pick one slot of
// a table for that many entries, its first or its last (where their run
// wraps past the end to the start).
std::vector<int32_t> collidingIds(IdMove& move, size_t count, bool lastSlot) {
    size_t bits = 4;
    while ((size_t{1} << bits) < count * 2) ++bits;
    const uint64_t slot = lastSlot ? (uint64_t{1} << bits) - 1 : 0;
    std::vector<int32_t> ids;
    for (uint32_t id = 1; ids.size() < count; ++id) {
        if ((move.mixedId(id) >> (64 - bits)) == slot) ids.push_back(static_cast<int32_t>(id));
    }
    return ids;
}

TEST(IdMove, BothStepsMatchTheDefinitions) {
    std::mt19937 random(7);
    auto pick = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    struct Case {
        const char* what;
        size_t maxList;
        std::function<int32_t(size_t)> id;  // the i-th id drawn
    } cases[] = {
        {"small range, many repeats", 8, [&](size_t) { return static_cast<int32_t>(pick(-1, 6)); }},
        {"small range, long lists", 300,
         [&](size_t) { return static_cast<int32_t>(pick(-1, 40)); }},
        {"whole 32-bit range", 300,
         [&](size_t) { return static_cast<int32_t>(pick(INT32_MIN, INT32_MAX)); }},
        {"equal modulo 65536", 300,
         [&](size_t) { return static_cast<int32_t>(pick(0, 200) * 65536); }},
    };
    IdMove move;  // reused across rounds, as a registry could
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 300; ++round) {
            auto draw = [&](size_t n) {
                std::vector<int32_t> ids(n);
                for (size_t i = 0; i < n; ++i) ids[i] = c.id(i);
                return ids;
            };
            std::vector<int32_t> list = draw(static_cast<size_t>(pick(0, c.maxList)));
            std::vector<uint32_t> source, held;
            for (int32_t id : draw(static_cast<size_t>(pick(0, 2 * c.maxList))))
                source.push_back(static_cast<uint32_t>(id));
            for (int32_t id : draw(static_cast<size_t>(pick(0, 2 * c.maxList))))
                held.push_back(static_cast<uint32_t>(id));
            // Some ids of the list in both stacks for sure.
            for (size_t i = 0; i < list.size(); i += 3) {
                source.push_back(static_cast<uint32_t>(list[i]));
                held.push_back(static_cast<uint32_t>(list[i]));
            }
            Moved expected = moveByModel(source, list, held);
            Moved actual = moveByLibrary(source, list, held, move);
            ASSERT_EQ(expected.source, actual.source) << "round " << round;
            ASSERT_EQ(expected.list, actual.list) << "round " << round;
        }
    }
}

TEST(IdMove, IdsThatCrowdTheTableAreLookedUpSorted) {
    // Ids that all pick one slot; the stacks hold them and others, twice.
    IdMove move;
    std::vector<uint32_t> source, held;
    for (bool lastSlot : {false, true}) {
        SCOPED_TRACE(lastSlot ? "the last slot" : "the first slot");
        std::vector<int32_t> list = collidingIds(move, 400, lastSlot);
        source.clear();
        held.clear();
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < list.size(); ++i) {
                source.push_back(static_cast<uint32_t>(list[i]));
                source.push_back(static_cast<uint32_t>(1000000 + i));
                if (i % 2 == static_cast<size_t>(pass))
                    held.push_back(static_cast<uint32_t>(list[i]));
            }
        }
        list.push_back(list[5]);  // a repeat in the list
        Moved actual = moveByLibrary(source, list, held, move);
        EXPECT_TRUE(move.sortedLookup());
        Moved expected = moveByModel(source, list, held);
        EXPECT_EQ(expected.source, actual.source);
        EXPECT_EQ(expected.list, actual.list);

        // Tables let go after a long list are built again by the next one.
        move.releaseBeyond(list.size() / 2);
        actual = moveByLibrary(source, list, held, move);
        EXPECT_TRUE(move.sortedLookup());
        EXPECT_EQ(expected.source, actual.source);
        EXPECT_EQ(expected.list, actual.list);
        move.releaseBeyond(list.size() / 2);
    }

    // A list of spread ids after it goes back to the table. A multiplier
    // may by chance bunch one such list (a few times in a thousand), not
    // three in different steps.
    bool table = false;
    for (int32_t step : {7919, 104729, 1299709}) {
        std::vector<int32_t> spread;
        for (int32_t i = 1; i <= 400; ++i) spread.push_back(i * step);
        Moved actual = moveByLibrary(source, spread, held, move);
        table = table || !move.sortedLookup();
        Moved expected = moveByModel(source, spread, held);
        EXPECT_EQ(expected.source, actual.source);
        EXPECT_EQ(expected.list, actual.list);
    }
    EXPECT_TRUE(table);
}

TEST(IdMove, DropHeldTwiceStartsAgain) {
    const std::vector<int32_t> list = {5, 5, 7, 9, 5, 11, 12, 13, 14, 15};
    const std::vector<uint32_t> held = {5, 9};
    IdMove move;
    move.setList(list.data(), list.size());
    for (int time = 0; time < 2; ++time) {
        std::vector<int32_t> copy = list;
        copy.resize(move.dropHeld(copy.data(), copy.size(), held.data(), held.size()));
        EXPECT_EQ((std::vector<int32_t>{5, 7, 5, 11, 12, 13, 14, 15}), copy) << time;
    }
}

TEST(IdMove, IdListTextIsReadAndWrittenAsTheTokenizerAndPrintfDo) {
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {"", {}},
        {",,,", {}},
        {"5", {5}},
        {"5,,-3,7x", {5, -3, 7}},
        {" 7, +8,abc,-", {7, 8, 0, 0}},
        {"99999999999,-99999999999", {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int32_t> ids;
        const std::string text = c.text;
        android::readIdList(text.c_str(), text.c_str() + text.size(),
                            [&ids](int32_t id) { ids.push_back(id); });
        EXPECT_EQ(c.ids, ids);
    }
    // A range stops at its end even when the text goes on.
    std::vector<int32_t> ids;
    const char text[] = "1,2;smartsrc=3";
    android::readIdList(text, text + 3, [&ids](int32_t id) { ids.push_back(id); });
    EXPECT_EQ((std::vector<int32_t>{1, 2}), ids);

    for (int32_t id : {0, 7, -1, 812, INT32_MAX, INT32_MIN, -2147483647}) {
        char out[android::kMaxIdText];
        EXPECT_EQ(std::to_string(id), std::string(out, android::writeId(out, id)));
    }
}

// The one-pass reader gives, for any list field, the ids that splitting the
// field with my_strtok and reading each piece as a number gives; past its
// bound it keeps one id more and says no.
TEST(IdMove, IdsAreReadAsTheSplitFieldsWereUpToTheBound) {
    for (const char* text : {"", ",", "5", ",,5,,", "5,,-3,7x", " 7, +8,abc,-", " , ,\t,",
                             "1 2,3\n4", "-0,+,--1,0x10", "99999999999,-99999999999,"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<char, decltype(&free)> copy(strdup(text), &free);
        std::vector<int32_t> split;
        char* cursor = nullptr;
        for (char* token = my_strtok(copy.get(), ",", &cursor); token != nullptr;
             token = my_strtok(nullptr, ",", &cursor)) {
            split.push_back(android::readInt32Or0(token));
        }
        std::vector<int32_t> read;
        EXPECT_TRUE(android::readIds(text, text + strlen(text), read, split.size()));
        EXPECT_EQ(split, read);
        if (split.empty()) continue;
        read.clear();
        EXPECT_FALSE(android::readIds(text, text + strlen(text), read, split.size() - 1));
        EXPECT_EQ(split, read);
    }
}

// Only the ids above 0 join a stack, in their order, and none of them when
// they do not all fit.
TEST(IdMove, IdsAboveZeroAreAppendedWhenThereIsRoomForAll) {
    const std::vector<int32_t> list = {5, 0, -1, 9, INT32_MIN, 5, INT32_MAX};
    const std::vector<uint32_t> above = {5, 9, 5, 0x7fffffffu};
    for (size_t room : {size_t{4}, size_t{100}, size_t{3}, size_t{0}}) {
        SCOPED_TRACE(room);
        android::Vector<uint32_t> ids;
        ids.push_back(7);
        EXPECT_EQ(above.size(), android::appendAboveZero(ids, list.data(), list.size(), room));
        std::vector<uint32_t> expected = {7};
        if (room >= above.size()) expected.insert(expected.end(), above.begin(), above.end());
        EXPECT_EQ(expected, std::vector<uint32_t>(ids.array(), ids.array() + ids.size()));
    }
}

}  // namespace
