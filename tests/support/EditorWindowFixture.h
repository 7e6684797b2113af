#pragma once

#include <memory>
#include <vector>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "DiagnosticsLog.h"
#include "EditionSettings.h"
#include "KorvaldaAudioProcessorEditor.h"
#include "MessageQueue.h"
#include "ScratchHome.h"

// The editor window in-process on a display (Xvfb), for the editor tests of
// either edition: a fresh module, a scratch HOME, a processor and the editor
// opened on it, with helpers for parameters, dialogs and menus.
namespace editor_window_test
{
using Rect = juce::Rectangle<int>;

// Handles what the steps so far have posted (clicks, closings); see
// MessageQueue.h.
inline void pumpMessages()
{
    drainMessages();
}

// Dialogs are real windows; a bare Xvfb has no window manager, and Xlib's
// default handler would end the process on the errors that causes.
inline int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}

inline void setFromHost (KorvaldaAudioProcessor& processor, const juce::String& id, float rawValue)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
}

inline float rawValue (KorvaldaAudioProcessor& processor, const juce::String& id)
{
    return processor.readRawParameter (id, std::numeric_limits<float>::quiet_NaN());
}

template <typename Content>
Content* findDialogContent()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (auto* content = dynamic_cast<Content*> (window->getContentComponent()))
                return content;
    return nullptr;
}

inline int countDialogWindows()
{
    int n = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            ++n;
    return n;
}

// The separators and item ids of a combo box's menu, in order (0 for a separator).
inline std::vector<int> menuEntries (juce::ComboBox& box)
{
    std::vector<int> entries;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        entries.push_back (it.getItem().isSeparator ? 0 : it.getItem().itemID);
    return entries;
}

class EditorWindowTest : public ::testing::Test
{
protected:
    EditorWindowTest()
    {
        previousHandler = XSetErrorHandler (ignoreXErrors);
        // The screenshot mode must stay off whatever the environment says.
        ::unsetenv (edition::screenshotEnvironmentVariable);
    }

    ~EditorWindowTest() override
    {
        editor.reset();
        while (countDialogWindows() > 0)
            delete juce::TopLevelWindow::getTopLevelWindow (0);
        pumpMessages();
        XSetErrorHandler (previousHandler);
    }

    KorvaldaAudioProcessorEditor& open()
    {
        editor = std::make_unique<KorvaldaAudioProcessorEditor> (processor);
        return *editor;
    }

    juce::File presetFolder() const { return KorvaldaAudioProcessor::getUserPresetFolder(); }

    void writePreset (const juce::String& fileName, const juce::String& content)
    {
        presetFolder().createDirectory();
        presetFolder().getChildFile (fileName).replaceWithText (content);
    }

    XErrorHandler previousHandler = nullptr;
    ScratchHome home;
    const bool freshModule = [] { DiagnosticsLog::resetOnceFlagsForTesting(); return true; }();
    KorvaldaAudioProcessor processor;
    std::unique_ptr<KorvaldaAudioProcessorEditor> editor;
};
} // namespace editor_window_test
