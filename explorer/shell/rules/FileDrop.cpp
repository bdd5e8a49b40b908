/*
 * Turns a drop of local paths into add and check-in calls on the host. Folders go first, one at a
 * time; files are then sorted by what the cache knows of them into check-ins, adds and refusals,
 * and each group is handled as a whole. The window supplies the dialogs and questions, and its
 * views show the failure lines. Because the sorting relies on the cache, no server request is made
 * just to classify a file.
 */
#include "explorer/shell/rules/FileDrop.h"

#include "client/engine/EngineHelpers.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/records/FileItem.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ProjectTree.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

// Trailing slashes go first, so that "/home/u/src/" gives "src" and not the empty text after its
// last slash.
std::string NameOf(const std::string& localPath) {
    std::string folder;
    std::string name;
    SplitLocalPath(WithoutTrailingSlashes(localPath), folder, name);
    return name;
}

}  // namespace

void CFileDropHandler::HandleFileDrop(const std::vector<std::string>& folders,
                                      const std::vector<std::string>& files,
                                      const std::string& project) {
    AddDroppedFolders(folders, project);
    ClassifyDroppedFiles(files, project);
}

bool CFileDropHandler::OfferWorkingFolder(const std::string& folder, const std::string& project) {
    return AskYesNoBox(m_window, WorkingFolderOfferText(folder, project));
}

void CFileDropHandler::RecordWorkingFolder(const std::string& project, const std::string& folder) {
    // A failure shows its line; the folder holds in memory for this run either way.
    static_cast<void>(SetWorkingFolderInCache(
        m_host.Cache(), project, folder,
        [this](const std::string& line) { m_window.Views().FailureLine(line); }));
}

int CFileDropHandler::AddDroppedFolders(const std::vector<std::string>& folders,
                                        const std::string& project) {
    CProjectTreeCache& cache = m_host.Cache();
    for (const std::string& folder : folders) {
        const std::optional<AddFolderChoices> choices = m_window.AskAddFolder(folder, project);
        if (!choices) {
            return 1;
        }
        // The offer names the project the add makes, when the server can hold its name.
        std::string name;
        // The fallback to the local name affects only the question and the path recorded below.
        // The add itself is given the local folder.
        if (!platform::ToServerName(NameOf(folder), name)) {
            name = NameOf(folder);
        }
        const std::string newProject = SharedProjectPath(project, name);
        // The target project's working folder decides whether to ask, but the offer is for the new
        // sub-project. Accepting it does not give the target a folder, so the question can come
        // again for the next dropped folder.
        const bool setWorkingFolder =
            cache.GetWorkingFolder(project).empty() && OfferWorkingFolder(folder, newProject);
        if (m_host.Call(AddFolderCallOf(m_host.Settings(), project, folder, *choices)) != 0) {
            return 0;
        }
        // The answer was taken before the add but is recorded only after it succeeded, so a failed
        // add leaves no working folder for a project that was not made.
        if (setWorkingFolder) {
            RecordWorkingFolder(newProject, WithoutTrailingSlashes(folder));
        }
        // The tree again at the cache's current project, the new project below it.
        const std::string current = cache.GetCurrentProject();
        m_window.Views().RebuildProjectItem(current);
        m_window.Views().FillTreeAt(current, false);
    }
    return 1;
}

int CFileDropHandler::ClassifyDroppedFiles(const std::vector<std::string>& files,
                                           const std::string& project) {
    // Besides saving work, this guards the files.front() below, which needs at least one file.
    if (files.empty()) {
        return 1;
    }
    const CProjectTreeCache& cache = m_host.Cache();
    const std::string user = m_host.LoggedInUser();
    FileLists toCheckIn;
    FileLists toAdd;
    std::vector<std::string> existing;
    for (const std::string& file : files) {
        // The file's name as the server holds it; one the server cannot hold goes nowhere.
        std::string name;
        if (std::string message; !platform::ToServerName(NameOf(file), name, message, file)) {
            m_window.Views().FailureLine(message);
            continue;
        }
        const std::string serverPath = SharedProjectPath(project, name);
        // A name the cache does not hold is an add. For a known one the check-out decides: none at
        // all makes it an existing file to report, the user's own makes it a check-in, and someone
        // else's gives a failure line at once.
        if (!cache.HasItem(project, name)) {
            toAdd.localPaths.push_back(file);
            toAdd.serverPaths.push_back(serverPath);
            continue;
        }
        const CFileItemInfo item = cache.GetItem(project, name);
        if (!IsCheckedOutCode(item.iconCode)) {
            existing.push_back(file);
        } else if (IsFileCheckedOutByCurrentUser(cache, project, name, user)) {
            toCheckIn.localPaths.push_back(file);
            toCheckIn.serverPaths.push_back(serverPath);
        } else {
            m_window.Views().FailureLine("File " + serverPath + " is not checked out");
        }
    }
    // The first file's folder stands for the whole drop in both steps below.
    const std::string dropFolder = LocalFolderOf(files.front());
    CheckInDroppedFiles(project, dropFolder, toCheckIn);
    AddDroppedFiles(project, dropFolder, toAdd);
    ReportFilesExistingOnServer(existing);
    m_window.Views().RefillFileList();
    return 1;
}

