#pragma once

// Local folders and files dropped on the explorer's file list or project tree. The window
// that takes the drop sorts the paths into folders and files (SortDroppedPaths) and names
// the target project; CFileDropHandler then adds each folder as a new sub-project, checks
// in the files the user has checked out, adds the files the project does not hold, and
// reports the rest. Every server operation is a call on the explorer's worker with its own
// progress and lines; the handler decides what to run and what to ask. The dialogs it shows
// (Add Folder, the Add File comment, Check In) and its questions are the window's
// (IFrameForDrops).

#include <string>
#include <vector>

#include "explorer/dialogs/rules/ExplorerHost.h"
#include "explorer/shell/rules/Views.h"

namespace qst {

class CFileDropHandler {
public:
    CFileDropHandler(IExplorerHost& host, IFrameForDrops& window)
        : m_host(host), m_window(window) {}

    // The folders, then the files.
    void HandleFileDrop(const std::vector<std::string>& folders,
                        const std::vector<std::string>& files, const std::string& project);

    // The steps below show their outcome in the output window and their dialogs; their
    // results are for tests, so a drop goes on to its next step whatever one returned.
    //
    // Each folder through the Add Folder dialog (a Cancel skips the rest) and the server's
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
    // New files through the Add File comment dialog and the server's add, offering to make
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

    IExplorerHost& m_host;
    IFrameForDrops& m_window;
};

}  // namespace qst
