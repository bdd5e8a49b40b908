#pragma once

// Local folders and files dropped on the explorer's file list or project tree. The window
// that takes the drop sorts the paths into folders and files (SortDroppedPaths) and names
// the target project; CFileDropHandler then adds each folder as a new sub-project, checks
// in the files the user has checked out, adds the files the project does not hold, and
// reports the rest. Every server operation is an entry of the explorer's engine with its
// own progress and lines; the handler decides what to run and what to ask.
//
// The three dialogs it shows (Add Folder, the Add File comment, Check In) are the
// operation dialogs', reached through IFileDropDialogs; a front end without them does not
// accept drops.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/engine/OperationEngine.h"
#include "explorer/shell/rules/ViewHost.h"

namespace qst {

// What the Check In dialog gives.
struct CheckInChoices {
    std::string comment;
    bool keepCheckedOut = false;
    bool removeLocalCopy = false;
};

// The add dialogs and the Check In dialog over the window that took the drop.
class IFileDropDialogs : public IAddDialogs {
public:
    // The Check In dialog for the project, with the folder the files come from.
    virtual std::optional<CheckInChoices> AskCheckIn(const std::string& project,
                                                     const std::string& folder) = 0;
};

// What the handler needs of the window that took the drop besides the views.
class IFileDropHost : public IViewHost {
public:
    virtual IFileDropDialogs& Dialogs() = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // A message box with the warning icon.
    virtual void ShowWarning(const std::string& text) = 0;
};

class CFileDropHandler {
public:
    explicit CFileDropHandler(IFileDropHost& host) : m_host(host) {}

    // The folders, then the files.
    void HandleFileDrop(const std::vector<std::string>& folders,
                        const std::vector<std::string>& files, const std::string& project);

    // The steps below show their outcome in the output window and their dialogs; their
    // results are for tests, so a drop goes on to its next step whatever one returned.
    //
    // Each folder through the Add Folder dialog (a Cancel skips the rest) and the engine's
    // add, offering to make it the new project's working folder when the target project
    // has none. 1, or 0 as soon as an add failed.
    int AddDroppedFolders(const std::vector<std::string>& folders, const std::string& project);
    // Files the user has checked out are checked in, files the project does not hold are
    // added, the others are reported; then the file list is filled again. Always 1.
    int ClassifyDroppedFiles(const std::vector<std::string>& files, const std::string& project);

    // Parallel lists of the files of one step.
    struct FileLists {
        std::vector<std::string> localPaths;
        std::vector<std::string> serverPaths;
    };
    // Checked-out files dropped from the project's working folder are checked in through
    // the Check In dialog; from any other folder each is refused with a warning. 1 when the
    // check-in was offered, 0 for an empty list or another folder.
    int CheckInDroppedFiles(const std::string& project, const std::string& dropFolder,
                            const FileLists& files);
    int CheckInDroppedFilesWithDialog(const std::string& project, const FileLists& files);
    // New files through the Add File comment dialog and the engine's add, offering to make
    // the drop folder the project's working folder when it has none. 1, or 0 when the add
    // failed.
    int AddDroppedFiles(const std::string& project, const std::string& dropFolder,
                        const FileLists& files);
    // One failure line per file the server already holds and nobody has checked out.
    int ReportFilesExistingOnServer(const std::vector<std::string>& localPaths);

private:
    // Offers the folder as the project's working folder; true for Yes.
    bool OfferWorkingFolder(const std::string& folder, const std::string& project);
    void RecordWorkingFolder(const std::string& project, const std::string& folder);

    IFileDropHost& m_host;
};

}  // namespace qst
