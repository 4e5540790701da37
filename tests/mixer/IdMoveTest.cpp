// The two steps of an id move that both registries share, against the
// reference model's loop-in-loop definitions, for ids that spread, ids that
// repeat, ids that share a bucket under an identity hash and ids chosen to
// collide under the move's own hash.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
    // The multiplier is given, so that the object does not draw another.
    IdMove move(0x9e3779b97f4a7c15ull);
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

// A slot multiplier under which the multiples of step (2000 of them, in a
// table of 4096 slots) lie in twenty rows of a hundred, each id wanting a
// slot half a slot past the one before it in its row: no run longer than
// about a hundred, but ids about 25 slots past their own on average.
uint64_t bunchingMultiplier(uint32_t step) {
    return ((~uint64_t{0} / 20 + (uint64_t{1} << 49) / 5) / step) | 1;
}

// How a table of size slots under multiplier is filled by ids: its
// longest run and the slots past their own, in all.
std::pair<size_t, size_t> plainFill(uint64_t multiplier, const std::vector<int32_t>& ids,
                                    size_t bits) {
    const size_t size = size_t{1} << bits;
    std::vector<bool> used(size);
    size_t displaced = 0, run = 0, longest = 0;
    for (int32_t id : ids) {
        size_t slot = static_cast<size_t>((multiplier * static_cast<uint32_t>(id)) >> (64 - bits));
        for (; used[slot]; slot = (slot + 1) % size) ++displaced;
        used[slot] = true;
    }
    for (size_t k = 0; k < 2 * size; ++k) {
        run = used[k % size] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return {longest, displaced};
}

TEST(IdMove, ACrowdedTableIsDrawnAgainOrSorted) {
    auto check = [](IdMove& move, const std::vector<int32_t>& list, bool sorted) {
        std::vector<uint32_t> source, held;
        for (size_t i = 0; i < list.size(); ++i) {
            source.push_back(static_cast<uint32_t>(list[i]));
            source.push_back(static_cast<uint32_t>(list[i]) + 1);
            if (i % 3 == 0) held.push_back(static_cast<uint32_t>(list[i]));
        }
        const Moved actual = moveByLibrary(source, list, held, move);
        EXPECT_EQ(sorted, move.sortedLookup());
        const Moved expected = moveByModel(source, list, held);
        EXPECT_EQ(expected.source, actual.source);
        EXPECT_EQ(expected.list, actual.list);
    };
    {
        SCOPED_TRACE("ids made to share the first slot under the first drawn multiplier");
        IdMove move;
        check(move, collidingIds(move, 400, false), false);
    }
    {
        // Under a given multiplier, 200 ids that want the 100th slot from
        // the end fill the last 100 slots and the first 100: a run of 200
        // across the table's end, among 19,800 ids that spread, too few
        // slots past their own on average to count as crowded by that.
        SCOPED_TRACE("one run across the end of a large table");
        const uint64_t multiplier = 0x9e3779b97f4a7c15ull;
        const size_t bits = 16;  // the table for 20,000 ids
        const size_t size = size_t{1} << bits;
        std::vector<int32_t> list;
        size_t crowd = 0;
        for (uint32_t id = 1; list.size() < 20000; ++id) {
            const size_t slot = static_cast<size_t>((multiplier * id) >> (64 - bits));
            if (slot == size - 100 && crowd < 200) {
                list.push_back(static_cast<int32_t>(id));
                ++crowd;
            } else if (slot >= 1000 && slot < size - 1000 && list.size() - crowd < 19800) {
                list.push_back(static_cast<int32_t>(id));
            }
        }
        const auto [longest, displaced] = plainFill(multiplier, list, bits);
        ASSERT_GT(longest, 128u);
        ASSERT_LE(displaced, 2u * list.size());
        IdMove move(multiplier);
        check(move, list, true);
    }
    {
        SCOPED_TRACE("multiples of one step, in many short runs under a given multiplier");
        std::vector<int32_t> list;
        for (int32_t i = 1; i <= 2000; ++i) list.push_back(i * 42043);
        const auto [longest, displaced] = plainFill(bunchingMultiplier(42043), list, 12);
        ASSERT_LE(longest, 128u);
        ASSERT_GT(displaced, 2u * list.size());
        IdMove move(bunchingMultiplier(42043));
        check(move, list, true);
    }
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

// A text whose last byte is the last readable one: the page after it is
// mapped with no access, so a reader that looks past the end of the text
// faults.
class TextAtPageEnd {
public:
    TextAtPageEnd() : mPage(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* map =
            mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        mMap = static_cast<char*>(map);
        if (mprotect(mMap + mPage, mPage, PROT_NONE) != 0) {
            munmap(mMap, 2 * mPage);
            mMap = nullptr;
        }
    }
    ~TextAtPageEnd() {
        if (mMap != nullptr) munmap(mMap, 2 * mPage);
    }
    TextAtPageEnd(const TextAtPageEnd&) = delete;
    TextAtPageEnd& operator=(const TextAtPageEnd&) = delete;

    bool ready() const { return mMap != nullptr; }
    // Copies text (at most a page) so that it ends where the page does.
    const char* place(const std::string& text) {
        char* at = mMap + mPage - text.size();
        memcpy(at, text.data(), text.size());
        return at;
    }

private:
    size_t mPage;
    char* mMap = nullptr;
};

// A random id-list text made of the fields a list may hold: numbers of 1 to
// 12 digits, with leading zeros, a sign or white space before them, junk
// after them, empty fields, and now and then a zero byte.
std::string randomIdText(std::mt19937& random) {
    static const char* const kBefore[] = {"", "", "", "", "-", "+", " ", "\t-", "--", " +"};
    static const char* const kAfter[] = {"", "", "", "", "x", " ", "-", "+3", ";", "7a", ":", "/"};
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    std::string text;
    const size_t fields = pick(12);
    for (size_t i = 0; i < fields; ++i) {
        if (i > 0) text += pick(6) == 0 ? ",," : ",";
        text += kBefore[pick(10)];
        const size_t digits = pick(13);  // 0 to 12
        const size_t zeros = pick(4) == 0 ? pick(digits + 1) : 0;
        for (size_t d = 0; d < digits; ++d) {
            text += d < zeros ? '0' : static_cast<char>('0' + pick(10));
        }
        text += kAfter[pick(12)];
        if (pick(40) == 0) text += '\0';
    }
    if (pick(4) == 0) text += ',';
    return text;
}

// The ids of text as the tokenizer's split and atoi give them: fields
// between ",", up to the first zero byte, each read as a terminated string.
std::vector<int32_t> splitIds(const std::string& text) {
    std::vector<int32_t> ids;
    const std::string upToZero = text.substr(0, text.find('\0'));
    size_t at = 0;
    while (at <= upToZero.size()) {
        size_t comma = upToZero.find(',', at);
        if (comma == std::string::npos) comma = upToZero.size();
        if (comma > at)
            ids.push_back(android::readInt32Or0(upToZero.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return ids;
}

// The list reader, which reads most fields eight bytes at a time, gives
// the ids of the split fields for every text, and never reads past the end
// of its text; field by field, the bounded and the eight-byte readers agree
// with the reading of a terminated copy.
TEST(IdMove, FastIdReadingAgreesWithTheScalarReaderUpToTheTextEnd) {
    TextAtPageEnd page;
    if (!page.ready()) GTEST_SKIP() << "cannot map a page with no access after it";
    std::mt19937 random(20261231);
    size_t shortReads = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomIdText(random);
        SCOPED_TRACE(::testing::PrintToString(text));
        const char* begin = page.place(text);
        const char* end = begin + text.size();
        std::vector<int32_t> ids;
        android::readIdList(begin, end, [&ids](int32_t id) { ids.push_back(id); });
        ASSERT_EQ(splitIds(text), ids);

        for (size_t at = 0; at < text.size(); ++at) {
            const std::string rest = text.substr(at);  // terminated at the text's end
            int32_t expected = 99;
            const char* expectedStop = nullptr;
            const bool found = android::readInt32At(rest.c_str(), &expected, &expectedStop);
            int32_t value = 99;
            const char* stop = nullptr;
            ASSERT_EQ(found, android::readInt32At(begin + at, end, &value, &stop)) << at;
            EXPECT_EQ(expected, value) << at;
            EXPECT_EQ(expectedStop - rest.c_str(), stop - (begin + at)) << at;
            if (text.size() - at < 8) continue;
            const size_t digits = strspn(rest.c_str(), "0123456789");
            value = 99;
            stop = nullptr;
            const bool fast = android::readShortInt32At(begin + at, &value, &stop);
            ASSERT_EQ(digits >= 1 && digits <= 7, fast) << at;
            if (!fast) continue;
            ++shortReads;
            EXPECT_EQ(expected, value) << at;
            EXPECT_EQ(expectedStop - rest.c_str(), stop - (begin + at)) << at;
        }
    }
    EXPECT_GT(shortReads, 0u);
    // Every length of digits up to the last byte, and one to seven digits
    // ending just before it, read at the page's end.
    for (size_t digits = 1; digits <= 12; ++digits) {
        for (const char* tail : {"", ",", "x"}) {
            const std::string text = "4," + std::string(digits, '7') + tail;
            SCOPED_TRACE(text);
            const char* begin = page.place(text);
            std::vector<int32_t> ids;
            android::readIdList(begin, begin + text.size(),
                                [&ids](int32_t id) { ids.push_back(id); });
            EXPECT_EQ(splitIds(text), ids);
        }
    }
}

// Long lists keep their ids, in order, up to the bound and one past it,
// whatever the bound is against the ids gathered at a time.
TEST(IdMove, LongIdListsKeepOneIdPastTheBound) {
    std::mt19937 random(7);
    std::vector<int32_t> ids;
    std::string text;
    for (size_t i = 0; i < 1100; ++i) {
        ids.push_back(static_cast<int32_t>(random() % 2000000) - 1000000);
        text += std::to_string(ids.back()) + (i % 3 == 0 ? ",," : ",");
    }
    for (size_t max : {size_t{0}, size_t{1}, size_t{254}, size_t{255}, size_t{256}, size_t{511},
                       size_t{512}, size_t{1099}, size_t{1100}, size_t{5000}}) {
        SCOPED_TRACE(max);
        std::vector<int32_t> read = {42};
        EXPECT_EQ(max >= ids.size(),
                  android::readIds(text.data(), text.data() + text.size(), read, max));
        std::vector<int32_t> expected = {42};
        expected.insert(expected.end(), ids.begin(),
                        ids.begin() + static_cast<ptrdiff_t>(std::min(max + 1, ids.size())));
        EXPECT_EQ(expected, read);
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
