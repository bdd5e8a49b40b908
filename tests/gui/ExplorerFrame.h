#pragma once

// The explorer's main window as the window tests make it: over the real controller and
// engine, as the program makes it, with both kept at hand so a test can set the explorer up
// and check what it holds.

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "client/foundation/ui/UiThread.h"
#include "explorer/engine/OperationEngine.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace qst::test {

// The explorer's engine with the shared work's view of it at hand (Core), so that a test can
// ask the questions an operation asks.
class CEngineWithCore final : public CQSTOperationEngine {
public:
    using CQSTOperationEngine::Core;
    using CQSTOperationEngine::CQSTOperationEngine;
};

struct ExplorerOfFrame {
    CExplorerController* controller = nullptr;
    CEngineWithCore* engine = nullptr;
    // The status of the last operation the controller ran on its worker.
    std::shared_ptr<int> lastOperationStatus = std::make_shared<int>(0);
};

// The explorers of the frames made here; an address a closed frame freed is taken over by
// the next frame made at it.
inline std::map<const CMainFrame*, ExplorerOfFrame>& MadeExplorers() {
    static std::map<const CMainFrame*, ExplorerOfFrame> made;
    return made;
}

// A new main window (not shown) over a new controller and engine.
inline CMainFrame* NewExplorerFrame() {
    ExplorerOfFrame parts;
    auto* frame = new CMainFrame([&parts](IFrameForExplorer& window, IQuestionDialogs* questions,
                                          IOperationSink* reports) {
        auto engine = std::make_unique<CEngineWithCore>();
        parts.engine = engine.get();
        auto controller = std::make_unique<CExplorerController>(
            window, std::move(engine), questions, reports,
            [status = parts.lastOperationStatus](const std::function<int()>& work) {
                *status = RunWithEventLoop(work);
                return *status;
            });
        parts.controller = controller.get();
        return controller;
    });
    MadeExplorers()[frame] = parts;
    return frame;
}

inline CExplorerController& ControllerOf(const CMainFrame* frame) {
    return *MadeExplorers().at(frame).controller;
}

// The frame's views and output window as the flows fill them.
inline IFrameForFlows& ViewsOf(CMainFrame* frame) {
    return frame->Views();
}

inline CEngineWithCore& EngineOf(const CMainFrame* frame) {
    return *MadeExplorers().at(frame).engine;
}

// The status of the last operation the frame's controller ran: a command's engine call.
inline int LastOperationStatus(const CMainFrame* frame) {
    return *MadeExplorers().at(frame).lastOperationStatus;
}

}  // namespace qst::test
