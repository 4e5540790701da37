// Pairs of benchmarks whose ratio is reported at the end of a run. Each
// side's figure is the median time of its repetitions (CPU time, or real
// time for benchmarks that use it) divided by a scale (for example the
// number of ids it handled), so
//   VALUE = (median(numerator) / numeratorScale) / (median(denominator) / denominatorScale).
//
// With orDenominators, the largest of all the denominators' figures is used.
//
// The target reads ">= X" or "<= X"; an empty target marks a figure that is
// only reported.
#pragma once

#include <string>
#include <vector>

namespace nbbench {

struct Ratio {
    std::string name;
    std::string numerator;  // full benchmark name, as reported
    double numeratorScale;
    std::string denominator;
    double denominatorScale;
    std::string target;  // ">= 2", "<= 1.5", or "" for none
    // When given, further denominators: the largest of all the figures
    // divides (a bound made of several floors, the largest of which holds).
    std::vector<std::string> orDenominators = {};
};

std::vector<Ratio>& ratios();

// Registers a ratio at static-initialisation time:
//   static nbbench::RatioRegistration r{{"name", "BM_A", 1, "BM_B", 1, ">= 2"}};
struct RatioRegistration {
    explicit RatioRegistration(const Ratio& ratio) { ratios().push_back(ratio); }
};

// Whether value meets target: 1 met, 0 missed, -1 when the target is empty
// or cannot be read.
int meetsTarget(double value, const std::string& target);

}  // namespace nbbench
