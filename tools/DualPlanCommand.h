// nbfunc-host dual-plan: what preparing a package's second instance would
// make and mount, with a given clone profile, without touching anything.
#pragma once

namespace nbhost {

int runDualPlan(int argc, char** argv);

}  // namespace nbhost
