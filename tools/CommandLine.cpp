#include "CommandLine.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include "support/logcapture/LogCapture.h"

namespace nbhost {

const char kToolVersion[] = "nbfunc-host 1.1 (libnbfunc.so.1)";

namespace {

const CommandLine::Option kCommonOptions[] = {
    {"json", nullptr, "print one JSON object per line instead of text"},
    {"strict", nullptr, "stop at the first input line that cannot be used"},
    {"quiet-log", nullptr, "silence the library's log lines (standard error)"},
    {"help", nullptr, "print this help and exit (also -h)"},
    {"version", nullptr, "print the tool's version and exit"},
};

// A word such as "-1" or "-0x10": an operand that getopt would take for
// short options.
bool isNegativeNumber(const char* word) {
    return word[0] == '-' && ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

// Marks a protected operand for getopt; removed again when it is read.
const char kProtect = '\x1f';

std::string unprotect(const char* word) {
    return word[0] == kProtect ? std::string(word + 1) : std::string(word);
}

}  // namespace

CommandLine::CommandLine(std::string command, std::string synopsis, std::vector<Option> options,
                         std::string description)
    : mCommand(std::move(command)),
      mSynopsis(std::move(synopsis)),
      mOptions(std::move(options)),
      mDescription(std::move(description)) {
    for (const Option& common : kCommonOptions) mOptions.push_back(common);
}

std::string CommandLine::value(const std::string& name, const std::string& fallback) const {
    auto it = mValues.find(name);
    return it == mValues.end() ? fallback : it->second;
}

std::string CommandLine::usage() const {
    std::string text = "usage: nbfunc-host " + mCommand + " [OPTIONS]";
    if (!mSynopsis.empty()) text += " " + mSynopsis;
    text += "\n\n" + mDescription + "\noptions:\n";
    for (const Option& option : mOptions) {
        std::string left = "  --" + std::string(option.name);
        if (option.value) left += " " + std::string(option.value);
        if (left.size() < 24) {
            left.resize(24, ' ');
        } else {
            left += "\n" + std::string(24, ' ');
        }
        text += left + option.help + "\n";
    }
    return text;
}

int CommandLine::fail(const std::string& what) const {
    fprintf(stderr, "nbfunc-host %s: %s\n%s", mCommand.c_str(), what.c_str(), usage().c_str());
    return 2;
}

int CommandLine::parse(int argc, char** argv, size_t minOperands, size_t maxOperands) {
    // getopt_long permutes its argv and wants argv[0]: work on a copy.
    std::vector<std::string> words;
    words.reserve(static_cast<size_t>(argc) + 1);
    words.push_back("nbfunc-host " + mCommand);
    for (int i = 0; i < argc; ++i) {
        words.push_back(isNegativeNumber(argv[i]) ? std::string(1, kProtect) + argv[i] : argv[i]);
    }
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(&word[0]);
    args.push_back(nullptr);

    std::vector<option> table;
    for (size_t i = 0; i < mOptions.size(); ++i) {
        table.push_back({mOptions[i].name, mOptions[i].value ? required_argument : no_argument,
                         nullptr, static_cast<int>(1000 + i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});

    // getopt's own messages name the option; ours add the usage.
    optind = 0;
    opterr = 0;
    const int count = static_cast<int>(args.size()) - 1;
    for (;;) {
        int index = -1;
        int code = getopt_long(count, args.data(), ":h", table.data(), &index);
        if (code == -1) break;
        if (code == 'h') {
            mValues["help"] = "";
            continue;
        }
        if (code == '?' || code == ':') {
            const int known = optopt - 1000;
            if (known >= 0 && known < static_cast<int>(mOptions.size())) {
                const std::string name = mOptions[static_cast<size_t>(known)].name;
                return fail("option --" + name +
                            (code == ':' ? " needs a value" : " takes no value"));
            }
            if (optopt != 0) {
                return fail(std::string("unknown option -") + static_cast<char>(optopt));
            }
            const char* word = args[static_cast<size_t>(optind) - 1];
            return fail("unknown option " + (word ? unprotect(word) : std::string("?")));
        }
        const Option& option = mOptions[static_cast<size_t>(code - 1000)];
        mValues[option.name] = optarg ? unprotect(optarg) : "";
    }
    for (int i = optind; i < count; ++i)
        mOperands.push_back(unprotect(args[static_cast<size_t>(i)]));

    if (has("help")) {
        fputs(usage().c_str(), stdout);
        return 0;
    }
    if (has("version")) {
        printf("%s\n", kToolVersion);
        return 0;
    }
    if (has("quiet-log")) nbtest::setLogEcho(false);
    if (mOperands.size() < minOperands) {
        return fail(minOperands == 1 && maxOperands == 1
                        ? "expected " + mSynopsis
                        : "too few operands, expected " + mSynopsis);
    }
    if (mOperands.size() > maxOperands) {
        return fail("unexpected operand '" + mOperands[maxOperands] + "'");
    }
    return -1;
}

}  // namespace nbhost
