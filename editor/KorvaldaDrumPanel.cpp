/*
 * Builds one drum voice panel: a header with title, mode or function combo, mute button and
 * activity light; rotary sound knobs with labels and a volume slider; and a modulation overlay of
 * LFO and envelope controls that takes the sound view's place. The constructor creates every child
 * first and only then binds them to the processor's parameters, so each attachment can set its
 * control at once. A custom attachment maps a choice parameter's index to a combo item id, which
 * lets the mode menu list its items out of choice order. Which children show is decided by
 * updateModeVisibility and updateModulatorControls, which resized also calls after placing
 * everything from the drum_panel_layout results. configureKnobs picks the visible knobs and sets
 * dense mode; in dense mode knobs lose their text boxes and a value readout is painted over the
 * children, hidden by a 750 ms timer after a drag ends.
 */
#include "KorvaldaDrumPanel.h"

#include "DrumPanelLayout.h"
#include "EditorEditionSettings.h"
#include "EmbeddedAssets.h"
#include "KorvaldaAudioProcessor.h"
#include "KorvaldaLookAndFeel.h"
#include "ParameterLayout.h"
#include "SliderTextEntry.h"

namespace
{
namespace layout = drum_panel_layout;

// Opaque black for shadows and the header rule; each use sets its own alpha.
const juce::Colour black { 0xff000000 };

// Items with ids counted from 1 in list order; an empty entry uses up its id.
void addItemsFromOne (juce::ComboBox& combo, const juce::StringArray& items)
{
    // Example: items {"A", "", "C"} give "A" id 1 and "C" id 3, so "C" still maps back to list
    // position 2.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].isNotEmpty())
            combo.addItem (items[i], i + 1);
}

void makeRotary (juce::Slider& knob, int textBoxWidth, int textBoxHeight)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // JUCE measures angles clockwise from twelve o'clock, so 1.25π to 2.75π is a 270° sweep with
    // the gap at the bottom; true stops the drag at either end.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // The false makes the text box editable, so values can be typed.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
}

void setupModulationKnob (juce::Slider& knob, const char* name, int textBoxWidth, const char* suffix,
                          const char* tooltip, bool doubleClickSetsZero)
{
    knob.setName (name);
    makeRotary (knob, textBoxWidth, 18);
    knob.setTextValueSuffix (suffix);
    knob.setTooltip (tooltip);
    // Only the depth knobs ask for this, so a double-click puts the bipolar depth back at zero.
    if (doubleClickSetsZero)
        knob.setDoubleClickReturnValue (true, 0.0); // Alt-click as well
}

void applyComboColours (juce::ComboBox& combo, const SkinPalette& p)
{
    // Colours come from numbered palette slots; p.at adds an alpha byte, e.g. 0xa6 is about 65%
    // opacity.
    combo.setColour (juce::ComboBox::backgroundColourId, p[23]);
    combo.setColour (juce::ComboBox::textColourId, p[27]);
    combo.setColour (juce::ComboBox::outlineColourId, p.at (46, 0xa6));
    combo.setColour (juce::ComboBox::arrowColourId, p[12]);
}

void applySliderColours (juce::Slider& slider, const SkinPalette& p)
{
    slider.setColour (juce::Slider::trackColourId, p.at (12, 0xcc));
    slider.setColour (juce::Slider::thumbColourId, p[14]);
    slider.setColour (juce::Slider::textBoxTextColourId, p[27]);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, p[23]);
    slider.setColour (juce::Slider::textBoxOutlineColourId, p.at (46, 0x80));
}
} // namespace

// ---- ComboBoxItemIdAttachment ------------------------------------------------------------

ComboBoxItemIdAttachment::ComboBoxItemIdAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& combo)
    : comboBox (combo),
      attachment (
          parameter, [this] (float value) { setValue (value); }, nullptr)
{
    // Pushes the parameter's current value into the combo before the listener exists, so the first
    // selection cannot echo back to the parameter.
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxItemIdAttachment::~ComboBoxItemIdAttachment()
{
    // Unregisters so the combo no longer calls into this attachment once it is destroyed.
    comboBox.removeListener (this);
}

void ComboBoxItemIdAttachment::setValue (float choiceIndex)
{
    // A choice parameter's value is its index, so index 14 becomes item id 15 no matter where that
    // item sits in the menu.
    const int id = (int) choiceIndex + 1;
    // Skips a redundant synchronous notification when the combo already shows this id.
    if (id == comboBox.getSelectedId())
        return;
    // setSelectedId notifies synchronously, so comboBoxChanged runs inside this scope and the
    // guard stops it writing the value back as a user gesture.
    const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
    comboBox.setSelectedId (id, juce::sendNotificationSync);
}

void ComboBoxItemIdAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const int id = comboBox.getSelectedId();
    // Id 0 means nothing is selected and is not sent; otherwise id 15 becomes index 14, sent as
    // one begin/set/end gesture so the host records it.
    if (id > 0)
        attachment.setValueAsCompleteGesture ((float) (id - 1));
}

