// Pairs of benchmarks whose ratio is reported at the end of a run. Each
// side's figure is the median real time of its repetitions divided by a
// scale (for example the number of ids it handled), so
//   VALUE = (median(numerator) / numeratorScale) / (median(denominator) / denominatorScale).
#pragma once

#include <string>
#include <vector>

namespace nbbench {

struct Ratio {
    std::string name;
    std::string numerator;     // full benchmark name, as reported
    double numeratorScale;
    std::string denominator;
    double denominatorScale;
    std::string target;        // e.g. ">= 2", for the reader
};

std::vector<Ratio>& ratios();

// Registers a ratio at static-initialisation time:
//   static nbbench::RatioRegistration r{{"name", "BM_A", 1, "BM_B", 1, ">= 2"}};
struct RatioRegistration {
    explicit RatioRegistration(const Ratio& ratio) { ratios().push_back(ratio); }
};

}  // namespace nbbench
