#pragma once

// What the main window, its views and its commands ask of the explorer, beside what every
// window family has of it (IExplorerHost): whether it is busy, the cached facts of the
// selected files, the local paths dropped on a view, and what the frame's commands
// (FrameCommands.h) keep and run (IFrameHost); and what the frame asks besides, with the
// hosts of the families whose windows the frame opens (IMainWindowHost; the login the frame
// shows is the login host's Connection()). The explorer's controller implements both; the
// main window holds the explorer as IMainWindowHost and nothing here reaches the engine.

#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/ExplorerWindow.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {

class IViewsWindow;

// What the frame's commands keep for the rest of the run.
struct FrameCommandMemory {
    // The status of the engine call of the last operation command (0 when it made none).
    int lastCommandStatus = 0;
    // The "Don't get local copy" choice of the last confirmed Check Out dialog.
    bool checkOutNoLocalCopy = false;
    // The arguments the viewer was last started with (the View/Edit choice's).
    std::string viewerArguments;
};

class IFrameHost : public virtual IExplorerHost {
public:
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
    // What the frame's commands keep for the rest of the run (FrameCommands.h).
    virtual FrameCommandMemory& CommandMemory() = 0;
    // An everyday command's call run as RunCall runs it, with the cache file written in the
    // background meanwhile; the memory the call freed is left for the caller to give back
    // (malloc_trim) once its views show the new state. Its status.
    [[nodiscard]] virtual int RunEverydayCall(const EverydayCall& call) = 0;
};

// The explorer as the main window holds it: the views' and commands' part, the hosts of the
// login, history, search and project difference windows the frame opens, and the engine's
// switches and temporary folder the frame shows and sets.
class IMainWindowHost : public IFrameHost,
                        public IHistoryWindowHost,
                        public IProjectDiffHost,
                        public ILoginHost {
public:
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
