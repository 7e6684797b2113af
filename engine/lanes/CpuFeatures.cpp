#include "CpuFeatures.h"

#include <atomic>

namespace cpu_features
{
namespace
{
    std::atomic<bool> wideAllowed { true };

    // GCC's own detection (libgcc, linked statically on every platform, also
    // by mingw-w64) reads CPUID leaf 7 with ECX = 0 and reports AVX2 and FMA
    // only when the operating system saves the AVX register state (OSXSAVE
    // set, XCR0 bits 1 and 2 from XGETBV), so it holds on Windows as on
    // Linux; tests/windows/test_cpu_features.cpp checks it there.
    bool detectWide() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
#else
        return false;
#endif
    }

    // Found when the library loads, so the audio thread's first block takes
    // no initialisation guard.
    const bool wideDetected = detectWide();
} // namespace

bool avx2FmaUsable() noexcept { return detectWide(); }

bool wideLanes() noexcept
{
    return wideDetected && wideAllowed.load (std::memory_order_relaxed);
}

void allowWideLanes (bool allowed) noexcept { wideAllowed.store (allowed, std::memory_order_relaxed); }
} // namespace cpu_features
