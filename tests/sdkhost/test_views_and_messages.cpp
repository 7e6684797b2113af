// What a host hands the plug-in's halves and its editor view, made by the
// project's own host on the built bundles:
//   - messages through IConnectionPoint::notify, to the controller and to the
//     component, before and after they are connected: without an ID or an
//     attribute list, texts that are not whole or not valid UTF-16, and a
//     number that claims to be the controller's address. None may crash the
//     host, throw out of the plug-in or read past the message's data; what the
//     plug-in cannot read is refused. Halves the host keeps apart still
//     connect through the controller's own message.
//   - the track's name and colour (IInfoListener), in attribute lists that
//     hand a long name over without its zero, as the SDK's own host classes
//     do: read only within the room it came in;
//   - the view's sizes and content scales (ViewSizes.h), without a window:
//     the view answers and keeps its size as it does on screen
//     (sdkhost_display_tests repaints it there).

#include <cstdint>
#include <functional>
#include <string>

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

#include "SdkHostFixture.h"
#include "ViewSizes.h"

namespace
{
using namespace sdkhost_tests;
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;

class ViewsAndMessages : public SdkHostTest
{
};

// ---- messages between the halves --------------------------------------------------------------

struct MessageCase
{
    const char* name;
    // The message (null: none at all).
    std::function<Message*()> make;
    tresult controllerAnswer;
    tresult componentAnswer;
};

Message* textMessage (const std::u16string& text, bool unterminated = false)
{
    auto* message = new Message ("TextMessage", true);
    message->attributes.strings["Text"] = text;
    message->attributes.unterminated = unterminated;
    return message;
}

Message* addressMessage (std::int64_t address)
{
    auto* message = new Message ("JuceVST3EditController", true);
    message->attributes.ints["JuceVST3EditController"] = address;
    return message;
}

// A host object whose address the plug-in must not take for its controller.
int hostObject = 0;

const MessageCase messageCases[] {
    { "no message", [] { return nullptr; }, kInvalidArgument, kInvalidArgument },
    { "a text message without an attribute list", [] { return new Message ("TextMessage", false); }, kResultFalse, kResultFalse },
    { "a message without an ID or an attribute list", [] { return new Message (nullptr, false); }, kResultFalse, kResultFalse },
    { "a message without an ID", [] { return new Message (nullptr, true); }, kResultFalse, kResultFalse },
    { "a text message without its text", [] { return new Message ("TextMessage", true); }, kResultFalse, kResultFalse },
    { "a text", [] { return textMessage (u"hello, plug-in"); }, kResultOk, kResultFalse },
    { "a text with a pair of surrogates", [] { return textMessage (u"drum \U0001F941"); }, kResultOk, kResultFalse },
    { "a text with a high surrogate alone", [] { return textMessage (u"a\xD800z"); }, kResultFalse, kResultFalse },
    { "a text with a low surrogate alone", [] { return textMessage (u"a\xDC00z"); }, kResultFalse, kResultFalse },
    { "a text ending on a high surrogate", [] { return textMessage (u"az\xDBFF"); }, kResultFalse, kResultFalse },
    { "a text that fills its room without a zero", [] { return textMessage (u"0123456789", true); }, kResultFalse, kResultFalse },
    { "an address that is no object", [] { return addressMessage (0x1000); }, kResultFalse, kResultFalse },
    { "the address of a host object", [] { return addressMessage ((std::int64_t) (std::intptr_t) &hostObject); }, kResultFalse, kResultFalse },
    { "an address without its attribute", [] { return new Message ("JuceVST3EditController", true); }, kResultFalse, kResultFalse },
};

TEST_P (ViewsAndMessages, MessagesThePluginCannotReadAreRefusedBeforeAndAfterConnecting)
{
    for (const auto connection : { Connection::direct, Connection::none })
    {
        SCOPED_TRACE (connection == Connection::direct ? "connected" : "not connected");
        std::string error;
        auto plugin = Plugin::create (module (GetParam()), error, 48000.0, 512, connection);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_NE (plugin->componentConnection, nullptr);
        ASSERT_NE (plugin->controllerConnection, nullptr);
        const auto before = plugin->normalizedValues();

        for (const auto& row : messageCases)
        {
            SCOPED_TRACE (row.name);
            for (const bool toController : { true, false })
            {
                auto* message = row.make();
                auto* target = toController ? plugin->controllerConnection : plugin->componentConnection;
                const auto answer = target->notify (message);
                EXPECT_EQ (answer, toController ? row.controllerAnswer : row.componentAnswer)
                    << (toController ? "the controller" : "the component");
                if (message != nullptr)
                    message->release();
            }
        }
        // (Where the halves are apart, the controller has no parameters to compare.)
        if (connection == Connection::direct)
            expectWorkingAndUnchanged (*plugin, before);
        else
            EXPECT_GT (plugin->peakOfNote(), audible);
    }
}

TEST_P (ViewsAndMessages, HalvesTheHostKeepsApartConnectThroughTheControllersOwnMessage)
{
    std::string error;
    auto direct = make();
    ASSERT_NE (direct, nullptr);
    auto relayed = Plugin::create (module (GetParam()), error, 48000.0, 512, Connection::relayed);
    ASSERT_NE (relayed, nullptr) << error;

    // The controller's message went through the host to the component, which
    // then gave the controller its processor: the same parameters as when
    // connected directly (none without it), and a note sounds.
    EXPECT_EQ (relayed->toComponent->messages, 1);
    EXPECT_GT (relayed->controller->getParameterCount(), 0);
    EXPECT_EQ (relayed->controller->getParameterCount(), direct->controller->getParameterCount());
    EXPECT_GT (relayed->peakOfNote(), audible);

    // A second address for a component that has its controller changes nothing.
    auto* again = addressMessage ((std::int64_t) (std::intptr_t) &hostObject);
    EXPECT_EQ (relayed->componentConnection->notify (again), kResultFalse);
    again->release();
}

// ---- the track's name and colour ---------------------------------------------------------------

struct TrackCase
{
    const char* name;
    // The attribute list the host hands in (null: none).
    std::function<AttributeList*()> make;
};

AttributeList* trackNamed (const std::u16string& name, bool unterminated = false)
{
    auto* list = new AttributeList();
    list->strings[Vst::ChannelContext::kChannelNameKey] = name;
    list->ints[Vst::ChannelContext::kChannelColorKey] = 0xff336699;
    list->unterminated = unterminated;
    return list;
}

// A name of `length` characters.
std::u16string nameOf (size_t length, char16_t last = u'k')
{
    std::u16string name (length, u'T');
    if (length > 0)
        name.back() = last;
    return name;
}

const TrackCase trackCases[] {
    { "no attribute list", [] { return nullptr; } },
    { "no name", [] { return new AttributeList(); } },
    { "an empty name", [] { return trackNamed (u""); } },
    { "a name", [] { return trackNamed (u"Drums \U0001F941"); } },
    { "127 characters (the room less its zero)", [] { return trackNamed (nameOf (127)); } },
    // The SDK's own host attribute list hands these over without a zero.
    { "128 characters", [] { return trackNamed (nameOf (128)); } },
    { "1000 characters", [] { return trackNamed (nameOf (1000)); } },
    { "128 characters, the last one a pair's first half", [] { return trackNamed (nameOf (128, u'\xD83E')); } },
    { "a name repeated to fill the room without a zero", [] { return trackNamed (u"Kick", true); } },
    { "surrogates alone", [] { return trackNamed (u"a\xDC00"
                                                  u"b\xD800"); } },
};

TEST_P (ViewsAndMessages, ATrackNameIsReadOnlyWithinTheRoomItCameIn)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    auto* listener = queryInterfaceOf<Vst::ChannelContext::IInfoListener> (plugin->controller);
    ASSERT_NE (listener, nullptr) << "the controller takes no track information";
    const auto before = plugin->normalizedValues();
    for (const auto& row : trackCases)
    {
        SCOPED_TRACE (row.name);
        auto* list = row.make();
        EXPECT_EQ (listener->setChannelContextInfos (list), kResultOk);
        delete list;
    }
    listener->release();
    expectWorkingAndUnchanged (*plugin, before);
}

// ---- the view's sizes and scales --------------------------------------------------------------

TEST_P (ViewsAndMessages, TheViewKeepsItsSizeAndTakesOnlyScalesItCanBeDrawnAt)
{
    auto plugin = make();
    ASSERT_NE (plugin, nullptr);
    const auto before = plugin->normalizedValues();
    {
        auto editor = EditorView::create (*plugin->controller);
        if (editor == nullptr)
            GTEST_SKIP() << "the plug-in offers no editor here (no display)";
        const auto editorSize = editor->size();
        ASSERT_TRUE (editorSize.has_value());
        EXPECT_EQ (checkViewSizesAndScales (*editor, *editorSize), "");
    }
    expectWorkingAndUnchanged (*plugin, before);
}

INSTANTIATE_TEST_SUITE_P (Editions, ViewsAndMessages, testing::ValuesIn (editions), editionName);
} // namespace
