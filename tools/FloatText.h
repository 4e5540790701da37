// Floats as text: the shortest decimal form that reads back as the same
// float ("960", "0.1", "-inf", "nan").
#pragma once

#include <string>

namespace nbhost {

std::string floatText(float value);

}  // namespace nbhost