// ---- KorvaldaLfoOverlayComponent --------------------------------------------------------------

KorvaldaLfoOverlayComponent::KorvaldaLfoOverlayComponent()
{
    destinationLabel.setName ("modulationDestinationLabel");
    destinationLabel.setText ("DEST", juce::dontSendNotification);
    destinationLabel.setJustificationType (juce::Justification::centredLeft);
    destinationLabel.setFont (makeBoldFont (12.0f));
    addAndMakeVisible (destinationLabel);
}

void KorvaldaLfoOverlayComponent::paint (juce::Graphics& g)
{
    const auto& p = getSkinPalette (*this);
    // Slot 3 on light skins, 4 on dark, forced fully opaque so nothing behind the overlay shows
    // through.
    g.setColour (p[p.isLight ? 3 : 4].withAlpha ((juce::uint8) 0xff));
    g.fillRect (getLocalBounds());
    g.setColour (p.at (6, 0x94));
    // The 0.5 px inset puts the 1 px stroke on pixel centres; jmax keeps the size non-negative
    // when the component has no size.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0), (float) juce::jmax (getHeight() - 1, 0),
                            5.0f, 1.0f);
}

// ---- KorvaldaMuteButton ------------------------------------------------------------------------

KorvaldaMuteButton::KorvaldaMuteButton()
    : juce::TextButton ("MUTE")
{
    setName ("voiceMute");
    // Clicking flips the toggle state, which the mute attachment, when one exists, writes to the
    // parameter.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
}

void KorvaldaMuteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = getSkinPalette (*this);
    const bool muted = getToggleState();
    const bool light = p.isLight;

    // Muted uses slot 15 and unmuted slot 44; pressing darkens by 18%, hovering brightens by 8%,
    // and the alpha depends on both mute state and skin.
    const auto base = p[muted ? 15 : 44];
    const auto alpha = muted ? alphaByte (light ? 0.92 : 0.84) : alphaByte (light ? 0.88 : 0.78);
    const auto fill = (down          ? base.darker (0.18f)
                       : highlighted ? base.brighter (0.08f)
                                     : base)
                          .withAlpha (alpha);
    const auto outline = muted ? p.at (12, 0xeb) : p.at (46, alphaByte (highlighted ? 0.78 : 0.48));
    const auto text = muted   ? p[10]
                      : light ? p.at (10, 0xd1)
                              : p[9].brighter (0.1f);

    const float w = (float) juce::jmax (getWidth() - 1, 0), h = (float) juce::jmax (getHeight() - 1, 0);
    // Shadow pass: the same rounded shape drawn 1 px lower under the fill.
    g.setColour (black.withAlpha ((juce::uint8) 0x42));
    g.fillRoundedRectangle (0.5f, 1.5f, w, h, 4.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 1.0f);

    if (muted)
    {
        g.setColour (p.at (14, 0x33));
        // A faint highlight along the top edge, inset from both corners, only while muted.
        g.drawLine (4.5f, 2.0f, (float) juce::jmax (getWidth() - 1, 0) - 3.5f, 2.0f, 1.0f);
    }

    g.setColour (text);
    g.setFont (makeBoldFont (9.0f));
    // Text is centred in the width less 3 px on each side.
    g.drawText (getButtonText(), juce::Rectangle<int> (3, 0, juce::jmax (getWidth() - 6, 0), juce::jmax (getHeight(), 0)),
                juce::Justification::centred, false);
}

// ---- KorvaldaDrumPanel ------------------------------------------------------------------------

