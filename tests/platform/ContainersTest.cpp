// The orderings and value semantics the library relies on from the
// platform containers.
#include <utils/KeyedVector.h>
#include <utils/SortedVector.h>
#include <utils/String8.h>
#include <utils/Vector.h>

#include <gtest/gtest.h>

#include <vector>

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
    EXPECT_EQ(1, map.add(3, 31));   // replaced in place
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

TEST(Vector, InsertAndRemoveMoveLaterItems) {
    Vector<uint32_t> v;
    for (uint32_t i : {1u, 2u, 3u, 4u}) v.add(i);
    v.insertAt(9, 1, 2);        // 1 9 9 2 3 4
    v.removeItemsAt(3, 2);      // 1 9 9 4
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 9, 9, 4}), std::vector<uint32_t>(v.begin(), v.end()));
    EXPECT_LT(v.removeItemsAt(3, 2), 0);   // past the end: refused, nothing removed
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
    EXPECT_EQ(String8(std::string(300, 'x').c_str()), String8::format("%s", std::string(300, 'x').c_str()));
}
