/*
 * Builds the editor window: a header with the preset box, save button and logos, one drum panel
 * per voice in module columns, a footer of master gain, skin, modulation, send-to-main and
 * velocity controls, and the about overlay over everything. Controls are tied to processor
 * parameters through attachments. A timer then polls the processor to rebuild panels whose
 * algorithm changed, mirror switch parameters into buttons, refresh the overlay and light each
 * voice's activity indicator. Preset loading, saving and the skin choice go through the processor,
 * and dialogs opened here are tracked so the destructor can close them first.
 */
#include "KorvaldaAudioProcessorEditor.h"

#include "DiagnosticsLog.h"
#include "Dialogs.h"
#include "EditorEditionSettings.h"
#include "EditorWindowLayout.h"
#include "EmbeddedAssets.h"
#include "ParameterLayout.h"
#include "ScreenshotMode.h"
#include "SliderTextEntry.h"
#include "UserPresets.h"

namespace
{
namespace layout = editor_window_layout;
const auto& geometry = edition::editor::window;

const juce::Colour black { 0xff000000 };

// Expands the index pack into one panel per index 0 to panelCount - 1, each built with its own
// ids, so the array is filled directly in the constructor's initializer list.
template <size_t... I>
std::array<KorvaldaDrumPanel, sizeof...(I)> makeDrumPanels (KorvaldaAudioProcessor& processor, std::index_sequence<I...>)
{
    return { KorvaldaDrumPanel (processor, makeDrumPanelIds ((int) I))... };
}

// Null for an empty id or a parameter the tree lacks; applyVoiceAlgorithms then reads the
// algorithm as 0.
const std::atomic<float>* rawValueOf (KorvaldaAudioProcessor& processor, const juce::String& id)
{
    return id.isEmpty() ? nullptr : processor.getParameterTree().getRawParameterValue (id);
}

juce::RangedAudioParameter* parameterOf (KorvaldaAudioProcessor& processor, const juce::String& id)
{
    return id.isEmpty() ? nullptr : processor.getParameterTree().getParameter (id);
}

// A switch is on at 0.5 or more; a missing one counts as `missing`.
bool switchIsOn (const juce::RangedAudioParameter* parameter, bool missing)
{
    // The 0..1 value is first converted back to the parameter's own range; a boolean switch at 1
    // gives 1.0 and counts as on.
    return parameter == nullptr ? missing : parameter->convertFrom0to1 (parameter->getValue()) >= 0.5f;
}

// Returns null, leaving the control unattached, when the id is empty or the tree has no such
// parameter, so an edition without that parameter still builds the editor.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attachIfPresent (KorvaldaAudioProcessor& processor, const char* id, Control& control)
{
    auto& tree = processor.getParameterTree();
    if (juce::String (id).isEmpty() || tree.getParameter (id) == nullptr)
        return nullptr;
    return std::make_unique<Attachment> (tree, id, control);
}

void drawLine (juce::Graphics& g, juce::Colour colour, float x1, float y1, float x2, float y2)
{
    g.setColour (colour);
    g.drawLine (x1, y1, x2, y2, 1.0f);
}
} // namespace

// ---- small buttons ---------------------------------------------------------------------

SaveIconButton::SaveIconButton()
    : juce::Button ("Save User Preset")
{
    setButtonText ("Save User Preset");
}