KorvaldaDrumPanel::KorvaldaDrumPanel (const juce::String& title, KorvaldaAudioProcessor& processor,
                                      const juce::StringArray& soundIds, const juce::String& volumeId,
                                      const juce::String& muteId, const juce::String& algorithmId,
                                      const juce::StringArray& modulationIds)
{
    titleLabel.setName ("panelTitle");
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (makeCondensedBoldFont (20.0f));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    // The title ignores clicks so they reach the panel beneath.
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    modeLabel.setName ("modeLabel");
    modeLabel.setText ("MODE", juce::dontSendNotification);
    modeLabel.setFont (makeBoldFont (12.0f));
    modeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (modeLabel);

    // "Cymbal" (15) is listed before "Cowbell" (14); the attachment binds by id.
    algorithmCombo.setName ("voiceMode");
    const auto algorithms = algorithmChoices();
    // Each item's id is its choice index + 1, which ComboBoxItemIdAttachment relies on; an index
    // past the end of the choice list is skipped.
    for (int index : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14 })
        if (index < algorithms.size())
            algorithmCombo.addItem (algorithms[index], index + 1);
    addAndMakeVisible (algorithmCombo);

    muteButton.setTooltip ("Mute this voice");
    addAndMakeVisible (muteButton);

    modulatorTypeLabel.setName ("modulatorTypeLabel");
    modulatorTypeLabel.setJustificationType (juce::Justification::centredRight);
    modulatorTypeLabel.setFont (makeBoldFont (12.0f));
    addAndMakeVisible (modulatorTypeLabel);

    modulatorTypeCombo.setName ("modulatorType");
    // Ids count from 1; updateModulatorControls treats id 2 as the envelope and anything else as
    // the LFO.
    addItemsFromOne (modulatorTypeCombo, modulatorTypeChoices());
    modulatorTypeCombo.setTooltip ("Function");
    // The panel listens as well as the attachment, so picking a function swaps the LFO and
    // envelope controls in comboBoxChanged.
    modulatorTypeCombo.addListener (this);
    addAndMakeVisible (modulatorTypeCombo);

    // Added hidden, so the panel starts in the sound view; its visibility is what
    // updateModeVisibility reads as the current view.
    addChildComponent (modulationOverlay);
    addModulationControls();

    addSoundKnobs (soundIds.size());

    volumeLabel.setText ("Volume", juce::dontSendNotification);
    volumeLabel.setJustificationType (juce::Justification::centredLeft);
    volumeLabel.setFont (makeRegularFont (12.0f));
    addAndMakeVisible (volumeLabel);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 20);
    addAndMakeVisible (volumeSlider);

    // Attaching sets each control at once, so every child exists by now.
    createAttachments (processor, muteId, algorithmId, modulationIds);
    auto& tree = processor.getParameterTree();
    // knobs was filled to soundIds.size() by addSoundKnobs, so soundIds[i] binds to knobs[i] and
    // knobAttachments follows the same order.
    for (int i = 0; i < soundIds.size(); ++i)
        knobAttachments.push_back (attachSlider (tree, soundIds[i], *knobs[(size_t) i]));
    volumeAttachment = attachSlider (tree, volumeId, volumeSlider);

    // Applies the initial view and colours once every child and attachment is in place.
    updateModulatorControls();
    updateModeVisibility();
    applyPanelPalette (getSkinPalette (*this));
}

KorvaldaDrumPanel::KorvaldaDrumPanel (KorvaldaAudioProcessor& processor, const DrumPanelIds& ids)
    : KorvaldaDrumPanel (ids.title, processor, ids.soundIds, ids.volumeId, ids.muteId, ids.algorithmId, ids.modulationIds)
{
}

KorvaldaDrumPanel::~KorvaldaDrumPanel()
{
    // Stops the readout timer before members go away so timerCallback cannot run on a
    // half-destroyed panel.
    stopTimer();
    modulatorTypeCombo.removeListener (this);
}

