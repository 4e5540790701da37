#include "audio/common/Tokenizer.h"

#include <string.h>

char* my_strtok_r(char* str, const char* delim, char** saveptr) {
    if (str == nullptr) {
        str = *saveptr;
        if (str == nullptr) return nullptr;
    }
    if (delim == nullptr) delim = "";

    // The C library's own scans for a set of bytes (a delimiter set of one
    // byte, the usual case, becomes a plain byte search there).
    str += strspn(str, delim);
    if (*str == '\0') {
        *saveptr = nullptr;
        return nullptr;
    }

    char* token = str;
    str += strcspn(str, delim);
    if (*str == '\0') {
        *saveptr = nullptr;
    } else {
        *str = '\0';
        *saveptr = str + 1;
    }
    return token;
}

char* my_strtok(char* str, const char* delim, char** saveptr) {
    return my_strtok_r(str, delim, saveptr);
}
