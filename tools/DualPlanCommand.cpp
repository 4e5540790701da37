// The plan comes from the library's own clone profile reader and plan
// builder, the same code prepareDualInstance runs, over the library's
// profile table; only the carrying out of the steps is left out.
#include "DualPlanCommand.h"

#include <stdio.h>

#include <string>

#include "Args.h"
#include "Output.h"
#include "Words.h"
#include "dualinstance/WhiteList.h"
#include "dualinstance/internal/CloneProfileReader.h"
#include "dualinstance/internal/DualInstancePlan.h"
#include "dualinstance/internal/WhiteListLoad.h"

namespace nbhost {

namespace {

const char kUsage[] =
    "usage: nbfunc-host dual-plan --profile FILE --package NAME [--uid U] [--gid G] [--json] "
    "[--strict]\n"
    "\n"
    "Shows what preparing a second instance of package NAME would make and\n"
    "mount with the clone profile FILE (in place of /system/etc/nimbara_clone):\n"
    "what became of each profile line, then the folders, the lib link and the\n"
    "bind mounts in order. Nothing is made or mounted. U and G (default 0)\n"
    "would own the instance's data folder.\n";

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
    Args args(argc, argv, {}, {"profile", "package", "uid", "gid"});
    if (args.has("help")) {
        fputs(kUsage, stdout);
        return 0;
    }
    uint32_t uid = 0, gid = 0;
    std::string problem =
        !args.ok()                 ? args.error()
        : !args.operands().empty() ? "unexpected operand " + args.operands()[0]
        : !args.has("profile")     ? "--profile is needed"
        : !args.has("package")     ? "--package is needed"
        : args.has("uid") && !parseUint32(args.value("uid"), uid) ? "--uid must be an integer"
        : args.has("gid") && !parseUint32(args.value("gid"), gid) ? "--gid must be an integer"
                                                                  : "";
    if (!problem.empty()) {
        fprintf(stderr, "nbfunc-host dual-plan: %s\n%s", problem.c_str(), kUsage);
        return 2;
    }
    const std::string profile = args.value("profile");
    const std::string package = args.value("package");
    FILE* stream = fopen(profile.c_str(), "re");
    if (stream == nullptr) {
        fprintf(stderr, "nbfunc-host dual-plan: cannot open %s\n", profile.c_str());
        return 2;
    }
    Output out(args.has("json"), args.has("strict"));

    out.record("profile " + profile, {{"kind", "profile"}, {"path", profile}});
    loadWhiteList(stream, [&](const CloneProfileReader::Line& line) {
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
    });
    fclose(stream);

    DualInstancePlan plan = DualInstancePlan::forPackage(package.c_str(), uid, gid);
    if (plan.refused()) {
        out.record("plan for " + package + ": refused, " + plan.refusal(),
                   {{"kind", "refused"}, {"package", package}, {"reason", plan.refusal()}});
        WhiteList().destroyWhiteList();
        return 1;
    }
    plan.addStorageClones();
    WhiteList().destroyWhiteList();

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
