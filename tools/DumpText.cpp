#include "DumpText.h"

#include <errno.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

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
    std::string text;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = pread(fd, buffer, sizeof(buffer), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    if (file) {
        fclose(file);
    } else {
        close(fd);
    }
    return text;
}

}  // namespace nbhost
