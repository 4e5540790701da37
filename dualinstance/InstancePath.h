// Paths of an app's second instance: its private data lives in the folder
// ".1" inside the package's data folder, and these operations rewrite a
// path in place so that it points there.
//
// No state; safe from any thread on distinct buffers.
#pragma once

#include "nbfunc_export.h"

extern "C" {

// 1 when component is exactly ".1", else 0 (also for null).
NBFUNC_EXPORT int isDualInstancePkgPath(const char* component);

// Rewrites path in place; nothing happens for a null path or a mode other
// than 0, 1 or 2:
//
//   mode 0: append "/.1"                      /data/data/P        -> /data/data/P/.1
//   mode 1: put "/.1" before the last '/'     /data/data/P/files  -> /data/data/P/.1/files
//           (nothing without a '/')           abc/                -> abc/.1/
//   mode 2: a trailing "/lib" becomes "/.1/lib" when the path is longer
//           than four characters              x/lib               -> x/.1/lib
//
// REQUIRES: a rewrite makes the path three characters longer, and the size
// of the buffer is not known here: it must hold strlen(path) + 4 bytes.
NBFUNC_EXPORT void redirect2DualInstancePath(char* path, int mode);

}  // extern "C"
