#include "LineSource.h"

namespace nbhost {

LineSource::LineSource(const std::string& path)
    : mName(path == "-" ? "<stdin>" : path),
      mFile(path == "-" ? stdin : fopen(path.c_str(), "re")),
      mOwned(path != "-") {}

LineSource::~LineSource() {
    if (mOwned && mFile) fclose(mFile);
}

bool LineSource::next(std::string& line) {
    line.clear();
    if (mFile == nullptr) return false;
    int c;
    bool any = false;
    while ((c = fgetc(mFile)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++mLine;
    return true;
}

}  // namespace nbhost
