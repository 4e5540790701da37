// nbfunc-host audio: replays host events against the policy side and the
// mixer side of multi-display audio, wired together as on a device.
#pragma once

namespace nbhost {

int runAudio(int argc, char** argv);

}  // namespace nbhost
