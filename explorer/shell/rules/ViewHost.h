#pragma once

// What the rules of the explorer's views need of the window around them: the engine (its
// cache and entries), a way to run an engine entry while the window stays live, the output
// window's failure lines, and the views filled again from the cache. The main frame
// implements it; tests implement it over a real engine.

#include <functional>
#include <string>

#include "explorer/engine/OperationEngine.h"

namespace qst {

// The explorer's views filled again from the cache, as the window around them does it.
class IViewRefresh {
public:
    virtual ~IViewRefresh() = default;

    // The project's tree item rebuilt from the cache (RefreshProjectTreeItem).
    virtual void RebuildProjectItem(const std::string& path) = 0;
    // The tree expanded down to a project and that project selected (FillProjectTreeCtrlAt).
    virtual void FillTreeAt(const std::string& path, bool includeTarget) = 0;
    // The file list filled again from the cache (PopulateFileList).
    virtual void RefillFileList() = 0;
    // The file list forgets the selection it would restore.
    virtual void ClearFileListSelection() = 0;
    // The frame's location bar shows a server path.
    virtual void SetLocationBarText(const std::string& path) = 0;
    // The file list's location line shows a working folder.
    virtual void ShowWorkingFolder(const std::string& folder) = 0;
};

class IViewHost : public IViewRefresh {
public:
    virtual CQSTOperationEngine& Engine() = 0;
    // Runs engine entries with the operation-running flag set while the window stays live;
    // their status.
    [[nodiscard]] virtual int RunEngine(const std::function<int()>& entries) = 0;
    // A failure line of the output window.
    virtual void ShowFailureLine(const std::string& text) = 0;
};

}  // namespace qst
