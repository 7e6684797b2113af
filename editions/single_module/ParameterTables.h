#pragma once

// The single-module edition's parameter ID tables (included by
// ParameterLayout.h only, after the shared counts and types). The one module's
// voice IDs carry the product prefix; the LFO, Function and envelope IDs carry
// no prefix at all.

// The voice IDs in the voice_id_slot layout.
inline constexpr std::array<const char*, moduleVoiceIdCount> voiceParameterIds {
    "korvalda_voice1_frequency", "korvalda_voice1_punch", "korvalda_voice1_tone", "korvalda_voice1_decay",
    "korvalda_voice1_volume", "korvalda_voice1_mute", "korvalda_voice1_algorithm",
    "korvalda_voice1_analog_attack", "korvalda_voice1_analog_drive",
    "korvalda_voice2_frequency", "korvalda_voice2_tone", "korvalda_voice2_snappy", "korvalda_voice2_decay",
    "korvalda_voice2_volume", "korvalda_voice2_mute", "korvalda_voice2_algorithm",
    "korvalda_voice2_analog_modes", "korvalda_voice2_analog_snap",
    "korvalda_voice3_frequency", "korvalda_voice3_tone", "korvalda_voice3_snappy", "korvalda_voice3_decay",
    "korvalda_voice3_volume", "korvalda_voice3_mute", "korvalda_voice3_algorithm",
    "korvalda_voice3_analog_spread", "korvalda_voice3_analog_drive",
    "korvalda_voice1_digitalplus_click", "korvalda_voice1_digitalplus_feedback",
    "korvalda_voice2_digitalplus_snap", "korvalda_voice2_digitalplus_resonance",
    "korvalda_voice3_digitalplus_spread", "korvalda_voice3_digitalplus_grit",
};

// Row N: voice N's LFO IDs (enable, rate, depth, shape, sync, division,
// destination, reset).
inline constexpr std::array<std::array<const char*, lfoIdsPerVoice>, 3> lfoParameterIds { {
    { "voice1_lfo_enable", "voice1_lfo_rate", "voice1_lfo_depth", "voice1_lfo_shape",
      "voice1_lfo_sync", "voice1_lfo_division", "voice1_lfo_destination", "voice1_lfo_reset" },
    { "voice2_lfo_enable", "voice2_lfo_rate", "voice2_lfo_depth", "voice2_lfo_shape",
      "voice2_lfo_sync", "voice2_lfo_division", "voice2_lfo_destination", "voice2_lfo_reset" },
    { "voice3_lfo_enable", "voice3_lfo_rate", "voice3_lfo_depth", "voice3_lfo_shape",
      "voice3_lfo_sync", "voice3_lfo_division", "voice3_lfo_destination", "voice3_lfo_reset" },
} };

// Row N: voice N's Function and envelope IDs (Function, attack, decay, depth,
// destination).
inline constexpr std::array<std::array<const char*, envelopeIdsPerVoice>, 3> envelopeParameterIds { {
    { "voice1_mod_type", "voice1_env_attack", "voice1_env_decay", "voice1_env_depth", "voice1_env_destination" },
    { "voice2_mod_type", "voice2_env_attack", "voice2_env_decay", "voice2_env_depth", "voice2_env_destination" },
    { "voice3_mod_type", "voice3_env_attack", "voice3_env_decay", "voice3_env_depth", "voice3_env_destination" },
} };

// The 13 modulation IDs of voice N: row N of each table above, one after the other.
inline constexpr std::array<const char*, moduleModulationIdCount> modulationParameterIds = []
{
    std::array<const char*, moduleModulationIdCount> ids {};
    size_t n = 0;
    for (size_t v = 0; v < 3; ++v)
    {
        for (auto* id : lfoParameterIds[v])
            ids[n++] = id;
        for (auto* id : envelopeParameterIds[v])
            ids[n++] = id;
    }
    return ids;
}();

// The edition's one module (every index names it).
constexpr VoiceIdTable moduleVoiceIds (int) noexcept
{
    return VoiceIdTable (voiceParameterIds);
}

constexpr ModulationIdTable moduleModulationIds (int) noexcept
{
    return ModulationIdTable (modulationParameterIds);
}

constexpr ModulationIdTable modulationIdsForVoiceIds (VoiceIdTable) noexcept
{
    return ModulationIdTable (modulationParameterIds);
}

// One module: no ID has a module-2 counterpart (nothing is ever mirrored).
constexpr const char* module2IdFor (std::string_view) noexcept
{
    return nullptr;
}
