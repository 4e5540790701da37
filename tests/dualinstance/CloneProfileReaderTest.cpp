#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProfileFile.h"
#include "dualinstance/WhiteList.h"
#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/CloneProfileTable.h"
#include "support/logcapture/LogCapture.h"

using android::CloneProfile;
using android::CloneProfileReader;
using android::CloneProfileTable;
using dualtest::Item;
using dualtest::ProfileFile;
using Outcome = CloneProfileReader::Outcome;

namespace {

constexpr int kWarn = 5;

struct ProfileCase {
    const char* name;
    std::string text;
    std::vector<Item> items;
};

const std::string k126(126, 'k');
const std::string k127(127, 'k');

TEST(CloneProfileReader, FileTextGivesTheseItems) {
    const ProfileCase cases[] = {
        {"the example profile",
         "// packages with a second instance\n"
         "package-name alpha.notes\n"
         "      \n"
         "alpha.notes DCIM\n"
         "alpha.notes   Pictures   old copies\n"
         "alpha.notes Music // later\n"
         "----------\n"
         "beta.reader\n",
         {{"package-name", "alpha.notes"},
          {"alpha.notes", "DCIM"},
          {"alpha.notes", "Pictures"},
          {"beta.reader", ""}}},
        {"empty file", "", {}},
        {"only comments and blank lines", "// one\n\n   \t\n//two\n  // three\n\n", {}},
        {"four words keep the first two", "a b c d\n", {{"a", "b"}}},
        {"comment mark after the words", "alpha.notes DCIM //x\n", {}},
        {"comment mark inside a word", "alpha.notes http://host\na//b\n", {}},
        {"a single slash is ordinary",
         "alpha.notes DCIM/Camera\n/x /y\n",
         {{"alpha.notes", "DCIM/Camera"}, {"/x", "/y"}}},
        {"punctuation only", "!!! ??? ...\n-\n", {}},
        {"dash, space, letter", "- x\n", {{"-", "x"}}},
        {"a letter in the second word only counts", "-- ++7\n", {{"--", "++7"}}},
        {"digits count as content", "123\n", {{"123", ""}}},
        {"white space around the line",
         " \t alpha.notes\tDCIM \r\n\r\n\f\vbeta.reader \r\n",
         {{"alpha.notes", "DCIM"}, {"beta.reader", ""}}},
        {"every white space separates", "a\t\v\f b\tc\n", {{"a", "b"}}},
        {"last line without a newline",
         "x\nalpha.notes DCIM",
         {{"x", ""}, {"alpha.notes", "DCIM"}}},
        {"bytes above 127 belong to words",
         "\xc3\xa9t\xc3\xa9 caf\xc3\xa9\n\xc3\xa9 \xc3\xa9\n",
         {{"\xc3\xa9t\xc3\xa9", "caf\xc3\xa9"}}},
        {"identical lines give identical items", "a b\na b\n", {{"a", "b"}, {"a", "b"}}},
        // 255 characters are read at a time; the rest of the line is a
        // line of its own.
        {"a long line is read in pieces",
         "alpha.notes" + std::string(244, ' ') + "DCIM\n",
         {{"alpha.notes", ""}, {"DCIM", ""}}},
        {"words of 126 characters", k126 + " " + k126 + "\n", {{k126, k126}}},
        {"a key of 127 characters drops the line", k127 + " v\nok\n", {{"ok", ""}}},
        {"a value of 127 characters drops the line", "k " + k127 + "\nok\n", {{"ok", ""}}},
        {"the remainder is not limited", "a b " + std::string(200, 'r') + "\n", {{"a", "b"}}},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        nbtest::LogCapture log;
        ProfileFile profile(c.text);
        ASSERT_TRUE(profile.profile().loaded()) << "a read profile leaves the table loaded";
        EXPECT_EQ(c.items, profile.items());
    }
}

TEST(CloneProfileReader, ReportsEveryReadWithItsPhysicalLineAndOutcome) {
    nbtest::LogCapture log;
    ProfileFile profile(
        "// note\n"
        "\n"
        "alpha.notes DCIM\n" +
        std::string(300, 'x') + "\n" + "x y\n");
    struct Expected {
        int number;
        std::string text;
        Outcome outcome;
    };
    const std::vector<Expected> expected = {
        {1, "// note", Outcome::kComment},
        {2, "", Outcome::kNoLetterOrDigit},
        {3, "alpha.notes DCIM", Outcome::kItem},
        {4, std::string(255, 'x'), Outcome::kWordTooLong},
        {4, std::string(45, 'x'), Outcome::kItem},
        {5, "x y", Outcome::kItem},
    };
    ASSERT_EQ(expected.size(), profile.lines().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].number, profile.lines()[i].number);
        EXPECT_EQ(expected[i].text, profile.lines()[i].text);
        EXPECT_EQ(CloneProfileReader::describe(expected[i].outcome),
                  std::string(CloneProfileReader::describe(profile.lines()[i].outcome)));
    }
    // Only the dropped line is warned about; comments and blanks are silent.
    const std::vector<std::string> warnings = {
        "clone profile line 4 dropped, a word is longer than 126 characters: " +
        std::string(255, 'x')};
    EXPECT_EQ(warnings, log.texts(kWarn, "NBFunc"));
    EXPECT_EQ(1u, log.lines().size());
}

