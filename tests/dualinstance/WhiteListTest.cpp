#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <utils/Vector.h>

#include <gtest/gtest.h>

#include "ProfileFile.h"
#include "dualinstance/WhiteList.h"
#include "support/logcapture/LogCapture.h"
#include "support/sandbox/ChrootSandbox.h"

using dualtest::ProfileFile;

namespace {

std::vector<std::string> texts(const android::Vector<char*>& values) {
    std::vector<std::string> out;
    for (char* value : values) out.emplace_back(value);
    return out;
}

TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\n\v\f\r ", ""},
        {"x", "x"},
        {"  a b  ", "a b"},
        {"\tpackage-name alpha.notes\r\n", "package-name alpha.notes"},
        {"a\t \tb", "a\t \tb"},
        // Bytes are classified by their unsigned value: 0xa0 is no white
        // space in the standard set.
        {"\xa0x\xa0", "\xa0x\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.in + "\"");
        std::vector<char> buffer(c.in.begin(), c.in.end());
        buffer.push_back('\0');
        trim(buffer.data());
        EXPECT_EQ(c.out, std::string(buffer.data()));
    }
}

TEST(GetCompanyFromPackage, ReturnsTheSecondPieceAfterComAndCutsTheText) {
    struct Case {
        std::string in;
        const char* company;    // null: no company
        std::string textAfter;  // the whole buffer afterwards
    } cases[] = {
        {"com.alpha.notes", "alpha", std::string("com\0alpha\0notes", 15)},
        {"org.alpha.notes", nullptr, std::string("org\0alpha.notes", 15)},
        {"com", nullptr, "com"},
        {"com.", nullptr, std::string("com\0", 4)},
        {"..com..alpha", "alpha", std::string("..com\0.alpha", 12)},
        {"com.alpha", "alpha", std::string("com\0alpha", 9)},
        {"comx.alpha", nullptr, std::string("comx\0alpha", 10)},
        {"", nullptr, ""},
        {"...", nullptr, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<char> buffer(c.in.begin(), c.in.end());
        buffer.push_back('\0');
        char* company = getCompanyFromPackage(buffer.data());
        if (c.company == nullptr) {
            EXPECT_EQ(nullptr, company);
        } else {
            ASSERT_NE(nullptr, company);
            EXPECT_STREQ(c.company, company);
            EXPECT_GE(company, buffer.data());
            EXPECT_LT(company, buffer.data() + buffer.size()) << "points into the given text";
        }
        EXPECT_EQ(c.textAfter, std::string(buffer.data(), buffer.size() - 1));
    }
    EXPECT_EQ(nullptr, getCompanyFromPackage(nullptr));
}

class WhiteListLookup : public ::testing::Test {
protected:
    void load(const std::string& text) {
        mProfile = std::make_unique<ProfileFile>(text);
        mProfile->install();
    }
    void TearDown() override { mProfile.reset(); }

    // isVelomirAllowItem with texts that may be null.
    static int allowed(const char* key, const char* value, const char* extra) {
        return isVelomirAllowItem(copy(key), copy(value), copy(extra));
    }

private:
    static char* copy(const char* text) {
        if (text == nullptr) return nullptr;
        sCopies.emplace_back(text, text + strlen(text) + 1);
        return sCopies.back().data();
    }
    static inline std::vector<std::vector<char>> sCopies;
    std::unique_ptr<ProfileFile> mProfile;
};

TEST_F(WhiteListLookup, SingleLookupNeedsTheExactKeyAndValue) {
    load(
        "package-name alpha.notes\n"
        "alpha.notes DCIM\n"
        "beta.reader\n");
    struct Case {
        const char* key;
        const char* value;
        const char* extra;
        int answer;
    } cases[] = {
        {"package-name", "alpha.notes", nullptr, 1},
        {"alpha.notes", "DCIM", nullptr, 1},
        {"alpha.notes", "DCIM", "anything", 1},
        {"beta.reader", "", nullptr, 1},  // a one-word line: found only with ""
        {"beta.reader", "x", nullptr, 0},
        {"alpha.notes", "DCI", nullptr, 0},  // whole texts only
        {"alpha.notes", "DCIM2", nullptr, 0},
        {"alpha.note", "DCIM", nullptr, 0},
        {"ALPHA.NOTES", "DCIM", nullptr, 0},  // byte for byte
        {"DCIM", "alpha.notes", nullptr, 0},
        {nullptr, "DCIM", "x", 0},
        {"alpha.notes", nullptr, nullptr, 0},
        {"alpha.notes", nullptr, "DCIM", 0},  // the third text never answers
        {"beta.reader", nullptr, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key ? c.key : "(null)") + " / " +
                     (c.value ? c.value : "(null)") + " / " + (c.extra ? c.extra : "(null)"));
        EXPECT_EQ(c.answer, allowed(c.key, c.value, c.extra));
    }
}

