// The services' dump texts read into a Registry, through the shared dump
// parser in its found mode (support/dump/DumpParser.h says what it takes):
// the text a dump(fd) call writes, and the same block found amid other text
// (a bugreport, dumpsys output), fed one line at a time after its header.
#pragma once

#include <string>

#include "Registry.h"
#include "support/dump/DumpParser.h"

namespace nbhost {

class DumpReader {
public:
    using Side = nbdump::Side;
    using Step = nbdump::DumpParser::Step;
    static const char* header(Side side) { return nbdump::DumpParser::header(side); }
    static const char* sideName(Side side) { return nbdump::DumpParser::sideName(side); }
    static bool isHeader(const std::string& line, Side& side, std::string& indent) {
        return nbdump::DumpParser::isHeader(line, side, indent);
    }

    DumpReader(Side side, std::string indent = "")
        : mSide(side), mParser(side, nbdump::DumpParser::Mode::kFound, std::move(indent)) {}

    Step feed(const std::string& line, std::string& what) { return mParser.feed(line, what); }
    bool finish(std::string& what) { return mParser.finish(what); }

    // What was read so far.
    Registry registry() const { return registryOf(mSide, mParser.displays()); }

    // The whole text of one dump call (header first).
    static bool parseText(Side side, const std::string& text, Registry& registry,
                          std::string& what);

private:
    static Registry registryOf(Side side, const std::vector<nbdump::Display>& displays);

    Side mSide;
    nbdump::DumpParser mParser;
};

}  // namespace nbhost
