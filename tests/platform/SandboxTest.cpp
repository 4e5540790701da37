// The test harness that runs code against fixed system paths.
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/sandbox/ChrootSandbox.h"

TEST(ChrootSandbox, ChildSeesTheLaidOutRootAndItsMountsStayInside) {
    NBTEST_REQUIRE_SANDBOX();
    nbtest::ChrootSandbox box;
    box.writeFile("/system/etc/file", "inside\n");
    box.makeDir("/data/a");
    box.makeDir("/data/b");
    box.writeFile("/data/b/marker", "b");
    std::string failure = box.run([] {
        std::ifstream in("/system/etc/file");
        std::stringstream text;
        text << in.rdbuf();
        if (text.str() != "inside\n") return std::string("fixed path not reached: ") + text.str();
        if (mount("/data/b", "/data/a", "", MS_BIND, "") != 0)
            return std::string("bind mount failed");
        struct stat st;
        if (stat("/data/a/marker", &st) != 0)
            return std::string("bind mount not visible in the child");
        return std::string();
    });
    EXPECT_EQ("", failure);
    struct stat st;
    EXPECT_NE(0, stat(box.hostPath("/data/a/marker").c_str(), &st))
        << "the child's mount leaked out";
}

TEST(ChrootSandbox, ReportsTheChildsFailureText) {
    NBTEST_REQUIRE_SANDBOX();
    nbtest::ChrootSandbox box;
    EXPECT_EQ("it broke", box.run([] { return std::string("it broke"); }));
}
