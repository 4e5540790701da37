#include "DumpText.h"

#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "support/io/ReadAll.h"

namespace nbhost {

std::string dumpText(const std::function<void(int fd)>& dump) {
    // A memory file: the policy's dump writes one line per call, which a
    // file on disk makes slow for large registries.
    int fd = memfd_create("nbfunc-host-dump", MFD_CLOEXEC);
    FILE* file = nullptr;
    if (fd < 0) {
        file = tmpfile();
        if (file == nullptr) return "";
        fd = fileno(file);
    }
    dump(fd);
    // Read back from the start; an unseekable descriptor reads as nothing.
    std::string text = lseek(fd, 0, SEEK_SET) == 0 ? nbio::readAll(fd) : std::string();
    if (file) {
        fclose(file);
    } else {
        close(fd);
    }
    return text;
}

}  // namespace nbhost
