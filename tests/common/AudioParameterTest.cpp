#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/common/AudioParameter.h"

using android::AudioParameter;
using android::String8;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs pairsOf(AudioParameter& p) {
    Pairs pairs;
    String8 key, value;
    for (unsigned int i = 0; p.getAt(i, key, value) == 0; ++i)
        pairs.emplace_back(key.c_str(), value.c_str());
    return pairs;
}

}  // namespace

TEST(AudioParameter, ParsesAndNormalises) {
    struct Case {
        const char* text;
        Pairs pairs;
        const char* normalised;
    } cases[] = {
        {"", {}, ""},
        {";;", {}, ""},
        {"a", {{"a", ""}}, "a="},
        {"a=", {{"a", ""}}, "a="},
        {"=x", {{"", "x"}}, "=x"},
        {"a=b=c", {{"a", "b=c"}}, "a=b=c"},
        {"b=2;a=1", {{"a", "1"}, {"b", "2"}}, "a=1;b=2"},
        {"a=1;a=2", {{"a", "2"}}, "a=2"},
        {"A=1;a=2", {{"A", "1"}, {"a", "2"}}, "A=1;a=2"},
        {" a=1;a=2", {{" a", "1"}, {"a", "2"}}, " a=1;a=2"},
        {"b=2;a=1;;b=3", {{"a", "1"}, {"b", "3"}}, "a=1;b=3"},
        {";ab=1;a=2;", {{"a", "2"}, {"ab", "1"}}, "a=2;ab=1"},
        {"smartaudio=1;smartdisplay=2;smartcreatescreen=7",
         {{"smartaudio", "1"}, {"smartcreatescreen", "7"}, {"smartdisplay", "2"}},
         "smartaudio=1;smartcreatescreen=7;smartdisplay=2"},
        // Keys alike in their first 8 bytes are ordered by the bytes after
        // them, and one that starts another sorts first.
        {"abcdefghZ=1;abcdefghAA=4;abcdefgh=3;abcdefghA=2",
         {{"abcdefgh", "3"}, {"abcdefghA", "2"}, {"abcdefghAA", "4"}, {"abcdefghZ", "1"}},
         "abcdefgh=3;abcdefghA=2;abcdefghAA=4;abcdefghZ=1"},
        {"smartdstdisplay=1;smartdst=2;smartdisplay=3",
         {{"smartdisplay", "3"}, {"smartdst", "2"}, {"smartdstdisplay", "1"}},
         "smartdisplay=3;smartdst=2;smartdstdisplay=1"},
        {"smartaudiox=1;smartaudio=2",
         {{"smartaudio", "2"}, {"smartaudiox", "1"}},
         "smartaudio=2;smartaudiox=1"},
        // Long keys that differ only in their last byte stay two pairs.
        {"abcdefghijk=1;abcdefghijj=2",
         {{"abcdefghijj", "2"}, {"abcdefghijk", "1"}},
         "abcdefghijj=2;abcdefghijk=1"},
        {"abcdefghijj=2;abcdefghijk=1",
         {{"abcdefghijj", "2"}, {"abcdefghijk", "1"}},
         "abcdefghijj=2;abcdefghijk=1"},
        {"abcdefghi=1;abcdefghj=2",
         {{"abcdefghi", "1"}, {"abcdefghj", "2"}},
         "abcdefghi=1;abcdefghj=2"},
        // ... and so do keys that differ only in their eighth byte.
        {"abcdefgY=1;abcdefgX=2", {{"abcdefgX", "2"}, {"abcdefgY", "1"}}, "abcdefgX=2;abcdefgY=1"},
        {"abcdefgYzz=1;abcdefgXzz=2",
         {{"abcdefgXzz", "2"}, {"abcdefgYzz", "1"}},
         "abcdefgXzz=2;abcdefgYzz=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AudioParameter p{String8(c.text)};
        EXPECT_EQ(c.pairs, pairsOf(p));
        EXPECT_STREQ(c.normalised, p.toString().c_str());
    }
}

// The pairs of a text as adding its segments one by one in text order gives
// them: the last value of a repeated key wins, keys in strcmp order.
Pairs modelPairs(const std::vector<std::pair<std::string, std::string>>& segments) {
    auto byStrcmp = [](const std::string& a, const std::string& b) {
        return strcmp(a.c_str(), b.c_str()) < 0;
    };
    std::map<std::string, std::string, decltype(byStrcmp)> model(byStrcmp);
    for (const auto& segment : segments) model[segment.first] = segment.second;
    return Pairs(model.begin(), model.end());
}

// Whatever the order the keys arrive in, the pairs are those of the model,
// repeated keys, keys that prefix others, and bytes above 0x7f (which sort
// after ASCII, as strcmp compares unsigned bytes) included.
TEST(AudioParameter, ResultDoesNotDependOnKeyOrder) {
    std::vector<std::string> keys;
    for (int i = 0; i < 600; ++i) keys.push_back("k" + std::to_string(i));
    for (const char* key : {"", "k", "K", "k1\x80", "k1\xff", "\xe9t\xe9", " k", "k=", "k1="})
        keys.push_back(key);
    std::vector<std::string> ascending = keys;
    std::sort(ascending.begin(), ascending.end(), [](const std::string& a, const std::string& b) {
        return strcmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::string> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(15));
    // Every key three times, in three shuffled rounds: the third value wins.
    std::vector<std::string> repeated;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> again = keys;
        std::shuffle(again.begin(), again.end(), std::mt19937(round));
        repeated.insert(repeated.end(), again.begin(), again.end());
    }
    struct Case {
        const char* name;
        const std::vector<std::string>& order;
    } cases[] = {{"ascending", ascending},
                 {"descending", descending},
                 {"shuffled", shuffled},
                 {"repeated", repeated}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> segments;
        std::string text;
        for (size_t i = 0; i < c.order.size(); ++i) {
            // A key holding "=" is cut there: the rest goes to the value.
            const std::string& written = c.order[i];
            const size_t eq = written.find('=');
            const std::string value = "v" + std::to_string(i);
            segments.emplace_back(
                written.substr(0, eq),
                eq == std::string::npos ? value : written.substr(eq + 1) + "=" + value);
            text += written + "=" + value + (i % 7 == 0 ? ";;" : ";");
        }
        AudioParameter p{String8(text.c_str())};
        const Pairs expected = modelPairs(segments);
        EXPECT_EQ(expected, pairsOf(p));
        std::string normalised;
        for (const auto& pair : expected) {
            if (&pair != &expected[0]) normalised += ";";
            normalised += pair.first + "=" + pair.second;
        }
        EXPECT_EQ(normalised, p.toString().c_str());
        String8 value;
        EXPECT_EQ(0, p.get(String8(expected.back().first.c_str()), value));
        EXPECT_EQ(expected.back().second, value.c_str());
    }
}

TEST(AudioParameter, ParsingStopsAtAnEmbeddedZeroByte) {
    AudioParameter p{String8("a=1\0b=2", 7)};
    EXPECT_EQ((Pairs{{"a", "1"}}), pairsOf(p));
}

TEST(AudioParameter, GetIntReadsLeadingNumbers) {
    AudioParameter p{String8("n=12abc;s=abc;e=;w= -7;big=99999999999;neg=-99999999999;plus=+5")};
    struct Case {
        const char* key;
        int status;
        int value;
    } cases[] = {
        {"n", 0, 12},
        {"s", -38, 0},
        {"e", -38, 0},
        {"w", 0, -7},
        {"absent", -22, 0},
        {"plus", 0, 5},
        // Beyond the 32-bit range the reading saturates instead of overflowing.
        {"big", 0, INT_MAX},
        {"neg", 0, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int value = 1234;  // Attention: never survives the call
        EXPECT_EQ(c.status, p.getInt(String8(c.key), value));
        EXPECT_EQ(c.value, value);
    }
}

TEST(AudioParameter, GetFloatReadsLeadingNumbers) {
    AudioParameter p{String8(
        "f=0.5x;s=abc;h=1e99;e=;x=0x;X=0X;g=0xg;i=infin;hex=0x1p-2;inf=-infinity;nan=nan(7)")};
    struct Case {
        const char* key;
        int status;
        float value;
    } cases[] = {
        {"f", 0, 0.5f},      {"s", -38, 0.0f},  {"e", -38, 0.0f},       {"absent", -22, 0.0f},
        {"h", 0, HUGE_VALF}, {"x", -38, 0.0f},  {"X", -38, 0.0f},       {"g", -38, 0.0f},
        {"i", -38, 0.0f},    {"hex", 0, 0.25f}, {"inf", 0, -HUGE_VALF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        float value = 3;  // never survives the call
        EXPECT_EQ(c.status, p.getFloat(String8(c.key), value));
        EXPECT_EQ(c.value, value);
    }
    float value = 3;
    EXPECT_EQ(0, p.getFloat(String8("nan"), value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(AudioParameter, AddReportsAnExistingKeyAndStoresTheNewValue) {
    AudioParameter p;
    EXPECT_EQ(0, p.add(String8("k"), String8("1")));
    EXPECT_EQ(-17, p.add(String8("k"), String8("2")));
    EXPECT_EQ(-17, p.addInt(String8("k"), 3));
    String8 value("untouched");
    EXPECT_EQ(0, p.get(String8("k"), value));
    EXPECT_STREQ("3", value.c_str());
    value = "untouched";
    EXPECT_EQ(-22, p.get(String8("x"), value));
    EXPECT_STREQ("untouched", value.c_str());
    EXPECT_EQ(0, p.remove(String8("k")));
    EXPECT_EQ(-22, p.remove(String8("k")));
    EXPECT_STREQ("", p.toString().c_str());
}

TEST(AudioParameter, AddIntAndAddFloatTexts) {
    struct IntCase {
        int value;
        const char* text;
    } ints[] = {{0, "0"}, {-2147483647 - 1, "-2147483648"}, {2147483647, "2147483647"}};
    for (const IntCase& c : ints) {
        AudioParameter p;
        p.addInt(String8("k"), c.value);
        EXPECT_STREQ((std::string("k=") + c.text).c_str(), p.toString().c_str());
    }
    struct FloatCase {
        float value;
        const char* text;
    } floats[] = {
        {0.5f, "0.5000000000"},
        {1e12f, "999999995904.000000000"},  // 22 characters: fraction cut
        {-1e11f, "-99999997952.000000000"},
        {1e20f, "100000002004087734272."},  // the cut drops only the fraction
        // Integer digits are never dropped: the text still names the number.
        {1e21f, "1000000020040877342720"},
        {-3e38f, "-300000000549775575777803994281145270272"},
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.text);
        AudioParameter p;
        EXPECT_EQ(0, p.addFloat(String8("k"), c.value));
        String8 text;
        p.get(String8("k"), text);
        EXPECT_STREQ(c.text, text.c_str());
        EXPECT_LE(text.length(), std::max<size_t>(22, strlen(c.text)));
        float back = 0;
        EXPECT_EQ(0, p.getFloat(String8("k"), back));
        EXPECT_EQ(c.value, back);
    }
}

TEST(AudioParameter, GetAtOutOfRange) {
    AudioParameter p{String8("a=1;b=2")};
    String8 key("k"), value("v");
    EXPECT_EQ(0, p.getAt(1, key, value));
    EXPECT_STREQ("b", key.c_str());
    EXPECT_EQ(-22, p.getAt(2, key, value));
    EXPECT_EQ(-22, p.getAt(0xffffffffu, key, value));
}

TEST(AudioParameter, KeyConstants) {
    EXPECT_STREQ("routing", AudioParameter::keyRouting);
    EXPECT_STREQ("sampling_rate", AudioParameter::keySamplingRate);
    EXPECT_STREQ("format", AudioParameter::keyFormat);
    EXPECT_STREQ("channels", AudioParameter::keyChannels);
    EXPECT_STREQ("frame_count", AudioParameter::keyFrameCount);
    EXPECT_STREQ("input_source", AudioParameter::keyInputSource);
    EXPECT_STREQ("screen_state", AudioParameter::keyScreenState);
    EXPECT_STREQ("dev_shutdown", AudioParameter::keyDevShutdown);
}
