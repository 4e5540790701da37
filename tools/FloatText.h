// Floats as text: the shortest decimal form that reads back as the same
// float ("960", "0.1", "-inf", "nan"); and as JSON, where a finite value is
// a number and NaN or an infinity, which JSON numbers cannot hold, is that
// text.
#pragma once

#include <string>

#include <json/json.h>

namespace nbhost {

std::string floatText(float value);
Json::Value floatJson(float value);

}  // namespace nbhost
