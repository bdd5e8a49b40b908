#pragma once

// What the main window, its views and its commands ask of the explorer, beside what every
// window family has of it (IExplorerHost): whether it is busy, the cached facts of the
// selected files, and the local paths dropped on a view (IFrameHost); and what the frame and
// its commands ask besides, with the hosts of the families whose windows the frame opens
// (IMainWindowHost; the login the frame shows is the login host's Connection()). The
// explorer's controller implements both; the main window holds the explorer as
// IMainWindowHost and nothing here reaches the engine.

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
};

// The explorer as the main window holds it: the views' part, the hosts of the login, history,
// search and project difference windows the frame opens, and the frame's own commands.
class IMainWindowHost : public IFrameHost,
                        public IHistoryWindowHost,
                        public IProjectDiffHost,
                        public ILoginHost {
public:
    // The frame's commands; each shows its failures and refreshes the views itself.
    // Get Latest, Check Out, Check In or Undo Check Out of the window's selection, with the
    // option dialog when the settings or Shift ask for it.
    virtual void RunEverydayCommand(EverydayCommand command, IFrameCommandUi& window) = 0;
    // The cache's current project read again from the server.
    virtual void RefreshCurrentProject() = 0;
    // Cloak Project or Uncloak Project of the current project.
    virtual void ToggleCloak() = 0;
    // Web Deploy of the current project.
    virtual void WebDeploy(IFrameCommandUi& window) = 0;
    // View File (view) or Edit File of the current project's file name; alwaysAsk shows the
    // View/Edit choice whatever the settings say.
    virtual void ViewOrEditFile(const std::string& name, bool view, bool alwaysAsk,
                                IFrameCommandUi& window) = 0;
    // The Delta Transfer switch as it is now, and turned over.
    virtual bool IsDeltaTransfer() const = 0;
    virtual void ToggleDeltaTransfer() = 0;
    // Goes to a server path typed in the location bar.
    virtual void GoToLocation(const std::string& path) = 0;

    // The engine's switches from the settings as they are now (after the options sheet or at a
    // login).
    virtual void ApplySettings() = 0;
    // The temporary folder the last login or options check gave.
    virtual const std::string& TempFolder() const = 0;
};

}  // namespace qst
