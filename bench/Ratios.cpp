#include "Ratios.h"

#include <stdlib.h>

namespace nbbench {

std::vector<Ratio>& ratios() {
    static std::vector<Ratio> all;
    return all;
}

int meetsTarget(double value, const std::string& target) {
    if (target.size() < 3 || target[1] != '=' || (target[0] != '<' && target[0] != '>')) return -1;
    const char* text = target.c_str() + 2;
    char* end = nullptr;
    double limit = strtod(text, &end);
    if (end == text) return -1;
    return (target[0] == '>' ? value >= limit : value <= limit) ? 1 : 0;
}

}  // namespace nbbench
