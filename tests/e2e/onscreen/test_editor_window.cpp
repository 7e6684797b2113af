#include <gtest/gtest.h>

#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "EditionWindows.h"
#include "EditionsUnderTest.h"
#include "HeaderPixels.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

// The plug-in's editor as a host meets it: opened from the built bundle in a
// window of its own on the X screen (Xvfb), looked at and clicked through the
// X server, since the plug-in draws into its own X window.

namespace
{
using Rect = juce::Rectangle<int>;

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds, however long that takes:
// a busy machine only makes the wait longer, and a condition that never comes
// true shows as the test's time limit, the last line of its output naming
// what it waited for.
template <typename Condition>
void pumpUntil (const std::string& what, Condition condition)
{
    if (condition())
        return;
    std::cout << "[ waiting  ] " << what << std::endl;
    while (! condition())
        pumpMessages (20);
}

// Runs the message loop until every message posted before this call has been
// handled (the queue is first in, first out).
void drainMessages()
{
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    pumpUntil ("the messages posted so far", [&] { return *handled; });
}

bool looksOrange (juce::Colour c)
{
    return c.getRed() > 180 && c.getGreen() > 40 && c.getGreen() < 130 && c.getBlue() < 70;
}

// A bare Xvfb has no window manager; Xlib's default handler would end the
// process on the errors that causes.
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}

class XScreen
{
public:
    XScreen() : display (XOpenDisplay (nullptr)) {}
    ~XScreen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    // The screen's pixels in an area, as 0xRRGGBB.
    std::vector<uint32_t> grab (Rect area) const
    {
        std::vector<uint32_t> pixels;
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back ((uint32_t) XGetPixel (image, x, y) & 0xffffffu);
        XDestroyImage (image);
        return pixels;
    }

    juce::Colour pixelAt (int x, int y) const
    {
        const auto pixels = grab ({ x, y, 1, 1 });
        return pixels.empty() ? juce::Colour() : juce::Colour (0xff000000u | pixels.front());
    }

    // A left click at a screen position, as a user's mouse would make it: the
    // pointer moves there, the button goes down and up. The X server hands
    // the three events to the window in this order; once XSync returns it
    // has them all.
    void click (int x, int y) const
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

    // Top-level windows that are mapped and viewable.
    int countViewableTopLevelWindows() const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int viewable = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    ++viewable;
            }
            if (children != nullptr)
                XFree (children);
        }
        return viewable;
    }

private:
    Display* display = nullptr;
};

// Where each edition's window shows what the tests look at, with the window
// at the top left of the screen.
struct EditorScreen
{
    int width, height;
    juce::Point<int> orange;   // a lit control: the plug-in has drawn
    juce::Point<int> corner;   // the bottom right corner's background
    Rect gainSlider, panel0Combo, panel0Knobs;
    juce::Point<int> saveButton;
    juce::Point<int> panel1Light; // the middle of voice 2's activity light (8 x 8)
    const char* presetFolder;
};

const EditorScreen& screenOf (const EditionUnderTest& edition)
{
    // Two-module: the lit SEND ALL TO MAIN button; single-module: the master
    // out slider's orange track. Voice 2's light: its panel's header right
    // less 64, in the middle of the title row (panel 1 at (16, 282), the
    // light at (232, 21) in it; single-module panel 1 at (12, 269), the light
    // at (474, 23)).
    static const EditorScreen twoModule { 1160, 760, { 268, 736 }, { 1156, 756 }, { 84, 699, 1056, 24 },
                                          { 378, 92, 168, 26 }, { 22, 126, 540, 100 }, { 485, 32 }, { 252, 307 },
                                          "KorvaldaX2" };
    static const EditorScreen singleModule { 820, 740, { 200, 671 }, { 816, 736 }, { 84, 659, 716, 24 },
                                             { 616, 90, 168, 26 }, { 22, 126, 770, 90 }, { 294, 32 }, { 490, 296 },
                                             "Korvalda" };
    return edition.twoModule() ? twoModule : singleModule;
}

// The dark skin's activity light, lit (slot 49, a warm yellow) rather than
// idle (slot 50, a faint orange over the panel).
bool looksLit (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 100;
}

