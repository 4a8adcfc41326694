/*
 * Prints a finite single with its shortest round-trip digits and parses those as a double;
 * infinities and NaN pass through.
 */
#include "base/JsonSingle.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

double JsonSingle(float value) {
    if (!std::isfinite(value)) return value;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::strtod(std::string(text, result.ptr).c_str(), nullptr);
}
