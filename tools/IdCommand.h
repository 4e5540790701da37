// nbfunc-host userid and nbfunc-host path: the dual-instance user-id and
// path operations.
#pragma once

namespace nbhost {

int runUserId(int argc, char** argv);
int runPath(int argc, char** argv);

}  // namespace nbhost
