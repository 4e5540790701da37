#include "DumpText.h"

#include <stdio.h>

namespace nbhost {

std::string dumpText(const std::function<void(int fd)>& dump) {
    FILE* file = tmpfile();
    if (file == nullptr) return "";
    fflush(file);
    dump(fileno(file));
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

}  // namespace nbhost
