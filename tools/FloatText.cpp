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

Json::Value floatJson(float value) {
    const std::string text = floatText(value);
    if (!isfinite(value)) return Json::Value(text);
    // The double nearest the short text, so that 0.1f is written as 0.1.
    return Json::Value(strtod(text.c_str(), nullptr));
}

}  // namespace nbhost