class HostedEditorTest : public ::testing::TestWithParam<EditionUnderTest>
{
protected:
    void SetUp() override
    {
        // The plug-in runs in this process: the screenshot mode must stay off.
        ::unsetenv ("KORVALDA_CAPTURE_SCREENSHOTS");
        previousHandler = XSetErrorHandler (ignoreXErrors);
        ASSERT_TRUE (screen.isOpen()) << "needs an X display (run under xvfb-run)";
        juce::String error;
        plugin = HostedPlugin::load (GetParam().bundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    const EditorScreen& where() const { return screenOf (GetParam()); }

    void TearDown() override
    {
        closeEditor();
        plugin.reset();
        drainMessages();
        XSetErrorHandler (previousHandler);
    }

    // The host's window for the plug-in's view, at the top left of the screen,
    // once the plug-in has drawn it: a lit control near the bottom left, the
    // window background at the bottom right corner.
    juce::AudioProcessorEditor& openEditor()
    {
        editor.reset (plugin->instance().createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto& w = where();
        pumpUntil ("the editor drawn on the screen", [&] {
            return looksOrange (screen.pixelAt (w.orange.x, w.orange.y))
                   && screen.pixelAt (w.corner.x, w.corner.y).toDisplayString (false) == "0A0806";
        });
        return *editor;
    }

    // Closes the editor and handles what its closing posted, while the
    // plug-in is still loaded.
    void closeEditor()
    {
        editor.reset();
        drainMessages();
    }

    bool voice2LightLit() const { return looksLit (screen.pixelAt (where().panel1Light.x, where().panel1Light.y)); }

    juce::AudioProcessorParameter& parameter (const std::string& id)
    {
        auto* p = plugin->findParameterById (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id);
        return *p;
    }

    XErrorHandler previousHandler = nullptr;
    ScratchHome home;
    XScreen screen;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

KORVALDA_FOR_EACH_EDITION (HostedEditorTest);

TEST_P (HostedEditorTest, OpensAtItsSizeAndFollowsTheHost)
{
    const auto& edition = GetParam();
    const auto& w = where();
    plugin->prepare (48000.0, 512);
    plugin->render (1); // the algorithms are published by audio blocks

    auto& window = openEditor();
    EXPECT_FALSE (voice2LightLit()) << "no note has played";
    EXPECT_EQ (window.getWidth(), w.width);
    EXPECT_EQ (window.getHeight(), w.height);
    EXPECT_GE (home.indexOfMessage ("editor constructor end"), 0);
    EXPECT_GE (home.indexOfMessage ("createEditor end"), 0);

    // The plug-in drew its window where the host placed it: a lit control
    // near the bottom left, the window background at the bottom right corner.
    EXPECT_TRUE (looksOrange (screen.pixelAt (w.orange.x, w.orange.y)))
        << screen.pixelAt (w.orange.x, w.orange.y).toDisplayString (false);
    EXPECT_EQ (screen.pixelAt (w.corner.x, w.corner.y).toDisplayString (false), "0A0806");

    const Rect gainSlider = w.gainSlider;
    const Rect panel0Combo = w.panel0Combo;
    const Rect panel0Knobs = w.panel0Knobs;
    const auto gainBefore = screen.grab (gainSlider);
    const auto comboBefore = screen.grab (panel0Combo);
    const auto knobsBefore = screen.grab (panel0Knobs);

    HostedPlugin::setNormalised (parameter (edition.globalId ("output_gain")), 0.1f);
    pumpUntil ("the output gain slider following the host", [&] { return screen.grab (gainSlider) != gainBefore; });

    // A block with a note for voice 2 publishes the algorithms as they are;
    // then, before the editor's timer can tick, voice 1 changes its algorithm.
    // Voice 2's light comes on at the first tick after that, the same tick
    // that compares the published algorithms with the knobs shown: once the
    // light is seen, that tick has been painted.
    plugin->render (1, { { 0, juce::MidiMessage::noteOn (1, edition.notes[1], (juce::uint8) 100) } });
    HostedPlugin::setNormalised (parameter (edition.voiceId (0, "algorithm")), 5.0f / 15.0f); // Analog Expert
    pumpUntil ("the algorithm box showing Analog Expert", [&] { return screen.grab (panel0Combo) != comboBefore; });
    pumpUntil ("voice 2's activity light", [&] { return voice2LightLit(); });
    EXPECT_EQ (screen.grab (panel0Knobs), knobsBefore) << "the knobs wait for an audio block";

    plugin->render (1);
    pumpUntil ("six knobs after the block", [&] { return screen.grab (panel0Knobs) != knobsBefore; });
}

TEST_P (HostedEditorTest, ClosingWithADialogOpenClosesTheDialog)
{
    const auto& w = where();
    openEditor();
    const int withEditor = screen.countViewableTopLevelWindows();

    screen.click (w.saveButton.x, w.saveButton.y);
    pumpUntil ("the preset name dialog", [&] { return screen.countViewableTopLevelWindows() == withEditor + 1; });

    closeEditor();
    pumpUntil ("editor and dialog gone", [&] { return screen.countViewableTopLevelWindows() == withEditor - 1; });
    EXPECT_GE (home.indexOfMessage ("editor destructor"), 0);
    EXPECT_FALSE (home.folder().getChildFile (".config/BrisvaneDSP").getChildFile (w.presetFolder).getChildFile ("Presets").exists())
        << "nothing saved";

    // The plug-in is unharmed: it opens its editor again and plays.
    auto& again = openEditor();
    EXPECT_EQ (again.getWidth(), w.width);
    plugin->prepare (48000.0, 512);
    const auto out = plugin->render (8, { { 0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100) } });
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
}

// ---- screenshot mode ------------------------------------------------------------------------

namespace
{
struct FileStamp
{
    ino_t inode = 0;
    juce::int64 modified = 0;
    bool operator== (const FileStamp& other) const { return inode == other.inode && modified == other.modified; }
    bool operator!= (const FileStamp& other) const { return ! (*this == other); }
};

std::optional<FileStamp> stampOf (const juce::File& file)
{
    struct stat s {};
    if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return std::nullopt;
    return FileStamp { s.st_ino, (juce::int64) s.st_mtim.tv_sec * 1000000000 + s.st_mtim.tv_nsec };
}

// One PNG and nothing after it.
bool holdsOnePng (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 20)
        return false;
    int iendCount = 0;
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "IEND", 4) == 0)
            ++iendCount;
    return iendCount == 1 && std::memcmp (data + bytes.getSize() - 8, "IEND", 4) == 0;
}

class ScreenshotHostTest : public ::testing::TestWithParam<EditionUnderTest>
{
protected:
    ScreenshotHostTest()
    {
        const auto built = GetParam().bundle();
        bundle = home.folder().getChildFile ("plugins").getChildFile (built.getFileName());
        bundle.createDirectory();
        built.copyDirectoryTo (bundle);
        folder = bundle.getSiblingFile ("GuiScreenshots");
        dark = folder.getChildFile ("korvalda_dark_skin_final.png");
        light = folder.getChildFile ("korvalda_light_skin_final.png");
    }

