#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "audio/common/internal/NumberReader.h"

TEST(NumberReader, AtoiRulesWithSaturation) {
    // stop: how many bytes the list reader (readInt32Or0At) takes.
    struct Case {
        const char* text;
        bool found;
        int32_t value;
        size_t stop;
    } cases[] = {
        {"12abc", true, 12, 2},
        {"  \t-7", true, -7, 5},
        {"+3", true, 3, 2},
        {"abc", false, 0, 0},
        {"", false, 0, 0},
        {"-", false, 0, 1},
        {"- 1", false, 0, 1},
        {"2147483647", true, INT_MAX, 10},
        {"2147483648", true, INT_MAX, 10},
        {"-2147483648", true, INT_MIN, 11},
        {"-2147483649", true, INT_MIN, 11},
        {"9999999999", true, INT_MAX, 10},
        {"10000000000", true, INT_MAX, 11},
        {"99999999999999999999999999", true, INT_MAX, 26},
        // Past 64 bits, with digits that wrap to a small value there.
        {"18446744073709551617,", true, INT_MAX, 20},
        {"0000000000000000000000000042", true, 42, 28},
        {"-0000000000002147483648x", true, INT_MIN, 23},
        {"-000", true, 0, 4},
        {"4294967295", true, INT_MAX, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 99;
        EXPECT_EQ(c.found, android::readInt32(c.text, &value));
        EXPECT_EQ(c.found ? c.value : 99, value);
        EXPECT_EQ(c.value, android::readInt32Or0(c.text));
        const char* stop = nullptr;
        EXPECT_EQ(c.value, android::readInt32Or0At(c.text, &stop));
        EXPECT_EQ(c.stop, static_cast<size_t>(stop - c.text));
    }
    EXPECT_EQ(0, android::readInt32Or0(nullptr));
}

// A text given by its end reads as its terminated copy would, and a
// number that goes on past the end stops there.
TEST(NumberReader, TextWithAnEndReadsUpToTheEnd) {
    struct Case {
        const char* text;
        size_t length;
        bool found;
        int32_t value;
        size_t stop;
    } cases[] = {
        {"12345", 3, true, 123, 3},
        {"12,", 3, true, 12, 2},
        {"  -7", 2, false, 0, 2},
        {"  -7", 3, false, 0, 3},
        {"-2147483649", 10, true, -214748364, 10},
        {"000000000000", 12, true, 0, 12},
        {"00000000000099", 13, true, 9, 13},
        {"99999999999", 11, true, INT_MAX, 11},
        {"5", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.length));
        int32_t value = 0;
        const char* stop = nullptr;
        EXPECT_EQ(c.found, android::readInt32At(c.text, c.text + c.length, &value, &stop));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.stop, static_cast<size_t>(stop - c.text));
    }
}

namespace {

// sscanf("%f") on this machine's C library: whether it converts, and what.
bool sscanfFloat(const char* text, float* value) { return sscanf(text, "%f", value) == 1; }

bool sameBits(float a, float b) { return memcmp(&a, &b, sizeof(a)) == 0; }

}  // namespace

// readFloat is held against sscanf itself; the converts column also states
// what glibc's sscanf does, so the table tells where another C library
// differs.
TEST(NumberReader, FloatTakesWhatSscanfTakes) {
    const std::string longDigits = "0." + std::string(5000, '9') + "e1";
    struct Case {
        std::string text;
        bool converts;
    } cases[] = {
        {"0.5", true},
        {"  \t\n\v\f\r-1.5e3x", true},
        {"+.5", true},
        {"5.", true},
        {"12abc", true},
        {"", false},
        {"   ", false},
        {"abc", false},
        {"-", false},
        {"+", false},
        {".", false},
        {"-.", false},
        {".e5", false},
        {"- 1", false},
        // Exponents: a letter without digits is gathered, strtof drops it.
        {"1e", true},
        {"1E+", true},
        {"5.e-", true},
        {"1e+5x", true},
        {"1e99999999999999999999", true},  // infinity
        {"-1e-99999", true},               // -0
        // Hexadecimal: "0x" needs a digit or a point after it.
        {"0x", false},
        {"0X", false},
        {"0xg", false},
        {"-0x", false},
        {"0xp1", false},
        {"0x.", true},  // gathered "0x.", of which strtof takes "0"
        {"0x.8", true},
        {"0X1P-2", true},
        {"0x1.8p3", true},
        {"0x1p128", true},
        {"0x1p-150", true},
        {"0x1ep1", true},
        {"0e5", true},
        // Words: started words must be complete.
        {"inf", true},
        {"-INF", true},
        {"infx", true},
        {"infin", false},
        {"infinit", false},
        {"infinity", true},
        {"InFiNiTyX", true},
        {"in", false},
        {"nan", true},
        {"-NaN", true},
        {"na", false},
        {"nan(123)", true},  // "nan" alone: the plain NaN, no payload
        {"nan(0x7fffff)", true},
        {"nan(", true},
        {"\x85"
         "1",
         false},
        {longDigits, true},
        {"00000000000000000001e1", true},
        {"1.17549435e-38", true},
        {"1.4e-45", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        float expected = -7.0f;
        const bool scanned = sscanfFloat(c.text.c_str(), &expected);
        EXPECT_EQ(c.converts, scanned) << "this C library's sscanf differs";
        float value = -7.0f;
        EXPECT_EQ(scanned, android::readFloat(c.text.c_str(), &value));
        EXPECT_TRUE(sameBits(expected, value)) << expected << " against " << value;
    }
    float value = -7.0f;
    EXPECT_FALSE(android::readFloat(nullptr, &value));
    EXPECT_EQ(-7.0f, value);
}

// Every short text over the letters that matter, held against sscanf.
TEST(NumberReader, FloatAgreesWithSscanfOnShortTexts) {
    const char alphabet[] = "0519xXpPeE.+-iInNfFatyT() ";
    const size_t letters = sizeof(alphabet) - 1;
    std::mt19937 random(20261231);
    for (int n = 0; n < 200000; ++n) {
        char text[10];
        const size_t length = random() % (sizeof(text) - 1);
        for (size_t i = 0; i < length; ++i) text[i] = alphabet[random() % letters];
        text[length] = '\0';
        float expected = -7.0f, value = -7.0f;
        const bool scanned = sscanfFloat(text, &expected);
        const bool read = android::readFloat(text, &value);
        if (scanned != read || !sameBits(expected, value)) {
            ADD_FAILURE() << "\"" << text << "\": sscanf " << scanned << " " << expected
                          << ", readFloat " << read << " " << value;
            return;
        }
    }
}
