#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's dialogs: content components of an asynchronously launched,
// self-deleting juce::DialogWindow centred on the editor. Both take the look
// and feel of the component they are opened from and paint a gradient card
// behind their controls.

// Sets the given look and feel on itself (unless it is already set) and
// removes it again before it is destroyed.
class DialogBase : public juce::Component
{
public:
    explicit DialogBase (juce::LookAndFeel& lookAndFeel);
    ~DialogBase() override;

    void paint (juce::Graphics&) override;
};

// A title and a message with a Close button. Text sizes below 14 put the
// message into a read-only, scrollable, word-wrapped text editor; otherwise
// it sits in a label, top left.
class InfoDialog : public DialogBase
{
public:
    InfoDialog (juce::LookAndFeel& lookAndFeel, const juce::String& title, const juce::String& message, float textSize);
    ~InfoDialog() override;

    void resized() override;

    const bool messageInEditor;
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextEditor messageEditor;
    juce::TextButton closeButton;
};

// Asks for a user preset's name. Save hands the text as typed (an empty
// name included) to the callback and closes; Cancel closes. Return in the
// name field clicks Save, Escape clicks Cancel. Only the first Save or Cancel
// counts: a held Return, or Return plus a click, queues several clicks, and
// a second save would store the preset twice.
class PresetNameDialog : public DialogBase
{
public:
    using SaveCallback = std::function<void (const juce::String&)>;

    PresetNameDialog (juce::LookAndFeel& lookAndFeel, const juce::String& initialName, SaveCallback onSave);
    ~PresetNameDialog() override;

    void resized() override;

    SaveCallback saveCallback;
    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton;
    juce::TextButton cancelButton;

private:
    friend struct EditorTestAccess;

    void save();
    void cancel();

    bool finished = false;
};

// Launch the dialogs centred on `component` (390 x 150 and 500 x 220); they
// return at once with the launched window, which deletes itself when it is
// dismissed (keep it in a SafePointer). The editor passes text size 14 to
// showInfoDialog.
juce::DialogWindow* showPresetNameDialog (juce::Component& component, const juce::String& initialName,
                                          PresetNameDialog::SaveCallback onSave);
juce::DialogWindow* showInfoDialog (juce::Component& component, const juce::String& title,
                                    const juce::String& message, float textSize);

// Ends the modal state (result 0) of the DialogWindow that holds `dialog`;
// nothing when there is none.
void closeDialog (juce::Component& dialog);
