// The engine picks its AVX2 + FMA block forms from cpu_features::wideLanes().
// On Windows that must hold only when the processor has both and the
// operating system saves the AVX register state (OSXSAVE and XCR0 bits 1 and
// 2), read here directly with CPUID and XGETBV, leaf 7 with ECX set to 0.

#include "lanes/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <cstdint>
#include <cstdio>

namespace
{
bool processorAndSystemRunAvx2Fma()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count (1, 0, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    const bool fma = (ecx & (1u << 12)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    if (! (fma && avx && osxsave))
        return false;
    uint32_t xcr0Low = 0, xcr0High = 0;
    // clang-format off
    asm volatile ("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    // clang-format on
    if ((xcr0Low & 6u) != 6u)
        return false;
    if (__get_cpuid_count (7, 0, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (ebx & (1u << 5)) != 0;
}
} // namespace

TEST (WindowsCpuFeatures, WideLanesFollowProcessorAndOperatingSystem)
{
    const bool expected = processorAndSystemRunAvx2Fma();
    std::printf ("AVX2 + FMA usable here: %s\n", expected ? "yes" : "no (only the baseline forms run)");
    cpu_features::allowWideLanes (true);
    EXPECT_EQ (cpu_features::wideLanes(), expected);
    cpu_features::allowWideLanes (false);
    EXPECT_FALSE (cpu_features::wideLanes());
    cpu_features::allowWideLanes (true);
}
