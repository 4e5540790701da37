// Finding the files a test is installed with. A device's test runner puts
// a test's helper programs and data beside the test's executable but does
// not promise the folder it starts the test in, so a relative name given
// at build time means "beside this program", never "in the working folder".
#pragma once

#include <string>

namespace nbio {

// path itself when it is absolute; otherwise path under the folder that
// holds the running program's executable (read from /proc/self/exe). When
// that cannot be read, path as it is.
//
// Example: besideThisProgram("nbfunc-host") in /data/nativetest64/t/t
// gives "/data/nativetest64/t/nbfunc-host".
std::string besideThisProgram(const std::string& path);

}  // namespace nbio