TEST_F(WhiteListLookup, CollectingLookupAppendsTheTablesOwnValuesInFileOrder) {
    load(
        "alpha.notes DCIM\n"
        "package-name alpha.notes\n"
        "alpha.notes\n"
        "beta.reader Music\n"
        "alpha.notes Pictures\n");
    char key[] = "alpha.notes";
    android::Vector<char*> values;
    EXPECT_EQ(1, getAllVelomirAllowItems(key, values));
    EXPECT_EQ((std::vector<std::string>{"DCIM", "", "Pictures"}), texts(values));
    ASSERT_EQ(3u, values.size());
    EXPECT_EQ(WHITELIST[0]->value, values[0]) << "borrowed from the table, not copied";
    EXPECT_EQ(WHITELIST[4]->value, values[2]);
}

TEST_F(WhiteListLookup, CollectingLookupAnswersWhetherTheVectorHoldsAnything) {
    load("alpha.notes DCIM\n");
    char other[] = "gamma.maps";
    char before[] = "kept";

    android::Vector<char*> empty;
    EXPECT_EQ(0, getAllVelomirAllowItems(other, empty));
    EXPECT_TRUE(empty.isEmpty());

    android::Vector<char*> filled;
    filled.add(before);
    EXPECT_EQ(1, getAllVelomirAllowItems(other, filled)) << "earlier entries count";
    EXPECT_EQ(std::vector<std::string>{"kept"}, texts(filled));

    EXPECT_EQ(0, getAllVelomirAllowItems(nullptr, filled)) << "a null key answers 0 at once";
    EXPECT_EQ(std::vector<std::string>{"kept"}, texts(filled));
}

TEST_F(WhiteListLookup, AnUnloadedTableFindsNothingAndFreeingItAgainIsHarmless) {
    load("alpha.notes DCIM\n");
    WhiteList list;
    list.destroyWhiteList();
    EXPECT_EQ(nullptr, WHITELIST);
    EXPECT_EQ(0, WHITELIST_LEN);
    list.destroyWhiteList();
    EXPECT_EQ(nullptr, WHITELIST);

    EXPECT_EQ(0, allowed("alpha.notes", "DCIM", nullptr));
    char key[] = "alpha.notes";
    android::Vector<char*> values;
    EXPECT_EQ(0, getAllVelomirAllowItems(key, values));
    EXPECT_TRUE(values.isEmpty());
}

TEST_F(WhiteListLookup, AProfileOfOneLineIsFoundByBothLookups) {
    load("package-name alpha.notes\n");
    EXPECT_EQ(1, WHITELIST_LEN);
    EXPECT_EQ(1, allowed("package-name", "alpha.notes", nullptr));
    char key[] = "package-name";
    android::Vector<char*> values;
    EXPECT_EQ(1, getAllVelomirAllowItems(key, values));
    EXPECT_EQ(std::vector<std::string>{"alpha.notes"}, texts(values));
}

// initWhiteList() reads the device's fixed path, so these run chrooted into
// a root that holds (or lacks) "/system/etc/nimbara_clone".
TEST(WhiteListInSandbox, InitReadsTheFixedProfilePathAndDestroyUnloads) {
    NBTEST_REQUIRE_SANDBOX();
    nbtest::ChrootSandbox box;
    box.writeFile("/system/etc/nimbara_clone",
                  "// clone\npackage-name alpha.notes\nalpha.notes DCIM\n");
    EXPECT_EQ("", box.run([] {
        WhiteList list;
        list.initWhiteList();
        if (WHITELIST == nullptr || WHITELIST_LEN != 2)
            return std::string("profile not loaded as two items");
        char key[] = "package-name";
        char value[] = "alpha.notes";
        if (isVelomirAllowItem(key, value, nullptr) != 1)
            return std::string("marked package not found");
        // A second load replaces the table instead of adding to it.
        list.initWhiteList();
        if (WHITELIST_LEN != 2) return "reload left " + std::to_string(WHITELIST_LEN) + " items";
        list.destroyWhiteList();
        if (WHITELIST != nullptr || WHITELIST_LEN != 0) return std::string("table still loaded");
        return std::string();
    }));
}

// A profile that cannot be read to its end (here a folder, whose reads
// fail) counts as missing: a table kept from part of it could clone some of
// a package's folders and not the others.
TEST(WhiteListInSandbox, AMissingOrUnreadableProfileLogsAnErrorAndLeavesTheTableUnloaded) {
    NBTEST_REQUIRE_SANDBOX();
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "the profile is a folder" : "no profile");
        nbtest::ChrootSandbox box;
        box.makeDir(folder ? "/system/etc/nimbara_clone" : "/system/etc");
        EXPECT_EQ("", box.run([] {
            nbtest::LogCapture log;
            WhiteList list;
            list.initWhiteList();
            if (WHITELIST != nullptr || WHITELIST_LEN != 0)
                return std::string("table loaded without a readable profile");
            const std::vector<nbtest::LogLine> expected = {
                {6, "NBFunc", "clone profile not exist"}};
            if (log.lines() != expected) return std::string("unexpected log lines");
            return std::string();
        }));
    }
}

}  // namespace