    struct Run
    {
        juce::String output;
        std::map<juce::String, std::vector<FileStamp>> stamps; // every new stamp seen per file during the run
    };

    // Runs the editor host on the copied bundle with the given environment
    // changes and extra arguments, watching the two files while it runs.
    // Where pictures are expected the host keeps the editor open until the
    // light one was written and 1.5 s more (the sequence takes about 1.5 s,
    // several times that on a busy machine); otherwise for 3 s.
    Run runHost (const juce::StringArray& environment, const juce::StringArray& extraArguments, bool picturesExpected)
    {
        juce::StringArray command { "env" };
        command.addArray (environment);
        command.add ("HOME=" + home.folder().getFullPathName());
        command.addArray ({ KORVALDA_EDITOR_HOST, "--plugin", bundle.getFullPathName() });
        if (picturesExpected)
            command.addArray ({ "--seconds", "40", "--until", light.getFullPathName() });
        else
            command.addArray ({ "--seconds", "3" });
        command.addArray (extraArguments);

        Run run;
        std::map<juce::String, std::optional<FileStamp>> before;
        for (const auto& file : { dark, light })
            before[file.getFileName()] = stampOf (file);

        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command));
        auto watch = [&]
        {
            for (const auto& file : { dark, light })
                if (auto stamp = stampOf (file); stamp && stamp != before[file.getFileName()])
                {
                    auto& seen = run.stamps[file.getFileName()];
                    if (seen.empty() || seen.back() != *stamp)
                        seen.push_back (*stamp);
                }
        };
        // A host that never ends shows as the test's time limit.
        while (process.isRunning())
        {
            watch();
            juce::Thread::sleep (5);
        }
        watch();
        run.output = process.readAllProcessOutput();
        EXPECT_EQ (process.getExitCode(), 0u) << run.output;
        EXPECT_TRUE (run.output.contains ("closed")) << "the host ran to its end: " << run.output;
        return run;
    }

    void expectBothPicturesWrittenOnce (const Run& run, const char* context)
    {
        for (const auto& file : { dark, light })
        {
            const auto it = run.stamps.find (file.getFileName());
            ASSERT_NE (it, run.stamps.end()) << context << ": " << file.getFileName();
            EXPECT_EQ (it->second.size(), 1u) << context << ": " << file.getFileName() << " written once";
            const auto image = juce::ImageFileFormat::loadFrom (file);
            // Twice the window's size.
            EXPECT_EQ (image.getWidth(), GetParam().twoModule() ? 2320 : 1640) << context;
            EXPECT_EQ (image.getHeight(), GetParam().twoModule() ? 1520 : 1480) << context;
            EXPECT_TRUE (holdsOnePng (file)) << context;
        }
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2)
            << context << ": no temporary files left";
    }

    ScratchHome home;
    juce::File bundle, folder, dark, light;
};
} // namespace