void KorvaldaDrumPanel::addModulationControls()
{
    // Each toggle paired with its component name and button text.
    const std::pair<juce::ToggleButton*, std::pair<const char*, const char*>> toggles[] {
        { &lfoEnable, { "lfoEnable", "Enable" } },
        { &lfoSync, { "lfoSync", "Sync" } },
        { &lfoReset, { "lfoReset", "Reset" } },
    };
    for (const auto& [toggle, nameAndText] : toggles)
    {
        toggle->setName (nameAndText.first);
        toggle->setButtonText (nameAndText.second);
        modulationOverlay.addAndMakeVisible (*toggle);
    }

    const std::pair<juce::ComboBox*, std::pair<const char*, juce::StringArray>> combos[] {
        { &lfoDestination, { "lfoDestination", destinationChoices() } },
        { &lfoShape, { "lfoShape", lfoShapeChoices() } },
        { &lfoDivision, { "lfoDivision", divisionChoices() } },
        { &envelopeDestination, { "envelopeDestination", destinationChoices() } },
    };
    for (const auto& [combo, nameAndItems] : combos)
    {
        combo->setName (nameAndItems.first);
        addItemsFromOne (*combo, nameAndItems.second);
        modulationOverlay.addAndMakeVisible (*combo);
    }

    // The rate knob is set up with an empty tooltip.
    setupModulationKnob (lfoRate, "lfoRate", 62, " Hz", "", false);
    setupModulationKnob (lfoDepth, "lfoDepth", 58, "", "Bipolar LFO Depth", true);
    setupModulationKnob (envelopeAttack, "envelopeAttack", 68, " ms", "Envelope Attack", false);
    setupModulationKnob (envelopeDecay, "envelopeDecay", 74, " ms", "Envelope Decay", false);
    setupModulationKnob (envelopeDepth, "envelopeDepth", 58, "", "Bipolar Envelope Depth", true);
    // Every modulation control is a child of the overlay, so showing or hiding the overlay takes
    // them all with it.
    for (auto* knob : { &lfoRate, &lfoDepth, &envelopeAttack, &envelopeDecay, &envelopeDepth })
        modulationOverlay.addAndMakeVisible (*knob);
}

void KorvaldaDrumPanel::addSoundKnobs (int count)
{
    for (int i = 0; i < count; ++i)
    {
        // knobs and knobLabels grow together, so index i names the same voice control in both and
        // in the callbacks below.
        auto& knob = *knobs.emplace_back (std::make_unique<juce::Slider>());
        makeRotary (knob, 96, 26);
        // In dense mode a drag shows the readout with no auto-hide, so it stays up for the whole
        // drag.
        knob.onDragStart = [this, i] {
            if (dense)
                showValueReadout (i, false);
        };
        // Refreshes the text only when this knob's readout is already up, so value changes on
        // other knobs leave it alone.
        knob.onValueChange = [this, i] {
            if (dense && readoutShown && readoutIndex == i)
                showValueReadout (i, false);
        };
        // Ending the drag redraws the readout and starts the 750 ms timer that hides it.
        knob.onDragEnd = [this, i] {
            if (dense && readoutShown && readoutIndex == i)
                showValueReadout (i, true);
        };
        addAndMakeVisible (knob);

        auto& label = *knobLabels.emplace_back (std::make_unique<juce::Label>());
        label.setName ("paramLabel");
        label.setJustificationType (juce::Justification::centred);
        label.setFont (makeBoldFont (12.5f));
        addAndMakeVisible (label);
    }
}

void KorvaldaDrumPanel::createAttachments (KorvaldaAudioProcessor& processor, const juce::String& muteId,
                                           const juce::String& algorithmId, const juce::StringArray& modulationIds)
{
    auto& tree = processor.getParameterTree();
    // Controls whose parameter id is absent from the tree are left unbound.
    auto exists = [&tree] (const juce::String& id) { return tree.getParameter (id) != nullptr; };

    // JUCE's stock ComboBoxAttachment maps by item position, which the reordered mode menu would
    // break; this one maps by item id.
    if (auto* algorithm = tree.getParameter (algorithmId))
        algorithmAttachment = std::make_unique<ComboBoxItemIdAttachment> (*algorithm, algorithmCombo);
    if (exists (muteId))
        muteAttachment = std::make_unique<ButtonAttachment> (tree, muteId, muteButton);

    // With fewer than 13 ids there are no modulation parameters to bind, and the overlay controls
    // stay unbound.
    if (modulationIds.size() < 13)
        return;

    auto combo = [&] (std::unique_ptr<ComboAttachment>& attachment, int index, juce::ComboBox& control) {
        if (exists (modulationIds[index]))
            attachment = std::make_unique<ComboAttachment> (tree, modulationIds[index], control);
    };
    auto button = [&] (std::unique_ptr<ButtonAttachment>& attachment, int index, juce::Button& control) {
        if (exists (modulationIds[index]))
            attachment = std::make_unique<ButtonAttachment> (tree, modulationIds[index], control);
    };
    auto slider = [&] (std::unique_ptr<SliderAttachment>& attachment, int index, juce::Slider& control) {
        attachment = attachSlider (tree, modulationIds[index], control);
    };

    // The list's order: type, LFO enable, rate, depth, shape, sync, division,
    // destination, reset, envelope attack, decay, depth, destination.
    combo (modulatorTypeAttachment, 0, modulatorTypeCombo);
    button (lfoEnableAttachment, 1, lfoEnable);
    slider (lfoRateAttachment, 2, lfoRate);
    slider (lfoDepthAttachment, 3, lfoDepth);
    combo (lfoShapeAttachment, 4, lfoShape);
    button (lfoSyncAttachment, 5, lfoSync);
    combo (lfoDivisionAttachment, 6, lfoDivision);
    combo (lfoDestinationAttachment, 7, lfoDestination);
    button (lfoResetAttachment, 8, lfoReset);
    slider (envelopeAttackAttachment, 9, envelopeAttack);
    slider (envelopeDecayAttachment, 10, envelopeDecay);
    slider (envelopeDepthAttachment, 11, envelopeDepth);
    combo (envelopeDestinationAttachment, 12, envelopeDestination);
}