// Picks the fill and outline by press state and the glyph colour by press state and skin, then
// draws a disk icon sized from the button.
void SaveIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = getSkinPalette (*this);

    juce::Colour fill, outline, glyph;
    if (down)
    {
        fill = p[45];
        outline = p.at (47, 0xd9);
    }
    else if (highlighted)
    {
        fill = p[44].brighter (0.1f);
        outline = p.at (47, 0xcc);
    }
    else
    {
        fill = p[44];
        outline = p.at (46, 0x7a);
    }

    if (p.isLight)
        glyph = down          ? p.at (12, 0xf2)
                : highlighted ? p[10]
                              : p.at (10, 0xeb);
    else
        glyph = down          ? p.at (14, 0xf2)
                : highlighted ? p[48]
                              : p[9].brighter (0.08f);

    // One pixel less than the size, drawn from 0.5, so the 1 px outline falls on pixel centres
    // inside the bounds.
    const float bw = (float) juce::jmax (getWidth() - 1, 0), bh = (float) juce::jmax (getHeight() - 1, 0);
    g.setColour (fill);
    g.fillRoundedRectangle (0.5f, 0.5f, bw, bh, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, bw, bh, 4.0f, 1.0f);

    // Disk body.
    const float gw = juce::jmax (bw - 14.0f, 0.0f), gh = juce::jmax (bh - 10.0f, 0.0f);
    // The body is gw = bw - 14 wide from x 7.5: a 29 px wide button (bw 28) gets a 14 px body.
    juce::Path body;
    body.addRoundedRectangle (7.5f, 5.5f, gw, gh, 1.5f);
    g.setColour (glyph.withAlpha ((juce::uint8) 0x38));
    g.fillPath (body);
    g.setColour (glyph);
    g.strokePath (body, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Shutter.
    const float sw = gw * 0.5f, sx = 7.5f + (gw - sw) * 0.5f, sh = gh * 0.36f;
    // The shutter is half the body width and centred on it: with gw 14, sw is 7 and sx is 7.5 +
    // 3.5 = 11; filling it with the button fill cuts it out of the body.
    g.setColour (fill);
    g.fillRect (sx, 7.0f, sw, sh);
    g.setColour (glyph.withAlpha ((juce::uint8) 0xf2));
    g.drawRect (juce::Rectangle<int> (juce::roundToInt (sx), 7, juce::roundToInt (sw), juce::roundToInt (sh)), 1);

    // Label.
    const float t = juce::jmax (gh - 4.0f, 0.0f);
    // The label fills the lower 42% of t = gh - 4: a 25 px tall button (bh 24, gh 14, t 10) gets a
    // label from y 13.3 that is 4.2 px tall.
    g.setColour (glyph.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (10.0f, 7.5f + 0.58f * t, juce::jmax (gw - 5.0f, 0.0f), t - 0.58f * t, 1.2f);
}

TransparentHitZoneButton::TransparentHitZoneButton()
    : juce::Button ("Legal Infos")
{
    setButtonText ("Legal Infos");
}

// ---- construction and destruction ------------------------------------------------------

KorvaldaAudioProcessorEditor::KorvaldaAudioProcessorEditor (KorvaldaAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      audioProcessor (processor),
      panels (makeDrumPanels (processor, std::make_index_sequence<panelCount>()))
{
    // Starting the cache at -1 makes the first applyVoiceAlgorithms configure panels it has never
    // shown.
    cachedAlgorithm.fill (-1);
    for (int i = 0; i < panelCount; ++i)
        algorithmValues[(size_t) i] = rawValueOf (processor, makeDrumPanelIds (i).algorithmId);
    // Null when the edition lacks these switches; switchIsOn then falls back to its default for
    // each.
    velocityEnabledParameter = parameterOf (processor, edition::velocitySensitivityEnabledId);
    sendToMainParameter = parameterOf (processor, edition::editor::sendToMainToggleId);

    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("editor constructor start");

    // The skin choice lives in the processor, so a reopened editor starts with the last skin used.
    skinIndex = audioProcessor.isEditorSkinLight() ? 1 : 0;
    currentPresetName = audioProcessor.getCurrentPresetName();

    setLookAndFeel (&lookAndFeel);
    setSize (geometry.width, geometry.height);
    setResizable (false, false);

    presetBox.onChange = [this] { onPresetSelected(); };
    addAndMakeVisible (presetBox);

    saveButton.setTooltip ("Save user preset");
    saveButton.onClick = [this] { promptSaveUserPreset(); };
    addAndMakeVisible (saveButton);

    legalInfosButton.setTooltip ("Legal Infos");
    legalInfosButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    legalInfosButton.onClick = [this] { openAboutOverlay(); };
    addAndMakeVisible (legalInfosButton);

    // Compiled out in editions without the send-to-main toggle; the button is then never added or
    // attached, though resized still gives it bounds.
    if constexpr (edition::hasSendAllToMainToggle)
    {
        sendToMainButton.setClickingTogglesState (true);
        sendToMainButton.setName ("sendVoicesToMain");
        sendToMainButton.setTooltip ("When enabled, all voices are also mixed to the main stereo output. "
                                     "Disable for pure multi-output routing.");
        addAndMakeVisible (sendToMainButton);
    }

    modulationButton.setName ("footerModulation");
    modulationButton.setClickingTogglesState (true);
    modulationButton.setTooltip ("Show modulation controls for every voice");
    // The button toggles its own state on click, so that new state is read and pushed to every
    // panel.
    modulationButton.onClick = [this] {
        modulationView = modulationButton.getToggleState();
        applyModulationView();
    };
    addAndMakeVisible (modulationButton);

    for (auto& panel : panels)
        addAndMakeVisible (panel);

    masterOutLabel.setText ("MASTER OUT", juce::dontSendNotification);
    masterOutLabel.setJustificationType (juce::Justification::centredLeft);
    masterOutLabel.setFont (makeRegularFont (12.0f));
    addAndMakeVisible (masterOutLabel);

    velocityLabel.setText ("VELOCITY", juce::dontSendNotification);
    velocityLabel.setJustificationType (juce::Justification::centredLeft);
    velocityLabel.setFont (makeRegularFont (11.0f));
    velocityLabel.setTooltip ("Velocity sensitivity");
    addAndMakeVisible (velocityLabel);

    skinButton.setName ("skinToggle");
    skinButton.setTooltip ("Switch skin");
    skinButton.onClick = [this] { toggleSkin(); };
    addAndMakeVisible (skinButton);

    velocityToggle.setName ("velocityToggle");
    velocityToggle.setClickingTogglesState (true);
    velocityToggle.setTooltip ("Enable velocity sensitivity");
    // Syncing reads the switch parameter back to enable or dim the slider and set the ON/OFF text.
    velocityToggle.onClick = [this] { syncVelocityControls(); };
    addAndMakeVisible (velocityToggle);

    // A failed decode leaves a null image, which paintOverChildren skips.
    productLogo = loadLogoImage (edition::headerImageName);
    if (geometry.cropProductLogo)
        productLogoCrop = findOpaqueBounds (productLogo);
    makerLogo = loadLogoImage (asset_names::makerLogo);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    outputGainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    outputGainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 20);
    addAndMakeVisible (outputGainSlider);
    outputGainAttachment = attachSlider (processor.getParameterTree(), edition::outputGainId, outputGainSlider);

    velocitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    velocitySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    velocitySlider.setName ("velocitySensitivity");
    velocitySlider.setTooltip ("Velocity sensitivity amount");
    addAndMakeVisible (velocitySlider);
    velocitySliderAttachment = attachSlider (processor.getParameterTree(), edition::velocitySensitivityId, velocitySlider);

    // A missing switch parameter leaves its button unattached; the sync calls below then show the
    // default state.
    velocityToggleAttachment = attachIfPresent<ButtonAttachment> (processor, edition::velocitySensitivityEnabledId,
                                                                  velocityToggle);
    if constexpr (edition::hasSendAllToMainToggle)
        sendToMainAttachment = attachIfPresent<ButtonAttachment> (processor, edition::editor::sendToMainToggleId, sendToMainButton);

    syncVelocityControls();
    syncSendToMainButton();

    // Added after every other child, so it lies above them.
    addAndMakeVisible (aboutOverlay);

    // Presets, panel knobs and the closed modulation view come first; applySkin then recolours
    // everything built before it and repaints.
    refreshPresetList();
    applyVoiceAlgorithms();
    modulationView = false;
    applyModulationView();
    applySkin();
    syncControlStates();

    // Step 0 starts the capture sequence that the timer runs.
    if (screenshot_mode::isRequested())
        screenshotStep = 0;

    startTimer (timerIntervalMs);
    DiagnosticsLog::writeLine ("editor constructor end");
}

KorvaldaAudioProcessorEditor::~KorvaldaAudioProcessorEditor()
{
    DiagnosticsLog::logFirstProcessBlock();
    DiagnosticsLog::writeLine ("editor destructor");

    // An open dialog uses this editor's look and feel and would save through
    // a dead editor: close it while both still exist.
    dismissDialogs();
    // Detached before the lookAndFeel member is destroyed with the editor's other members, so the
    // editor no longer points at it.
    setLookAndFeel (nullptr);
}

// ---- layout and painting --------------------------------------------------------------

void KorvaldaAudioProcessorEditor::resized()
{
    // Every bound comes from the shared layout for this edition's geometry; the column and footer
    // rectangles are kept for paint.
    const auto l = layout::layoutWindow (geometry, panelCount, getWidth(), getHeight());

    saveButton.setBounds (l.saveButton);
    presetBox.setBounds (l.presetBox);
    legalInfosButton.setBounds (l.legalInfosButton);
    leftColumnArea = l.leftColumn;
    rightColumnArea = l.rightColumn;
    // Bounded by both counts, so a layout with fewer rectangles than panels leaves the remaining
    // panels unplaced.
    for (size_t i = 0; i < panels.size() && i < l.panels.size(); ++i)
        panels[i].setBounds (l.panels[i]);

    footerArea = l.footer;
    masterOutLabel.setBounds (l.masterOutLabel);
    outputGainSlider.setBounds (l.outputGainSlider);
    skinButton.setBounds (l.skinButton);
    modulationButton.setBounds (l.modulationButton);
    sendToMainButton.setBounds (l.sendToMainButton);
    velocityLabel.setBounds (l.velocityLabel);
    velocityToggle.setBounds (l.velocityToggle);
    velocitySlider.setBounds (l.velocitySlider);

    aboutOverlay.setBounds (l.aboutOverlay);
    // An open overlay is raised again so it stays above the panels after a relayout.
    if (aboutOverlay.isVisible())
        aboutOverlay.toFront (false);
}

void KorvaldaAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (p[0]);

    // Light skin: a vertical gradient over the 60 px header and a double rule at its bottom; dark
    // skin: a radial glow over the whole window, shaped by the edition's geometry.
    if (p.isLight)
    {
        g.setGradientFill (juce::ColourGradient (p[1], 0.0f, 0.0f, p[2], 0.0f, 60.0f, false));
        g.fillRect (0.0f, 0.0f, w, 60.0f);
        drawLine (g, black.withAlpha ((juce::uint8) 0x4c), 12.0f, 59.0f, w - 12.0f, 59.0f);
        drawLine (g, p.at (51, 0xd1), 12.0f, 58.0f, w - 12.0f, 58.0f);
    }
    else
    {
        juce::ColourGradient glow (p.at (54, (juce::uint8) geometry.glowAlphaCentre), w * 0.5f, (float) geometry.glowCentreY,
                                   p[0], w * 0.5f, h, true);
        glow.addColour (0.45, p.at (55, (juce::uint8) geometry.glowAlphaMiddle));
        glow.addColour (0.7, p.at (56, (juce::uint8) geometry.glowAlphaOuter));
        g.setGradientFill (glow);
        g.fillRect (0.0f, 0.0f, w, h);

        if (geometry.headerGlow)
        {
            g.setGradientFill (juce::ColourGradient (p.at (14, (juce::uint8) geometry.headerGlowAlpha),
                                                     (float) geometry.headerGlowCentreX, (float) geometry.headerGlowCentreY,
                                                     juce::Colour (0x00000000u), (float) geometry.headerGlowEdgeX,
                                                     (float) geometry.headerGlowEdgeY, true));
            g.fillEllipse (layout::toRect (geometry.headerGlowEllipse).toFloat());
        }

        drawLine (g, p.at (51, 0x2e), 12.0f, 58.0f, w - 12.0f, 58.0f);
        drawLine (g, p.at (14, 0x1f), 12.0f, 59.0f, w - 12.0f, 59.0f);
    }

    // Columns get a background only in the dark skin, as drawModuleColumnBackground returns early
    // for the light one, and a divider between them only in the light skin, ending 8 px short of
    // their top and bottom.
    if (geometry.moduleColumns)
    {
        drawModuleColumnBackground (g, leftColumnArea, p, 0);
        drawModuleColumnBackground (g, rightColumnArea, p, 1);

        if (p.isLight && ! leftColumnArea.isEmpty() && ! rightColumnArea.isEmpty())
        {
            const float leftEdge = (float) leftColumnArea.getRight();
            // Midway across the gap: a left column ending at x 400 and a right one starting at 420
            // put the divider at 410.
            const float x = leftEdge + ((float) rightColumnArea.getX() - leftEdge) * 0.5f;
            const float top = (float) juce::jmin (leftColumnArea.getY(), rightColumnArea.getY()) + 8.0f;
            const float bottom = (float) juce::jmax (leftColumnArea.getBottom(), rightColumnArea.getBottom()) - 8.0f;
            drawLine (g, black.withAlpha ((juce::uint8) 0x2e), x + 0.5f, top, x + 0.5f, bottom);
            drawLine (g, p.at (51, 0x6b), x, top, x, bottom);
        }
    }

    const auto footer = footerArea.toFloat();
    g.setColour (p.at (7, 0xeb));
    g.fillRoundedRectangle (footer, 4.5f);
    g.setColour (p.at (15, 0x73));
    g.drawRoundedRectangle (footer, 4.5f, 1.0f);
    drawLine (g, p.at (12, 0x2e), footer.getX() + 8.0f, footer.getY() + 1.0f, footer.getRight() - 8.0f, footer.getY() + 1.0f);
}

void KorvaldaAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Logos are painted over the children, and the overlay is one of them, so they are left out
    // while the card is shown.
    if (aboutOverlay.isVisible())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto logoBounds = layout::toRect (geometry.productLogoBounds);
    const auto reduceOnly = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (productLogo.isValid())
    {
        // A cropped logo is scaled by its opaque bounds; an uncropped one is centred and only
        // shrunk, never enlarged, to fit its box.
        if (geometry.cropProductLogo)
            drawLogoFitted (g, productLogo, productLogoCrop, logoBounds);
        else
            g.drawImageWithin (productLogo, logoBounds.getX(), logoBounds.getY(), logoBounds.getWidth(),
                               logoBounds.getHeight(), reduceOnly);
    }

    if (makerLogo.isValid())
    {
        const auto box = layout::makerLogoBounds (getWidth());
        g.drawImageWithin (makerLogo, box.getX(), box.getY(), box.getWidth(), box.getHeight(), reduceOnly);
    }
}

// Scans every pixel for alpha above 8 and returns their bounding box grown by 2 px on each side
// and clipped to the image: opaque pixels in columns 10 to 19 give x 8 and width 14. An image with
// no such pixel gives the whole image, an invalid one an empty rectangle.
juce::Rectangle<int> KorvaldaAudioProcessorEditor::findOpaqueBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int width = image.getWidth(), height = image.getHeight();
    int minX = width, minY = height, maxX = -1, maxY = -1;

    for (int y = 0; y < height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            const auto* pixel = line + (size_t) x * (size_t) pixels.pixelStride;
            int alpha = 0;
            // RGB pixels count as opaque, single-channel pixels use their one byte as alpha, and
            // unknown formats count as clear.
            switch (image.getFormat())
            {
                case juce::Image::RGB: alpha = 255; break;
                case juce::Image::ARGB: alpha = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha(); break;
                case juce::Image::SingleChannel: alpha = *pixel; break;
                case juce::Image::UnknownFormat:
                default: alpha = 0; break;
            }
            if (alpha > 8)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }
        }
    }

    const juce::Rectangle<int> whole (0, 0, width, height);
    if (maxX < 0)
        return whole;
    // The opaque span is maxX - minX + 1 pixels; adding 2 on each side makes the + 5.
    return juce::Rectangle<int> (minX - 2, minY - 2, juce::jmax (maxX - minX + 5, 0), juce::jmax (maxY - minY + 5, 0))
        .getIntersection (whole);
}

