// The two-module edition's parameter order: per module its voice and then its
// modulation parameters, names prefixed with the module's name; the globals last.

#include "ParameterLayout.h"

#include "DiagnosticsLog.h"

ParameterLayout createParameterLayout()
{
    DiagnosticsLog::writeLine ("parameter creation start");

    ParameterLayout layout;
    for (int m = 0; m < edition::moduleCount; ++m)
    {
        // Each module gets the same parameter names with its own name and a space in front. The
        // default algorithm is taken per module from defaultAlgorithmIndex.
        const auto namePrefix = juce::String (edition::moduleNames[(size_t) m]) + " ";
        const auto voiceIds = moduleVoiceIds (m);
        addVoiceSoundParameters (layout, voiceIds, namePrefix, edition::defaultAlgorithmIndex[(size_t) m]);
        addAnalogParameters (layout, voiceIds, namePrefix);
        addDigitalPlusParameters (layout, voiceIds, namePrefix);
        addMuteParameters (layout, voiceIds, namePrefix);
        addModulationParameters (layout, moduleModulationIds (m), namePrefix);
    }

    // The globals are added after the loop, so they exist once and have no module prefix.
    layout.add (makeOutputGainParameter (edition::outputGainId, "Output Gain"));
    layout.add (makeVelocitySensitivityParameter (edition::velocitySensitivityId, "Velocity Sensitivity"));
    layout.add (makeVelocitySensitivityEnabledParameter (edition::velocitySensitivityEnabledId, "Velocity Sensitivity On"));
    layout.add (makeBoolParameter (edition::sendVoicesToMainId, "Send voices to Main Out", true));

    DiagnosticsLog::writeLine ("parameter creation end");
    return layout;
}

const char* module2IdFor (std::string_view id) noexcept
{
    // Both tables are built at compile time, and module2IdFor relies on entries at the same index
    // being counterparts.
    static constexpr auto module1 = moduleParameterIds (moduleVoiceIds (0));
    static constexpr auto module2 = moduleParameterIds (moduleVoiceIds (1));

    // This is a linear scan of module 1's list that returns module 2's entry at the same position.
    // A module-2 ID or an unknown ID gives nullptr.
    for (size_t i = 0; i < module1.size(); ++i)
        if (id == module1[i])
            return module2[i];
    return nullptr;
}
