// The plan comes from the library's own clone profile loader and plan
// builder, the same code prepareDualInstance runs, over a profile table of
// the tool's own (the library's process-wide table is left alone); only the
// carrying out of the steps is left out.
#include "DualPlanCommand.h"

#include <stdio.h>

#include <string>

#include "CommandLine.h"
#include "LineSource.h"
#include "Output.h"
#include "Words.h"
#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/CloneProfileTable.h"
#include "dualinstance/internal/DualInstancePlan.h"

namespace nbhost {

using android::CloneProfileReader;
using android::CloneProfileTable;
using android::DualInstancePlan;

namespace {

const char kDescription[] =
    "Shows what preparing a second instance of package NAME would make and\n"
    "mount with the clone profile FILE (in place of /system/etc/nimbara_clone):\n"
    "what became of each profile line, then the folders, the lib link and the\n"
    "bind mounts in order. Nothing is made or mounted. U and G (default 0)\n"
    "would own the instance's data folder (decimal or 0x hexadecimal).\n";

const char* actionName(DualInstancePlan::Action action) {
    switch (action) {
        case DualInstancePlan::Action::kMakeInstanceFolder:
            return "makeInstanceFolder";
        case DualInstancePlan::Action::kLinkLib:
            return "linkLib";
        case DualInstancePlan::Action::kBindData:
            return "bindData";
        case DualInstancePlan::Action::kMakeTarget:
            return "makeStorageFolder";
        case DualInstancePlan::Action::kMakeClone:
            return "makeClone";
        case DualInstancePlan::Action::kBindClone:
            return "bindClone";
    }
    return "?";
}

}  // namespace

int runDualPlan(int argc, char** argv) {
    CommandLine args("dual-plan", "--profile FILE --package NAME",
                     {{"profile", "FILE", "the clone profile to read (needed)"},
                      {"package", "NAME", "the package (needed)"},
                      {"uid", "U", "owner of the instance's data folder (default 0)"},
                      {"gid", "G", "group of the instance's data folder (default 0)"}},
                     kDescription);
    int status = args.parse(argc, argv, 0, 0);
    if (status >= 0) return status;
    uint32_t uid = 0, gid = 0;
    if (!args.has("profile")) return args.fail("--profile is needed");
    if (!args.has("package")) return args.fail("--package is needed");
    if (args.has("uid") && !parseUint32(args.value("uid"), uid))
        return args.fail("--uid must be an integer, got '" + args.value("uid") + "'");
    if (args.has("gid") && !parseUint32(args.value("gid"), gid))
        return args.fail("--gid must be an integer, got '" + args.value("gid") + "'");
    const std::string profile = args.value("profile");
    const std::string package = args.value("package");
    std::string problem;
    FILE* stream = openReadable(profile, problem);
    if (stream == nullptr) {
        fprintf(stderr, "nbfunc-host dual-plan: %s\n", problem.c_str());
        return 2;
    }
    Output out(args.json(), args.strict());

    out.record("profile " + profile, {{"kind", "profile"}, {"path", profile}});
    auto report = [&](const CloneProfileReader::Line& line) {
        const bool kept = line.outcome == CloneProfileReader::Outcome::kItem;
        out.record(
            std::string("  line ") + std::to_string(line.number) + ": " +
                (kept ? "item"
                      : std::string("dropped, ") + CloneProfileReader::describe(line.outcome)) +
                ": " + line.text,
            {{"kind", "profileLine"},
             {"line", line.number},
             {"text", line.text},
             {"kept", kept},
             {"outcome", CloneProfileReader::describe(line.outcome)}});
    };
    const CloneProfileTable table = CloneProfileTable::load(stream, report);
    const bool readFailed = ferror(stream) != 0;
    fclose(stream);
    if (readFailed) {
        fprintf(stderr, "nbfunc-host dual-plan: cannot read %s: read error\n", profile.c_str());
        return 2;
    }

    DualInstancePlan plan = DualInstancePlan::forPackage(package.c_str(), uid, gid);
    if (plan.refused()) {
        out.record("plan for " + package + ": refused, " + plan.refusal(),
                   {{"kind", "refused"}, {"package", package}, {"reason", plan.refusal()}});
        return 1;
    }
    plan.addStorageClones(table.profile());

    out.record("plan for " + package + " (uid " + std::to_string(uid) + ", gid " +
                   std::to_string(gid) + ")",
               {{"kind", "plan"}, {"package", package}, {"uid", uid}, {"gid", gid}});
    int index = 0;
    for (const DualInstancePlan::Step& step : plan.steps()) {
        ++index;
        out.record("  " + std::to_string(index) + ". " + DualInstancePlan::describe(step),
                   {{"kind", "step"},
                    {"index", index},
                    {"action", actionName(step.action)},
                    {"path", step.path},
                    {"source", step.source},
                    {"mode", step.mode},
                    {"uid", step.uid},
                    {"gid", step.gid}});
    }
    return out.status();
}

}  // namespace nbhost
