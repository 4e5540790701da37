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
// form a path outside "/data/data/", a path longer than 255 characters, or
// that holds a control byte (below 0x20, or 0x7f) is refused with one error
// line before anything is made or mounted. Text from outside (the package
// name, folder names from the profile, the lib link's target) is logged
// with control bytes and backslashes written as \xNN.
//
// The app owns its data folder and apps write the shared storage, so
// nothing is done by name there: each folder is opened without following
// links below "/data/data" and "/storage/emulated/0", made
// relative to its parent's descriptor, given its owner through its own
// descriptor, and mounted by descriptor. A link where a folder is expected
// is refused with one error line naming the path, and the steps that need
// that folder are skipped; so are anything else than a folder there, and a
// clone folder this library did not make (owned by someone else, or open to
// group or others). Each bind is checked to have landed at its path, and
// one that went elsewhere (the folder renamed meanwhile) is detached and
// made again, a few times at most. The instance folder is made under
// ".1.new" and renamed to ".1" once it has its owner and lib link, so an
// interrupted preparation is finished by the next one; only a ".1.new" this
// library can have left is picked up, anything else there is left alone.
// Right after the namespace is unshared every mount in it is made a slave,
// so that no mount made here reaches the caller's namespace; if that fails
// nothing is made or mounted.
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
// characters, a relative path and one with a ".." component are refused
// with an error line; links are refused as above.
NBFUNC_EXPORT void cloneByFullPath(const char* path, unsigned int uid, unsigned int gid);