// ---- views -------------------------------------------------------------------------------------

void KorvaldaDrumPanel::updateModeVisibility()
{
    // The view is read from the overlay itself, so setModulationView must set the overlay's
    // visibility before calling this.
    const bool modulation = modulationOverlay.isVisible();
    modeLabel.setText (modulation ? "FUNCTION" : "MODE", juce::dontSendNotification);
    modeLabel.setVisible (true);

    algorithmCombo.setVisible (! modulation);
    // The function combo's own label stays hidden; modeLabel shows "FUNCTION" in its place.
    modulatorTypeLabel.setVisible (false);
    modulatorTypeCombo.setVisible (modulation);
    volumeLabel.setVisible (! modulation);
    volumeSlider.setVisible (! modulation);

    // Hides every knob first, then re-shows only visibleKnobs in the sound view, so knobs dropped
    // by configureKnobs stay hidden.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->setVisible (false);
        knobLabels[i]->setVisible (false);
    }

    if (modulation)
    {
        updateModulatorControls();
        // The overlay is raised, then the function combo above it, then modeLabel at the end, so
        // the header controls stay on top.
        modulationOverlay.toFront (false);
        modulatorTypeCombo.toFront (false);
    }
    else
    {
        for (int index : visibleKnobs)
        {
            if (! isValidKnob (index))
                continue;
            knobs[(size_t) index]->setVisible (true);
            knobLabels[(size_t) index]->setVisible (true);
        }
        algorithmCombo.toFront (false);
    }
    modeLabel.toFront (false);
}

void KorvaldaDrumPanel::updateModulatorControls()
{
    // Id 2 selects the envelope; any other id, including 0 for no selection, shows the LFO
    // controls.
    const bool envelope = modulatorTypeCombo.getSelectedId() == 2;
    modulationOverlay.destinationLabel.setVisible (true);

    // The casts give the brace list one element type.
    for (juce::Component* control : { (juce::Component*) &envelopeDestination, (juce::Component*) &envelopeAttack,
                                      (juce::Component*) &envelopeDecay, (juce::Component*) &envelopeDepth })
        control->setVisible (envelope);

    for (juce::Component* control : { (juce::Component*) &lfoEnable, (juce::Component*) &lfoDestination,
                                      (juce::Component*) &lfoRate, (juce::Component*) &lfoDepth,
                                      (juce::Component*) &lfoShape, (juce::Component*) &lfoSync,
                                      (juce::Component*) &lfoDivision, (juce::Component*) &lfoReset })
        control->setVisible (! envelope);
}

void KorvaldaDrumPanel::setModulationView (bool shouldShowModulation)
{
    modulationOverlay.setVisible (shouldShowModulation);
    updateModeVisibility();
    // Lays out again so the newly shown controls get their bounds.
    resized();
    repaint();
}

void KorvaldaDrumPanel::configureKnobs (const std::vector<int>& indices, const juce::StringArray& labels)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->setVisible (false);
        knobLabels[i]->setVisible (false);
        // Names are cleared because showValueReadout prefixes the readout with the knob's name.
        knobs[i]->setName ({});
    }
    visibleKnobs.clear();

    // Extra indices or labels beyond the shorter list are ignored. Example: indices {0, 2, 9} with
    // labels {"A", "B", "C"} and four knobs shows knob 0 as "A" and knob 2 as "B"; 9 is skipped
    // but still uses up "C".
    const size_t pairs = juce::jmin (indices.size(), (size_t) labels.size());
    for (size_t n = 0; n < pairs; ++n)
    {
        const int index = indices[n];
        if (! isValidKnob (index))
            continue;
        auto& label = *knobLabels[(size_t) index];
        label.setText (labels[(int) n], juce::dontSendNotification);
        label.setVisible (true);
        knobs[(size_t) index]->setVisible (true);
        knobs[(size_t) index]->setName (labels[(int) n]);
        // visibleKnobs keeps the caller's order, which resized uses to assign layout cells.
        visibleKnobs.push_back (index);
    }
    // Dense mode depends only on how many knobs ended up visible.
    dense = layout::isDense ((int) visibleKnobs.size());

    resized();
    updateModeVisibility();
    repaint();
}

