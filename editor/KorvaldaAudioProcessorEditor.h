#pragma once

#include <array>
#include <memory>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "DrumPanelIds.h"
#include "EditionSettings.h"
#include "KorvaldaAboutOverlay.h"
#include "KorvaldaAudioProcessor.h"
#include "KorvaldaDrumPanel.h"
#include "KorvaldaLookAndFeel.h"

// The header's save button: a drawn disk icon.
class SaveIconButton : public juce::Button
{
public:
    SaveIconButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// An invisible button (over the maker logo).
class TransparentHitZoneButton : public juce::Button
{
public:
    TransparentHitZoneButton();
    void paintButton (juce::Graphics&, bool, bool) override {}
};

// The plug-in's window: a fixed-size editor with a header (logos, save
// button, preset menu), the drum panels, a footer with the global controls
// and the about overlay. The footer's parameter controls are bound through
// attachments; everything else follows the processor through a 66 ms timer.
class KorvaldaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    static constexpr int panelCount = edition::drumPanelCount;
    static constexpr int timerIntervalMs = 66;
    static constexpr int firstUserPresetId = 1001;

    explicit KorvaldaAudioProcessorEditor (KorvaldaAudioProcessor&);
    ~KorvaldaAudioProcessorEditor() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // ---- timer and control sync ----
    void applyVoiceAlgorithms();
    static void configurePanelForAlgorithm (KorvaldaDrumPanel& panel, int voiceRole, int algorithmKind);
    void applyModulationView();
    void setModulationView (bool shouldShowModulation);
    void clearModulationView();
    void syncVelocityControls();
    void syncSendToMainButton();
    void syncControlStates();
    void applySkin();
    void toggleSkin();

    // ---- preset actions ----
    void refreshPresetList();
    void onPresetSelected();
    void promptSaveUserPreset();
    void saveUserPresetNamed (const juce::String& name);
    static void saveUserPresetFromDialog (juce::Component::SafePointer<KorvaldaAudioProcessorEditor> editor,
                                          const juce::String& name);
    static juce::String makeDefaultUserPresetName();

    // ---- about overlay and screenshot mode ----
    void openAboutOverlay();
    void advanceScreenshotCapture();
    bool writeEditorSnapshot (const juce::File& file);

    // ---- drawing helpers ----
    static juce::Rectangle<int> findOpaqueBounds (const juce::Image& image);
    static void drawLogoFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> source,
                                juce::Rectangle<int> destination);
    static void drawModuleColumnBackground (juce::Graphics& g, juce::Rectangle<int> area, const SkinPalette& palette,
                                            int moduleIndex);

    // ---- members, in declaration order (destroyed in reverse) ----
    KorvaldaAudioProcessor& audioProcessor;
    KorvaldaLookAndFeel lookAndFeel;
    int skinIndex = 0;
    KorvaldaAboutOverlay aboutOverlay;
    juce::ComboBox presetBox;
    SaveIconButton saveButton;
    TransparentHitZoneButton legalInfosButton;
    juce::Label masterOutLabel;
    juce::Label velocityLabel;
    juce::Image productLogo;
    juce::Rectangle<int> productLogoCrop;
    juce::Image makerLogo;
    juce::Rectangle<int> footerArea;
    juce::Rectangle<int> leftColumnArea;
    juce::Rectangle<int> rightColumnArea;
    juce::TextButton sendToMainButton { "SEND ALL TO MAIN" }; // not shown when the edition has no send-to-main
    juce::TextButton modulationButton { "MODULATION" };
    juce::TextButton skinButton;
    juce::TextButton velocityToggle;
    std::array<KorvaldaDrumPanel, panelCount> panels;
    juce::Slider outputGainSlider;
    juce::Slider velocitySlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> velocitySliderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> velocityToggleAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> sendToMainAttachment;
    std::array<int, panelCount> lastTriggerCount {};
    std::array<int, panelCount> activityHold {};
    std::array<int, panelCount> cachedAlgorithm {};
    bool modulationView = false;
    bool refillingPresetList = false;
    juce::String currentPresetName { edition::initialPresetName };
    juce::Array<juce::File> userPresetFiles;
    int screenshotStep = -1;
    int screenshotTick = 0;

private:
    friend struct EditorTestAccess;

    // Selects the menu entry of currentPresetName without notification.
    void selectCurrentPreset();
    void keepDialog (juce::DialogWindow* window);
    void dismissDialogs();

    // The parameters the timer reads, looked up once (null when missing). The
    // two switches are read from the parameters themselves: a host's change
    // reaches a switch's attachment, which clicks the button, before the
    // tree's raw value has followed.
    std::array<const std::atomic<float>*, panelCount> algorithmValues {};
    juce::RangedAudioParameter* velocityEnabledParameter = nullptr;
    juce::RangedAudioParameter* sendToMainParameter = nullptr;

    // Launched dialogs delete themselves when dismissed; the editor closes
    // any still open before its look and feel goes away.
    juce::Array<juce::Component::SafePointer<juce::DialogWindow>> openDialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaldaAudioProcessorEditor)
};
