// The explorer engine's project and item entries: create, delete, rename, recover, branch,
// label, move, pin, unpin, share and add, each the unit of client/engine under the
// explorer's rules in the entry frame, with the explorer's own offer to delete the local
// copies of deleted files.

#include <cstdint>

#include "client/engine/AddUnit.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/ProjectUnits.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {
namespace {

// The unit's text into the caller's message, and its status.
int Finish(const COperationResult& result, std::string& message) {
    message = result.message;
    return result.status;
}

int Finish(const COperationResult& result, bool& cancelled, std::string& message) {
    cancelled = result.cancelled;
    return Finish(result, message);
}

// The answer to a deleted namesake: ask, recover or purge; any other value cancels the add
// when the first namesake is met.
Answer DeletedCopyAnswer(int deletedMode) {
    return deletedMode >= kAnswerAsk && deletedMode <= kAnswerNo ? static_cast<Answer>(deletedMode)
                                                                 : Answer::cancel;
}

}  // namespace

// ---- Create ----------------------------------------------------------------------------

int CQSTOperationEngine::CreateProject(const std::string& parent, const std::string& name,
                                       const std::string& comment, bool& cancelled,
                                       std::string& message) {
    const CEntryFrame frame(*this, Core());
    CCreateProjectsOptions options;
    options.comment = comment;
    const COperationResult result =
        RunCreateProject(Core(), {.parentProject = parent, .name = name}, options);
    return Finish(result, cancelled, message);
}

int CQSTOperationEngine::DoCreateProject(const std::vector<std::string>& paths,
                                         const std::string& comment, bool& cancelled,
                                         std::string& message) {
    CCreateProjectsOptions options;
    options.projectPaths = paths;
    options.comment = comment;
    return Finish(RunCreateProjects(Core(), options), cancelled, message);
}

// ---- Delete and rename ------------------------------------------------------------------

int CQSTOperationEngine::DeleteItems(const std::vector<std::string>& paths, bool destroy,
                                     bool removeLocalCopies, std::string& message) {
    const CEntryFrame frame(*this, Core());
    // Where each file's copy lies, read before the unit drops the files from the cache. A
    // project without a working folder has no copy: there is no folder to look in.
    std::vector<std::string> localCopies(paths.size());
    if (removeLocalCopies) {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            std::string project;
            std::string name;
            SplitProjectPath(paths[k], project, name);
            const std::string folder = m_cache.GetWorkingFolder(project);
            std::string ignored;
            if (folder.empty() ||
                JoinLocalItemPath(folder, name, localCopies[k], ignored) != kStatusSuccess) {
                localCopies[k].clear();
            }
        }
    }
    CDeleteItemsOptions options;
    options.serverPaths = paths;
    options.destroyPermanently = destroy;
    const COperationResult result = RunDeleteItems(Core(), options);
    for (std::size_t k = 0; k < result.files.size() && k < localCopies.size(); ++k) {
        const std::string& local = localCopies[k];
        if (result.files[k].status != kStatusSuccess || local.empty() || !LocalFileExists(local) ||
            IsLocalDirectory(local)) {
            continue;
        }
        if (m_windows != nullptr &&
            m_windows->ShowMessageBox("Delete local file " + local + "?", MessageBoxIcon::question,
                                      MessageBoxButtons::yesNoYesLosesWork) ==
                MessageBoxResult::yes) {
            ForceDeleteLocalFile(local);
        }
    }
    return Finish(result, message);
}

int CQSTOperationEngine::DeleteProject(const std::vector<std::string>& projects, bool destroy,
                                       std::string& message) {
    const CEntryFrame frame(*this, Core());
    CDeleteProjectsOptions options;
    options.projectPaths = projects;
    options.destroyPermanently = destroy;
    return Finish(RunDeleteProjects(Core(), options), message);
}

int CQSTOperationEngine::RenameProject(const std::string& parent, const std::string& oldName,
                                       const std::string& newName, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(
        RunRenameProject(Core(), {.project = parent, .oldName = oldName, .newName = newName}),
        message);
}

int CQSTOperationEngine::RenameItem(const std::string& project, const std::string& oldName,
                                    const std::string& newName, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(
        RunRenameFile(Core(), {.project = project, .oldName = oldName, .newName = newName}),
        message);
}

// ---- Recover, branch, label -------------------------------------------------------------

