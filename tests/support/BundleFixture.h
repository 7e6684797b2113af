#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "EditionsUnderTest.h"
#include "HostedPlugin.h"
#include "ScratchHome.h"

// For end-to-end tests: a scratch HOME for the test's lifetime and a way to
// load an edition's built bundle, prepared, as a host does. Mixed into a test
// fixture.
struct BundleFixture
{
    ScratchHome home;

    std::unique_ptr<HostedPlugin> load (const EditionUnderTest& edition)
    {
        juce::String error;
        auto plugin = HostedPlugin::loadPrepared (edition.bundle(), error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};
