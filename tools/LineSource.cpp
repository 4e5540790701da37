#include "LineSource.h"

#include "Output.h"
#include "Words.h"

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

void forEachWordLine(
    LineSource& in, Output& out,
    const std::function<std::string(const std::vector<std::string>& words, int line)>& handle) {
    std::string line, what;
    std::vector<std::string> words;
    while (in.next(line)) {
        if (!splitWords(line, words, what)) {
            if (!out.error(in.name(), in.lineNumber(), what)) return;
            continue;
        }
        if (words.empty()) continue;
        std::string error = handle(words, in.lineNumber());
        if (!error.empty() && !out.error(in.name(), in.lineNumber(), error)) return;
    }
}

}  // namespace nbhost
