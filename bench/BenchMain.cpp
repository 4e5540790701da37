// Runs every benchmark with repetitions (10 unless the command line says
// otherwise), then prints one `ratio NAME VALUE` line per registered pair,
// from the medians of both sides' repetitions in this same run.
#include <benchmark/benchmark.h>
#include <standin/LogSink.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "Ratios.h"

namespace {

// Keeps the median real time (ns) of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    standin_log_set_stderr(0);
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
    }
    static char repetitions[] = "--benchmark_repetitions=10";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregates);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const nbbench::Ratio& ratio : nbbench::ratios()) {
        auto a = reporter.medians.find(ratio.numerator);
        auto b = reporter.medians.find(ratio.denominator);
        if (a == reporter.medians.end() || b == reporter.medians.end() || b->second <= 0) {
            printf("ratio %s n/a (not run)\n", ratio.name.c_str());
            continue;
        }
        double value = (a->second / ratio.numeratorScale) / (b->second / ratio.denominatorScale);
        printf("ratio %s %.3f   (target %s)\n", ratio.name.c_str(), value, ratio.target.c_str());
    }
    return 0;
}