void KorvaldaAudioProcessorEditor::drawLogoFitted (juce::Graphics& g, const juce::Image& image,
                                                   juce::Rectangle<int> source, juce::Rectangle<int> destination)
{
    if (! image.isValid())
        return;
    const auto target = layout::fittedLogoBounds (source, destination);
    // Nothing is drawn when the fitted target is empty or lies outside the clip.
    if (target.isEmpty() || ! g.clipRegionIntersects (target))
        return;

    // Scales the cropped image from the source size to the target size, then moves it to the
    // target corner: a 100 by 40 source into a 50 by 20 target at (10, 5) scales by 0.5 and shifts
    // by (10, 5).
    const auto transform = juce::AffineTransform::scale ((float) target.getWidth() / (float) source.getWidth(),
                                                         (float) target.getHeight() / (float) source.getHeight())
                               .translated ((float) target.getX(), (float) target.getY());
    // The clipped image starts at 0, 0, which is where the transform expects the source's corner.
    g.drawImageTransformed (image.getClippedImage (source), transform);
}

void KorvaldaAudioProcessorEditor::drawModuleColumnBackground (juce::Graphics& g, juce::Rectangle<int> area,
                                                               const SkinPalette& p, int moduleIndex)
{
    // Skipped in the light skin and for empty areas; module 0 and module 1 take their outlines
    // from different palette slots.
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || p.isLight)
        return;
    const auto box = area.toFloat();
    g.setColour (p.at (4, 0x47));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (p.at (moduleIndex == 0 ? 12 : 14, 0x3d));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

