// The host's run loop on Linux (IRunLoop): the plug-in's file descriptors,
// polled for reading, and its timers, served on the thread that runs the loop.

#include "SdkHost.h"

#include <algorithm>

#include <poll.h>

using namespace Steinberg;

namespace sdkhost
{
// Each entry in handlers and timers holds one reference taken when it was registered; this drops
// whichever are left.
RunLoop::~RunLoop()
{
    // A plug-in that went without unregistering still holds nothing of ours.
    for (auto& d : handlers)
        d.handler->release();
    for (auto& t : timers)
        t.handler->release();
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** obj)
{
    *obj = nullptr;
    // Only IRunLoop and FUnknown are answered, both with the IRunLoop pointer; any other iid
    // leaves *obj null.
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        addRef();
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    // One handler may register several descriptors, and each entry takes its own reference, which
    // unregisterEventHandler releases once per entry.
    handler->addRef();
    handlers.push_back ({ handler, fd });
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // Every descriptor the handler registered.
    const auto gone = std::stable_partition (handlers.begin(), handlers.end(),
                                             [handler] (const Descriptor& d) { return d.handler != handler; });
    // stable_partition moves this handler's entries to the tail and keeps the others in order; an
    // empty tail means it registered none.
    if (gone == handlers.end())
        return kResultFalse;
    // The entries are copied out and erased before any release, so the list no longer holds them
    // if a release destroys the handler.
    std::vector<Descriptor> removed (gone, handlers.end());
    handlers.erase (gone, handlers.end());
    for (auto& d : removed)
        d.handler->release();
    return kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval would make the timer due on every pass.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    // Capping at 1073741824 ms (about 12.4 days) keeps a huge TimerInterval from overflowing the
    // millisecond count and the due time.
    const auto interval = std::chrono::milliseconds (std::min<Linux::TimerInterval> (milliseconds, 1u << 30));
    handler->addRef();
    // The first call comes one interval after registration.
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    const auto found = std::find_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
    if (found == timers.end())
        return kResultFalse;
    timers.erase (found);
    handler->release();
    return kResultOk;
}

void RunLoop::serve (Clock::time_point until)
{
    auto wakeUp = until;
    for (const auto& t : timers)
        wakeUp = std::min (wakeUp, t.due);

    std::vector<pollfd> polled;
    for (const auto& d : handlers)
        polled.push_back ({ d.fd, POLLIN, 0 });
    // A due time already past gives 0, so poll returns at once; the one-second cap makes runUntil
    // check done at least once a second.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (wakeUp - Clock::now()).count();
    const auto ready = ::poll (polled.data(), (nfds_t) polled.size(), (int) std::clamp<long long> (wait, 0, 1000));

    // A handler may unregister itself or others, and register new ones, from
    // inside its call: each is called only while it is still registered.
    if (ready > 0)
        for (const auto& p : polled)
        {
            // POLLHUP and POLLERR are reported even though only POLLIN is asked for, and they also
            // call the handler.
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const auto still = std::find_if (handlers.begin(), handlers.end(),
                                             [&p] (const Descriptor& d) { return d.fd == p.fd; });
            if (still != handlers.end())
            {
                auto* handler = still->handler;
                // The extra reference keeps the handler alive if it unregisters itself inside
                // onFDIsSet.
                handler->addRef();
                handler->onFDIsSet (p.fd);
                handler->release();
            }
        }

    const auto now = Clock::now();
    std::vector<Linux::ITimerHandler*> due;
    // A late timer is rescheduled from now and fires once: with a 10 ms interval and a pass 35 ms
    // late, one onTimer, next due now + 10 ms.
    for (auto& t : timers)
        if (t.due <= now)
        {
            due.push_back (t.handler);
            t.due = now + t.interval;
        }
    // An earlier onTimer may have unregistered this handler, so it is checked again first.
    for (auto* handler : due)
        if (std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }))
        {
            handler->addRef();
            handler->onTimer();
            handler->release();
        }
}

void RunLoop::run (std::chrono::milliseconds time)
{
    runUntil ([] { return false; }, time);
}

bool RunLoop::runUntil (const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;)
    {
        // done is checked before the deadline, so a condition already met returns true even with a
        // zero limit.
        if (done())
            return true;
        if (Clock::now() >= end)
            return false;
        // serve waits no later than end, so a pass stops blocking at the deadline.
        serve (end);
    }
}
} // namespace sdkhost
