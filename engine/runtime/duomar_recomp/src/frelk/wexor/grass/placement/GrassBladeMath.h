#pragma once
// The small numeric steps blade placement shares: a monotonic lerp (exact at both ends, never past b),
// smoothstep, the fractional part, and grid cells as int32 without undefined conversions.
#include <cmath>
#include <cstdint>
#include <limits>

namespace Frelk::Wexor {

inline float GrassLerp(float a, float b, float t) {
    if (t == 1.0f) {
        return b;
    }
    if ((a <= 0.0f && b >= 0.0f) || (b <= 0.0f && a >= 0.0f)) {
        return t * b + (1.0f - t) * a;
    }
    const float y = a + t * (b - a);
    return (t > 1.0f) == (b > a) ? (y > b ? y : b) : (y < b ? y : b);
}

inline float GrassSmoothstep(float t) {
    return t * t * (3.0f - 2.0f * t);
}

inline float GrassFrac(float x) {
    return x - std::trunc(x);
}
inline double GrassFrac(double x) {
    return x - std::trunc(x);
}

// floor(v) as int32, saturating at the int32 range; NaN gives 0.
inline std::int32_t GrassFloorCell(float v) {
    const float f = std::floor(v);
    if (!(f == f)) {
        return 0;
    }
    if (f <= -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (f >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(f);
}

}  // namespace Frelk::Wexor
