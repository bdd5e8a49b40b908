#pragma once

// The main window as the explorer and the frame's commands reach it, named by the side each
// seam serves. IFrameForExplorer: the engine's reports, the views and the output window, its
// message boxes and the File Difference dialog. IFrameForCommands: that, with the selection, the
// dialogs and the window actions the frame's commands open. The main window's views part
// implements both; nothing here reaches the engine.

#include <functional>
#include <string>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

// What the explorer needs of the window it works for, on the window's thread, with what the
// engine shows from inside an operation (its boxes and the File Difference dialog), which the
// explorer shows through OnWindowThread.
class IFrameForExplorer : public IFrameForFlows, public IExplorerEngineWindows {
public:
    // Runs show on the window's thread: at once when called there, else the calling worker
    // blocks until it has run.
    virtual void OnWindowThread(const std::function<void()>& show) = 0;
    // Runs work on the window's thread once the event it handles now is done, with what
    // that event's handler showed in the views.
    virtual void AfterCurrentEvent(const std::function<void()>& work) = 0;
    // The engine's reports still queued shown now.
    virtual void DrainReports() = 0;
    // The connection or the operation-running state changed: the bars and the views follow.
    virtual void StateChanged() = 0;
    // No login: the tree, the file list and its location line emptied.
    virtual void ClearViews() = 0;
    // The working-folder question for a project that has none and, on OK, the Set Working
    // Folder dialog; whether a folder was set.
    virtual bool AskToSetWorkingFolder(const std::string& project) = 0;
};

// A warning box with its OK button.
inline void ShowWarningBox(IMessageBoxPrompt& window, const std::string& text) {
    static_cast<void>(window.ShowMessageBox(text, MessageBoxIcon::warning, MessageBoxButtons::ok));
}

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

// What the frame's commands ask of the main window: what the explorer asks of it, the
// everyday commands' dialogs and Shift, the other operation commands' dialogs, the file
// list's rows, and the actions that change only the window.
class IFrameForCommands : public IFrameForExplorer, public IOperationDialogs {
public:
    // What a command of the frame acts on: the current project, and the file list's selected
    // files and sub-projects when the list is the pane the user works in.
    virtual CommandSelection Selection() const = 0;
    // Web Deploy's dialog for the project and its deployment folder: whether to make the
    // files writable; false when it was cancelled.
    virtual bool AskDeployOptions(const std::string& project, const std::string& folder,
                                  bool& makeWritable) = 0;
    // The View/Edit choice for a server file, opening with view and arguments; the program,
    // view and arguments chosen; false when it was cancelled.
    virtual bool AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                               std::string& arguments) = 0;
    // The name of the file list's first selected row; empty when none is selected.
    virtual std::string FirstSelectedFile() const = 0;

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

}  // namespace qst