KORVALDA_FOR_EACH_EDITION (ScreenshotHostTest);

TEST_P (ScreenshotHostTest, TheVariableMakesTheEditorWriteBothPicturesBesideTheBundle)
{
    const auto first = runHost ({ "KORVALDA_CAPTURE_SCREENSHOTS=1" }, {}, true);
    expectBothPicturesWrittenOnce (first, "first run");

    // A second run (any non-empty value asks) replaces both files.
    const auto second = runHost ({ "KORVALDA_CAPTURE_SCREENSHOTS=0" }, {}, true);
    expectBothPicturesWrittenOnce (second, "second run");
    for (const auto& name : { dark.getFileName(), light.getFileName() })
        if (first.stamps.count (name) != 0 && second.stamps.count (name) != 0)
            EXPECT_NE (first.stamps.at (name).back(), second.stamps.at (name).back()) << name << " replaced";

    // The pictures differ: one per skin.
    juce::MemoryBlock darkBytes, lightBytes;
    dark.loadFileAsData (darkBytes);
    light.loadFileAsData (lightBytes);
    EXPECT_NE (darkBytes, lightBytes);

    // Each shows the header of its skin: the logos in their boxes, the glow
    // where the window has one.
    const auto* window = edition_windows::windowOf (GetParam().product);
    ASSERT_NE (window, nullptr) << GetParam().product;
    const juce::File images (KORVALDA_LOGO_IMAGES);
    const auto productLogo = juce::ImageFileFormat::loadFrom (images.getChildFile (std::string (window->productLogoFile)));
    const auto makerLogo = juce::ImageFileFormat::loadFrom (images.getChildFile (std::string (window->makerLogoFile)));
    header_pixels::expectHeader (juce::ImageFileFormat::loadFrom (dark), *window, false, productLogo, makerLogo);
    header_pixels::expectHeader (juce::ImageFileFormat::loadFrom (light), *window, true, productLogo, makerLogo);
}

TEST_P (ScreenshotHostTest, TheCommandWordAsksTooNothingElseDoes)
{
    const auto plain = runHost ({ "-u", "KORVALDA_CAPTURE_SCREENSHOTS" }, {}, false);
    EXPECT_TRUE (plain.stamps.empty());
    EXPECT_FALSE (folder.exists());

    const auto asked = runHost ({ "-u", "KORVALDA_CAPTURE_SCREENSHOTS" }, { "--capture-screenshots" }, true);
    expectBothPicturesWrittenOnce (asked, "command word");
}

TEST_P (ScreenshotHostTest, AnUnwritableFolderEndsTheModeQuietly)
{
    folder.replaceWithText ("a file where the folder should be");
    const auto run = runHost ({ "KORVALDA_CAPTURE_SCREENSHOTS=1" }, {}, false);
    EXPECT_TRUE (run.stamps.empty());
    EXPECT_EQ (folder.loadFileAsString(), "a file where the folder should be");
}
