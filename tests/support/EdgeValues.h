#pragma once

#include <cmath>
#include <limits>

// Floats at the edges that the engines' guards must get right, for the tests
// that hold a fast form (lanes side by side, a block step) to its scalar form
// bit for bit, including at values a render never reaches: zeros of both
// signs, values at and beside the metal engines' flush threshold 1e-12, the
// smallest denormal, the clamps' bounds and beyond, the largest finite values,
// infinities and NaNs of both signs, and values around the other engines'
// threshold.
inline const float kEdgeValues[] = {
    0.0f,
    -0.0f,
    1.0e-12f,
    std::nextafter (1.0e-12f, 0.0f),
    std::nextafter (1.0e-12f, 1.0f),
    -1.0e-12f,
    -std::nextafter (1.0e-12f, 0.0f),
    std::numeric_limits<float>::denorm_min(),
    1.0e-30f,
    0.25f,
    -3.5f,
    4.0f,
    -4.5f,
    7.9f,
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    // Around the other engines' threshold.
    5e-11f,
    -5e-11f,
    1e-10f,
    -2e-10f,
    3e-11f,
    0.5f,
    -3.0f,
    3.4e38f,
    -5.0f,
    2.0f,
};
