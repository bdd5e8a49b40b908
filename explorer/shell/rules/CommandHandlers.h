#pragma once

// What the main window's command handlers (the rows of ShellCommands.cpp) act on: the
// explorer as the main window holds it, and what the windows lend the commands (the
// operation commands' side of the main window, the window's own actions, the item,
// history, search and login dialogs, the file list's rows and the pane in use). Included by
// the command registry and the frame.

#include <string>

#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/ItemCommands.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/Views.h"

namespace qst {

// The frame's own dialogs and help pages that a command opens.
enum class FrameDialog {
    about,
    customize,
    sleepTime,
    options,
    helpContents,
    helpIndex,
    helpSearch
};

// The actions that change only the main window, as the command handlers take them.
class IFrameActions {
public:
    virtual ~IFrameActions() = default;
    // Exit: the window closes as its close box closes it.
    virtual void CloseWindow() = 0;
    // The dialog, modal (Options applies the settings as they are afterwards), or the help
    // page.
    virtual void ShowFrameDialog(FrameDialog dialog) = 0;
    // The project tree or the output window shown, with the focus.
    virtual void ShowPane(FramePane pane) = 0;
    virtual void ClearOutput() = 0;
    // A style, a colour theme or the layout direction command.
    virtual void ApplyStyle(int command) = 0;
    // The desktop's file manager opens the folder.
    virtual void OpenFolder(const std::string& folder) = 0;
};

// The context every handler gets; the frame builds it once, over parts it owns.
struct FrameCommandContext {
    IExplorerForFrame& controller;
    IFrameForCommands& window;
    IFrameActions& actions;
    IItemCommandDialogs& items;
    IHistoryCommandUi& history;
    ISearchCommandUi& search;
    ILoginCommandUi& login;
    IFileListRows& rows;
    IFrameForViews& views;
};

}  // namespace qst
