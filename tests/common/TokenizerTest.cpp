#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/common/Tokenizer.h"

namespace {

std::vector<std::string> split(std::string text, const char* delim) {
    std::vector<std::string> tokens;
    char* cursor = nullptr;
    for (char* t = my_strtok_r(&text[0], delim, &cursor); t;
         t = my_strtok_r(nullptr, delim, &cursor))
        tokens.push_back(t);
    return tokens;
}

}  // namespace

TEST(Tokenizer, SplitsAndDropsEmptyFields) {
    struct Case {
        const char* text;
        const char* delim;
        std::vector<std::string> tokens;
    } cases[] = {
        {"::a::b:", ":", {"a", "b"}},
        {"", ":", {}},
        {":::", ":", {}},
        {"1::2", ":", {"1", "2"}},  // Attention: two tokens, not three
        {"0>0:3:1:7:812,815", ">", {"0", "0:3:1:7:812,815"}},
        {">>1>2:7:1>9", ">", {"1", "2:7:1", "9"}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
        {"x\xff"
         "y",
         "\xff",
         {"x", "y"}},  // delimiter bytes above 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.tokens, split(c.text, c.delim));
    }
}

TEST(Tokenizer, CursorRules) {
    char* cursor = nullptr;
    EXPECT_EQ(nullptr, my_strtok_r(nullptr, ":", &cursor));  // null text, null cursor
    EXPECT_EQ(nullptr, cursor);

    char empty[] = "";
    char marker = 0;
    cursor = &marker;
    EXPECT_EQ(nullptr, my_strtok_r(empty, ":", &cursor));
    EXPECT_EQ(nullptr, cursor);

    char text[] = "a:b";
    cursor = nullptr;
    EXPECT_STREQ("a", my_strtok(text, ":", &cursor));
    EXPECT_EQ(text + 2, cursor);  // just past the overwritten delimiter
    EXPECT_EQ('\0', text[1]);
    EXPECT_STREQ("b", my_strtok(nullptr, ":", &cursor));
    EXPECT_EQ(nullptr, cursor);  // the end of the text clears the cursor
    EXPECT_EQ(nullptr, my_strtok(nullptr, ":", &cursor));
}
