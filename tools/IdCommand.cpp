#include "IdCommand.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Output.h"
#include "Words.h"
#include "dualinstance/ExtUserId.h"
#include "dualinstance/InstancePath.h"

namespace nbhost {

namespace {

const char kUserIdDescription[] =
    "For each user id: its type (last digit), whether it is an ordinary id, its\n"
    "real user id, its instance number, and the extended ids of its real user\n"
    "for instance arguments 0, 1 and -1. Ids are decimal or 0x hexadecimal.\n";

const char kPathDescription[] =
    "Rewrites each path into the dual-instance folder \".1\" as the library does:\n"
    "  mode 0  append /.1                      /data/data/p       -> /data/data/p/.1\n"
    "  mode 1  insert /.1 before the last /    /data/data/p/files -> /data/data/p/.1/files\n"
    "  mode 2  turn a final /lib into /.1/lib  /data/data/p/lib   -> /data/data/p/.1/lib\n"
    "and tells whether the path's last component is the instance folder.\n";

}  // namespace

int runUserId(int argc, char** argv) {
    CommandLine args("userid", "ID...", {}, kUserIdDescription);
    int status = args.parse(argc, argv, 1, SIZE_MAX);
    if (status >= 0) return status;
    Output out(args.json(), args.strict());
    int index = 0;
    for (const std::string& word : args.operands()) {
        ++index;
        int32_t id;
        if (!parseInt32(word, id)) {
            if (!out.error("<arguments>", index,
                           "expected a 32-bit integer user id, got '" + word + "'"))
                break;
            continue;
        }
        const int type = getTypeOfUser(id);
        const int ordinary = isOrigUserId(id);
        const int real = getRealUserId(id);
        const int instance = getInstanceId(id);
        const int ext0 = getExtUserId(id, 0);
        const int ext1 = getExtUserId(id, 1);
        const int extMinus = getExtUserId(id, -1);
        out.record("id " + std::to_string(id) + ": type " + std::to_string(type) + ", " +
                       (ordinary ? "ordinary" : "extended") + ", real " + std::to_string(real) +
                       ", instance " + std::to_string(instance) + ", extended ids " +
                       std::to_string(ext0) + " (instance 0) " + std::to_string(ext1) +
                       " (instance 1) " + std::to_string(extMinus) + " (instance -1)",
                   {{"kind", "userid"},
                    {"id", id},
                    {"type", type},
                    {"ordinary", ordinary == 1},
                    {"real", real},
                    {"instance", instance},
                    {"extended", jsonObject({{"0", ext0}, {"1", ext1}, {"-1", extMinus}})}});
    }
    return out.status();
}

int runPath(int argc, char** argv) {
    CommandLine args("path", "MODE PATH...", {}, kPathDescription);
    int status = args.parse(argc, argv, 2, SIZE_MAX);
    if (status >= 0) return status;
    int32_t mode;
    if (!parseInt32(args.operands()[0], mode))
        return args.fail("MODE must be an integer, got '" + args.operands()[0] + "'");
    Output out(args.json(), args.strict());
    for (size_t i = 1; i < args.operands().size(); ++i) {
        const std::string& path = args.operands()[i];
        // Room for the path, the three characters a rewrite adds and the
        // terminator, as the library requires of its callers.
        std::vector<char> buffer(path.size() + 4, '\0');
        memcpy(buffer.data(), path.c_str(), path.size());
        redirect2DualInstancePath(buffer.data(), mode);
        const std::string result = buffer.data();
        size_t slash = path.find_last_of('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        const int instanceFolder = isDualInstancePkgPath(last.c_str());
        out.record("mode " + std::to_string(mode) + " " + path + " -> " + result +
                       (result == path ? " (unchanged)" : "") +
                       (instanceFolder ? " [instance folder]" : ""),
                   {{"kind", "path"},
                    {"mode", mode},
                    {"path", path},
                    {"result", result},
                    {"changed", result != path},
                    {"instanceFolder", instanceFolder == 1}});
    }
    return out.status();
}

}  // namespace nbhost
