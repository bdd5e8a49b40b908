#include "client/net/UserAction.h"

#include <mutex>

namespace qst {
namespace {

// An action may open on the window thread and run its requests on a worker.
std::mutex g_lock;
int g_depth = 0;
std::uint64_t g_number = 0;

}  // namespace

CUserAction::CUserAction() {
    const std::lock_guard guard(g_lock);
    if (g_depth++ == 0) {
        ++g_number;
    }
}

CUserAction::~CUserAction() {
    const std::lock_guard guard(g_lock);
    --g_depth;
}

std::uint64_t CUserAction::Current() {
    const std::lock_guard guard(g_lock);
    return g_depth > 0 ? g_number : 0;
}

}  // namespace qst
