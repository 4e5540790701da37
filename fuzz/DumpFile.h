// A memory file that dumps are written to and read back from: a real
// descriptor that always drains, so a dump never blocks and its text can
// be checked.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "FuzzCheck.h"

namespace nbfuzz {

class DumpFile {
public:
    DumpFile() : mFd(memfd_create("nbfuzz-dump", MFD_CLOEXEC)) { NBFUZZ_CHECK(mFd >= 0); }
    ~DumpFile() { close(mFd); }
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    // Hands the descriptor to write and returns what write wrote. The file
    // grows from call to call (emptying it each time costs more than the
    // dump) and is emptied once it holds kRewindBytes.
    template <typename Writer>
    std::string capture(Writer write) {
        if (mEnd >= kRewindBytes) {
            NBFUZZ_CHECK(ftruncate(mFd, 0) == 0);
            NBFUZZ_CHECK(lseek(mFd, 0, SEEK_SET) == 0);
            mEnd = 0;
        }
        const off_t start = mEnd;
        write(mFd);
        mEnd = lseek(mFd, 0, SEEK_CUR);
        NBFUZZ_CHECK(mEnd >= start);
        std::string text(static_cast<size_t>(mEnd - start), '\0');
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n =
                pread(mFd, &text[done], text.size() - done, start + static_cast<off_t>(done));
            NBFUZZ_CHECK(n > 0);
            done += static_cast<size_t>(n);
        }
        return text;
    }

private:
    static constexpr off_t kRewindBytes = 1 << 20;

    int mFd;
    off_t mEnd = 0;
};

}  // namespace nbfuzz
