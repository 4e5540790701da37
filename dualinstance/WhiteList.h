// The clone profile: which packages may run a second ("dual") instance and
// which shared-storage folders each such instance gets its own copy of.
//
// The profile is the text file "/system/etc/nimbara_clone", one item per
// line. A line gives an item of its first two words; a line holding "//"
// anywhere, or no ASCII letter or digit at all, is ignored:
//
//   // packages with a second instance     -> ignored (comment)
//   package-name alpha.notes               -> key "package-name", value "alpha.notes"
//   alpha.notes   Pictures   old copies    -> key "alpha.notes", value "Pictures"
//   alpha.notes Music // later             -> ignored (comment mark)
//   ----                                   -> ignored (no letter or digit)
//   beta.reader                            -> key "beta.reader", value ""
//
// Lines are read 255 characters at a time; the rest of a longer line is
// judged as a line of its own. A word has at most 126 characters and the
// table at most 1024 items: a line with a longer word, and every line past
// the 1024th item, is dropped whole with a warning.
//
// Ownership and threads: the table (WHITELIST, WHITELIST_LEN) owns every item
// and both texts of each item from initWhiteList() to destroyWhiteList();
// the lookups hand out pointers into it that stay valid until then. Nothing
// locks: load, look up and free on one thread at a time.
#pragma once

#include <utils/Vector.h>

#include "dualinstance/WhiteListItem.h"
#include "nbfunc_export.h"

// The loaded items, in file order, in an array of 1024 slots; null while no
// profile is loaded. Only the first WHITELIST_LEN slots are set.
extern NBFUNC_EXPORT WhiteListItem** WHITELIST;
// Number of loaded items; 0 while no profile is loaded.
extern NBFUNC_EXPORT int WHITELIST_LEN;

// Loads and frees the process-wide table; holds nothing itself, so a caller
// makes a local one for the two calls.
class NBFUNC_EXPORT WhiteList {
public:
    // Reads "/system/etc/nimbara_clone" into the table. A table that is
    // already loaded is freed first. When the file cannot be opened, logs
    // "clone profile not exist" and leaves the table unloaded.
    void initWhiteList();
    // Frees the table and marks it unloaded; nothing happens when unloaded.
    void destroyWhiteList();
};

// Removes leading and trailing white space (space, \t, \n, \v, \f, \r) in
// place; a text of white space only becomes empty.
NBFUNC_EXPORT void trim(char* text);

// 1 when an item with exactly this key and this value is loaded, else 0.
// extra takes part only in the null test: 0 at once when key is null or
// when value and extra are both null; a null value never matches.
NBFUNC_EXPORT int isVelomirAllowItem(char* key, char* value, char* extra);

// Appends to values the value text (the table's own, not a copy) of every
// item whose key is exactly key, in file order, empty values included.
// Returns 1 when values is not empty afterwards (entries it held before
// count), else 0; a null key returns 0 and leaves values alone.
NBFUNC_EXPORT int getAllVelomirAllowItems(char* key, android::Vector<char*>& values);

// The second '.'-separated piece of a package name whose first piece is
// "com" (empty pieces skipped), else null. The text is cut in place: the
// '.' after each piece read is overwritten with a terminator.
//
//   "com.alpha.notes" -> "alpha"      "org.alpha.notes" -> null
//   "..com..alpha"    -> "alpha"      "com"             -> null
NBFUNC_EXPORT char* getCompanyFromPackage(char* packageName);