void KorvaldaDrumPanel::setVoiceActive (bool shouldBeActive)
{
    // Repaints only on a change, so calling this again with the same state costs nothing.
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    repaint();
}

void KorvaldaDrumPanel::visibilityChanged()
{
    // isShowing also needs every parent visible, so no update runs while the panel is off screen.
    if (isVisible() && isShowing())
        updateModeVisibility();
}

void KorvaldaDrumPanel::parentHierarchyChanged()
{
    updateModeVisibility();
}

void KorvaldaDrumPanel::comboBoxChanged (juce::ComboBox* combo)
{
    // Only the function combo needs a view change; the other combos are handled by their
    // attachments.
    if (combo != &modulatorTypeCombo)
        return;
    updateModulatorControls();
    updateModeVisibility();
    resized();
    repaint();
}

// ---- palette -----------------------------------------------------------------------------------

void KorvaldaDrumPanel::applyPanelPalette (const SkinPalette& p)
{
    // The title uses slot 11 on light skins and 8 on dark, and the mode labels reuse that slot at
    // about 90% alpha.
    const int titleSlot = p.isLight ? 11 : 8;
    titleLabel.setColour (juce::Label::textColourId, p[titleSlot]);
    modeLabel.setColour (juce::Label::textColourId, p.at (titleSlot, 0xe6));
    modulatorTypeLabel.setColour (juce::Label::textColourId, p.at (titleSlot, 0xe6));
    volumeLabel.setColour (juce::Label::textColourId, p[9]);
    modulationOverlay.destinationLabel.setColour (juce::Label::textColourId, p[8]);
    for (auto& label : knobLabels)
        label->setColour (juce::Label::textColourId, p[8]);

    for (auto* toggle : { &lfoEnable, &lfoSync, &lfoReset })
        toggle->setColour (juce::ToggleButton::textColourId, p[8]);
    for (auto* combo : { &modulatorTypeCombo, &lfoDestination, &lfoShape, &lfoDivision, &envelopeDestination })
        applyComboColours (*combo, p);
    for (auto* slider : { &lfoRate, &lfoDepth, &envelopeAttack, &envelopeDecay, &envelopeDepth })
        applySliderColours (*slider, p);

    // These two take their colours from the palette inside paint, so a repaint is all they need.
    muteButton.repaint();
    modulationOverlay.repaint();
}

// ---- value readout -----------------------------------------------------------------------------

void KorvaldaDrumPanel::showValueReadout (int knobIndex, bool autoHide)
{
    // An out-of-range index leaves the readout state untouched.
    if (! isValidKnob (knobIndex))
        return;
    auto& knob = *knobs[(size_t) knobIndex];
    readoutIndex = knobIndex;
    readoutShown = true;
    // Example: a knob named "B" whose value text is "40 %" reads "B: 40 %".
    readoutText = knob.getName() + ": " + knob.getTextFromValue (knob.getValue());
    repaint();
    // The timer is one-shot because timerCallback stops it; stopping it here keeps the readout up
    // during a drag.
    if (autoHide)
        startTimer (750);
    else
        stopTimer();
}

void KorvaldaDrumPanel::clearValueReadout()
{
    // Repaints only when a readout was actually on screen.
    const bool wasShown = readoutShown;
    readoutShown = false;
    readoutIndex = -1;
    readoutText.clear();
    if (wasShown)
        repaint();
}

void KorvaldaDrumPanel::timerCallback()
{
    stopTimer();
    clearValueReadout();
}

juce::Rectangle<int> KorvaldaDrumPanel::getValueReadoutBounds() const
{
    // Empty unless dense, shown, valid and on a visible knob, so the readout disappears in the
    // modulation view without clearing its state.
    if (! readoutShown || ! dense || ! isValidKnob (readoutIndex) || ! knobs[(size_t) readoutIndex]->isVisible())
        return {};
    // Measured with the same font paintOverChildren draws with, rounded up so the text is never
    // clipped.
    const int textWidth = (int) std::ceil (makeRegularFont (12.5f).getStringWidthFloat (readoutText));
    return layout::valueReadoutBounds (knobs[(size_t) readoutIndex]->getBounds(), textWidth, getWidth(), getHeight());
}

