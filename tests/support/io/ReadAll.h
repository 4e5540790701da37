// Reading a pipe, socket or file to its end, for collecting what a child
// process or a piece of code wrote.
#pragma once

#include <string>

namespace nbio {

// Reads fd from where it stands until end of file and returns every byte,
// retrying reads a signal interrupted. At another failure it stops and
// returns what came before (errno tells). fd stays open.
std::string readAll(int fd);

}  // namespace nbio
