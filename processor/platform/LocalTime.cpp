#include "Platform.h"
#include "SystemLookups.h"

platform::LocalTime platform::localTimeOf (std::int64_t millisecondsSinceEpoch)
{
    // A moment before 1970 lies in the second that began before it: the
    // milliseconds are never negative.
    auto seconds = millisecondsSinceEpoch / 1000;
    auto millis = millisecondsSinceEpoch % 1000;
    if (millis < 0)
    {
        millis += 1000;
        seconds -= 1;
    }

    auto result = system_lookups::localTimeOfSecond (seconds);
    if (! result.has_value())
        return {};
    result->millisecond = (int) millis;
    return *result;
}
