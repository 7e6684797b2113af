#include "FactoryPresets.h"

#include "KorvaldaAudioProcessor.h"

// The edition's factory presets are data (editions/<edition>/FactoryPresets):
// their names, and per preset the settings it makes after the reset to
// defaults, in order. Loading applies them.

juce::StringArray KorvaldaAudioProcessor::getFactoryPresetNames()
{
    juce::StringArray names;
    for (auto* name : factory_presets::names)
        names.add (name);
    return names;
}

void KorvaldaAudioProcessor::loadFactoryPreset (int index)
{
    if (index < 0 || index >= factory_presets::count)
        index = 0;

    const auto mirroring = mirroringModule1ToModule2();

    resetParametersToDefaults();
    for (const auto& setting : factory_presets::settingsOf (index))
        setParameterValue (setting.id, setting.value);

    setCurrentFactoryPreset (index);
    requestVoiceReset();
}
