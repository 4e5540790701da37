// Preparing the process of an app's second ("dual") instance: the process
// gets a mount namespace of its own in which the instance's private data
// folder "/data/data/P/.1" is bind-mounted over the package's data folder
// "/data/data/P", and, when the clone profile asks for it, each chosen
// shared-storage folder "/storage/emulated/0/F" has its clone
// "/storage/emulated/0/F_cloned" bind-mounted over it (see DualInstancePlan.h
// for the steps and their order). Folders made here get mode 0700; only the
// instance data folder gets an owner.
//
// Call prepareDualInstance() in the new process before the app runs, on its
// one thread: it loads and frees the process-wide clone profile table and
// nothing else may use that table meanwhile. Everything it makes stays on
// disk, so a later call finds the folders in place and only mounts again.
//
// Every line is logged with the tag "NBFunc". A package name that would
// form a path outside "/data/data/" or a path longer than 255 characters is
// refused with one error line before anything is made or mounted.
#pragma once

#include "nbfunc_export.h"

extern "C" {

// flags must be positive for any work to be done (what else the host
// encodes in it is not looked at); packageName is only read; uid and gid
// own the instance data folder when it is made.
NBFUNC_EXPORT void prepareDualInstance(int flags, const char* packageName, unsigned int uid,
                                       unsigned int gid);

}  // extern "C"

// Replaces the storage folder at path by its clone "<path>_cloned" in the
// calling process's mount namespace, making either folder (mode 0700) when
// missing. uid and gid are not applied. A clone path longer than 255
// characters is refused with an error line.
NBFUNC_EXPORT void cloneByFullPath(const char* path, unsigned int uid, unsigned int gid);
