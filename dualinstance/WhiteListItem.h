// One item of the clone profile table (dualinstance/WhiteList.h), in a
// header of its own so that the library's table loader can build items
// without depending on the functions that own the process-wide table.
#pragma once

// One profile item. Both texts are 127-byte zero-filled buffers owned by the
// table; value is never null (an empty text when the line has one word).
struct WhiteListItem {
    char* key;
    char* value;
};
