#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "ScratchHome.h"

// For end-to-end tests: a scratch HOME for the test's lifetime and a way to
// load the built bundle, prepared, as a host does. Mixed into a test fixture.
struct BundleFixture
{
    ScratchHome home;

    std::unique_ptr<HostedPlugin> load()
    {
        juce::String error;
        auto plugin = HostedPlugin::loadDefaultPrepared (error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};