void KorvaldaAudioProcessorEditor::visibilityChanged()
{
    // Reapplies the stored view, so the panels match it whenever the editor is shown again.
    applyModulationView();
}

// ---- timer and control sync --------------------------------------------------------------

void KorvaldaAudioProcessorEditor::timerCallback()
{
    DiagnosticsLog::logFirstProcessBlock();

    // During a capture the timer only advances the sequence, one step every 4 ticks, and skips all
    // the normal syncing below.
    if (screenshotStep >= 0)
    {
        if (++screenshotTick >= 4)
        {
            screenshotTick = 0;
            advanceScreenshotCapture();
        }
        return;
    }

    // The processor's published algorithms are compared with the cache; the first difference
    // triggers a single pass over all panels.
    for (int i = 0; i < panelCount; ++i)
    {
        if (audioProcessor.getVoiceAlgorithmIndex (i) != cachedAlgorithm[(size_t) i])
        {
            applyVoiceAlgorithms();
            break;
        }
    }

    syncVelocityControls();
    syncSendToMainButton();
    syncControlStates();

    // A voice lights on a new trigger and stays lit for the next two ticks, then only while its
    // peak exceeds 0.01: a count change sets the hold to 3, the next ticks bring it to 2 and 1,
    // and at 0 the peak alone decides.
    for (int i = 0; i < panelCount; ++i)
    {
        const auto index = (size_t) i;
        const int count = audioProcessor.getVoiceTriggerCount (i);
        const float peak = audioProcessor.getVoicePeakLevel (i);
        bool lit;
        if (count != lastTriggerCount[index])
        {
            lastTriggerCount[index] = count;
            activityHold[index] = 3;
            lit = true;
        }
        else if (activityHold[index] > 0)
        {
            --activityHold[index];
            lit = activityHold[index] > 0 || peak > 0.01f;
        }
        else
        {
            lit = peak > 0.01f;
        }
        panels[index].setVoiceActive (lit);
    }
}

