// The plug-in engine's entries that create projects and delete files and projects: the
// entry frame around the project units.

#include "client/engine/EngineCore.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/ProjectUnits.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::CreateProject(const CNewProject& project, const std::string& comment,
                                    std::string& message) {
    // Not used by name: the frame lives until the return, so it encloses both the unit and
    // TakeResult.
    const CEntryFrame frame(*this, Core());
    CCreateProjectsOptions options;
    options.comment = comment;
    // The caller has no cancel flag; a cancel shows in the status.
    bool cancelled = false;
    // TakeResult needs somewhere to put the records; they are dropped here, and the caller gets
    // only status and message.
    COperationResultItemArray records;
    return TakeResult(RunCreateProject(Core(), project, options), cancelled, message, records);
}

int CQSTPluginEngine::DoCreateProject(const std::vector<std::string>& projectPaths,
                                      const std::string& comment, bool& cancelled,
                                      std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray records;
    // Options not named in the braces keep their defaults. The records are dropped as in
    // CreateProject, but a cancel reaches the caller's flag.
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
    // The unit's outcome comes as a list, while this entry hands out a single result.
    COperationResultItemArray records;
    const int status = TakeResult(RunDeleteProject(Core(), options), cancelled, message, records);
    // A run can end without any record, and front() on an empty list is undefined. The caller's
    // result then stays as it was, so the returned status is what counts.
    if (!records.empty()) {
        result = std::move(records.front());
    }
    return status;
}

}  // namespace qst
