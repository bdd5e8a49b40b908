#pragma once

// What the main window, its views and its commands ask of the explorer, beside what every
// window family has of it (IExplorerHost): whether it is connected and busy, the cached facts
// of the selected files, and the local paths dropped on a view. The explorer's controller
// implements it; nothing here reaches the engine.

#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/rules/CommandEnabling.h"

namespace qst {

class IViewsWindow;

class IFrameHost : public virtual IExplorerHost {
public:
    virtual bool IsConnected() const = 0;
    virtual bool IsOperationRunning() const = 0;
    // The cached facts of files of the current project, by name.
    virtual std::vector<SelectedFileFacts> FileFactsOf(
        const std::vector<std::string>& names) const = 0;
    // Whether a drop of local paths would be taken now (connected and idle).
    virtual bool CanTakeDrops() const = 0;
    // Local paths dropped on a project of the views: the refused ones reported (rootRefusal
    // names the root folder's), folders and files added or checked in through the window's
    // dialogs (FileDrop.h). False when nothing can be taken now.
    virtual bool HandleDroppedPaths(const std::vector<std::string>& paths,
                                    const std::string& project, const std::string& rootRefusal,
                                    IViewsWindow& window) = 0;
};

}  // namespace qst
