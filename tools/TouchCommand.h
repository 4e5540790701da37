// nbfunc-host touch: a touch trace through TouchInputMapperUtil::transcode.
#pragma once

namespace nbhost {

int runTouch(int argc, char** argv);

}  // namespace nbhost
