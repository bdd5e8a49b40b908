#pragma once

// The main frame's item commands (Add Files, Create Project, Rename, Delete, Label, Branch,
// Move, Share, Properties and Set Working Folder) and the dialogs that answer the views'
// drops and project drags.

#include <functional>
#include <map>
#include <string>

class wxWindow;

namespace qst {

class CExplorerController;

// Puts the item commands into handlers (by command id), with their dialogs over parent; the
// controller's drops and project drags go through the same dialogs. Returns the Set Working
// Folder dialog as a chooser for a project (true on OK). handlers and the chooser keep the
// dialogs alive.
std::function<bool(const std::string& project)> InstallItemDialogCommands(
    std::map<int, std::function<void()>>& handlers, wxWindow& parent,
    CExplorerController& controller);

}  // namespace qst
