// The plug-in engine's batched file-information request, and the entries that create
// projects and delete files and projects: the entry frame around the project units.

#include "client/engine/EngineCore.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/ProjectUnits.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::GetFilesInfoInBatches(CServerFileInfoArray& items, EndOfLine endOfLine,
                                            bool& cancelled, std::string& message, int low,
                                            int high, bool extended) {
    return Core().GetFilesInfoInBatches(items, endOfLine, cancelled, message, low, high, extended);
}

int CQSTPluginEngine::CreateProject(const std::string& parentProject, const std::string& name,
                                    const std::string& comment, std::string& message) {
    const CEntryFrame frame(*this, Core());
    CCreateProjectsOptions options;
    options.comment = comment;
    // The caller has no cancel flag; a cancel shows in the status.
    bool cancelled = false;
    COperationResultItemArray records;
    return TakeResult(
        RunCreateProject(Core(), {.parentProject = parentProject, .name = name}, options),
        cancelled, message, records);
}

int CQSTPluginEngine::DoCreateProject(const std::vector<std::string>& projectPaths,
                                      const std::string& comment, bool& cancelled,
                                      std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray records;
    return TakeResult(RunCreateProjects(Core(), {.projectPaths = projectPaths, .comment = comment}),
                      cancelled, message, records);
}

int CQSTPluginEngine::DeleteItems(const CDeleteItemsOptions& options, bool& cancelled,
                                  std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    return TakeResult(RunDeleteItems(Core(), options), cancelled, message, results);
}

int CQSTPluginEngine::DeleteProject(const CDeleteProjectOptions& options, bool& cancelled,
                                    std::string& message, COperationResultItem& result) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray records;
    const int status = TakeResult(RunDeleteProject(Core(), options), cancelled, message, records);
    if (!records.empty()) {
        result = std::move(records.front());
    }
    return status;
}

}  // namespace qst
