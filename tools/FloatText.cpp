#include "FloatText.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace nbhost {

std::string floatText(float value) {
    if (isnan(value)) return signbit(value) ? "-nan" : "nan";
    char text[32];
    for (int precision = 6; precision <= 9; ++precision) {
        snprintf(text, sizeof(text), "%.*g", precision, static_cast<double>(value));
        if (strtof(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace nbhost
