// The policy's "Smart Audio Info:" block and the mixer's "Smart Info:" block
// may stand anywhere in the files given, in any order, amid any other text;
// each is read with the same reader that reads a replay's dumps.
#include "DumpsCommand.h"

#include <stdio.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DumpReader.h"
#include "HtmlPage.h"
#include "LineSource.h"
#include "Output.h"
#include "Registry.h"
#include "ReplayHistory.h"

namespace nbhost {

namespace {

const char kDescription[] =
    "Finds the audio policy's dump (the block that starts \"Smart Audio Info:\") and\n"
    "the mixer's dump (\"Smart Info:\") in bugreports or dumpsys output, in any\n"
    "order and amid any other text, in one FILE or spread over several, reads\n"
    "both into registries and prints where they differ: a display or stack only\n"
    "one side holds, a stack's ids, a stack's mute flag.\n"
    "\n"
    "A block line that cannot be read is an error with its FILE:LINE; a block\n"
    "that is missing is said so. The exit status is 0 when both blocks were\n"
    "read (differences or not), 1 when one is missing or unreadable, 2 for bad\n"
    "arguments or a file that cannot be read.\n";

struct Block {
    bool found = false;
    bool readable = false;
    std::string file;
    int line = 0;
    Registry registry;
};

std::string counts(const Registry& registry) {
    size_t stacks = 0, ids = 0;
    for (const auto& d : registry.displays) {
        stacks += d.second.stacks.size();
        for (const auto& s : d.second.stacks) ids += s.second.ids.size();
    }
    auto plural = [](size_t n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    return plural(registry.displays.size(), "display") + ", " + plural(stacks, "stack") + ", " +
           plural(ids, "id");
}

}  // namespace

int runDumps(int argc, char** argv) {
    CommandLine args(
        "dumps", "FILE...",
        {{"html", "FILE", "also write the two registries as an HTML page"},
         {"before", "FILE", "also compare each registry with its dump in FILE, taken before"}},
        kDescription);
    int status = args.parse(argc, argv, 1, SIZE_MAX);
    if (status >= 0) return status;
    Output out(args.json(), args.strict());
    bool stop = false;
    // Finds and reads the two blocks in paths; a status to return when a
    // file cannot be read, else -1.
    auto readBlocks = [&](const std::vector<std::string>& paths, Block(&blocks)[2]) {
        int status = -1;
        for (const std::string& path : paths) {
            if (stop) break;
            LineSource in(path);
            if ((status = checkInput(in, "dumps")) >= 0) return status;
            std::string line, what;
            std::unique_ptr<DumpReader> reader;
            Block* current = nullptr;
            bool pending = false;  // line still to be looked at as a header
            auto close = [&]() {
                if (current && reader && reader->finish(what)) {
                    current->readable = true;
                    current->registry = reader->registry();
                } else if (current && reader) {
                    if (!out.error(in.name(), in.lineNumber(), what)) stop = true;
                }
                reader.reset();
                current = nullptr;
            };
            while (!stop && (pending || in.next(line))) {
                pending = false;
                if (reader) {
                    DumpReader::Step step = reader->feed(line, what);
                    if (step == DumpReader::Step::kRead) continue;
                    if (step == DumpReader::Step::kError) {
                        reader.reset();
                        current = nullptr;
                        if (!out.error(in.name(), in.lineNumber(), what)) stop = true;
                        continue;
                    }
                    close();
                    pending = true;  // the line after the block may start the other
                    continue;
                }
                DumpReader::Side side;
                std::string indent;
                if (!DumpReader::isHeader(line, side, indent)) continue;
                Block& block = blocks[side == DumpReader::Side::kPolicy ? 0 : 1];
                if (block.found) {
                    if (!out.error(in.name(), in.lineNumber(),
                                   std::string("a second \"") + DumpReader::header(side) +
                                       "\" block (the first is at " + block.file + ":" +
                                       std::to_string(block.line) +
                                       "); only the first is compared"))
                        stop = true;
                    continue;
                }
                block.found = true;
                block.file = in.name();
                block.line = in.lineNumber();
                reader.reset(new DumpReader(side, indent));
                current = &block;
            }
            if ((status = checkInput(in, "dumps")) >= 0) return status;
            close();
        }
        return status;
    };
    Block blocks[2];  // policy, mixer
    if ((status = readBlocks(args.operands(), blocks)) >= 0) return status;
    ReplayHistory history;
    bool missing = false;
    for (int i = 0; i < 2; ++i) {
        const DumpReader::Side side = i == 0 ? DumpReader::Side::kPolicy : DumpReader::Side::kMixer;
        const Block& block = blocks[i];
        const std::string name = std::string(DumpReader::sideName(side)) + " dump (\"" +
                                 DumpReader::header(side) + "\")";
        Json::Value object = jsonObject({{"kind", "block"}, {"side", DumpReader::sideName(side)}});
        if (!block.found) {
            std::string files;
            for (const std::string& f : args.operands()) files += (files.empty() ? "" : ", ") + f;
            object["found"] = false;
            out.record("no " + name + " in " + files, object);
            missing = true;
            continue;
        }
        jsonAdd(object, {{"found", true},
                         {"file", block.file},
                         {"line", block.line},
                         {"readable", block.readable}});
        if (!block.readable) {
            out.record(
                name + " at " + block.file + ":" + std::to_string(block.line) + ": cannot be read",
                object);
            missing = true;
            continue;
        }
        object["displays"] = block.registry.displays.size();
        out.record(name + " at " + block.file + ":" + std::to_string(block.line) + ": " +
                       counts(block.registry),
                   object);
    }
    size_t open = 0;
    if (!missing) {
        const Registry& policy = blocks[0].registry;
        const Registry& mixer = blocks[1].registry;
        HistoryEvent read;
        read.kind = "dump";
        read.text = "policy dump at " + blocks[0].file + ":" + std::to_string(blocks[0].line) +
                    ", mixer dump at " + blocks[1].file + ":" + std::to_string(blocks[1].line);
        history.add(read);
        for (const Difference& d : compareRegistries(policy, mixer)) {
            ++open;
            out.record("difference: " + d.subject + ": " + d.text, {{"kind", "difference"},
                                                                    {"subject", d.subject},
                                                                    {"aspect", d.aspect},
                                                                    {"text", d.text}});
            HistoryEvent drift;
            drift.kind = "drift";
            drift.text = "drift: " + d.subject + ": " + d.text;
            drift.reason = "open";
            history.add(drift);
        }
        // Each pid's place, for the page only: one pass over each registry.
        const auto mixerPlaces =
            args.has("html") ? mixer.firstPlaces() : decltype(mixer.firstPlaces())();
        const auto policyPlaces =
            args.has("html") ? policy.firstPlaces() : decltype(policy.firstPlaces())();
        std::set<uint32_t> pids;
        for (const auto& entry : mixerPlaces) pids.insert(entry.first);
        for (const auto& entry : policyPlaces) pids.insert(entry.first);
        history.setLanes(policy, mixer, 0);
        for (uint32_t pid : pids) {
            PidState state;
            const auto m = mixerPlaces.find(pid);
            const auto p = policyPlaces.find(pid);
            if (m != mixerPlaces.end()) state.mixer = {true, m->second.first, m->second.second};
            if (p != policyPlaces.end()) state.policy = {true, p->second.first, p->second.second};
            state.muted = state.mixer.held &&
                          mixer.displays.at(state.mixer.display).stacks.at(state.mixer.stack).muted;
            history.setState(pid, state, 0);
        }
        out.record("summary: " + std::to_string(open) +
                       (open == 1 ? " difference" : " differences") + " between the two dumps",
                   {{"kind", "summary"}, {"differences", open}, {"errors", out.errors()}});
    } else {
        out.record("summary: no comparison, a dump is missing or unreadable",
                   {{"kind", "summary"}, {"differences", Json::Value()}, {"errors", out.errors()}});
    }
    if (args.has("before")) {
        // The same device before and after: what each registry gained and lost.
        Block before[2];
        if ((status = readBlocks({args.value("before")}, before)) >= 0) return status;
        for (int i = 0; i < 2; ++i) {
            const char* side =
                DumpReader::sideName(i == 0 ? DumpReader::Side::kPolicy : DumpReader::Side::kMixer);
            if (!before[i].readable || !blocks[i].readable) {
                out.record(std::string("before and after: no comparison of the ") + side +
                               " dumps, one is missing or unreadable",
                           {{"kind", "change"}, {"side", side}, {"changes", Json::Value()}});
                missing = true;
                continue;
            }
            const std::vector<Difference> changes = compareRegistries(
                before[i].registry, blocks[i].registry, "dump before", "dump after");
            out.record(std::string("before and after: the ") + side + " dump at " + before[i].file +
                           ":" + std::to_string(before[i].line) + " against " + blocks[i].file +
                           ":" + std::to_string(blocks[i].line) + ": " +
                           std::to_string(changes.size()) +
                           (changes.size() == 1 ? " change" : " changes"),
                       {{"kind", "changes"},
                        {"side", side},
                        {"changes", static_cast<int>(changes.size())}});
            for (const Difference& d : changes)
                out.record("  change: " + d.subject + ": " + d.text, {{"kind", "change"},
                                                                      {"side", side},
                                                                      {"subject", d.subject},
                                                                      {"aspect", d.aspect},
                                                                      {"text", d.text}});
        }
    }
    if (args.has("html")) {
        std::string problem;
        DumpPair pair;
        if (blocks[0].found && blocks[0].readable && blocks[1].found && blocks[1].readable)
            pair = {&blocks[0].registry, &blocks[1].registry};
        if (!writeHtmlPage(history, "nbfunc-host dumps", args.value("html"), problem, pair)) {
            fprintf(stderr, "nbfunc-host dumps: %s\n", problem.c_str());
            return 2;
        }
    }
    return missing || out.errors() > 0 ? 1 : 0;
}

}  // namespace nbhost