int CQSTOperationEngine::RecoverItems(const std::vector<std::string>& paths,
                                      const std::vector<bool>& projects,
                                      std::vector<std::string>& recovered, bool& cancelled,
                                      std::string& message) {
    const CEntryFrame frame(*this, Core());
    CRecoverOptions options;
    options.serverPaths = paths;
    options.projects = projects;
    const COperationResult result = RunRecoverItems(Core(), options);
    for (const COperationResultItem& item : result.files) {
        if (item.status == kStatusSuccess) {
            recovered.push_back(item.itemName);
        }
    }
    return Finish(result, cancelled, message);
}

int CQSTOperationEngine::BranchItem(const std::string& path, const std::string& comment,
                                    bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunBranch(Core(), {.itemPath = path, .comment = comment}), cancelled, message);
}

int CQSTOperationEngine::LabelItems(const std::vector<std::string>& paths, const std::string& label,
                                    const std::string& comment, bool& cancelled,
                                    std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunLabelItems(Core(), {.itemPaths = paths, .label = label, .comment = comment}),
                  cancelled, message);
}

// ---- Move, pin, unpin, share ------------------------------------------------------------

int CQSTOperationEngine::MoveProject(const std::string& project, const std::string& targetProject,
                                     bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunMoveProject(Core(), {.itemPath = project, .newParent = targetProject}),
                  cancelled, message);
}

int CQSTOperationEngine::PinItem(const std::string& path, int version, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunPin(Core(), {.filePath = path, .version = version}), message);
}

int CQSTOperationEngine::UnpinItem(const std::string& path, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunUnpin(Core(), {.filePath = path}), message);
}

int CQSTOperationEngine::ShareItems(const std::string& target,
                                    const std::vector<std::string>& sources, bool branch,
                                    const std::string& comment, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CShareFilesOptions options;
    options.targetProject = target;
    options.filePaths = sources;
    options.branch = branch;
    options.comment = comment;
    COperationResult result = RunShareFiles(Core(), options);
    if (result.status == kStatusSuccess) {
        for (const COperationResultItem& item : result.files) {
            if (item.status != kStatusSuccess) {
                result.status = item.status;
                result.message = item.message;
                break;
            }
        }
    }
    return Finish(result, message);
}

// ---- Add ----------------------------------------------------------------------------------

int CQSTOperationEngine::AddFiles(const std::vector<std::string>& localPaths,
                                  const std::vector<std::string>& serverPaths, bool storeLatestOnly,
                                  bool makeReadOnly, int fileType, int endOfLine,
                                  const std::string& comment, std::string& message,
                                  int deletedMode) {
    const auto add = [&] {
        std::string text;
        const int status = DoAddFiles(localPaths, serverPaths, storeLatestOnly, makeReadOnly,
                                      fileType, endOfLine, comment, text, deletedMode);
        COperationResult result;
        result.status = status;
        result.message = text;
        return result;
    };
    if (localPaths.empty()) {
        // Nothing to add moves no progress bar.
        const CEntryFrame frame(*this, Core());
        return Finish(add(), message);
    }
    return RunFileOperation(add, message).status;
}

int CQSTOperationEngine::DoAddFiles(const std::vector<std::string>& localPaths,
                                    const std::vector<std::string>& serverPaths,
                                    bool storeLatestOnly, bool makeReadOnly, int fileType,
                                    int endOfLine, const std::string& comment, std::string& message,
                                    int deletedMode) {
    CAddFilesOptions options;
    options.localPaths = localPaths;
    options.serverPaths = serverPaths;
    options.typeCodes.assign(localPaths.size(), fileType);
    options.makeReadOnly = makeReadOnly;
    options.storeLatestOnly = storeLatestOnly ? 1 : 0;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.deletedCopy = DeletedCopyAnswer(deletedMode);
    options.comment = comment;
    return Finish(RunAddFiles(Core(), options), message);
}

int CQSTOperationEngine::AddFolder(const std::string& project, const std::string& localFolder,
                                   const std::string& comment, bool recursive, bool storeLatestOnly,
                                   bool makeReadOnly, int fileType, int endOfLine, bool& cancelled,
                                   std::string& message) {
    CAddFolderOptions options;
    options.parentProject = project;
    options.localFolder = localFolder;
    options.recursive = recursive;
    options.makeReadOnly = makeReadOnly;
    options.storeLatestOnly = storeLatestOnly ? 1 : 0;
    options.endOfLine = static_cast<EndOfLine>(endOfLine);
    options.typeCode = fileType;
    options.deletedCopy = Answer::ask;
    options.comment = comment;
    COperationResult result =
        RunFileOperation([&] { return RunAddFolder(Core(), options); }, message);
    return Finish(result, cancelled, message);
}

}  // namespace qst
