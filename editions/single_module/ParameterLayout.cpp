// The single-module edition's parameter order: one flat list with bare names.
// The globals sit between the voices' algorithms and the Analog parameters,
// "Velocity Sensitivity On" between the Digital+ parameters and the mutes,
// and the modulators come last.

#include "ParameterLayout.h"

#include "DiagnosticsLog.h"

ParameterLayout createParameterLayout()
{
    DiagnosticsLog::writeLine ("parameter creation start");

    ParameterLayout layout;
    const juce::String noPrefix;
    const auto voiceIds = moduleVoiceIds (0);

    addVoiceSoundParameters (layout, voiceIds, noPrefix, edition::defaultAlgorithmIndex[0]);
    layout.add (makeOutputGainParameter (edition::outputGainId, "Output Gain"));
    layout.add (makeVelocitySensitivityParameter (edition::velocitySensitivityId, "Velocity Sensitivity"));
    addAnalogParameters (layout, voiceIds, noPrefix);
    addDigitalPlusParameters (layout, voiceIds, noPrefix);
    layout.add (makeVelocitySensitivityEnabledParameter (edition::velocitySensitivityEnabledId, "Velocity Sensitivity On"));
    addMuteParameters (layout, voiceIds, noPrefix);
    addModulationParameters (layout, moduleModulationIds (0), noPrefix);

    DiagnosticsLog::writeLine ("parameter creation end");
    return layout;
}
