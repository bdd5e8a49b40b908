#include "explorer/shell/rules/FileDrop.h"

#include "client/engine/EngineHelpers.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/records/FileItem.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/ProjectTree.h"

namespace qst {
namespace {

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
    return m_host.AskYesNo(WorkingFolderOfferText(folder, project));
}

void CFileDropHandler::RecordWorkingFolder(const std::string& project, const std::string& folder) {
    // A failure shows its line; the folder holds in memory for this run either way.
    static_cast<void>(
        SetWorkingFolderInCache(m_host.Engine().GetProjectTreeCache(), project, folder,
                                [this](const std::string& line) { m_host.ShowFailureLine(line); }));
}

int CFileDropHandler::AddDroppedFolders(const std::vector<std::string>& folders,
                                        const std::string& project) {
    CQSTOperationEngine& engine = m_host.Engine();
    for (const std::string& folder : folders) {
        const std::optional<AddFolderChoices> choices =
            m_host.Dialogs().AskAddFolder(folder, project);
        if (!choices) {
            return 1;
        }
        const std::string newProject = SharedProjectPath(project, NameOf(folder));
        const bool setWorkingFolder =
            engine.GetProjectTreeCache().GetWorkingFolder(project).empty() &&
            OfferWorkingFolder(folder, newProject);
        const CClientSettings settings = CClientSettings::Loaded();
        const int status = m_host.RunEngine([&] {
            bool cancelled = false;
            std::string message;
            return engine.AddFolder(project, folder, choices->comment, choices->recursive,
                                    choices->storeOnlyLatest,
                                    settings.GetReadOnlyFlagForNotCheckout() != 0,
                                    choices->fileType, settings.GetEndOfLine(), cancelled, message);
        });
        if (status != 0) {
            return 0;
        }
        if (setWorkingFolder) {
            RecordWorkingFolder(newProject, WithoutTrailingSlashes(folder));
        }
        // The tree again at the cache's current project, the new project below it.
        const std::string current = engine.GetProjectTreeCache().GetCurrentProject();
        m_host.RebuildProjectItem(current);
        m_host.FillTreeAt(current, false);
    }
    return 1;
}

int CFileDropHandler::ClassifyDroppedFiles(const std::vector<std::string>& files,
                                           const std::string& project) {
    if (files.empty()) {
        return 1;
    }
    CQSTOperationEngine& engine = m_host.Engine();
    const CProjectTreeCache& cache = engine.GetProjectTreeCache();
    FileLists toCheckIn;
    FileLists toAdd;
    std::vector<std::string> existing;
    for (const std::string& file : files) {
        const std::string name = NameOf(file);
        const std::string serverPath = SharedProjectPath(project, name);
        if (!cache.HasItem(project, name)) {
            toAdd.localPaths.push_back(file);
            toAdd.serverPaths.push_back(serverPath);
            continue;
        }
        const CFileItemInfo item = cache.GetItem(project, name);
        if (!IsCheckedOutCode(item.iconCode)) {
            existing.push_back(file);
        } else if (IsFileCheckedOutByCurrentUser(cache, project, name, engine.GetUserName())) {
            toCheckIn.localPaths.push_back(file);
            toCheckIn.serverPaths.push_back(serverPath);
        } else {
            m_host.ShowFailureLine("File " + serverPath + " is not checked out");
        }
    }
    const std::string dropFolder = LocalFolderOf(files.front());
    CheckInDroppedFiles(project, dropFolder, toCheckIn);
    AddDroppedFiles(project, dropFolder, toAdd);
    ReportFilesExistingOnServer(existing);
    m_host.RefillFileList();
    return 1;
}

int CFileDropHandler::CheckInDroppedFiles(const std::string& project, const std::string& dropFolder,
                                          const FileLists& files) {
    if (files.localPaths.empty()) {
        return 0;
    }
    const std::string workingFolder =
        WithoutTrailingSlashes(m_host.Engine().GetProjectTreeCache().GetWorkingFolder(project));
    if (WithoutTrailingSlashes(dropFolder) == workingFolder) {
        CheckInDroppedFilesWithDialog(project, files);
        return 1;
    }
    for (const std::string& serverPath : files.serverPaths) {
        m_host.ShowWarning("File " + serverPath + " was checked out to " + workingFolder +
                           ", not to " + dropFolder + ". The file will not be checked in.");
    }
    return 0;
}

int CFileDropHandler::CheckInDroppedFilesWithDialog(const std::string& project,
                                                    const FileLists& files) {
    const std::optional<CheckInChoices> choices =
        m_host.Dialogs().AskCheckIn(project, LocalFolderOf(files.localPaths.front()));
    if (!choices) {
        return 1;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    CQSTOperationEngine& engine = m_host.Engine();
    const int status = m_host.RunEngine([&] {
        std::string message;
        return engine.CheckInItems(
            files.serverPaths, files.localPaths, choices->keepCheckedOut, choices->removeLocalCopy,
            settings.GetReadOnlyFlagForNotCheckout() != 0, settings.GetEndOfLine(),
            settings.GetCheckInUnchangedFiles(), choices->comment, message);
    });
    return status == 0 ? 1 : 0;
}

int CFileDropHandler::AddDroppedFiles(const std::string& project, const std::string& dropFolder,
                                      const FileLists& files) {
    if (files.localPaths.empty()) {
        return 1;
    }
    const std::optional<AddFilesChoices> choices = m_host.Dialogs().AskAddFiles(
        NameOf(files.localPaths.back()), files.serverPaths.front(), files.localPaths.size() == 1);
    if (!choices) {
        return 1;
    }
    CQSTOperationEngine& engine = m_host.Engine();
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    if (cache.GetWorkingFolder(project).empty() && OfferWorkingFolder(dropFolder, project)) {
        RecordWorkingFolder(project, dropFolder);
        if (ProjectNamesEqual(project, cache.GetCurrentProject())) {
            m_host.ShowWorkingFolder(dropFolder);
        }
    }
    const CClientSettings settings = CClientSettings::Loaded();
    const int status = m_host.RunEngine([&] {
        std::string message;
        return engine.AddFiles(files.localPaths, files.serverPaths, choices->storeOnlyLatest,
                               settings.GetReadOnlyFlagForNotCheckout() != 0, choices->fileType,
                               settings.GetEndOfLine(), choices->comment, message, 1);
    });
    return status == 0 ? 1 : 0;
}

int CFileDropHandler::ReportFilesExistingOnServer(const std::vector<std::string>& localPaths) {
    for (const std::string& path : localPaths) {
        m_host.ShowFailureLine("Adding " + path +
                               ": A file exists in server already, the file can not be added!");
    }
    return 1;
}

}  // namespace qst
