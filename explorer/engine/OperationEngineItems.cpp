// The explorer's delete of files: the engine's delete with the explorer's own offer to
// delete the local copies of deleted files.

#include "client/engine/EngineHelpers.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

COperationResult CQSTOperationEngine::DeleteItems(const CExplorerDeleteOptions& options) {
    const std::vector<std::string>& paths = options.items.serverPaths;
    // Where each file's copy lies, read before the unit drops the files from the cache. A
    // project without a working folder has no copy: there is no folder to look in.
    std::vector<std::string> localCopies(paths.size());
    if (options.offerLocalCopies) {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            std::string project;
            std::string name;
            SplitProjectPath(paths[k], project, name);
            const std::string folder = GetProjectTreeCache().GetWorkingFolder(project);
            std::string ignored;
            if (folder.empty() ||
                JoinLocalItemPath(folder, name, localCopies[k], ignored) != kStatusSuccess) {
                localCopies[k].clear();
            }
        }
    }
    COperationResult result = CQSTEngine::DeleteItems(options.items);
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
    return result;
}

}  // namespace qst
