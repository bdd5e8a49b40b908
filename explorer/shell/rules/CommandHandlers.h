#pragma once

// What the main window's command handlers (the rows of ShellCommands.cpp) act on: the
// controller, and what the windows lend the commands (their dialogs, the frame's own window
// actions, the file list's rows). Included by the command registry and the frame.

#include <string>

#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/HistoryRules.h"
#include "explorer/shell/rules/ItemCommands.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/Views.h"

namespace qst {

// The frame's own dialogs and help pages that a command opens.
enum class FrameDialog { about, customize, sleepTime, options };
enum class HelpPage { contents, index, search };

// What the frame's commands ask of the main window: the operation commands' dialogs, and the
// actions that change only the window.
class IFrameCommandUi : public IOperationCommandWindow {
public:
    // Exit: the window closes as its close box closes it.
    virtual void CloseWindow() = 0;
    // The dialog, modal; Options applies the settings as they are afterwards.
    virtual void ShowFrameDialog(FrameDialog dialog) = 0;
    virtual void ShowHelp(HelpPage page) = 0;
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
    CExplorerController& controller;
    IFrameCommandUi& frame;
    IItemCommandDialogs& items;
    // The history and search windows' host.
    ISearchWindowHost& lists;
    IHistoryCommandUi& history;
    ISearchCommandUi& search;
    ILoginCommandUi& login;
    IFileListRows& rows;
    IViewsWindow& views;
};

}  // namespace qst
