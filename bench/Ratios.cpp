#include "Ratios.h"

namespace nbbench {

std::vector<Ratio>& ratios() {
    static std::vector<Ratio> all;
    return all;
}

}  // namespace nbbench