void KorvaldaAudioProcessorEditor::applyVoiceAlgorithms()
{
    // The timer calls this whenever the published algorithms differ from the
    // cached ones, which stays so while the host processes no audio: only a
    // panel whose parameter differs from what it shows is rebuilt.
    bool reconfigured = false;
    for (int i = 0; i < panelCount; ++i)
    {
        const auto index = (size_t) i;
        const auto* value = algorithmValues[index];
        const int algorithm = value != nullptr ? (int) value->load() : 0;
        if (algorithm != cachedAlgorithm[index])
        {
            // i % voicesPerModule gives the voice's role within its module, so panel i and panel i
            // + voicesPerModule share a role.
            configurePanelForAlgorithm (panels[index], i % edition::voicesPerModule, algorithmKind (algorithm));
            reconfigured = true;
        }
        cachedAlgorithm[index] = algorithm;
    }
    // Rebuilt panels are given the current modulation view again.
    if (reconfigured)
        applyModulationView();
}

void KorvaldaAudioProcessorEditor::configurePanelForAlgorithm (KorvaldaDrumPanel& panel, int voiceRole, int kind)
{
    // Copies the first count entries of the edition's knob list for this kind and role into
    // parallel slot and label lists for the panel.
    const auto& list = edition::editor::knobLabelsFor (kind, voiceRole);
    std::vector<int> slots;
    juce::StringArray labels;
    for (int i = 0; i < list.count; ++i)
    {
        slots.push_back (list.knobs[(size_t) i].slot);
        labels.add (list.knobs[(size_t) i].text);
    }
    panel.configureKnobs (slots, labels);
}

void KorvaldaAudioProcessorEditor::applyModulationView()
{
    // Without notification, so setting the button here never runs its onClick.
    modulationButton.setToggleState (modulationView, juce::dontSendNotification);
    for (auto& panel : panels)
        panel.setModulationView (modulationView);
}

void KorvaldaAudioProcessorEditor::setModulationView (bool shouldShowModulation)
{
    modulationView = shouldShowModulation;
    applyModulationView();
}

void KorvaldaAudioProcessorEditor::clearModulationView()
{
    setModulationView (false);
}

void KorvaldaAudioProcessorEditor::syncVelocityControls()
{
    // A missing enable switch counts as off, which disables and dims the slider.
    const bool on = switchIsOn (velocityEnabledParameter, false);
    velocitySlider.setEnabled (on);
    velocitySlider.setAlpha (on ? 1.0f : 0.42f);
    velocityToggle.setToggleState (on, juce::dontSendNotification);
    const juce::String text (on ? "ON" : "OFF");
    // Relabelled only on a change, as the timer runs this on every tick.
    if (velocityToggle.getButtonText() != text)
        velocityToggle.setButtonText (text);
}

void KorvaldaAudioProcessorEditor::syncSendToMainButton()
{
    if constexpr (edition::hasSendAllToMainToggle)
    {
        // A missing send-to-main switch counts as on.
        const bool on = switchIsOn (sendToMainParameter, true);
        sendToMainButton.setToggleState (on, juce::dontSendNotification);
    }
}

