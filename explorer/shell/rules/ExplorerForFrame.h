#pragma once

// The explorer as the main window reaches it, named by the side each seam serves.
// IExplorerForViews: what the views and the frame's commands (FrameCommands.h) ask of it
// beside what every window family has (IExplorerHost, its Explorer()): whether it is busy, the
// cached facts of the selected files, the local paths dropped on a view, and what the commands
// keep and run. IExplorerForFrame: all the frame holds it as, the common host once with that
// part, the hosts of the families whose windows the frame opens and the engine's switches the
// frame shows (the login the frame shows is the login host's Connection()). The explorer's
// controller implements both; nothing here reaches the engine.

#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {

class IFrameForDrops;

// What the frame's commands keep for the rest of the run.
struct FrameCommandMemory {
    // The "Don't get local copy" choice of the last confirmed Check Out dialog.
    bool checkOutNoLocalCopy = false;
    // The arguments the viewer was last started with (the View/Edit choice's).
    std::string viewerArguments;
};

class IExplorerForViews {
public:
    virtual ~IExplorerForViews() = default;
    // The explorer's common host, which runs the views' engine calls.
    virtual IExplorerHost& Explorer() = 0;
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
                                    IFrameForDrops& window) = 0;
    // What the frame's commands keep for the rest of the run (FrameCommands.h).
    virtual FrameCommandMemory& CommandMemory() = 0;
};

// The explorer as the main window holds it: the views' and commands' part, the hosts of the
// login, history, search and project difference windows the frame opens, and the engine's
// switches and temporary folder the frame shows and sets.
class IExplorerForFrame : public IExplorerHost,
                          public IExplorerForViews,
                          public IHistoryWindowHost,
                          public IProjectDiffHost,
                          public ILoginHost {
public:
    // Each family's way to the common host: the explorer itself.
    IExplorerHost& Explorer() override = 0;

    // The Delta Transfer switch as it is now, and turned over.
    virtual bool IsDeltaTransfer() const = 0;
    virtual void ToggleDeltaTransfer() = 0;

    // The engine's switches from the settings as they are now (after the options sheet or at a
    // login).
    virtual void ApplySettings() = 0;
    // The temporary folder the last login or options check gave.
    virtual const std::string& TempFolder() const = 0;
};

}  // namespace qst
