#pragma once

#include <cstdint>

#include "voice/DrumModule.h"

// The tests' view of a drum module's private state (the module names this
// struct its friend): its voices, read position, mute fades, pending
// parameters and trigger queue. Production code reads the module only
// through its public monitoring calls.
struct DrumModuleTestAccess
{
    static const DrumVoice& voice (const DrumModule& m, int v) noexcept { return m.voice[(size_t) v]; }
    static EngineKind voiceEngine (const DrumModule& m, int v) noexcept { return voice (m, v).engineKind; }
    // Triggers the voice started since the last beginBlock.
    static int32_t voiceTriggerCount (const DrumModule& m, int v) noexcept { return voice (m, v).triggerCount; }
    static double resamplePosition (const DrumModule& m) noexcept { return m.resamplePos; }
    static double framesRendered (const DrumModule& m) noexcept { return m.framesRendered; }
    static float muteFade (const DrumModule& m, int v) noexcept { return m.muteFade[(size_t) v]; }
    static float muteFadeStep (const DrumModule& m) noexcept { return m.muteFadeStep; }
    static bool muteResetDone (const DrumModule& m, int v) noexcept { return m.muteResetDone[(size_t) v]; }
    static bool pending (const DrumModule& m, int v) noexcept { return m.pendingFlag[(size_t) v]; }
    static uint64_t queueCount (const DrumModule& m) noexcept { return m.queueCount; }
    static const TriggerEvent& queuedEvent (const DrumModule& m, int index) noexcept { return m.queue[(size_t) index]; }
};
