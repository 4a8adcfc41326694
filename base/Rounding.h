#pragma once
// Float-to-integer conversions: rounding is half to even (the processor's
// default mode, never std::round's half away from zero); truncation is toward zero.

#include <cmath>
#include <cstdint>

inline int32_t RoundToInt(double value) { return static_cast<int32_t>(std::nearbyint(value)); }
inline int64_t RoundToInt64(double value) { return static_cast<int64_t>(std::nearbyint(value)); }
inline int32_t TruncToInt(double value) { return static_cast<int32_t>(value); }
