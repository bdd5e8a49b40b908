#pragma once

// The frame's own commands as the main window's handlers run them: the everyday commands of
// the window's selection, Refresh, Cloak, Web Deploy, View File and Edit File, and the jump
// to a typed location. Each works over the explorer (IExplorerForViews) and what the main
// window lends its commands (IFrameForCommands: the selection, the dialogs and boxes, the
// views and output window), makes its engine calls as records through the host, shows its
// failures and refreshes the views itself.

#include <string>

#include "client/foundation/MessageBoxPrompt.h"
#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

class IExplorerForViews;
struct FrameCommandContext;

// What the frame's operation commands ask of the main window: what they act on, the
// dialogs of Web Deploy and View/Edit and the window's boxes, with the views and output
// window their flows fill and the everyday commands' dialogs and Shift.
class IFrameForCommands : public IMessageBoxPrompt {
public:
    // What a command of the frame acts on: the current project, and the file list's selected
    // files and sub-projects when the list is the pane the user works in.
    virtual CommandSelection Selection() const = 0;
    // The name of the file list's first selected row; empty when none is selected.
    virtual std::string FirstSelectedFile() const = 0;
    // Web Deploy's dialog for the project and its deployment folder: whether to make the
    // files writable; false when it was cancelled.
    virtual bool AskDeployOptions(const std::string& project, const std::string& folder,
                                  bool& makeWritable) = 0;
    // The View/Edit choice for a server file, opening with view and arguments; the program,
    // view and arguments chosen; false when it was cancelled.
    virtual bool AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                               std::string& arguments) = 0;
    // The main window's views and output window.
    virtual IFrameForFlows& Views() = 0;
    // The everyday commands' option and viewer dialogs over the main window, and Shift.
    virtual IOperationDialogs& Dialogs() = 0;
};

// Get Latest, Check Out, Check In or Undo Check Out of the window's selection (the everyday
// flow): the working folder asked for when the command needs one, the option dialog when the
// settings or Shift ask for it, the engine call, then the rows or the project's views
// refreshed. The engine call's status (0 when it made none).
int RunEverydayCommand(EverydayCommand command, IExplorerForViews& host, IFrameForCommands& window);
// The command row's handler of one everyday command: RunEverydayCommand over the frame's
// context (defined for the four commands).
template <EverydayCommand command>
void RunEverydayHandler(FrameCommandContext& context);
// The cache's current project read again from the server, the main window's views following
// it.
void RefreshCurrentProject(IExplorerForViews& host, IFrameForFlows& views);
// Cloak Project or Uncloak Project of the current project: only the local cache changes.
void RunToggleCloak(IExplorerForViews& host, IFrameForFlows& views);
// Web Deploy of the current project: its deployment folder from the server, the dialog when
// the settings or Shift ask for it, the deploy with its lines. The status of its last engine
// call (0 when it made none).
int RunWebDeploy(IExplorerForViews& host, IFrameForCommands& window);
// View File (view) or Edit File of the current project's file name; alwaysAsk shows the
// View/Edit choice whatever the settings say. A viewed file is the server's copy in the
// private temporary folder; an edited one is checked out first when it is not the user's,
// then opened where it is checked out. The status of its last engine call, or
// kStatusLocalFileMissing when the file could not be opened (0 when nothing ran).
int RunViewOrEditFile(const std::string& name, bool view, bool alwaysAsk, IExplorerForViews& host,
                      IFrameForCommands& window);
// The View/Edit choice for the file list's first selected file, shown whatever the settings
// say and opening with View (a double-click's), then View File or Edit File as chosen; what
// RunViewOrEditFile gives.
int RunViewOrEditChoice(IExplorerForViews& host, IFrameForCommands& window);
// Goes to a server path typed in the location bar (while connected and idle): the projects
// the cache lacks on the way are added, the last one made current, the tree following.
void RunGoToLocation(const std::string& path, IExplorerForViews& host, IFrameForCommands& window);

}  // namespace qst
