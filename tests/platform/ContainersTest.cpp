// The orderings and value semantics the library relies on from the
// platform containers.
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <utils/KeyedVector.h>
#include <utils/SortedVector.h>
#include <utils/String8.h>
#include <utils/Vector.h>

#include <gtest/gtest.h>

using android::KeyedVector;
using android::SortedVector;
using android::String8;
using android::Vector;

namespace {

template <typename K, typename V>
std::vector<K> keysOf(const KeyedVector<K, V>& map) {
    std::vector<K> keys;
    for (size_t i = 0; i < map.size(); ++i) keys.push_back(map.keyAt(i));
    return keys;
}

}  // namespace

TEST(KeyedVector, UnsignedKeysPutMinusOneLast) {
    KeyedVector<uint32_t, int> map;
    for (int id : {5, -1, 0, 2}) map.add(static_cast<uint32_t>(id), id);
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 5, 4294967295u}), keysOf(map));
    EXPECT_EQ(3, map.indexOfKey(static_cast<uint32_t>(-1)));
    EXPECT_LT(map.indexOfKey(7), 0);
}

TEST(KeyedVector, SignedKeysCompareSigned) {
    KeyedVector<int32_t, int> map;
    for (int id : {5, -1, 0, -7}) map.add(id, id);
    EXPECT_EQ((std::vector<int32_t>{-7, -1, 0, 5}), keysOf(map));
}

TEST(KeyedVector, String8KeysCompareBytewise) {
    KeyedVector<String8, int> map;
    for (const char* key : {"b", "a", "ab", "B", "", "\xc3\xa9", " a"}) map.add(String8(key), 0);
    std::vector<std::string> keys;
    for (size_t i = 0; i < map.size(); ++i) keys.push_back(map.keyAt(i).c_str());
    // Upper case before lower case, a key before its extensions, bytes of
    // 128 and above after ASCII.
    EXPECT_EQ((std::vector<std::string>{"", " a", "B", "a", "ab", "b", "\xc3\xa9"}), keys);
}

TEST(KeyedVector, AddReplacesAndRemoveReportsTheIndex) {
    KeyedVector<uint32_t, int> map;
    EXPECT_EQ(0, map.add(3, 30));
    EXPECT_EQ(0, map.add(1, 10));
    EXPECT_EQ(1, map.add(3, 31));  // replaced in place
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ(31, map.valueFor(3));
    EXPECT_EQ(1, map.removeItem(3));
    EXPECT_LT(map.removeItem(3), 0);
    EXPECT_EQ((std::vector<uint32_t>{1}), keysOf(map));
}

TEST(KeyedVector, ValueForAnAbsentKeyIsFatal) {
    KeyedVector<uint32_t, int> map;
    EXPECT_DEATH(map.valueFor(1), "");
}

TEST(SortedVector, KeepsOrderAndOneEntryPerItem) {
    SortedVector<uint32_t> set;
    for (uint32_t v : {9u, 4294967295u, 1u, 9u}) set.add(v);
    ASSERT_EQ(3u, set.size());
    EXPECT_EQ(1u, set[0]);
    EXPECT_EQ(9u, set[1]);
    EXPECT_EQ(4294967295u, set[2]);
    EXPECT_EQ(1, set.indexOf(9));
    EXPECT_EQ(1, set.remove(9));
    EXPECT_LT(set.indexOf(9), 0);
}

TEST(Vector, CopiesAreIndependent) {
    Vector<int32_t> a;
    a.add(1);
    a.add(2);
    Vector<int32_t> b = a;
    b.editItemAt(0) = 7;
    b.add(3);
    a.removeItemsAt(1, 1);
    EXPECT_EQ(1u, a.size());
    EXPECT_EQ(1, a[0]);
    ASSERT_EQ(3u, b.size());
    EXPECT_EQ(7, b[0]);
    EXPECT_EQ(2, b.itemAt(1));
}

TEST(Vector, NoMoveTheSourceKeepsItsItems) {
    Vector<int32_t> a;
    a.add(4);
    Vector<int32_t> b = std::move(a);
    EXPECT_EQ(1u, a.size());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(1u, b.size());
    KeyedVector<uint32_t, int> map;
    map.add(1, 1);
    KeyedVector<uint32_t, int> other = std::move(map);
    EXPECT_EQ(1u, map.size());  // NOLINT(bugprone-use-after-move)
    SortedVector<uint32_t> set;
    set.add(1);
    SortedVector<uint32_t> otherSet = std::move(set);
    EXPECT_EQ(1u, set.size());  // NOLINT(bugprone-use-after-move)
}

TEST(Vector, StatusCodesOfIndexesPastTheEnd) {
    Vector<uint32_t> v;
    v.add(1);
    v.add(2);
    EXPECT_EQ(android::BAD_INDEX, v.insertAt(9, 3, 1));
    EXPECT_EQ(android::BAD_INDEX, v.replaceAt(9, 2));
    EXPECT_EQ(android::BAD_VALUE, v.removeItemsAt(1, 2));
    EXPECT_EQ(android::BAD_VALUE, v.removeItemsAt(3, 0));
    EXPECT_EQ(2u, v.size());
    // appendVector gives the index of the first appended item, and may
    // append the vector to itself.
    EXPECT_EQ(2, v.appendVector(v));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 2}), std::vector<uint32_t>(v.begin(), v.end()));
    // appendArray likewise, and copies the items.
    const uint32_t more[] = {7, 8, 9};
    EXPECT_EQ(4, v.appendArray(more, 3));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 2, 7, 8, 9}),
              std::vector<uint32_t>(v.begin(), v.end()));
    KeyedVector<uint32_t, int> map;
    map.add(1, 1);
    EXPECT_EQ(android::BAD_INDEX, map.replaceValueAt(1, 5));
    EXPECT_EQ(android::BAD_VALUE, map.removeItemsAt(0, 2));
    EXPECT_EQ(1, map.replaceValueFor(3, 30));  // inserted: its index
    EXPECT_EQ(android::NAME_NOT_FOUND, map.removeItem(7));
    SortedVector<uint32_t> set;
    EXPECT_EQ(android::NAME_NOT_FOUND, set.remove(7));
    EXPECT_EQ(android::NAME_NOT_FOUND, set.indexOf(7));
}

