#include <gtest/gtest.h>

#include "FactoryPresets.h"
#include "KorvaldaAudioProcessor.h"
#include "ScratchHome.h"

// The factory presets are data the processor applies: every setting names a
// parameter of this edition and holds a value inside its range, and an index
// out of range sets nothing.
TEST (FactoryPresetData, EverySettingNamesAParameterWithAValueInItsRange)
{
    const ScratchHome home;
    KorvaldaAudioProcessor processor;
    auto& tree = processor.getParameterTree();

    for (int index = 0; index < factory_presets::count; ++index)
    {
        SCOPED_TRACE (factory_presets::names[(size_t) index]);
        const auto settings = factory_presets::settingsOf (index);
        EXPECT_FALSE (settings.empty());
        for (const auto& setting : settings)
        {
            const auto* parameter = tree.getParameter (setting.id);
            ASSERT_NE (parameter, nullptr) << setting.id;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (setting.value, range.start) << setting.id;
            EXPECT_LE (setting.value, range.end) << setting.id;
        }
    }

    EXPECT_TRUE (factory_presets::settingsOf (-1).empty());
    EXPECT_TRUE (factory_presets::settingsOf (factory_presets::count).empty());
    EXPECT_EQ (KorvaldaAudioProcessor::getFactoryPresetNames().size(), factory_presets::count);
}
