// The no-follow walk of the dual-instance preparation: which root a path
// starts from, and what opening a path answers when something other than a
// folder stands on it, on real files in a temporary folder.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dualinstance/internal/NoFollowPath.h"

using android::NoFollowPath;

namespace {

TEST(NoFollowPath, APathStartsFromTheRootItLiesUnderWithItsSeparator) {
    struct Case {
        std::string path;
        std::string root;
        std::string last;  // the last component
        size_t depth;
    } cases[] = {
        {"/data/data/alpha.notes/.1", "/data/data", ".1", 2},
        {"/data/data", "/data/data", "", 0},
        {"/data/data/", "/data/data", "", 0},
        // A prefix of a root without the separator is no path below it.
        {"/data/database", "/", "database", 2},
        {"/data/data2/x", "/", "x", 3},
        {"/storage/emulated/0/DCIM", "/storage/emulated/0", "DCIM", 1},
        {"/storage/emulated/00/DCIM", "/", "DCIM", 4},
        {"/storage/emulated/0//./DCIM/", "/storage/emulated/0", "DCIM", 1},
        {"/outside", "/", "outside", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        NoFollowPath path;
        std::string why;
        ASSERT_TRUE(NoFollowPath::parse(c.path, &path, &why)) << why;
        EXPECT_EQ(c.root, path.root());
        EXPECT_EQ(c.depth, path.depth());
        EXPECT_EQ(c.last, path.last());
    }
    for (const char* refused : {"", "storage/emulated/0/DCIM", "/storage/emulated/0/../x"}) {
        SCOPED_TRACE(refused);
        NoFollowPath path;
        std::string why;
        EXPECT_FALSE(NoFollowPath::parse(refused, &path, &why));
        EXPECT_FALSE(why.empty());
    }
}

class NoFollowPathOpen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = (std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                            "nbfunc-walk-XXXXXX")
                               .string();
        ASSERT_NE(nullptr, mkdtemp(&base[0]));
        mBase = base;
        std::filesystem::create_directories(mBase + "/folder/inner");
        std::ofstream(mBase + "/file") << "f";
        ASSERT_EQ(0, mkfifo((mBase + "/fifo").c_str(), 0600));
        std::filesystem::create_directory_symlink(mBase + "/folder", mBase + "/link");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(mBase, ignored);
    }
    std::string mBase;
};

TEST_F(NoFollowPathOpen, OnlyFoldersAreOpenedAndNoLinkIsFollowed) {
    struct Case {
        const char* below;
        int error;  // 0: opened
    } cases[] = {
        {"/folder", 0},         {"/folder/inner", 0},     {"/file", ENOTDIR},
        {"/fifo", ENOTDIR},     {"/file/inner", ENOTDIR}, {"/link", ELOOP},
        {"/link/inner", ELOOP}, {"/missing", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        NoFollowPath path;
        std::string why;
        ASSERT_TRUE(NoFollowPath::parse(mBase + c.below, &path, &why)) << why;
        errno = 0;
        NoFollowPath::UniqueFd fd = path.open();
        if (c.error == 0) {
            ASSERT_TRUE(fd.valid()) << strerror(errno);
            struct stat st;
            ASSERT_EQ(0, fstat(fd.get(), &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } else {
            EXPECT_FALSE(fd.valid());
            EXPECT_EQ(c.error, errno) << strerror(errno);
        }
        // One component at a time from the parent gives the same answer.
        NoFollowPath::UniqueFd parent = path.open(path.depth() - 1);
        if (parent.valid()) {
            errno = 0;
            NoFollowPath::UniqueFd child = NoFollowPath::openChild(parent.get(), path.last());
            EXPECT_EQ(c.error == 0, child.valid());
            if (c.error != 0) {
                EXPECT_EQ(c.error, errno);
            }
        }
    }
}

}  // namespace
