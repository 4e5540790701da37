#include "support/io/BesideThisProgram.h"

#include <limits.h>
#include <unistd.h>

namespace nbio {

std::string besideThisProgram(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return path;
    const std::string exe(self, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return path;
    const std::string folder = exe.substr(0, slash);
    if (path.empty() || path == ".") return folder;
    return folder + "/" + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}

}  // namespace nbio
