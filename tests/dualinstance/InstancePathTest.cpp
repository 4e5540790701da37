#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dualinstance/InstancePath.h"

namespace {

// Rewrites path in a heap buffer of exactly strlen(path) + 4 bytes, the room
// the caller must give, so that the address checker sees any write beyond.
std::string redirect(const std::string& path, int mode) {
    const size_t size = path.size() + 4;
    std::unique_ptr<char[]> buffer(new char[size]);
    memcpy(buffer.get(), path.c_str(), path.size() + 1);
    redirect2DualInstancePath(buffer.get(), mode);
    return std::string(buffer.get());
}

TEST(InstancePath, RedirectRewritesByMode) {
    struct Case {
        std::string path;
        int mode;
        std::string after;
    } cases[] = {
        {"/data/data/alpha.notes", 0, "/data/data/alpha.notes/.1"},
        {"", 0, "/.1"},
        {"/data/data/alpha.notes/", 0, "/data/data/alpha.notes//.1"},
        {"/data/data/alpha.notes/files", 1, "/data/data/alpha.notes/.1/files"},
        {"a/b/c", 1, "a/b/.1/c"},
        {"/a", 1, "/.1/a"},
        {"/", 1, "/.1/"},
        {"abc/", 1, "abc/.1/"},  // a trailing '/' moves behind the inserted component
        {"alpha.notes", 1, "alpha.notes"},
        {"", 1, ""},
        {"/data/data/alpha.notes/lib", 2, "/data/data/alpha.notes/.1/lib"},
        {"x/lib", 2, "x/.1/lib"},
        {"/lib", 2, "/lib"},  // not longer than four characters
        {"mylib", 2, "mylib"},
        {"a.lib", 2, "a.lib"},
        {"/data/data/alpha.notes/libs", 2, "/data/data/alpha.notes/libs"},
        {"/data/data/alpha.notes/lib/", 2, "/data/data/alpha.notes/lib/"},
        {"", 2, ""},
        {"/data/data/alpha.notes", 3, "/data/data/alpha.notes"},
        {"/data/data/alpha.notes", -1, "/data/data/alpha.notes"},
        {"/data/data/alpha.notes", 100, "/data/data/alpha.notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.path + "\" mode " + std::to_string(c.mode));
        EXPECT_EQ(c.after, redirect(c.path, c.mode));
    }
    redirect2DualInstancePath(nullptr, 0);  // nothing happens
}

TEST(InstancePath, OnlyTheInstanceFolderNameIsADualInstanceComponent) {
    struct Case {
        const char* text;
        int answer;
    } cases[] = {
        {".1", 1},  {".", 0}, {".12", 0}, {".10", 0}, {".1/", 0},   {"/.1", 0},
        {"..1", 0}, {"1", 0}, {".2", 0},  {"", 0},    {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(c.answer, isDualInstancePkgPath(c.text));
    }
}

}  // namespace
