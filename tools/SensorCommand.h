// nbfunc-host sensor feed (the peer of the external sensor device) and
// nbfunc-host sensor rotate (events through processEventBeforeSend).
#pragma once

namespace nbhost {

int runSensor(int argc, char** argv);

}  // namespace nbhost
