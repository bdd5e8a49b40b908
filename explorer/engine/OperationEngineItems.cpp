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

}  // namespace

// ---- Create ----------------------------------------------------------------------------

int CQSTOperationEngine::CreateProject(const CNewProject& project, const std::string& comment,
                                       bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CCreateProjectsOptions options;
    options.comment = comment;
    const COperationResult result = RunCreateProject(Core(), project, options);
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

int CQSTOperationEngine::DeleteItems(const CExplorerDeleteOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    const std::vector<std::string>& paths = options.items.serverPaths;
    // Where each file's copy lies, read before the unit drops the files from the cache. A
    // project without a working folder has no copy: there is no folder to look in.
    std::vector<std::string> localCopies(paths.size());
    if (options.offerLocalCopies) {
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
    const COperationResult result = RunDeleteItems(Core(), options.items);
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

int CQSTOperationEngine::DeleteProject(const CDeleteProjectsOptions& options,
                                       std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunDeleteProjects(Core(), options), message);
}

int CQSTOperationEngine::RenameProject(const CRenameOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunRenameProject(Core(), options), message);
}

int CQSTOperationEngine::RenameItem(const CRenameOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunRenameFile(Core(), options), message);
}

// ---- Recover, branch, label -------------------------------------------------------------

int CQSTOperationEngine::RecoverItems(const CRecoverOptions& options,
                                      std::vector<std::string>& recovered, bool& cancelled,
                                      std::string& message) {
    const CEntryFrame frame(*this, Core());
    const COperationResult result = RunRecoverItems(Core(), options);
    for (const COperationResultItem& item : result.files) {
        if (item.status == kStatusSuccess) {
            recovered.push_back(item.itemName);
        }
    }
    return Finish(result, cancelled, message);
}

int CQSTOperationEngine::BranchItem(const CBranchOptions& options, bool& cancelled,
                                    std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunBranch(Core(), options), cancelled, message);
}

int CQSTOperationEngine::LabelItems(const CLabelItemsOptions& options, bool& cancelled,
                                    std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunLabelItems(Core(), options), cancelled, message);
}

// ---- Move, pin, unpin, share ------------------------------------------------------------

int CQSTOperationEngine::MoveProject(const CMoveOptions& options, bool& cancelled,
                                     std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunMoveProject(Core(), options), cancelled, message);
}

int CQSTOperationEngine::PinItem(const CPinOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunPin(Core(), options), message);
}

int CQSTOperationEngine::UnpinItem(const CUnpinOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
    return Finish(RunUnpin(Core(), options), message);
}

int CQSTOperationEngine::ShareItems(const CShareFilesOptions& options, std::string& message) {
    const CEntryFrame frame(*this, Core());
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

int CQSTOperationEngine::AddFiles(const CAddFilesOptions& options, std::string& message) {
    if (options.localPaths.empty()) {
        // Nothing to add moves no progress bar.
        const CEntryFrame frame(*this, Core());
        return Finish(RunAddFiles(Core(), options), message);
    }
    return RunFileOperation([&] { return RunAddFiles(Core(), options); }, message).status;
}

int CQSTOperationEngine::AddFolder(const CAddFolderOptions& options, bool& cancelled,
                                   std::string& message) {
    COperationResult result =
        RunFileOperation([&] { return RunAddFolder(Core(), options); }, message);
    return Finish(result, cancelled, message);
}

}  // namespace qst
