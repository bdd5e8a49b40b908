#pragma once

// What the rules of the explorer's views need of the window around them: the engine (its
// cache and entries), a way to run an engine entry while the window stays live, the output
// window's failure lines, and the views filled again from the cache. The main frame
// implements it; tests implement it over a real engine.

#include <functional>
#include <string>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

class IViewHost : public IExplorerViews {
public:
    virtual CQSTOperationEngine& Engine() = 0;
    // Runs engine entries with the operation-running flag set while the window stays live;
    // their status.
    [[nodiscard]] virtual int RunEngine(const std::function<int()>& entries) = 0;
    // A failure line of the output window.
    virtual void ShowFailureLine(const std::string& text) = 0;
};

}  // namespace qst
