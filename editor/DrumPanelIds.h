#pragma once

#include <juce_core/juce_core.h>

// The parameter IDs one drum panel binds, taken from the edition's parameter
// tables: the eight sound IDs in knob-slot order, the volume, mute and
// algorithm IDs, and the 13 modulation IDs in the order the panel's
// constructor takes them.
struct DrumPanelIds
{
    juce::String title;
    juce::StringArray soundIds;
    juce::String volumeId, muteId, algorithmId;
    juce::StringArray modulationIds;
};

// Panel 0..(edition::drumPanelCount - 1): module panelIndex / 3, voice panelIndex % 3.
DrumPanelIds makeDrumPanelIds (int panelIndex);
