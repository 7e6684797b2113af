#pragma once

// The sizes and content scales a host may give an editor view, in the order
// a test drives one view through them, and what the view must answer: a size
// other than the editor's (which is fixed) is refused and the view keeps its
// size; a scale a window could not be drawn at is refused and the view keeps
// its scale; the scales hosts use take effect, the view asks the host for the
// scaled size and takes it.

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "SdkHost.h"

namespace sdkhost_tests
{
inline std::string textOf (const Steinberg::ViewRect& r)
{
    return "(" + std::to_string (r.left) + ", " + std::to_string (r.top) + ", " + std::to_string (r.right) + ", "
           + std::to_string (r.bottom) + ")";
}

inline bool sameRect (const Steinberg::ViewRect& a, const Steinberg::ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The view's size at a content scale: the editor's unscaled size, scaled and
// rounded as the view asks its host for it.
inline Steinberg::ViewRect scaledSize (const Steinberg::ViewRect& unscaled, float scale)
{
    return { 0, 0, (Steinberg::int32) std::lround (unscaled.getWidth() * scale),
             (Steinberg::int32) std::lround (unscaled.getHeight() * scale) };
}

struct ViewStep
{
    const char* name;
    enum Kind
    {
        size,         // onSize with `rect`
        ownSize,      // onSize with the view's size
        oneWiderSize, // onSize with the view's size one pixel wider
        constraint,   // checkSizeConstraint with `rect`
        scale         // setContentScaleFactor with `factor`
    } kind;
    Steinberg::ViewRect rect {};
    float factor = 1.0f;
    bool taken = false;      // kResultOk expected (else kResultFalse or an error)
    float scaleAfter = 1.0f; // the content scale the view has afterwards
};

inline const ViewStep viewSteps[] {
    { "onSize with the view's own size", ViewStep::ownSize, {}, 1.0f, true, 1.0f },
    { "onSize 23200 x 23200 (its pixels' bytes beyond an int)", ViewStep::size, { 0, 0, 23200, 23200 }, 1.0f, false, 1.0f },
    { "onSize 32767 x 32767", ViewStep::size, { 0, 0, 32767, 32767 }, 1.0f, false, 1.0f },
    { "onSize one pixel wider than the view", ViewStep::oneWiderSize, {}, 1.0f, false, 1.0f },
    { "onSize 0 x 0", ViewStep::size, { 0, 0, 0, 0 }, 1.0f, false, 1.0f },
    { "onSize with right and bottom before left and top", ViewStep::size, { 100, 100, 10, 10 }, 1.0f, false, 1.0f },
    { "onSize from INT_MIN to INT_MAX", ViewStep::size, { INT_MIN, INT_MIN, INT_MAX, INT_MAX }, 1.0f, false, 1.0f },
    { "checkSizeConstraint 23200 x 23200", ViewStep::constraint, { 0, 0, 23200, 23200 }, 1.0f, true, 1.0f },
    { "checkSizeConstraint at the largest position", ViewStep::constraint, { INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX }, 1.0f, false, 1.0f },
    { "content scale 1000", ViewStep::scale, {}, 1000.0f, false, 1.0f },
    { "content scale 9", ViewStep::scale, {}, 9.0f, false, 1.0f },
    { "content scale 0", ViewStep::scale, {}, 0.0f, false, 1.0f },
    { "content scale -1", ViewStep::scale, {}, -1.0f, false, 1.0f },
    { "content scale 1e-30", ViewStep::scale, {}, 1.0e-30f, false, 1.0f },
    { "content scale NaN", ViewStep::scale, {}, std::numeric_limits<float>::quiet_NaN(), false, 1.0f },
    { "content scale infinity", ViewStep::scale, {}, std::numeric_limits<float>::infinity(), false, 1.0f },
    { "content scale 1.25", ViewStep::scale, {}, 1.25f, true, 1.25f },
    { "onSize 23200 x 23200 at 1.25", ViewStep::size, { 0, 0, 23200, 23200 }, 1.0f, false, 1.25f },
    { "content scale 1.5", ViewStep::scale, {}, 1.5f, true, 1.5f },
    { "content scale 2", ViewStep::scale, {}, 2.0f, true, 2.0f },
    { "content scale 3", ViewStep::scale, {}, 3.0f, true, 3.0f },
    { "onSize with the view's own size at 3", ViewStep::ownSize, {}, 1.0f, true, 3.0f },
    { "content scale 1000 at 3", ViewStep::scale, {}, 1000.0f, false, 3.0f },
    { "content scale 1", ViewStep::scale, {}, 1.0f, true, 1.0f },
};

// Drives the view through viewSteps. `editorSize` is the view's size at
// scale 1; `afterEachStep` (given the view's size then) may check more, such
// as the window on screen. The first failure, or "" when every step gave
// what it should.
inline std::string checkViewSizesAndScales (sdkhost::EditorView& editor, const Steinberg::ViewRect& editorSize,
                                            const std::function<std::string (const Steinberg::ViewRect&)>& afterEachStep = {})
{
    using namespace Steinberg;
    for (const auto& step : viewSteps)
    {
        const auto before = editor.size();
        if (! before)
            return std::string (step.name) + ": getSize refused before the step";
        const auto requestsBefore = editor.frame.resizeRequests;
        auto rect = step.rect;
        if (step.kind == ViewStep::ownSize)
            rect = *before;
        else if (step.kind == ViewStep::oneWiderSize)
            rect = { 0, 0, before->getWidth() + 1, before->getHeight() };

        tresult answer = kResultFalse;
        switch (step.kind)
        {
            case ViewStep::size:
            case ViewStep::ownSize:
            case ViewStep::oneWiderSize: answer = editor.view->onSize (&rect); break;
            case ViewStep::constraint: answer = editor.view->checkSizeConstraint (&rect); break;
            case ViewStep::scale: answer = editor.setContentScale (step.factor); break;
        }
        if ((answer == kResultOk) != step.taken)
            return std::string (step.name) + ": answered " + std::to_string (answer);

        const auto expected = scaledSize (editorSize, step.scaleAfter);
        const auto after = editor.size();
        if (! after || ! sameRect (*after, expected))
            return std::string (step.name) + ": the view's size is " + (after ? textOf (*after) : "refused")
                   + ", expected " + textOf (expected);
        if (step.kind == ViewStep::constraint && step.taken
            && (rect.getWidth() != expected.getWidth() || rect.getHeight() != expected.getHeight()))
            return std::string (step.name) + ": constrained to " + textOf (rect);
        if (step.kind == ViewStep::scale && step.taken && ! sameRect (*before, expected))
        {
            // The view asked its frame for the new size, and took it.
            if (editor.frame.resizeRequests == requestsBefore || ! sameRect (editor.frame.lastAsked, expected)
                || editor.frame.lastAnswer != kResultOk)
                return std::string (step.name) + ": the view asked the host for " + textOf (editor.frame.lastAsked)
                       + " (answer " + std::to_string (editor.frame.lastAnswer) + ")";
        }
        if (afterEachStep)
            if (const auto failure = afterEachStep (*after); ! failure.empty())
                return std::string (step.name) + ": " + failure;
    }
    return {};
}
} // namespace sdkhost_tests
