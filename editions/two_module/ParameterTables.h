#pragma once

// The two-module edition's parameter ID tables (included by ParameterLayout.h
// only, after the shared counts and types).

// Both modules' voice IDs back to back (module 1 at 0, module 2 at 33), in
// the voice_id_slot layout.
// clang-format off
inline constexpr std::array<const char*, 2 * moduleVoiceIdCount> allModuleVoiceIds {
    "m1_voice1_frequency", "m1_voice1_punch", "m1_voice1_tone", "m1_voice1_decay",
    "m1_voice1_volume", "m1_voice1_mute", "m1_voice1_algorithm",
    "m1_voice1_analog_attack", "m1_voice1_analog_drive",
    "m1_voice2_frequency", "m1_voice2_tone", "m1_voice2_snappy", "m1_voice2_decay",
    "m1_voice2_volume", "m1_voice2_mute", "m1_voice2_algorithm",
    "m1_voice2_analog_modes", "m1_voice2_analog_snap",
    "m1_voice3_frequency", "m1_voice3_tone", "m1_voice3_snappy", "m1_voice3_decay",
    "m1_voice3_volume", "m1_voice3_mute", "m1_voice3_algorithm",
    "m1_voice3_analog_spread", "m1_voice3_analog_drive",
    "m1_voice1_digitalplus_click", "m1_voice1_digitalplus_feedback",
    "m1_voice2_digitalplus_snap", "m1_voice2_digitalplus_resonance",
    "m1_voice3_digitalplus_spread", "m1_voice3_digitalplus_grit",

    "m2_voice1_frequency", "m2_voice1_punch", "m2_voice1_tone", "m2_voice1_decay",
    "m2_voice1_volume", "m2_voice1_mute", "m2_voice1_algorithm",
    "m2_voice1_analog_attack", "m2_voice1_analog_drive",
    "m2_voice2_frequency", "m2_voice2_tone", "m2_voice2_snappy", "m2_voice2_decay",
    "m2_voice2_volume", "m2_voice2_mute", "m2_voice2_algorithm",
    "m2_voice2_analog_modes", "m2_voice2_analog_snap",
    "m2_voice3_frequency", "m2_voice3_tone", "m2_voice3_snappy", "m2_voice3_decay",
    "m2_voice3_volume", "m2_voice3_mute", "m2_voice3_algorithm",
    "m2_voice3_analog_spread", "m2_voice3_analog_drive",
    "m2_voice1_digitalplus_click", "m2_voice1_digitalplus_feedback",
    "m2_voice2_digitalplus_snap", "m2_voice2_digitalplus_resonance",
    "m2_voice3_digitalplus_spread", "m2_voice3_digitalplus_grit",
};
// clang-format on

// Both modules' modulation IDs back to back (module 1 at 0, module 2 at 39).
// Per voice: eight LFO IDs, then the Function and envelope IDs, which number
// the voices 1..6 across the modules.
// clang-format off
inline constexpr std::array<const char*, 2 * moduleModulationIdCount> allModuleModulationIds {
    "m1_voice1_lfo_enable", "m1_voice1_lfo_rate", "m1_voice1_lfo_depth", "m1_voice1_lfo_shape",
    "m1_voice1_lfo_sync", "m1_voice1_lfo_division", "m1_voice1_lfo_destination", "m1_voice1_lfo_reset",
    "voice1_mod_type", "voice1_env_attack", "voice1_env_decay", "voice1_env_depth", "voice1_env_destination",
    "m1_voice2_lfo_enable", "m1_voice2_lfo_rate", "m1_voice2_lfo_depth", "m1_voice2_lfo_shape",
    "m1_voice2_lfo_sync", "m1_voice2_lfo_division", "m1_voice2_lfo_destination", "m1_voice2_lfo_reset",
    "voice2_mod_type", "voice2_env_attack", "voice2_env_decay", "voice2_env_depth", "voice2_env_destination",
    "m1_voice3_lfo_enable", "m1_voice3_lfo_rate", "m1_voice3_lfo_depth", "m1_voice3_lfo_shape",
    "m1_voice3_lfo_sync", "m1_voice3_lfo_division", "m1_voice3_lfo_destination", "m1_voice3_lfo_reset",
    "voice3_mod_type", "voice3_env_attack", "voice3_env_decay", "voice3_env_depth", "voice3_env_destination",

    "m2_voice1_lfo_enable", "m2_voice1_lfo_rate", "m2_voice1_lfo_depth", "m2_voice1_lfo_shape",
    "m2_voice1_lfo_sync", "m2_voice1_lfo_division", "m2_voice1_lfo_destination", "m2_voice1_lfo_reset",
    "voice4_mod_type", "voice4_env_attack", "voice4_env_decay", "voice4_env_depth", "voice4_env_destination",
    "m2_voice2_lfo_enable", "m2_voice2_lfo_rate", "m2_voice2_lfo_depth", "m2_voice2_lfo_shape",
    "m2_voice2_lfo_sync", "m2_voice2_lfo_division", "m2_voice2_lfo_destination", "m2_voice2_lfo_reset",
    "voice5_mod_type", "voice5_env_attack", "voice5_env_decay", "voice5_env_depth", "voice5_env_destination",
    "m2_voice3_lfo_enable", "m2_voice3_lfo_rate", "m2_voice3_lfo_depth", "m2_voice3_lfo_shape",
    "m2_voice3_lfo_sync", "m2_voice3_lfo_division", "m2_voice3_lfo_destination", "m2_voice3_lfo_reset",
    "voice6_mod_type", "voice6_env_attack", "voice6_env_decay", "voice6_env_depth", "voice6_env_destination",
};
// clang-format on

// moduleIndex 0 is module 1, 1 is module 2.
constexpr VoiceIdTable moduleVoiceIds (int moduleIndex) noexcept
{
    return VoiceIdTable (allModuleVoiceIds.data() + (moduleIndex == 1 ? moduleVoiceIdCount : 0), moduleVoiceIdCount);
}

constexpr ModulationIdTable moduleModulationIds (int moduleIndex) noexcept
{
    return ModulationIdTable (allModuleModulationIds.data() + (moduleIndex == 1 ? moduleModulationIdCount : 0),
                              moduleModulationIdCount);
}

// Module 2's modulation IDs for module 2's voice table (recognised by its first
// entry), module 1's for every other table.
constexpr ModulationIdTable modulationIdsForVoiceIds (VoiceIdTable voiceIds) noexcept
{
    return moduleModulationIds (std::string_view (voiceIds[0]) == "m2_voice1_frequency" ? 1 : 0);
}

// Module 2's counterpart of a module-1 ID (a global maps to itself); nullptr
// when module 1's list does not hold the ID.
const char* module2IdFor (std::string_view id) noexcept;
