// Instance paths and extended user ids over arbitrary values.
//
// redirect2DualInstancePath runs on a heap buffer of exactly the path's
// length plus 4 bytes (the room its contract asks for), so a write past it
// is caught by AddressSanitizer, and the result is compared with the
// rewrite each mode describes. The user-id functions run on the input's ids
// (UndefinedBehaviorSanitizer catches overflowing arithmetic) and are
// checked against their definitions and against each other.
//
// The same path also goes through the preparation's path parser (the part
// of the no-follow walk that needs no file system): it must refuse exactly
// the relative paths and those with a ".." component, pick the root the
// path lies below, and keep every other component in order.
//
// Input: mode i32, id i32, second id i32, instance i32, type i32, then the
// path (the rest, up to a zero byte).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "dualinstance/ExtUserId.h"
#include "dualinstance/InstancePath.h"
#include "dualinstance/internal/NoFollowPath.h"

using android::NoFollowPath;
using nbfuzz::FuzzInput;

namespace {

std::string expectedRedirect(const std::string& path, int mode) {
    switch (mode) {
        case 0:
            return path + "/.1";
        case 1: {
            size_t slash = path.rfind('/');
            if (slash == std::string::npos) return path;
            return path.substr(0, slash) + "/.1" + path.substr(slash);
        }
        case 2:
            if (path.size() > 4 && path.compare(path.size() - 4, 4, "/lib") == 0) {
                return path.substr(0, path.size() - 4) + "/.1/lib";
            }
            return path;
        default:
            return path;
    }
}

void checkRedirect(const std::string& path, int mode) {
    struct Free {
        void operator()(char* p) const { free(p); }
    };
    const size_t room = path.size() + 4;
    std::unique_ptr<char, Free> buffer(static_cast<char*>(malloc(room)));
    NBFUZZ_CHECK(buffer != nullptr);
    memcpy(buffer.get(), path.c_str(), path.size() + 1);
    redirect2DualInstancePath(buffer.get(), mode);
    NBFUZZ_CHECK(strnlen(buffer.get(), room) < room);
    NBFUZZ_CHECK(expectedRedirect(path, mode) == buffer.get());
}

bool isExtendedType(int type) { return type == 1 || type == 2 || type == 4; }

int wrapped(int real, int type) {
    return static_cast<int32_t>(static_cast<uint32_t>(real) * 10u + static_cast<uint32_t>(type));
}

void checkId(int id) {
    const int type = getTypeOfUser(id);
    NBFUZZ_CHECK(type == id % 10);
    const bool extended = isExtendedType(type);
    NBFUZZ_CHECK(isOrigUserId(id) == (extended ? 0 : 1));
    NBFUZZ_CHECK(getRealUserId(id) == (extended ? id / 10 : id));
    NBFUZZ_CHECK(getInstanceId(id) == (type == 2 ? 0 : type == 4 ? 1 : -1));
}

void checkBuild(int real, int type, int instance) {
    const int built = buildExtUserId(real, type);
    NBFUZZ_CHECK(built == wrapped(real, isExtendedType(type) ? type : 1));
    const int instanceType = instance == 0 ? 2 : instance > 0 ? 4 : 1;
    const int ext = getExtUserId(real, instance);
    NBFUZZ_CHECK(ext == buildExtUserId(getRealUserId(real), instanceType));
    checkId(built);
    checkId(ext);

    // Within the range where extended ids exist, an extended id of a real
    // user gives that user and the instance back.
    const int owner = getRealUserId(real);
    if (owner >= 0 && owner <= 214748364) {
        NBFUZZ_CHECK(isOrigUserId(ext) == 0);
        NBFUZZ_CHECK(getRealUserId(ext) == owner);
        NBFUZZ_CHECK(getInstanceId(ext) == (instance == 0 ? 0 : instance > 0 ? 1 : -1));
        NBFUZZ_CHECK(getTypeOfUser(ext) == instanceType);
    }
}

bool below(const std::string& path, const std::string& root) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

void checkParse(const std::string& path) {
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        pieces.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    bool climbs = false;
    for (const std::string& piece : pieces) climbs = climbs || piece == "..";

    NoFollowPath parsed;
    std::string why;
    const bool ok = NoFollowPath::parse(path, &parsed, &why);
    NBFUZZ_CHECK(ok == (!path.empty() && path[0] == '/' && !climbs));
    NBFUZZ_CHECK(ok == why.empty());
    if (!ok) return;
    const std::string root = below(path, "/data/data")            ? "/data/data"
                             : below(path, "/storage/emulated/0") ? "/storage/emulated/0"
                                                                  : "/";
    NBFUZZ_CHECK(parsed.root() == root);
    // The components are the path's pieces after the root, empty ones and
    // "." left out.
    std::vector<std::string> expected;
    const std::string rest = root == "/" ? path : path.substr(root.size());
    size_t from = 0;
    while (from <= rest.size()) {
        size_t end = rest.find('/', from);
        if (end == std::string::npos) end = rest.size();
        const std::string piece = rest.substr(from, end - from);
        if (!piece.empty() && piece != ".") expected.push_back(piece);
        from = end + 1;
    }
    NBFUZZ_CHECK(parsed.depth() == expected.size());
    NBFUZZ_CHECK(parsed.last() == (expected.empty() ? "" : expected.back()));
    NBFUZZ_CHECK(parsed.text() == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int mode = in.i32();
    const int id = in.i32();
    const int other = in.i32();
    const int instance = in.i32();
    const int type = in.i32();
    const std::string path = in.text();

    checkRedirect(path, mode);
    // Every mode that rewrites, and the ones that must not.
    for (int m = -1; m <= 3; ++m) checkRedirect(path, m);

    NBFUZZ_CHECK(isDualInstancePkgPath(path.c_str()) == (path == ".1" ? 1 : 0));
    NBFUZZ_CHECK(isDualInstancePkgPath(nullptr) == 0);
    checkParse(path);
    checkParse("/storage/emulated/0/" + path);
    checkParse("/data/data/" + path);
    redirect2DualInstancePath(nullptr, mode);

    checkId(id);
    checkId(other);
    checkBuild(id, type, instance);
    checkBuild(other, type, instance);
    checkBuild(id, type, instance == INT32_MIN ? 0 : -instance);
    return 0;
}
