// Runs every benchmark with repetitions (10 unless the command line says
// otherwise), the repetitions of all benchmarks interleaved in random order
// (so that a change of the machine's load falls on both sides of a pair
// alike), then prints one `ratio NAME VALUE` line per registered pair, from
// the medians of both sides' repetitions in this same run, with whether the
// value meets its target.
//
// Counted mode (NBFUNC_BENCH_ITERATIONS set, under callgrind; see Counted.h
// and scripts/bench-ir.sh): each benchmark runs its fixed iterations once,
// in order, its instruction count is dumped under its run name, and a line
// `counted NAME ITERATIONS` (or `skipped NAME WHY`) names it; no ratio
// lines. With --nbfunc_ratios
// the program only lists the registered pairs, one
// `pair NAME NUMERATOR NUMERATOR_SCALE DENOMINATOR DENOMINATOR_SCALE OR_DENOMINATORS`
// line each (the further denominators joined by commas, "-" for none).
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Counted.h"
#include "Ratios.h"
#include "support/logcapture/LogCapture.h"

namespace {

// Keeps the median time (ns) of each benchmark, and why a benchmark was
// skipped, while printing as usual. The time is the CPU time of this
// process's thread, which time slices given to other processes on a shared
// machine do not inflate; benchmarks that time another process as well
// (UseRealTime, "/real_time" in their names) count real time.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Counters inline (the benchmarks' counters differ, and interleaved
    // runs would repeat a table header before nearly every line); colour
    // only on a terminal.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        if (nbbench::countedRounds() > 0) {
            for (const Run& run : runs) {
                const std::string name = run.run_name.str();
                CALLGRIND_DUMP_STATS_AT(name.c_str());
                if (run.error_occurred) {
                    printf("skipped %s %s\n", name.c_str(), run.error_message.c_str());
                } else {
                    printf("counted %s %lld\n", name.c_str(),
                           static_cast<long long>(run.iterations));
                }
            }
            fflush(stdout);
            return;
        }
        for (const Run& run : runs) {
            if (run.error_occurred) {
                skipped[run.run_name.str()] = run.error_message;
            } else if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                       (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                medians[run.run_name.str()] = timeOf(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
    std::map<std::string, std::string> skipped;

private:
    static double timeOf(const Run& run) {
        return run.run_name.time_type.empty() ? run.GetAdjustedCPUTime()
                                              : run.GetAdjustedRealTime();
    }
};

bool given(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], flag, strlen(flag)) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    nbtest::setLogEcho(false);
    if (given(argc, argv, "--nbfunc_ratios")) {
        for (const nbbench::Ratio& ratio : nbbench::ratios()) {
            std::string others;
            for (const std::string& other : ratio.orDenominators)
                others += (others.empty() ? "" : ",") + other;
            printf("pair %s %s %g %s %g %s\n", ratio.name.c_str(), ratio.numerator.c_str(),
                   ratio.numeratorScale, ratio.denominator.c_str(), ratio.denominatorScale,
                   others.empty() ? "-" : others.c_str());
        }
        return 0;
    }
    const bool counting = nbbench::countedRounds() > 0;
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=10";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char once[] = "--benchmark_repetitions=1";
    static char inOrder[] = "--benchmark_enable_random_interleaving=false";
    if (counting) {
        args.push_back(once);
        args.push_back(inOrder);
    } else if (!given(argc, argv, "--benchmark_repetitions")) {
        args.push_back(repetitions);
        args.push_back(aggregates);
    }
    if (!counting && !given(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleaving);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (counting) return 0;

    for (const nbbench::Ratio& ratio : nbbench::ratios()) {
        auto a = reporter.medians.find(ratio.numerator);
        auto b = reporter.medians.find(ratio.denominator);
        // The largest of the floors; none when any of them is missing.
        for (const std::string& name : ratio.orDenominators) {
            if (b == reporter.medians.end()) break;
            auto other = reporter.medians.find(name);
            if (other == reporter.medians.end() || other->second > b->second) b = other;
        }
        if (a == reporter.medians.end() || b == reporter.medians.end() || b->second <= 0) {
            std::string why = "not run";
            std::vector<const std::string*> sides = {&ratio.numerator, &ratio.denominator};
            for (const std::string& other : ratio.orDenominators) sides.push_back(&other);
            for (const std::string* side : sides) {
                auto skip = reporter.skipped.find(*side);
                if (skip != reporter.skipped.end()) why = *side + " skipped: " + skip->second;
            }
            printf("ratio %s n/a (%s)\n", ratio.name.c_str(), why.c_str());
            continue;
        }
        double value = (a->second / ratio.numeratorScale) / (b->second / ratio.denominatorScale);
        int met = nbbench::meetsTarget(value, ratio.target);
        if (met < 0) {
            printf("ratio %s %.3f   (reported, no target)\n", ratio.name.c_str(), value);
        } else {
            printf("ratio %s %.3f   (target %s: %s)\n", ratio.name.c_str(), value,
                   ratio.target.c_str(), met ? "met" : "MISSED");
        }
    }
    return 0;
}