TEST(Vector, InsertAndRemoveMoveLaterItems) {
    Vector<uint32_t> v;
    for (uint32_t i : {1u, 2u, 3u, 4u}) v.add(i);
    v.insertAt(9, 1, 2);    // 1 9 9 2 3 4
    v.removeItemsAt(3, 2);  // 1 9 9 4
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 9, 9, 4}), std::vector<uint32_t>(v.begin(), v.end()));
    EXPECT_LT(v.removeItemsAt(3, 2), 0);  // past the end: refused, nothing removed
    EXPECT_EQ(4u, v.size());
}

TEST(String8, FormsAndComparesBytes) {
    String8 s("ab");
    s.append("cd");
    s.append(String8("e"));
    s.appendFormat("%d-%s", -5, "x");
    EXPECT_STREQ("abcde-5-x", s.c_str());
    EXPECT_EQ(9u, s.length());
    s.setTo("hello", 2);
    EXPECT_STREQ("he", s.c_str());
    String8 copy = s;
    copy.append("!");
    EXPECT_STREQ("he", s.c_str());
    EXPECT_LT(String8("Z"), String8("a"));
    EXPECT_EQ(String8(std::string(300, 'x').c_str()),
              String8::format("%s", std::string(300, 'x').c_str()));
}

TEST(String8, CopiesShareTheBytesUntilOneIsChanged) {
    for (size_t size : {3u, 100u}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'q');
        String8 a(text.c_str());
        String8 b = a;  // shares a's bytes
        EXPECT_EQ(a.c_str(), b.c_str());
        b.append("!");  // b gets its own copy
        EXPECT_EQ(text, a.c_str());
        EXPECT_EQ(text + "!", b.c_str());
        // No move: the source of a "move" is copied and keeps its text.
        String8 c = std::move(b);
        EXPECT_EQ(size + 1, c.length());
        EXPECT_EQ(text + "!", b.c_str());  // NOLINT(bugprone-use-after-move)
        c.setTo("short");
        EXPECT_STREQ("short", c.c_str());
        EXPECT_EQ(text + "!", b.c_str());
        EXPECT_EQ(text, a.c_str());
    }
}

TEST(String8, GrowsAndAppendsItself) {
    String8 s;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        s.appendFormat("%d,", i);
        expected += std::to_string(i) + ",";
        ASSERT_EQ(expected, s.c_str());
        ASSERT_EQ(expected.size(), s.length());
    }
    String8 self("abcdefghijklmnopqrstuvw");
    EXPECT_EQ(23u, self.length());
    self.append(self.c_str(), 23);
    EXPECT_STREQ("abcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvw", self.c_str());
    String8 shared = self;
    shared.append(shared);
    EXPECT_EQ(46u, self.length());
    EXPECT_EQ(92u, shared.length());
}

TEST(String8, LockBufferWritesInPlace) {
    // What both the platform and the stand-in give: lock one byte more than
    // the text, write it and its terminator, unlock at the text's length.
    for (size_t size : {0u, 5u, 23u, 24u, 300u}) {
        SCOPED_TRACE(size);
        String8 s("ab");
        String8 other = s;
        char* data = s.lockBuffer(size + 3);
        memset(data + 2, 'x', size);
        data[size + 2] = '\0';
        EXPECT_EQ(0, s.unlockBuffer(size + 2));
        EXPECT_EQ("ab" + std::string(size, 'x'), s.c_str());
        EXPECT_EQ(size + 2, s.length());
        EXPECT_STREQ("ab", other.c_str());
    }
    // While locked the text is as long as the locked size; an unlock at a
    // shorter length cuts it and ends it there.
    String8 s("abcdef");
    s.lockBuffer(4);
    EXPECT_EQ(4u, s.length());
    EXPECT_EQ(0, s.unlockBuffer(2));
    EXPECT_STREQ("ab", s.c_str());
    EXPECT_EQ(2u, s.length());
}

TEST(String8, WriterEndsTheTextWhenUnlockingAtTheLockedSize) {
    // The platform ends the text only when unlockBuffer changes its length:
    // a writer that locks exactly its bytes writes the terminator itself.
    String8 s("ab");
    char* data = s.lockBuffer(4);
    memcpy(data + 2, "cd", 2);
    data[4] = '\0';  // the writer's own terminator, in the byte past the size
    EXPECT_EQ(0, s.unlockBuffer(4));
    EXPECT_STREQ("abcd", s.c_str());
    EXPECT_EQ(4u, s.length());
}

TEST(String8, ConstructionFromATextIsExplicit) {
    // As on the platform, a text does not turn into a String8 by itself, so
    // a call that takes a String8 must be handed one.
    EXPECT_FALSE((std::is_convertible<const char*, String8>::value));
    EXPECT_TRUE((std::is_constructible<String8, const char*>::value));
    EXPECT_TRUE((std::is_convertible<String8, const char*>::value));
}

TEST(String8, CopiesMayBeUsedFromSeveralThreads) {
    String8 shared(std::string(200, 'z').c_str());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 2000; ++i) {
                String8 copy = shared;
                copy.append("x");
                if (copy.length() != 201) abort();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(200u, shared.length());
}