void KorvaldaAudioProcessorEditor::syncControlStates()
{
    // The overlay's open flag is applied again every tick, which also recolours it after a skin
    // change.
    aboutOverlay.refresh();
    if (aboutOverlay.isVisible())
        aboutOverlay.toFront (false);
}

void KorvaldaAudioProcessorEditor::applySkin()
{
    // The look and feel's skin is set first, since every colour below is read from its palette.
    lookAndFeel.setSkin (skinIndex);
    const auto& p = lookAndFeel.getPalette();

    masterOutLabel.setColour (juce::Label::textColourId, p[10]);
    velocityLabel.setColour (juce::Label::textColourId, p[10]);
    // The button shows the letter of the skin a click switches to: L while dark (index 0), D while
    // light (index 1).
    skinButton.setButtonText (skinIndex == 0 ? "L" : "D");
    syncVelocityControls();

    if constexpr (edition::hasSendAllToMainToggle)
        styleTextButton (sendToMainButton, p);
    styleTextButton (modulationButton, p);
    modulationButton.setColour (juce::TextButton::buttonOnColourId, p.at (15, 0xe6));

    for (auto& panel : panels)
        panel.applyPanelPalette (p);

    syncSendToMainButton();
    applyModulationView();
    syncControlStates();
    repaint();
}

void KorvaldaAudioProcessorEditor::toggleSkin()
{
    // Flips between 0 and 1 and stores the choice in the processor before restyling.
    skinIndex = skinIndex == 0 ? 1 : 0;
    audioProcessor.setEditorSkinLight (skinIndex == 1);
    applySkin();
}

// ---- preset actions ----------------------------------------------------------------------

void KorvaldaAudioProcessorEditor::refreshPresetList()
{
    // The flag is set for this scope and restored after it, so onPresetSelected ignores the box
    // changes made while refilling.
    const juce::ScopedValueSetter<bool> refilling (refillingPresetList, true);
    presetBox.clear (juce::dontSendNotification);

    const auto names = KorvaldaAudioProcessor::getFactoryPresetNames();
    // Factory presets take ids 1 to N; user files follow a separator with ids from
    // firstUserPresetId, in the order listUserPresetFiles returns them.
    for (int i = 0; i < names.size(); ++i)
        presetBox.addItem (names[i], i + 1);

    userPresetFiles = KorvaldaAudioProcessor::listUserPresetFiles();
    if (! userPresetFiles.isEmpty())
    {
        presetBox.addSeparator();
        for (int i = 0; i < userPresetFiles.size(); ++i)
            presetBox.addItem (preset_files::presetNameOf (userPresetFiles[i]), firstUserPresetId + i);
    }

    // Clearing the box dropped the selection, so the current preset is selected again by name.
    selectCurrentPreset();
}

void KorvaldaAudioProcessorEditor::selectCurrentPreset()
{
    const juce::ScopedValueSetter<bool> refilling (refillingPresetList, true);
    const auto names = KorvaldaAudioProcessor::getFactoryPresetNames();

    // Factory names first, so a user file named like a factory preset is
    // never shown as current; the last match wins.
    int id = 0;
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == currentPresetName)
            id = i + 1;

    if (id == 0)
        for (int i = 0; i < userPresetFiles.size(); ++i)
            if (preset_files::presetNameOf (userPresetFiles[i]) == currentPresetName)
                id = firstUserPresetId + i;

    // With no match, a non-empty name is shown as free text, and an empty name falls back to the
    // first factory preset.
    if (id != 0)
        presetBox.setSelectedId (id, juce::dontSendNotification);
    else if (currentPresetName.isNotEmpty())
        presetBox.setText (currentPresetName, juce::dontSendNotification);
    else
        presetBox.setSelectedId (1, juce::dontSendNotification);
}

void KorvaldaAudioProcessorEditor::onPresetSelected()
{
    if (refillingPresetList)
        return;

    // With 10 factory presets, id 3 loads factory index 2, an id of firstUserPresetId + k loads
    // user file k, and any other id, such as 0 when the box shows free text, loads nothing.
    const int id = presetBox.getSelectedId();
    const int factoryCount = KorvaldaAudioProcessor::getFactoryPresetNames().size();
    const int userIndex = id - firstUserPresetId;

    if (id >= 1 && id <= factoryCount)
    {
        audioProcessor.loadFactoryPreset (id - 1);
    }
    else if (juce::isPositiveAndBelow (userIndex, userPresetFiles.size()))
    {
        juce::String errorText;
        if (! audioProcessor.loadUserPreset (userPresetFiles[userIndex], errorText))
        {
            keepDialog (showInfoDialog (*this, "Preset Load Failed", errorText, 14.0f));
            // Show the preset that is still current, so that choosing the
            // failed entry again is a change and can be retried.
            selectCurrentPreset();
            return;
        }
    }
    else
    {
        return;
    }

    // The name is read back from the processor rather than from the box, and the panels then
    // follow the loaded algorithms.
    currentPresetName = audioProcessor.getCurrentPresetName();
    applyVoiceAlgorithms();
}

