#pragma once

#include <gtest/gtest.h>

#include "lanes/CpuFeatures.h"

// Runs a test body once in each form of the engines' lane kernels: the AVX2
// one (where the processor has it; otherwise this run repeats the baseline
// form) and the baseline one. body (wide) is told which form it runs.
template <typename Body>
void forBothForms (Body&& body)
{
    struct Restore
    {
        ~Restore() { cpu_features::allowWideLanes (true); }
    } restore;
    for (bool wide : { true, false })
    {
        SCOPED_TRACE (wide ? "wide form (where available)" : "baseline form");
        cpu_features::allowWideLanes (wide);
        if constexpr (requires { body (wide); })
            body (wide);
        else
            body();
    }
}
