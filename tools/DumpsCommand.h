// nbfunc-host dumps: reads the two audio services' dumps out of bugreports
// or dumpsys output and reports where the policy's registry and the mixer's
// mirror disagree.
#pragma once

namespace nbhost {

int runDumps(int argc, char** argv);

}  // namespace nbhost
