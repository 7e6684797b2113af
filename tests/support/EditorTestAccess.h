#pragma once

#include <vector>

#include "Dialogs.h"
#include "KorvaldaAboutOverlay.h"
#include "KorvaldaAudioProcessorEditor.h"
#include "KorvaldaDrumPanel.h"
#include "KorvaldaLookAndFeel.h"

// The tests' way into the editor's private state: the drum panel, the preset
// name dialog, the about overlay, the look and feel and the editor name this
// struct their friend. The editor itself reads none of this.
struct EditorTestAccess
{
    // A drum panel's voice, layout, knobs and value readout.
    static bool voiceActive (const KorvaldaDrumPanel& panel) noexcept { return panel.active; }
    static bool dense (const KorvaldaDrumPanel& panel) noexcept { return panel.dense; }
    static bool modulationViewShown (const KorvaldaDrumPanel& panel) noexcept { return panel.modulationOverlay.isVisible(); }
    static const std::vector<int>& visibleKnobs (const KorvaldaDrumPanel& panel) noexcept { return panel.visibleKnobs; }
    static int knobCount (const KorvaldaDrumPanel& panel) noexcept { return (int) panel.knobs.size(); }
    static juce::Slider& knob (KorvaldaDrumPanel& panel, int index) { return *panel.knobs[(size_t) index]; }
    static juce::Label& knobLabel (KorvaldaDrumPanel& panel, int index) { return *panel.knobLabels[(size_t) index]; }
    static juce::Label& volumeLabel (KorvaldaDrumPanel& panel) noexcept { return panel.volumeLabel; }
    static juce::Slider& volumeSlider (KorvaldaDrumPanel& panel) noexcept { return panel.volumeSlider; }
    static bool valueReadoutShown (const KorvaldaDrumPanel& panel) noexcept { return panel.readoutShown; }
    static int valueReadoutIndex (const KorvaldaDrumPanel& panel) noexcept { return panel.readoutIndex; }
    static const juce::String& valueReadoutText (const KorvaldaDrumPanel& panel) noexcept { return panel.readoutText; }

    // Whether the preset name dialog has taken its first Save or Cancel.
    static bool finished (const PresetNameDialog& dialog) noexcept { return dialog.finished; }

    static bool open (const KorvaldaAboutOverlay& overlay) noexcept { return overlay.open; }

    static int skin (const KorvaldaLookAndFeel& lookAndFeel) noexcept { return lookAndFeel.skin; }

    // The editor's dialogs still on screen.
    static int openDialogCount (const KorvaldaAudioProcessorEditor& editor)
    {
        int count = 0;
        for (const auto& dialog : editor.openDialogs)
            if (dialog != nullptr)
                ++count;
        return count;
    }
};