int CFileDropHandler::CheckInDroppedFiles(const std::string& project, const std::string& dropFolder,
                                          const FileLists& files) {
    if (files.localPaths.empty()) {
        return 0;
    }
    const std::string workingFolder =
        WithoutTrailingSlashes(m_host.Cache().GetWorkingFolder(project));
    // Both sides lose their trailing slashes, so "/home/u/p/" and "/home/u/p" count as the same
    // folder. The comparison is otherwise exact, including case.
    if (WithoutTrailingSlashes(dropFolder) == workingFolder) {
        CheckInDroppedFilesWithDialog(project, files);
        return 1;
    }
    for (const std::string& serverPath : files.serverPaths) {
        static_cast<void>(m_window.ShowMessageBox("File " + serverPath + " was checked out to " +
                                                      workingFolder + ", not to " + dropFolder +
                                                      ". The file will not be checked in.",
                                                  MessageBoxIcon::warning, MessageBoxButtons::ok));
    }
    return 0;
}

int CFileDropHandler::CheckInDroppedFilesWithDialog(const std::string& project,
                                                    const FileLists& files) {
    std::optional<CCheckInOptions> options =
        m_window.AskCheckIn(project, LocalFolderOf(files.localPaths.front()));
    if (!options) {
        return 1;
    }
    // The dialog gives only the choices; the files come from the drop. The two lists must stay
    // parallel, with entry i of one naming the same file as entry i of the other.
    options->serverPaths = files.serverPaths;
    options->localPaths = files.localPaths;
    EverydayCall checkIn{
        .byFieldName = ByFieldName{}, .project = std::nullopt, .options = std::move(*options)};
    // The options were moved into the call above, so the settings are applied to the call's copy
    // and no longer to the local variable.
    ApplyCommandSettings(checkIn.options, CommandSettings::From(m_host.Settings()));
    // The call's 0 for success becomes this handler's 1.
    return m_host.Call(checkIn) == 0 ? 1 : 0;
}

int CFileDropHandler::AddDroppedFiles(const std::string& project, const std::string& dropFolder,
                                      const FileLists& files) {
    if (files.localPaths.empty()) {
        return 1;
    }
    const std::optional<AddFilesChoices> choices = m_window.AskAddFiles(
        NameOf(files.localPaths.back()), files.serverPaths.front(), files.localPaths.size() == 1);
    if (!choices) {
        return 1;
    }
    CProjectTreeCache& cache = m_host.Cache();
    // Asked only once the add is confirmed. Unlike the folder step, the answer is recorded before
    // the add runs, so it stays even when the add fails.
    if (cache.GetWorkingFolder(project).empty() && OfferWorkingFolder(dropFolder, project)) {
        RecordWorkingFolder(project, dropFolder);
        // The window shows the current project's working folder, so a drop on another project must
        // not change it.
        if (ProjectNamesEqual(project, cache.GetCurrentProject())) {
            m_window.Views().ShowWorkingFolder(dropFolder);
        }
    }
    return m_host.Call(AddFilesCallOf(m_host.Settings(), files.localPaths, files.serverPaths,
                                      *choices)) == 0
               ? 1
               : 0;
}

int CFileDropHandler::ReportFilesExistingOnServer(const std::vector<std::string>& localPaths) {
    for (const std::string& path : localPaths) {
        m_window.Views().FailureLine(
            "Adding " + path + ": A file exists in server already, the file can not be added!");
    }
    return 1;
}

}  // namespace qst
