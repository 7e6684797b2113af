#include "lanes/LibmFloat.h"

#include "lanes/CpuFeatures.h"

extern "C"
{
    float korvalda_libm_baseline_sinf (float);
    float korvalda_libm_baseline_cosf (float);
    float korvalda_libm_baseline_expf (float);
    float korvalda_libm_baseline_powf (float, float);
    float korvalda_libm_fma_sinf (float);
    float korvalda_libm_fma_cosf (float);
    float korvalda_libm_fma_expf (float);
    float korvalda_libm_fma_powf (float, float);
    float korvalda_libm_tanf (float);
}

namespace libm_float
{
namespace
{
    // glibc's choice for x86-64: FMA and AVX2 both usable (the processor has
    // them and the operating system saves the AVX state). Found when the
    // library loads.
    const bool useFma = cpu_features::avx2FmaUsable();
} // namespace

float sin (float x) noexcept { return useFma ? korvalda_libm_fma_sinf (x) : korvalda_libm_baseline_sinf (x); }
float cos (float x) noexcept { return useFma ? korvalda_libm_fma_cosf (x) : korvalda_libm_baseline_cosf (x); }
float tan (float x) noexcept { return korvalda_libm_tanf (x); }
float exp (float x) noexcept { return useFma ? korvalda_libm_fma_expf (x) : korvalda_libm_baseline_expf (x); }
float pow (float x, float y) noexcept { return useFma ? korvalda_libm_fma_powf (x, y) : korvalda_libm_baseline_powf (x, y); }
bool fmaForm() noexcept { return useFma; }
} // namespace libm_float
