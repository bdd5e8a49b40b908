/*
 * Holds the process's one wait hook in an atomic pointer, without owning it.
 */
#include "platform/WaitHook.h"

#include <atomic>

namespace qst::platform {
namespace {

std::atomic<IWaitHook*> g_hook{nullptr};

}  // namespace

void SetWaitHook(IWaitHook* hook) {
    g_hook.store(hook);
}

IWaitHook* GetWaitHook() {
    return g_hook.load();
}

}  // namespace qst::platform