juce::String KorvaldaAudioProcessorEditor::makeDefaultUserPresetName()
{
    return KorvaldaAudioProcessor::makeDefaultUserPresetName();
}

void KorvaldaAudioProcessorEditor::promptSaveUserPreset()
{
    // The dialog can outlive the editor; the safe pointer turns a late callback into nothing.
    juce::Component::SafePointer<KorvaldaAudioProcessorEditor> safeThis (this);
    keepDialog (showPresetNameDialog (*this, makeDefaultUserPresetName(),
                                      [safeThis] (const juce::String& name) { saveUserPresetFromDialog (safeThis, name); }));
}

void KorvaldaAudioProcessorEditor::saveUserPresetFromDialog (juce::Component::SafePointer<KorvaldaAudioProcessorEditor> editor,
                                                             const juce::String& name)
{
    if (auto* e = editor.getComponent())
        e->saveUserPresetNamed (name);
}

void KorvaldaAudioProcessorEditor::saveUserPresetNamed (const juce::String& name)
{
    juce::String storedName, errorText;
    // The processor reports the name it stored under, which can differ from the typed one;
    // refreshing the list then selects that entry.
    if (audioProcessor.saveUserPreset (name, storedName, errorText))
    {
        currentPresetName = storedName;
        refreshPresetList();
    }
    else
    {
        keepDialog (showInfoDialog (*this, "Preset Save Failed", errorText, 14.0f));
    }
}

// ---- dialogs ------------------------------------------------------------------------------

void KorvaldaAudioProcessorEditor::keepDialog (juce::DialogWindow* window)
{
    // Closed dialogs leave null safe pointers, pruned before each new one is kept; a null window
    // is not kept.
    openDialogs.removeIf ([] (const auto& dialog) { return dialog == nullptr; });
    if (window != nullptr)
        openDialogs.add (window);
}

void KorvaldaAudioProcessorEditor::dismissDialogs()
{
    // A dialog that has already closed gives a null pointer, and deleting it does nothing.
    for (auto& dialog : openDialogs)
        delete dialog.getComponent();
    openDialogs.clear();
}

// ---- about overlay and screenshot mode ----------------------------------------------------

void KorvaldaAudioProcessorEditor::openAboutOverlay()
{
    // Raised at once so the card lies above the panels before the next tick raises it too.
    aboutOverlay.setOpen (true);
    aboutOverlay.toFront (false);
}

void KorvaldaAudioProcessorEditor::advanceScreenshotCapture()
{
    const auto folder = screenshot_mode::screenshotFolder();
    // Switches the skin and forces a layout and repaint so the next snapshot shows it.
    auto showSkin = [this] (int skin) {
        skinIndex = skin;
        applySkin();
        resized();
        repaint();
    };

    // The steps run 4 ticks apart: dark skin, dark snapshot, light skin, light snapshot; a failed
    // dark snapshot ends the sequence at -1.
    switch (screenshotStep)
    {
        case 0:
            showSkin (0);
            screenshotStep = 1;
            break;
        case 1:
            screenshotStep = writeEditorSnapshot (folder.getChildFile (screenshot_mode::darkFileName)) ? 2 : -1;
            break;
        case 2:
            showSkin (1);
            screenshotStep = 3;
            break;
        case 3:
            // Inside a host this finds no JUCE application of this module and does nothing.
            if (writeEditorSnapshot (folder.getChildFile (screenshot_mode::lightFileName)))
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            screenshotStep = -1;
            break;
        default:
            screenshotStep = -1;
            break;
    }
}

bool KorvaldaAudioProcessorEditor::writeEditorSnapshot (const juce::File& file)
{
    // Renders the editor at the screenshot scale into an image clipped to its bounds; an invalid
    // image counts as a failed write.
    const auto image = createComponentSnapshot (getLocalBounds(), true, screenshot_mode::snapshotScale);
    if (! image.isValid())
        return false;
    // Creates the folder if needed before writing the file.
    file.getParentDirectory().createDirectory();
    return screenshot_mode::writePng (image, file);
}
