#pragma once

#include <string>

#include <gtest/gtest.h>

#include "DiagnosticsLog.h"

// The processor as a test reads it itself, with the identification
// instruction and the system's own answers (each system's test fills it in
// its own way), to hold the log's processor line against.
struct OwnProcessorReading
{
    std::string vendor, model;
    unsigned int leaf1ecx = 0, leaf1edx = 0, leaf7ebx = 0;
    int logical = 0, physical = 0;
    // Whether the system runs AVX and AVX2 code (it saves their registers).
    bool systemAvx = false, systemAvx2 = false;
};

// Every field of the log's processor identity is what the test read.
inline void expectIdentityAsRead (const DiagnosticsLog::CpuIdentity& cpu, const OwnProcessorReading& own)
{
    EXPECT_EQ (cpu.vendor.toStdString(), own.vendor);
    EXPECT_FALSE (cpu.vendor.isEmpty());
    EXPECT_EQ (cpu.model.toStdString(), own.model);
    EXPECT_EQ (cpu.logicalProcessors, own.logical);
    EXPECT_EQ (cpu.physicalProcessors, own.physical);

    auto bit = [] (unsigned int reg, int n) { return (reg & (1u << n)) != 0; };
    EXPECT_EQ (cpu.sse, bit (own.leaf1edx, 25));
    EXPECT_EQ (cpu.sse2, bit (own.leaf1edx, 26));
    EXPECT_EQ (cpu.sse3, bit (own.leaf1ecx, 0));
    EXPECT_EQ (cpu.ssse3, bit (own.leaf1ecx, 9));
    EXPECT_EQ (cpu.sse41, bit (own.leaf1ecx, 19));
    EXPECT_EQ (cpu.sse42, bit (own.leaf1ecx, 20));
    EXPECT_EQ (cpu.avx, bit (own.leaf1ecx, 28) && own.systemAvx);
    EXPECT_EQ (cpu.avx2, bit (own.leaf7ebx, 5) && own.systemAvx2);

    // The line carries exactly these fields.
    EXPECT_EQ (DiagnosticsLog::cpuInfoText(), DiagnosticsLog::cpuInfoText (cpu));
    EXPECT_TRUE (DiagnosticsLog::cpuInfoText().contains ("model=\"" + juce::String (own.model) + "\""));
}
