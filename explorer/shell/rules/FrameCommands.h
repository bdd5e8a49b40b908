#pragma once

// The frame's own commands as the main window's handlers run them: the everyday commands of
// the window's selection, Refresh, Cloak, Web Deploy, View File and Edit File, and the jump
// to a typed location. Each works over the explorer (IExplorerForViews) and the main window
// (IFrameForCommands), makes its engine calls as records through the host, shows its failures
// and refreshes the views itself.

#include <string>

#include "explorer/dialogs/rules/ExplorerCalls.h"

namespace qst {

class IFrameForCommands;
class IFrameForFlows;
class IExplorerForViews;
struct FrameCommandContext;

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