TEST(CloneProfileReader, ANulByteEndsALinesTextButNotItsLineNumber) {
    nbtest::LogCapture log;
    const std::string text = std::string("alpha.notes DCIM\0hidden words\n", 30) +
                             std::string("\0\n", 2) + "beta.reader Music\n" +
                             std::string(130, 'w') + "\n";
    ProfileFile profile(text);
    EXPECT_EQ((std::vector<Item>{{"alpha.notes", "DCIM"}, {"beta.reader", "Music"}}),
              profile.items());
    ASSERT_EQ(4u, profile.lines().size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i + 1, profile.lines()[i].number) << i;
    EXPECT_EQ("", profile.lines()[1].text);
    EXPECT_EQ(std::vector<std::string>{"clone profile line 4 dropped, a word is longer than 126 "
                                       "characters: " +
                                       std::string(130, 'w')},
              log.texts(kWarn, "NBFunc"));
}

TEST(CloneProfileReader, ReadingAloneReportsTheWordsAndLeavesTheTableAlone) {
    std::string text = "package-name alpha.notes\n// note\nbeta.reader\n";
    FILE* stream = fmemopen(&text[0], text.size(), "r");
    ASSERT_NE(nullptr, stream);
    std::vector<CloneProfileReader::Line> lines;
    nbtest::LogCapture log;
    CloneProfileReader::read(stream,
                             [&](const CloneProfileReader::Line& line) { lines.push_back(line); });
    fclose(stream);
    EXPECT_EQ(nullptr, WHITELIST);
    EXPECT_EQ(0, WHITELIST_LEN);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("package-name", lines[0].key);
    EXPECT_EQ("alpha.notes", lines[0].value);
    EXPECT_EQ(Outcome::kComment, lines[1].outcome);
    EXPECT_EQ("", lines[1].key);
    EXPECT_EQ("beta.reader", lines[2].key);
    EXPECT_EQ("", lines[2].value);
}

TEST(CloneProfileReader, WarningsShowControlBytesOfTheLineEscaped) {
    nbtest::LogCapture log;
    ProfileFile profile("k\x1b[2J\x7f" + std::string(130, 'v') + "\n");
    EXPECT_EQ(std::vector<std::string>{"clone profile line 1 dropped, a word is longer than 126 "
                                       "characters: k\\x1b[2J\\x7f" +
                                       std::string(130, 'v')},
              log.texts(kWarn, "NBFunc"));
}

TEST(CloneProfileReader, KeepsTheFirst1024ItemsAndWarnsOnceForEachLineBeyond) {
    std::string text;
    for (int i = 1; i <= 1030; ++i) {
        text += "pkg" + std::to_string(i) + " folder" + std::to_string(i) + "\n";
        if (i == 1026) text += "// a comment past the limit\n";
    }
    nbtest::LogCapture log;
    ProfileFile profile(text);

    const CloneProfile loaded = profile.profile();
    ASSERT_EQ(1024, loaded.size());
    EXPECT_STREQ("pkg1", loaded.item(0).key);
    EXPECT_STREQ("pkg1024", loaded.item(1023).key);
    EXPECT_STREQ("folder1024", loaded.item(1023).value);

    std::vector<std::string> warnings;
    for (int line : {1025, 1026, 1028, 1029, 1030, 1031}) {
        const int item = line <= 1026 ? line : line - 1;  // the comment is line 1027
        warnings.push_back("clone profile line " + std::to_string(line) +
                           " dropped, more than 1024 items: pkg" + std::to_string(item) +
                           " folder" + std::to_string(item));
    }
    EXPECT_EQ(warnings, log.texts(kWarn, "NBFunc"));
    EXPECT_EQ(Outcome::kComment, profile.lines()[1026].outcome);
}