// ---- painting ----------------------------------------------------------------------------------

void KorvaldaDrumPanel::paint (juce::Graphics& g)
{
    const auto& p = getSkinPalette (*this);
    const int width = getWidth(), height = getHeight();
    // The card style is used on light skins, or on dark ones when the edition turns it on.
    const bool card = p.isLight || edition::editor::drumPanelDarkCard;
    // e shifts the header rule by the card's 2 px inset.
    const float e = card ? 2.0f : 0.0f;

    if (card)
    {
        const juce::Rectangle<float> cardArea (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
        const auto gradientEnd = cardArea.getBottomRight();
        g.setColour (p[3]);
        g.fillRoundedRectangle (cardArea, 6.0f);
        // A radial gradient (the true) centred at (2, 40) fading toward the card's bottom-right
        // corner into fully transparent slot 3.
        g.setGradientFill (juce::ColourGradient (p.at (4, p.isLight ? 0x8c : 0x99), 2.0f, 40.0f,
                                                 p.at (3, 0), gradientEnd.x, gradientEnd.y, true));
        g.fillRoundedRectangle (cardArea, 6.0f);
        g.setColour (p.isLight ? p[5] : p.at (4, 0xd9));
        // The header band is 38 px tall; the rule below sits just under it.
        g.fillRect (2.0f, 2.0f, cardArea.getWidth(), 38.0f);
        g.setColour (p.at (6, p.isLight ? 0x6b : 0x59));
        g.drawRoundedRectangle (cardArea, 6.0f, p.isLight ? 1.2f : 1.0f);
    }
    else
    {
        const int cw = juce::jmax (width, 0);
        g.setColour (p.at (5, 0xe0));
        g.fillRect (0, 0, cw, 38);
        // The separator is drawn only when the panel is wider than 12 px, so its width cw - 12
        // stays positive.
        if (cw - 6 > 6)
        {
            g.setColour (p.at (6, 0x3d));
            g.fillRect (6, 38, cw - 12, 1);
        }
    }

    // Header rule under the title, up to the mode label.
    const float x1 = e + 10.0f;
    // The rule is at least 20 px long, even when headerRight is still 0 before the first resized.
    const float x2 = juce::jmax ((float) headerRight - 10.0f, x1 + 20.0f);
    const float y = e + 38.0f;
    // Three passes: a dark shadow 1 px below, a faint highlight on dark skins, then the main line.
    g.setColour (black.withAlpha ((juce::uint8) (p.isLight ? 0x47 : 0x2e)));
    g.drawLine (x1, y + 1.0f, x2, y + 1.0f, 1.0f);
    if (! p.isLight)
    {
        g.setColour (p.at (14, 0x24));
        g.drawLine (x1, y, x2, y, 1.0f);
    }
    g.setColour (p.isLight ? p.at (12, 0x8c) : p.at (6, 0x4c));
    g.drawLine (x1, y, x2, y, 1.0f);

    // Activity light, where the header leaves room for it.
    const auto title = titleLabel.getBounds();
    // The light sits 64 px left of headerRight. Example: a title at y 8 and 24 px tall puts the 8
    // px dot at ly = 8 + 12 - 4 = 16, centred on the title.
    if (layout::headerFitsMuteButton (title, headerRight) && title.getX() <= headerRight - 64)
    {
        const float lx = (float) (headerRight - 64);
        const float ly = (float) (title.getY() + title.getHeight() / 2 - 4);
        g.setColour (active ? p[49] : p[50]);
        g.fillEllipse (lx, ly, 8.0f, 8.0f);
        // While active, a 1.2 px wider translucent glow is drawn and the solid dot painted back
        // over it.
        if (active)
        {
            g.setColour (p.at (49, 0x59));
            g.fillEllipse (lx - 1.2f, ly - 1.2f, 10.4f, 10.4f);
            g.setColour (p[49]);
            g.fillEllipse (lx, ly, 8.0f, 8.0f);
        }
    }
}

void KorvaldaDrumPanel::paintOverChildren (juce::Graphics& g)
{
    const auto box = getValueReadoutBounds();
    if (box.isEmpty())
        return;

    const auto& p = getSkinPalette (*this);
    const auto area = box.toFloat();
    g.setColour (black.withAlpha ((juce::uint8) 0x57));
    // Drop shadow 1.2 px below the readout box.
    g.fillRoundedRectangle (area.translated (0.0f, 1.2f), 4.0f);
    g.setColour (p[23]);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (p.at (12, 0x8c));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (p[25]);
    g.drawLine (area.getX() + 1.0f, area.getY() + 1.0f, area.getRight() - 1.0f, area.getY() + 1.0f, 1.0f);
    g.setColour (p[27]);
    g.setFont (makeRegularFont (12.5f));
    // Text is centred with 6 px of padding on each side.
    g.drawText (readoutText, box.reduced (6, 0), juce::Justification::centred, false);
}

// ---- layout ------------------------------------------------------------------------------------

void KorvaldaDrumPanel::resized()
{
    const int margin = edition::drumPanelMargin;
    const auto header = layout::layoutHeader (getWidth(), getHeight(), margin);
    // Stored for paint, which draws the header rule and activity light against it.
    headerRight = header.headerRight;

    // The mode and function combos share one spot, as do their labels; updateModeVisibility shows
    // only one of each pair.
    algorithmCombo.setBounds (header.combo);
    modulatorTypeCombo.setBounds (header.combo);
    modeLabel.setBounds (header.modeLabel);
    modulatorTypeLabel.setBounds (header.modeLabel);
    titleLabel.setBounds (header.title);
    if (header.showMute)
    {
        muteButton.setBounds (header.muteButton);
        muteButton.setVisible (true);
        muteButton.toFront (false);
    }
    else
    {
        muteButton.setVisible (false);
        // A hidden mute button also gets zero bounds.
        muteButton.setBounds ({});
    }

    if (knobs.empty())
        return;

    // Every knob is zeroed first so knobs left out of visibleKnobs keep no stale bounds.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->setBounds ({});
        knobLabels[i]->setBounds ({});
    }

    const auto view = layout::layoutSoundView (header, (int) visibleKnobs.size(), margin);
    for (size_t n = 0; n < visibleKnobs.size(); ++n)
    {
        const int index = visibleKnobs[n];
        // The non-dense layout places at most four knobs; later visible ones stay at zero size.
        if (! isValidKnob (index) || (! view.dense && n >= 4))
            continue;
        auto& knob = *knobs[(size_t) index];
        auto& label = *knobLabels[(size_t) index];
        label.setFont (makeBoldFont (view.dense ? 12.0f : 12.5f));
        label.setBounds (view.cells[n].label);

        if (view.dense)
        {
            // Dense knobs drop their text box because values show in the readout; checking first
            // avoids restyling the slider on every layout.
            if (knob.getTextBoxPosition() != juce::Slider::NoTextBox)
                knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        }
        else if (knob.getTextBoxPosition() != juce::Slider::TextBoxBelow || ! knob.isTextBoxEditable()
                 || knob.getTextBoxWidth() != 96 || knob.getTextBoxHeight() != 26)
        {
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 96, 26);
        }
        knob.setBounds (view.cells[n].knob);
    }
    // The readout exists only in dense mode, so a change to the roomy layout clears it.
    if (! view.dense)
        clearValueReadout();

    volumeLabel.setBounds (view.volumeLabel);
    volumeSlider.setBounds (view.volumeSlider);

    modulationOverlay.setBounds (layout::overlayBounds (header, margin));
    // The overlay's controls are laid out in the overlay's own coordinates.
    const auto o = layout::layoutOverlay (modulationOverlay.getWidth(), modulationOverlay.getHeight());
    // The LFO and envelope share the depth knob spot and the destination combo spot;
    // updateModulatorControls shows only one set.
    lfoDepth.setBounds (o.depthKnob);
    envelopeDepth.setBounds (o.depthKnob);
    modulationOverlay.destinationLabel.setBounds (o.destinationLabel);
    lfoDestination.setBounds (o.destinationCombo);
    envelopeDestination.setBounds (o.destinationCombo);
    lfoRate.setBounds (o.lfoRate);
    lfoShape.setBounds (o.lfoShape);
    lfoEnable.setBounds (o.lfoEnable);
    lfoSync.setBounds (o.lfoSync);
    lfoDivision.setBounds (o.lfoDivision);
    lfoReset.setBounds (o.lfoReset);
    envelopeAttack.setBounds (o.envelopeAttack);
    envelopeDecay.setBounds (o.envelopeDecay);

    // Visibility is reapplied after placing everything, so shown and hidden controls match
    // visibleKnobs and the current view.
    updateModulatorControls();
    updateModeVisibility();
}
