#include "FusedMath.h"

#include <array>
#include <cmath>

// The tables are formed once, when the library loads, in extended precision
// (x87 long double, 64-bit significand) and rounded to double.
namespace precise::fused
{
namespace
{
    std::array<SinePoint, 513> makeSinePoints() noexcept
    {
        std::array<SinePoint, 513> points {};
        for (int j = 0; j < 513; ++j)
        {
            const long double x = static_cast<long double> (j) / 64.0L;
            points[static_cast<size_t> (j)] = { static_cast<double> (sinl (x)), static_cast<double> (cosl (x)) };
        }
        return points;
    }

    // tanh' = 1 - tanh^2 gives the Taylor coefficients about a point one
    // from the other: (k + 1) c[k + 1] = [k == 0] - sum of c[i] c[k - i].
    std::array<TanhPoint, 65> makeTanhPoints() noexcept
    {
        std::array<TanhPoint, 65> points {};
        for (int j = 0; j <= 32; ++j)
        {
            long double c[16] {};
            c[0] = tanhl (static_cast<long double> (j) / 4.0L);
            for (int k = 0; k < 15; ++k)
            {
                long double sum = 0.0L;
                for (int i = 0; i <= k; ++i)
                    sum += c[i] * c[k - i];
                c[k + 1] = ((k == 0 ? 1.0L : 0.0L) - sum) / static_cast<long double> (k + 1);
            }
            for (int k = 0; k < 16; ++k)
            {
                const double d = static_cast<double> (c[k]);
                points[static_cast<size_t> (32 + j)].c[k] = d;
                if (j > 0)
                    points[static_cast<size_t> (32 - j)].c[k] = k % 2 == 0 ? -d : d;
            }
        }
        return points;
    }
} // namespace

const std::array<SinePoint, 513> sinePoints = makeSinePoints();
const std::array<TanhPoint, 65> tanhPoints = makeTanhPoints();
} // namespace precise::fused