// A profile of millions of dropped lines must not log millions of lines at
// every preparation: the first 16 are named, the rest counted in one line.
TEST(CloneProfileReader, WarnsOfTheFirst16DroppedLinesAndCountsTheRestInOneLine) {
    const std::string longWord(127, 'w');
    struct Case {
        const char* name;
        int tooLong;                    // lines with a word over 126 characters, before the items
        int pastFull;                   // items past the 1024th
        std::vector<std::string> tail;  // the warnings after the first ones named
    } cases[] = {
        {"16 dropped: all named", 6, 10, {}},
        {"17 dropped: one counted", 6, 11, {"clone profile: 1 more dropped lines not shown"}},
        {"both kinds counted together", 30, 70, {"clone profile: 84 more dropped lines not shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < c.tooLong; ++i) text += "p " + longWord + "\n";
        for (int i = 1; i <= CloneProfileTable::kSlots + c.pastFull; ++i)
            text += "pkg" + std::to_string(i) + " f\n";
        nbtest::LogCapture log;
        ProfileFile profile(text);
        EXPECT_EQ(CloneProfileTable::kSlots, profile.profile().size());
        const std::vector<std::string> warnings = log.texts(kWarn, "NBFunc");
        const int dropped = c.tooLong + c.pastFull;
        ASSERT_EQ(static_cast<size_t>(std::min(dropped, 16)) + c.tail.size(), warnings.size());
        // The named ones are the first dropped lines, in file order.
        EXPECT_EQ(
            "clone profile line 1 dropped, a word is longer than 126 characters: p " + longWord,
            warnings.front());
        const int lastNamed = std::min(dropped, 16);
        const std::string last =
            lastNamed <= c.tooLong
                ? "clone profile line " + std::to_string(lastNamed) +
                      " dropped, a word is longer than 126 characters: p " + longWord
                : "clone profile line " + std::to_string(lastNamed + CloneProfileTable::kSlots) +
                      " dropped, more than 1024 items: pkg" +
                      std::to_string(lastNamed - c.tooLong + CloneProfileTable::kSlots) + " f";
        EXPECT_EQ(last, warnings[lastNamed - 1]);
        EXPECT_EQ(c.tail, std::vector<std::string>(warnings.begin() + lastNamed, warnings.end()));
    }
}

// Each load is a table of its own: the process-wide one the exported
// look-ups read is not touched, and a table moved onto a loaded one frees
// what that held.
TEST(CloneProfileReader, EachLoadIsATableOfItsOwn) {
    nbtest::LogCapture log;
    ProfileFile first("a b\nc d\n");
    ProfileFile second("e f\n");
    EXPECT_EQ((std::vector<Item>{{"a", "b"}, {"c", "d"}}), first.items());
    EXPECT_EQ((std::vector<Item>{{"e", "f"}}), second.items());
    EXPECT_EQ(nullptr, WHITELIST);
    EXPECT_EQ(0, WHITELIST_LEN);

    std::string text = "g h\n";
    FILE* stream = fmemopen(&text[0], text.size(), "r");
    ASSERT_NE(nullptr, stream);
    CloneProfileTable table = CloneProfileTable::load(stream);
    fclose(stream);
    CloneProfileTable other;
    EXPECT_FALSE(other.profile().loaded());
    other = std::move(table);
    EXPECT_FALSE(table.profile().loaded()) << "a moved-from table holds nothing";
    ASSERT_EQ(1, other.profile().size());
    EXPECT_STREQ("g", other.profile().item(0).key);
    text = "i j\nk l\n";
    stream = fmemopen(&text[0], text.size(), "r");
    ASSERT_NE(nullptr, stream);
    other = CloneProfileTable::load(stream);
    fclose(stream);
    EXPECT_EQ(2, other.profile().size());
    // Under the leak checker, the replaced table's items must have been freed.
}

TEST(CloneProfileReader, ItemsHoldZeroFilledBuffersOf127Bytes) {
    ProfileFile profile("alpha.notes\n");
    const CloneProfile loaded = profile.profile();
    ASSERT_EQ(1, loaded.size());
    const std::string zeros(127 - strlen("alpha.notes"), '\0');
    EXPECT_EQ(zeros, std::string(loaded.item(0).key + strlen("alpha.notes"), zeros.size()));
    EXPECT_EQ(std::string(127, '\0'), std::string(loaded.item(0).value, 127));
}

}  // namespace
