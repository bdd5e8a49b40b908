// The plug-in engine's get entries: get latest (files, a project selection, whole projects),
// one file at a version or a label, a project as of a date, a version or a label. Each is
// the entry frame around a get unit.

#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/GetVersionUnit.h"
#include "plugin/common/PluginEngine.h"

namespace qst {
namespace {

// A one-file get's outcome into the entry's outputs; the record stays as the caller set it
// when the get ended before the file was tried.
int TakeFileResult(COperationResult outcome, bool& cancelled, std::string& message,
                   COperationResultItem& result) {
    // Only the first record is handed over, as the entry has room for one. The test has to come
    // first because front() on an empty list is undefined.
    if (!outcome.files.empty()) {
        // outcome is this function's own object, so its record and message can be moved out
        // instead of copied; cancelled and status are separate members and still valid below.
        result = std::move(outcome.files.front());
    }
    message = std::move(outcome.message);
    cancelled = outcome.cancelled;
    return outcome.status;
}

}  // namespace

int CQSTPluginEngine::GetLatestVersionOfItems(const CFileCopies& files, const CGetOptions& options,
                                              bool& cancelled, std::string& message,
                                              COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    CGetLatestOptions latest;
    // Copies just the CGetOptions base of latest, so a field added to CGetOptions later is carried
    // along without a change here. The two path lists come from files, not from options.
    static_cast<CGetOptions&>(latest) = options;
    latest.serverPaths = files.serverPaths;
    latest.localPaths = files.localPaths;
    return TakeResult(RunGetLatest(Core(), latest), cancelled, message, results);
}

int CQSTPluginEngine::GetLatestVersion(const CProjectSelection& selection,
                                       const CGetOptions& options, bool& cancelled,
                                       std::string& message, COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // Picks the RunGetLatest overload that takes the selection separately, so no CGetLatestOptions
    // has to be filled here.
    return TakeResult(RunGetLatest(Core(), selection, options), cancelled, message, results);
}

int CQSTPluginEngine::GetProjectRecursive(const CProjectFolders& projects,
                                          const CGetOptions& options, bool& cancelled,
                                          std::string& message,
                                          COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // Hands over all the projects in one call, so the caller gets a single status, message and
    // results array for the whole set.
    return TakeResult(RunGetLatestOfProjects(Core(), projects, options), cancelled, message,
                      results);
}

int CQSTPluginEngine::GetFileVersion(const CGetFileOptions& options, bool& cancelled,
                                     std::string& message, COperationResultItem& result) {
    const CEntryFrame frame(*this, Core());
    // Because TakeFileResult may leave result untouched, a caller that reuses one record over
    // several gets should reset it before each call.
    return TakeFileResult(RunGetFileVersion(Core(), options), cancelled, message, result);
}

int CQSTPluginEngine::GetFileByLabel(const std::string& label, const CGetFileOptions& options,
                                     bool& cancelled, std::string& message,
                                     COperationResultItem& result) {
    const CEntryFrame frame(*this, Core());
    // The label travels beside the options, whereas GetFileVersion has only its options to name
    // the version.
    return TakeFileResult(RunGetFileByLabel(Core(), label, options), cancelled, message, result);
}

int CQSTPluginEngine::GetVersion(const CProjectSelection& selection,
                                 const platform::COleDateTime& date, const CGetOptions& options,
                                 bool& cancelled, std::string& message,
                                 COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // Despite the entry's name the project is picked by date here; GetProjectByVersion is the one
    // that takes a version number.
    return TakeResult(RunGetProjectAtDate(Core(), selection, date, options), cancelled, message,
                      results);
}

int CQSTPluginEngine::GetProjectByVersion(const CProjectSelection& selection, int version,
                                          const CGetOptions& options, bool& cancelled,
                                          std::string& message,
                                          COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // The number is passed on unchecked, so zero or a negative value reaches
    // RunGetProjectAtVersion as it is.
    return TakeResult(RunGetProjectAtVersion(Core(), selection, version, options), cancelled,
                      message, results);
}

int CQSTPluginEngine::GetProjectByLabel(const CProjectSelection& selection,
                                        const std::string& label, const CGetOptions& options,
                                        bool& cancelled, std::string& message,
                                        COperationResultItemArray& results) {
    const CEntryFrame frame(*this, Core());
    // The three project entries differ only in the unit function they call and its extra argument:
    // a date, a number or a label. Selection, options and outputs are handled alike, so a change
    // to that handling belongs in all three.
    return TakeResult(RunGetProjectAtLabel(Core(), selection, label, options), cancelled, message,
                      results);
}

}  // namespace qst
