// nbfunc-host: plays the device's services around the real library on a
// workstation, one subcommand per family of the interface.
#include <stdio.h>

#include <string>

#include "AudioCommand.h"
#include "CommandLine.h"
#include "DualPlanCommand.h"
#include "DumpsCommand.h"
#include "IdCommand.h"
#include "SensorCommand.h"
#include "TouchCommand.h"

namespace {

struct Command {
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"audio", "audio [FILE|-]",
     "replay audio host events (or a device log) through the policy and mixer sides, with "
     "reasons and drift",
     nbhost::runAudio},
    {"dumps", "dumps FILE...", "compare the two audio dumps found in bugreports or dumpsys output",
     nbhost::runDumps},
    {"dual-plan", "dual-plan --profile FILE --package NAME [--uid U --gid G]",
     "what a package's second instance would get", nbhost::runDualPlan},
    {"sensor", "sensor feed FILE|-", "send sensor records to the device's socket",
     nbhost::runSensor},
    {"sensor", "sensor rotate [FILE|-]", "turn sensor events as before delivery",
     nbhost::runSensor},
    {"touch", "touch [--viewport L,T,R,B] [--rect X,Y,W,H] [FILE|-]", "map a touch trace",
     nbhost::runTouch},
    {"userid", "userid ID...", "extended and real user ids", nbhost::runUserId},
    {"path", "path MODE PATH...", "paths redirected into the instance folder", nbhost::runPath},
};

std::string usage() {
    std::string text =
        "usage: nbfunc-host COMMAND [OPTIONS] [ARGS]\n"
        "\n"
        "Runs libnbfunc as the device's services would, and shows what it does.\n"
        "\n"
        "commands:\n";
    for (const Command& c : kCommands) {
        std::string left = std::string("  ") + c.synopsis;
        if (left.size() < 32) {
            left.resize(32, ' ');
        } else {
            left += "\n" + std::string(32, ' ');
        }
        text += left + c.summary + "\n";
    }
    text +=
        "\n"
        "Every command takes -h/--help, --version, --json (one JSON object per line),\n"
        "--strict (stop at the first line it cannot read) and --quiet-log (silence\n"
        "the library's log lines on standard error). The exit status is 0 when every\n"
        "input line was used, 1 when some line failed, 2 for bad arguments or an\n"
        "input that cannot be read.\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs(usage().c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    for (const Command& c : kCommands) {
        if (command == c.name) return c.run(argc - 2, argv + 2);
    }
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(usage().c_str(), stdout);
        return 0;
    }
    if (command == "--version") {
        printf("%s\n", nbhost::kToolVersion);
        return 0;
    }
    fprintf(stderr, "nbfunc-host: unknown command '%s'\n%s", command.c_str(), usage().c_str());
    return 2;
}
