#pragma once

// The main window as the explorer's controller reaches it (IFrameForExplorer): the window's
// thread, the engine's reports still queued, the bars and views following the explorer's
// state, the working-folder question, the file list's location line and the output window's
// failure lines, and the message boxes and File Difference dialog the controller shows for
// itself and, on this thread, for the engine's worker. The main window's views part
// implements it; nothing here reaches the engine.

#include <functional>
#include <string>

#include "client/foundation/MessageBoxPrompt.h"

namespace qst {

// What the explorer needs of the window it works for, on the window's thread. The boxes and
// the File Difference dialog are modal over the window; the controller carries the engine's
// to this thread through OnWindowThread.
class IFrameForExplorer : public IMessageBoxPrompt {
public:
    // The File Difference dialog, filled with the server file, the version (0 the latest) and
    // the local copy (empty for the user to choose).
    virtual void ShowFileDifferenceDialog(const std::string& serverPath,
                                          const std::string& localFile, int version) = 0;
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
    // The file list's location line shows a working folder.
    virtual void ShowWorkingFolder(const std::string& folder) = 0;
    // A failure line of the output window.
    virtual void FailureLine(const std::string& text) = 0;
};

// A warning box with its OK button.
inline void ShowWarningBox(IMessageBoxPrompt& window, const std::string& text) {
    static_cast<void>(window.ShowMessageBox(text, MessageBoxIcon::warning, MessageBoxButtons::ok));
}

}  // namespace qst
