/*
 * Builds the parameter-ID record for one drum panel. It splits the panel index into a module and a
 * voice within that module, then reads that module's flat voice-ID and modulation-ID tables at
 * per-voice offsets. Each ID is copied into a juce::String, in the slot order the panel binds
 * them.
 */
#include "DrumPanelIds.h"

#include "EditorEditionSettings.h"
#include "ParameterLayout.h"

DrumPanelIds makeDrumPanelIds (int panelIndex)
{
    jassert (panelIndex >= 0 && panelIndex < edition::drumPanelCount);
    // Consecutive panel indices walk through the voices of one module before moving to the next
    // module.
    const int module = panelIndex / edition::voicesPerModule;
    const int voice = panelIndex % edition::voicesPerModule;

    const auto voiceIds = moduleVoiceIds (module);
    const auto modulation = moduleModulationIds (module);
    // The voice table is laid out as one block of perVoice slots per voice, so slot s of voice v
    // sits at v * perVoice + s.
    auto voiceId = [&] (int slot) { return juce::String (voiceIds[(size_t) (voice * voice_id_slot::perVoice + slot)]); };
    // The Digital Plus IDs sit in a separate block from digitalPlusStart, two per voice; for voice
    // 1, entries 0 and 1 are at digitalPlusStart + 2 and + 3.
    auto digitalPlusId = [&] (int which) { return juce::String (voiceIds[(size_t) (voice_id_slot::digitalPlusStart + 2 * voice + which)]); };
    auto modulationId = [&] (int slot) { return juce::String (modulation[(size_t) (voice * modulationIdsPerVoice + slot)]); };

    using namespace voice_id_slot;
    DrumPanelIds ids;
    ids.title = edition::editor::drumPanelTitles[(size_t) panelIndex];

    // Knob slots: the bass voice shows punch, attack, tone, drive; the other
    // two voices their Analog control, snappy, tone and second Analog control.
    if (voice == 0)
        ids.soundIds = { voiceId (frequency), voiceId (second), voiceId (analogFirst), voiceId (third),
                         voiceId (analogSecond), voiceId (decay), digitalPlusId (0), digitalPlusId (1) };
    else
        ids.soundIds = { voiceId (frequency), voiceId (analogFirst), voiceId (third), voiceId (second),
                         voiceId (analogSecond), voiceId (decay), digitalPlusId (0), digitalPlusId (1) };

    ids.volumeId = voiceId (volume);
    ids.muteId = voiceId (mute);
    ids.algorithmId = voiceId (algorithm);

    using namespace modulation_id_slot;
    // The order of this list is the order the panel's constructor reads the modulation IDs;
    // reordering it would bind controls to the wrong parameters.
    for (int slot : { modType, lfoEnable, lfoRate, lfoDepth, lfoShape, lfoSync, lfoDivision, lfoDestination, lfoReset,
                      envAttack, envDecay, envDepth, envDestination })
        ids.modulationIds.add (modulationId (slot));
    return ids;
}
