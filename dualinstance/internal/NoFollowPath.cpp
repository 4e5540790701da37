#include "dualinstance/internal/NoFollowPath.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define NBFUNC_HAVE_OPENAT2 1
#endif

#include "internal/Eintr.h"

namespace android {

namespace {

using android::retryOnEintr;

// The roots the system owns, each opened as it is.
constexpr const char* kRoots[] = {"/data/data", "/storage/emulated/0"};

// Keeps fd when it is a folder; otherwise closes it and fails with ELOOP
// for a link (O_PATH | O_NOFOLLOW opens a link itself) or ENOTDIR.
UniqueFd folderOnly(UniqueFd fd) {
    if (!fd.valid()) return fd;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return UniqueFd();
    if (S_ISDIR(st.st_mode)) return fd;
    fd.reset();
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return UniqueFd();
}

#ifdef NBFUNC_HAVE_OPENAT2
// -1 with ENOSYS where the kernel has no openat2.
UniqueFd openBeneath(int dirFd, const std::string& relative) {
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = retryOnEintr(
        [&] { return syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof(how)); });
    // openat2 may also answer EAGAIN when a rename raced the lookup.
    for (int tries = 0; fd < 0 && errno == EAGAIN && tries < 16; ++tries) {
        fd = retryOnEintr(
            [&] { return syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof(how)); });
    }
    return UniqueFd(static_cast<int>(fd));
}
#endif

}  // namespace

bool NoFollowPath::parse(const std::string& path, NoFollowPath* out, std::string* why) {
    if (path.empty() || path[0] != '/') {
        *why = "not an absolute path";
        return false;
    }
    NoFollowPath result;
    result.mText = path;
    result.mRoot = "/";
    std::string rest = path;
    for (const char* root : kRoots) {
        const std::string prefix(root);
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            (path.size() == prefix.size() || path[prefix.size()] == '/')) {
            result.mRoot = prefix;
            rest = path.substr(prefix.size());
            break;
        }
    }
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(at, end - at);
        if (part == "..") {
            *why = "a .. component";
            return false;
        }
        if (!part.empty() && part != ".") result.mParts.push_back(part);
        at = end + 1;
    }
    *out = result;
    return true;
}

const std::string& NoFollowPath::last() const {
    static const std::string kNone;
    return mParts.empty() ? kNone : mParts.back();
}

UniqueFd NoFollowPath::open(size_t count) const {
    UniqueFd root(
        retryOnEintr([&] { return ::open(mRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!root.valid() || count == 0) return root;

#ifdef NBFUNC_HAVE_OPENAT2
    std::string relative;
    for (size_t i = 0; i < count; ++i) relative += (i == 0 ? "" : "/") + mParts[i];
    UniqueFd opened = openBeneath(root.get(), relative);
    if (opened.valid() || errno != ENOSYS) return folderOnly(std::move(opened));
#endif

    UniqueFd folder = std::move(root);
    for (size_t i = 0; i < count && folder.valid(); ++i)
        folder = openChild(folder.get(), mParts[i]);
    return folder;
}

UniqueFd NoFollowPath::openChild(int dirFd, const std::string& name) {
    return folderOnly(UniqueFd(retryOnEintr(
        [&] { return openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); })));
}

}  // namespace android
