#pragma once

// A wait that must keep a user interface alive. A thread that waits for a worker calls the
// installed hook between short slices, and the graphical front end's hook runs its event
// loop there; the console client and the tests install none and wait plainly.

namespace qst::platform {

class IWaitHook {
public:
    virtual ~IWaitHook() = default;
    // Handles whatever events are waiting, without blocking.
    virtual void PumpPendingEvents() = 0;
};

// The hook of the process, or null. The caller keeps the hook alive while it is installed.
void SetWaitHook(IWaitHook* hook);
IWaitHook* GetWaitHook();

}  // namespace qst::platform
