#include "Args.h"

#include <stdio.h>

namespace nbhost {

Args::Args(int argc, char** argv, const std::set<std::string>& flags,
           const std::set<std::string>& options) {
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (operandsOnly || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (arg == "--") {
                operandsOnly = true;
                continue;
            }
            mOperands.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::string inlineValue;
        bool hasInline = false;
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInline = true;
        }
        if (name == "help" || name == "json" || name == "strict" || flags.count(name)) {
            if (hasInline) {
                mError = "option --" + name + " takes no value";
                return;
            }
            mSeen.insert(name);
        } else if (options.count(name)) {
            if (!hasInline) {
                if (i + 1 >= argc) {
                    mError = "option --" + name + " needs a value";
                    return;
                }
                inlineValue = argv[++i];
            }
            mSeen.insert(name);
            mValues[name] = inlineValue;
        } else {
            mError = "unknown option --" + name;
            return;
        }
    }
}

int Args::checkUsage(const char* command, const char* usage, size_t maxOperands) const {
    if (has("help")) {
        fputs(usage, stdout);
        return 0;
    }
    if (!ok() || mOperands.size() > maxOperands) {
        fprintf(stderr, "nbfunc-host %s: %s\n%s", command,
                ok() ? "too many operands" : mError.c_str(), usage);
        return 2;
    }
    return -1;
}

std::string Args::value(const std::string& name, const std::string& fallback) const {
    auto it = mValues.find(name);
    return it == mValues.end() ? fallback : it->second;
}

}  // namespace nbhost
