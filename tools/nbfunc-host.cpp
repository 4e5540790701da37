// nbfunc-host: plays the device's services around the real library on a
// workstation, one subcommand per family of the interface.
#include <stdio.h>
#include <string.h>

#include <string>

#include "AudioCommand.h"
#include "DualPlanCommand.h"
#include "IdCommand.h"
#include "SensorCommand.h"
#include "TouchCommand.h"
#include "support/LogCapture.h"

namespace {

const char kUsage[] =
    "usage: nbfunc-host COMMAND [OPTIONS] [ARGS]\n"
    "\n"
    "Runs libnbfunc as the device's services would, and shows what it does.\n"
    "\n"
    "commands:\n"
    "  audio [FILE|-]                 replay audio host events (or a device log)\n"
    "                                 through the policy and mixer sides\n"
    "  dual-plan --profile FILE --package NAME [--uid U --gid G]\n"
    "                                 what a package's second instance would get\n"
    "  sensor feed [OPTIONS] FILE|-   send sensor records to the device's socket\n"
    "  sensor rotate [FILE|-]         turn sensor events as before delivery\n"
    "  touch --viewport L,T,R,B --rect X,Y,W,H [FILE|-]\n"
    "                                 map a touch trace\n"
    "  userid ID...                   extended and real user ids\n"
    "  path MODE PATH...              paths redirected into the instance folder\n"
    "\n"
    "Every command takes --help, --json (one JSON object per line) and --strict\n"
    "(stop at the first line it cannot read). The exit status is 0 when every\n"
    "input line was used, 1 when some line failed, 2 for bad arguments.\n"
    "The library's log lines go to standard error; --quiet-log silences them.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    // The subcommand sees its own arguments only.
    int rest = argc - 2;
    char** args = argv + 2;
    // --quiet-log may stand anywhere; it is the host's, not the subcommand's.
    int kept = 0;
    for (int i = 0; i < rest; ++i) {
        if (strcmp(args[i], "--quiet-log") == 0) {
            nbtest::setLogEcho(false);
        } else {
            args[kept++] = args[i];
        }
    }
    rest = kept;

    if (command == "audio") return nbhost::runAudio(rest, args);
    if (command == "dual-plan") return nbhost::runDualPlan(rest, args);
    if (command == "sensor") return nbhost::runSensor(rest, args);
    if (command == "touch") return nbhost::runTouch(rest, args);
    if (command == "userid") return nbhost::runUserId(rest, args);
    if (command == "path") return nbhost::runPath(rest, args);
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(kUsage, stdout);
        return 0;
    }
    fprintf(stderr, "nbfunc-host: unknown command '%s'\n%s", command.c_str(), kUsage);
    return 2;
}
