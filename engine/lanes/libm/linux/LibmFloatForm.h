#pragma once

#include <cmath>

// The Linux form of LibmFloat.h: the C library's functions themselves,
// inline, so that the compiler sees exactly the calls it always saw.
namespace libm_float
{
inline float sin (float x) noexcept { return std::sin (x); }
inline float cos (float x) noexcept { return std::cos (x); }
inline float tan (float x) noexcept { return std::tan (x); }
inline float exp (float x) noexcept { return std::exp (x); }
inline float pow (float x, float y) noexcept { return std::pow (x, y); }
} // namespace libm_float
