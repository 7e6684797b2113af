// The plug-ins and the X display, driven by the project's own host in a
// process of their own (each case forks before the bundle is loaded, so that
// each sees the display its case gives it):
//   - the X server goes away while the host runs, with no editor open: the
//     host goes on (Xlib would end the whole process), the plug-in sounds,
//     saves and restores its state, and offers no editor any more;
//   - without DISPLAY the plug-in connects to no display (a server of the
//     test's own listens on :0 when that number is free) and offers no
//     editor;
//   - a DISPLAY whose server is not there (a number held free for the case):
//     no editor, no crash.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcesses.h"
#include "SdkHostFixture.h"
#include "pluginterfaces/gui/iplugview.h"

using namespace sdkhost;

namespace
{
using namespace sdkhost_tests;

// Whether the controller offers an editor now (the view is released at once).
bool offersEditor (Plugin& plugin)
{
    auto* view = plugin.controller->createView (Steinberg::Vst::ViewType::kEditor);
    if (view == nullptr)
        return false;
    view->release();
    return true;
}

class DisplayGone : public SdkHostTest
{
protected:
    void SetUp() override
    {
        if (! xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
    }

    // In the child: the plug-in made, a note sounds, its state restores.
    static int checkPluginWorks (Plugin& plugin, int firstCheck)
    {
        CHILD_CHECK (plugin.peakOfNote() > audible, firstCheck);
        const auto state = plugin.saveState();
        CHILD_CHECK (! state.empty(), firstCheck + 1);
        CHILD_CHECK (plugin.loadState (state) == Steinberg::kResultOk, firstCheck + 2);
        CHILD_CHECK (plugin.peakOfNote() > audible, firstCheck + 3);
        return 0;
    }
};

TEST_P (DisplayGone, TheHostGoesOnWhenTheXServerStopsWithNoEditorOpen)
{
    const auto binary = GetParam().binary;
    const auto status = inChildProcess ([binary] {
        PluginOnOwnServer onServer;
        if (const auto failed = onServer.start (binary))
            return failed;
        auto& [server, number, module, plugin] = onServer;
        CHILD_CHECK (offersEditor (*plugin), 4);
        if (const auto failed = checkPluginWorks (*plugin, 10))
            return failed;

        server.stop();
        // The plug-in's message thread meets the broken connection when it
        // next looks at it; the host goes on meanwhile.
        for (int i = 0; i < 20; ++i)
        {
            CHILD_CHECK (plugin->process (512).result == Steinberg::kResultOk, 5);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        if (const auto failed = checkPluginWorks (*plugin, 20))
            return failed;
        CHILD_CHECK (! offersEditor (*plugin), 6);

        // A second instance after the server went away.
        std::string error;
        auto second = Plugin::create (module, error);
        CHILD_CHECK (second != nullptr, 7);
        if (const auto failed = checkPluginWorks (*second, 30))
            return failed;
        second.reset();
        plugin.reset();
        return 0;
    });
    EXPECT_EQ (status, 0) << "the host process ended with " << status
                          << (status == 1 ? " (Xlib's exit on a broken connection)" : "");
}

// Where no display can be had, the plug-in offers no editor and plays.
struct NoDisplayCase
{
    const char* name;
    // Sets the environment up (in the child); false when it could not.
    std::function<bool (PrivateServer&, HeldDisplayNumber&)> arrange;
};

TEST_P (DisplayGone, WhereNoDisplayCanBeHadThePluginOffersNoEditorAndPlays)
{
    const NoDisplayCase cases[] {
        { "without DISPLAY, a server listening on :0 (where the framework looked) when that number is free here",
          [] (PrivateServer& server, HeldDisplayNumber&) {
              struct stat info
              {
              };
              if (stat ("/tmp/.X11-unix/X0", &info) != 0 && stat ("/tmp/.X0-lock", &info) != 0)
                  server.start (0);
              unsetenv ("DISPLAY");
              return true;
          } },
        // (Held for the case: a freed number would be taken by the next
        // server that starts, with tests running side by side.)
        { "a DISPLAY no server answers (a number held free while the case runs)",
          [] (PrivateServer&, HeldDisplayNumber& held) {
              setenv ("DISPLAY", (":" + std::to_string (held.number)).c_str(), 1);
              return held.number >= 0;
          } },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const auto binary = GetParam().binary;
        const auto status = inChildProcess ([&row, binary] {
            PrivateServer server;
            HeldDisplayNumber held;
            CHILD_CHECK (row.arrange (server, held), 1);
            std::string error;
            auto module = Module::load (binary, error);
            CHILD_CHECK (module != nullptr, 2);
            auto plugin = Plugin::create (module, error);
            CHILD_CHECK (plugin != nullptr, 3);
            CHILD_CHECK (! offersEditor (*plugin), 4);
            if (const auto failed = checkPluginWorks (*plugin, 10))
                return failed;
            plugin.reset();
            return 0;
        });
        EXPECT_EQ (status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, DisplayGone, testing::ValuesIn (editions), editionName);
} // namespace
