#pragma once

// What the main window's command handlers (the rows of ShellCommands.cpp) act on: the
// explorer as the main window holds it, and what the windows lend the commands (their
// dialogs, the frame's own window actions, the file list's rows). Included by the command
// registry and the frame.

#include <string>

#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FrameForExplorer.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/ItemCommands.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/Views.h"

namespace qst {

// The context every handler gets; the frame builds it once, over parts it owns.
struct FrameCommandContext {
    IExplorerForFrame& controller;
    IFrameForCommands& frame;
    IItemCommandDialogs& items;
    IHistoryCommandUi& history;
    ISearchCommandUi& search;
    ILoginCommandUi& login;
    IFileListRows& rows;
    IFrameForViews& views;
};

}  // namespace qst
