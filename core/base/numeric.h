#pragma once
// Number conversions shared by the script-facing code.
#include <cmath>
#include <limits>

// The number truncated toward zero and saturated to int; NaN gives 0.
inline int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The wide value saturated to int.
inline int SaturateToInt(long long v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
// a + b and a - b saturated to int.
inline int SaturatedAdd(int a, int b) { return SaturateToInt(static_cast<long long>(a) + b); }
inline int SaturatedSub(int a, int b) { return SaturateToInt(static_cast<long long>(a) - b); }
