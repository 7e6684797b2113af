#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "DrumPanelIds.h"
#include "SkinPalette.h"

class KorvaldaAudioProcessor;

// Binds a combo box to a choice parameter by item id (id = choice index + 1),
// so that a combo listing its items out of choice order still selects and
// sets the algorithm each item names. JUCE's ComboBoxAttachment binds by
// item position instead.
class ComboBoxItemIdAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxItemIdAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& combo);
    ~ComboBoxItemIdAttachment() override;

private:
    void setValue (float choiceIndex);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

// The container of a panel's modulation view; owns the "DEST" label.
class KorvaldaLfoOverlayComponent : public juce::Component
{
public:
    KorvaldaLfoOverlayComponent();
    void paint (juce::Graphics&) override;

    juce::Label destinationLabel;
};

// A voice's mute toggle: on means muted.
class KorvaldaMuteButton : public juce::TextButton
{
public:
    KorvaldaMuteButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The editor's view of one drum voice: a header (title, MODE/FUNCTION label,
// algorithm or modulator type combo, mute button, activity light) above
// either the knobs of the voice's algorithm with a volume row (sound view)
// or the modulation overlay (modulation view). Every control is bound to a
// parameter of the processor's tree; the panel holds no sound state.
class KorvaldaDrumPanel : public juce::Component,
                          public juce::Timer,
                          private juce::ComboBox::Listener
{
public:
    // modulationIds: modulator type, LFO enable, rate, depth, shape, sync,
    // division, destination, reset, envelope attack, decay, depth,
    // destination. With fewer than 13 IDs the modulation controls stay unbound.
    KorvaldaDrumPanel (const juce::String& title, KorvaldaAudioProcessor& processor, const juce::StringArray& soundIds,
                       const juce::String& volumeId, const juce::String& muteId, const juce::String& algorithmId,
                       const juce::StringArray& modulationIds);
    // The panel of an edition's panel table entry (makeDrumPanelIds).
    KorvaldaDrumPanel (KorvaldaAudioProcessor& processor, const DrumPanelIds& ids);
    ~KorvaldaDrumPanel() override;

    // Shows the knobs of `indices` (sound slots) under `labels`, in that order;
    // invalid indices are skipped together with their label.
    void configureKnobs (const std::vector<int>& indices, const juce::StringArray& labels);
    void setVoiceActive (bool shouldBeActive);
    void setModulationView (bool shouldShowModulation);
    void updateModeVisibility();
    void updateModulatorControls();
    // Copies palette colours into the panel's own styled children.
    void applyPanelPalette (const SkinPalette& palette);

    // The value readout of a dense panel (shown while a knob is dragged).
    void showValueReadout (int knobIndex, bool autoHide);
    void clearValueReadout();
    // Where paintOverChildren draws the readout; empty when it draws none.
    juce::Rectangle<int> getValueReadoutBounds() const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    // The readout's auto-hide: stops the timer and clears the readout.
    void timerCallback() override;

    // ---- children, in declaration order (destroyed in reverse) ----
    juce::Label titleLabel;
    juce::Label modeLabel;
    juce::ComboBox algorithmCombo;
    std::unique_ptr<ComboBoxItemIdAttachment> algorithmAttachment;
    KorvaldaMuteButton muteButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    juce::Label modulatorTypeLabel;
    juce::ComboBox modulatorTypeCombo;
    KorvaldaLfoOverlayComponent modulationOverlay;
    juce::ToggleButton lfoEnable;
    juce::ComboBox lfoDestination;
    juce::Slider lfoRate;
    juce::Slider lfoDepth;
    juce::ComboBox lfoShape;
    juce::ToggleButton lfoSync;
    juce::ComboBox lfoDivision;
    juce::ToggleButton lfoReset;
    juce::ComboBox envelopeDestination;
    juce::Slider envelopeAttack;
    juce::Slider envelopeDecay;
    juce::Slider envelopeDepth;

private:
    friend struct EditorTestAccess;

    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void comboBoxChanged (juce::ComboBox*) override;
    // The modulation view's LFO and envelope controls, on the overlay.
    void addModulationControls();
    // One knob with its label per sound slot; a dense panel's knob shows the
    // value readout while it is dragged.
    void addSoundKnobs (int count);
    void createAttachments (KorvaldaAudioProcessor& processor, const juce::String& muteId,
                            const juce::String& algorithmId, const juce::StringArray& modulationIds);
    bool isValidKnob (int index) const noexcept { return index >= 0 && index < (int) knobs.size(); }

    // Declared in the order type, enable, LFO destination, rate, LFO depth,
    // shape, sync, division, reset, envelope destination, attack, decay,
    // envelope depth.
    std::unique_ptr<ComboAttachment> modulatorTypeAttachment;
    std::unique_ptr<ButtonAttachment> lfoEnableAttachment;
    std::unique_ptr<ComboAttachment> lfoDestinationAttachment;
    std::unique_ptr<SliderAttachment> lfoRateAttachment;
    std::unique_ptr<SliderAttachment> lfoDepthAttachment;
    std::unique_ptr<ComboAttachment> lfoShapeAttachment;
    std::unique_ptr<ButtonAttachment> lfoSyncAttachment;
    std::unique_ptr<ComboAttachment> lfoDivisionAttachment;
    std::unique_ptr<ButtonAttachment> lfoResetAttachment;
    std::unique_ptr<ComboAttachment> envelopeDestinationAttachment;
    std::unique_ptr<SliderAttachment> envelopeAttackAttachment;
    std::unique_ptr<SliderAttachment> envelopeDecayAttachment;
    std::unique_ptr<SliderAttachment> envelopeDepthAttachment;

    bool active = false;
    bool dense = false;
    int headerRight = 0;
    std::vector<int> visibleKnobs;
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    std::vector<std::unique_ptr<juce::Label>> knobLabels;
    std::vector<std::unique_ptr<SliderAttachment>> knobAttachments;
    juce::Label volumeLabel;
    juce::Slider volumeSlider;
    std::unique_ptr<SliderAttachment> volumeAttachment;
    bool readoutShown = false;
    int readoutIndex = -1;
    juce::String readoutText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaldaDrumPanel)
};
