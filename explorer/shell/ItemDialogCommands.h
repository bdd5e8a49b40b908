#pragma once

// The dialogs of the main frame's item commands (Add Files, Create Project, Rename, Delete,
// Label, Branch, Move, Share, Properties and Set Working Folder); Set Working Folder also
// answers the working-folder question.

#include <memory>

#include "explorer/shell/rules/ItemCommands.h"

class wxWindow;

namespace qst {

class IExplorerHost;
class IFrameForFlows;

// The item commands' dialogs over parent, whose flows fill the main window's views.
std::unique_ptr<IItemCommandDialogs> MakeItemCommandDialogs(wxWindow& parent, IExplorerHost& host,
                                                            IFrameForFlows& views);

}  // namespace qst
