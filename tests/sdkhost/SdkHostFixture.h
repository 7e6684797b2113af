#pragma once

// What the tests of the project's own VST3 host share: the two editions'
// bundles and a fixture that makes an instance of one and checks it.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SdkHost.h"

namespace sdkhost_tests
{
using namespace sdkhost;
using Steinberg::kResultOk;
namespace Vst = Steinberg::Vst;

// Windows has no such variable: the bundles write in the roaming folder there
// (under Wine, inside the Wine prefix of the build folder).
#ifndef _WIN32
inline const bool noUserConfigFolder = [] {
    ::unsetenv ("XDG_CONFIG_HOME");
    return true;
}();
#endif

struct Edition
{
    const char* name;
    const char* binary;
    int32 outputBuses;
};

inline const Edition editions[] { { "KorvaldaX2", KORVALDA_X2_BINARY, 7 }, { "Korvalda", KORVALDA_SINGLE_BINARY, 1 } };

inline void PrintTo (const Edition& edition, std::ostream* out)
{
    *out << edition.name;
}

inline std::string editionName (const testing::TestParamInfo<Edition>& info)
{
    return info.param.name;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A note well above silence, and how loud "silent" may be.
constexpr float audible = 1.0e-4f;

// An instance of the edition under test, and what the tests ask of it.
class SdkHostTest : public testing::TestWithParam<Edition>
{
protected:
    // The parameters whose values differ, by title (empty when none does).
    static std::string differences (const Plugin& plugin, const std::vector<ParamValue>& actual,
                                    const std::vector<ParamValue>& expected)
    {
        if (actual.size() != expected.size())
            return "a different parameter count";
        const auto ids = plugin.parameterIds();
        std::string text;
        int count = 0;
        for (size_t i = 0; i < ids.size(); ++i)
            if (! (actual[i] == expected[i]) && ++count <= 3)
                text += plugin.titleOf (ids[i]) + " is " + std::to_string (actual[i]) + ", expected "
                        + std::to_string (expected[i]) + "; ";
        return count == 0 ? text : std::to_string (count) + " parameters differ: " + text;
    }

    static std::shared_ptr<Module> module (const Edition& edition)
    {
        static std::map<std::string, std::shared_ptr<Module>> loaded;
        auto& m = loaded[edition.binary];
        if (m == nullptr)
        {
            std::string error;
            m = Module::load (edition.binary, error);
            EXPECT_NE (m, nullptr) << error;
        }
        return m;
    }

    std::unique_ptr<Plugin> make (double rate = 48000.0, int32 maxBlock = 512)
    {
        std::string error;
        auto m = module (GetParam());
        if (m == nullptr)
            return nullptr;
        auto plugin = Plugin::create (m, error, rate, maxBlock);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin != nullptr)
            EXPECT_EQ (plugin->numOutputBuses(), GetParam().outputBuses);
        return plugin;
    }

    // A value of its own for every parameter but Bypass: start, start +
    // step, ... (wrapped into 0..1) in the controller's order.
    static void giveEveryParameterItsOwnValue (Plugin& plugin, double start, double step)
    {
        const auto ids = plugin.parameterIds();
        const auto bypass = plugin.findParameterWithFlags (Vst::ParameterInfo::kIsBypass);
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != bypass)
                plugin.controller->setParamNormalized (ids[i], std::fmod (start + step * (double) i, 1.0));
    }

    // Every number the saved state's text holds is finite.
    static void expectOnlyFiniteNumbers (const std::vector<char>& state)
    {
        const auto text = textOfStateBlock (state);
        ASSERT_FALSE (text.empty()) << "the saved state has no plug-in block";
        EXPECT_EQ (firstNonFiniteNumber (text), "") << "the saved state holds a number that is not finite";
    }

    // An instance at 48 kHz, blocks up to 512, with an Output Gain of its own
    // (away from the default and from both ends).
    std::unique_ptr<Plugin> makeWithOwnGain()
    {
        auto plugin = make (48000.0, 512);
        if (plugin != nullptr)
        {
            plugin->controller->setParamNormalized (plugin->findParameter ("Output Gain"), 0.3);
            plugin->syncController();
        }
        return plugin;
    }

    // A note sounds with every sample finite, the parameters are as before,
    // and the saved state restores.
    void expectWorkingAndUnchanged (Plugin& plugin, const std::vector<ParamValue>& before)
    {
        const auto peak = plugin.peakOfNote();
        EXPECT_GE (peak, 0.0f) << "an error result, a non-finite sample or a write outside the buffers";
        EXPECT_GT (peak, audible) << "the note is silent";
        EXPECT_EQ (differences (plugin, plugin.normalizedValues(), before), "");
        expectStateRestores (plugin);
    }

    // The saved state restores in a fresh instance to the same parameters.
    void expectStateRestores (Plugin& plugin)
    {
        plugin.syncController();
        const auto state = plugin.saveState();
        expectOnlyFiniteNumbers (state);
        auto fresh = make();
        ASSERT_NE (fresh, nullptr);
        EXPECT_EQ (fresh->loadState (state), kResultOk);
        EXPECT_EQ (differences (plugin, fresh->normalizedValues(), plugin.normalizedValues()), "") << "after a restore";
    }
};
} // namespace sdkhost_tests
