// The reused buffer that takes the registries' dumps: a dump larger than
// its pipe still arrives whole, and each dump gives its own text alone,
// before and after the buffer has moved to its file.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tools/DumpBuffer.h"

namespace {

// A dump the way the policy writes one: many short lines, one write each.
std::string writeLines(int fd, int lines, const char* tag) {
    std::string all;
    for (int i = 0; i < lines; ++i) {
        const std::string line = std::string(tag) + " " + std::to_string(i) + " - 812 \n";
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        all += line;
    }
    return all;
}

TEST(DumpBuffer, EachDumpGivesItsOwnTextWholeWhateverItsSize) {
    nbhost::DumpBuffer buffer;
    struct Case {
        int lines;
        const char* tag;
    } cases[] = {
        {3, "small"},
        {1, "x"},  // shorter than the one before: nothing of it left over
        {0, ""},
        // Some 4 MB: more than any pipe holds, so the buffer moves to its file.
        {200000, "a line of a large registry"},
        {2, "small again"},  // from the file, shorter than what it holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string written;
        const std::string& text =
            buffer.capture([&](int fd) { written = writeLines(fd, c.lines, c.tag); });
        ASSERT_EQ(static_cast<size_t>(c.lines) > 0, !written.empty());
        EXPECT_EQ(written.size(), text.size());
        EXPECT_TRUE(text == written);
    }
    EXPECT_TRUE(buffer.throughFile());
}

}  // namespace
