// Captures what a dump(fd) call writes, through an anonymous file in memory
// (no reader thread needed, any size).
#pragma once

#include <functional>
#include <string>

namespace nbhost {

std::string dumpText(const std::function<void(int fd)>& dump);

}  // namespace nbhost
