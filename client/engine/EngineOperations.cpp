// The engine's operation entries: each is the entry frame around its unit of client/engine,
// run under the engine's policy, and returns the unit's outcome.

#include <stdlib.h>

#include <utility>

#include "client/engine/Engine.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/OperationUnit.h"
#include "client/net/ServerTreeWalk.h"

namespace qst {
// Returns a copy of the options with the configured merge tool written in, leaving the caller's
// object untouched. The entries that take merge settings pass their options through here before
// they start their unit. It works for an option type that has a mergeTool field and either
// mergeToolArguments or mergeArguments.
template <class Options>
Options CQSTEngine::WithMergeTool(const Options& options) const {
    // With no setting installed, whatever tool the caller put in the options goes through as it
    // is. Once a setting is installed its answer replaces the caller's tool and arguments, even
    // when the program it returns is empty.
    if (!m_mergeToolSetting) {
        return options;
    }
    // The setting is called anew for each operation, so a tool changed between two operations
    // takes effect on the second. One call yields both program and arguments, which keeps the two
    // from the same answer.
    const CMergeToolSetting tool = m_mergeToolSetting();
    Options withTool = options;
    withTool.mergeTool = tool.program;
    // The option types name the arguments field in two ways. The test is made at compile time for
    // each type, and the branch not taken is not instantiated, so it may name a field the type
    // lacks. A type with neither field fails to compile in the else branch.
    if constexpr (requires { withTool.mergeToolArguments; }) {
        withTool.mergeToolArguments = tool.arguments;
    } else {
        withTool.mergeArguments = tool.arguments;
    }
    return withTool;
}

// ---- Gets ------------------------------------------------------------------------------------

COperationResult CQSTEngine::GetLatest(const CGetLatestOptions& options) {
    // The tool is looked up before the file operation starts. The lambda holds withTool by
    // reference, so it has to run before this function returns and must not be stored for later.
    const CGetLatestOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetLatest(Core(), withTool); });
}

COperationResult CQSTEngine::GetLatest(const CFileCopies& files, const CGetOptions& options) {
    CGetLatestOptions latest;
    // The cast selects the base class's assignment, so just the CGetOptions part is copied. Fields
    // that CGetLatestOptions adds keep their defaults, apart from the two path lists filled in
    // next.
    static_cast<CGetOptions&>(latest) = options;
    latest.serverPaths = files.serverPaths;
    latest.localPaths = files.localPaths;
    // Hands over to the overload above, which adds the merge tool and opens the file operation.
    // Doing either here as well would ask for the tool twice or nest one file operation in
    // another.
    return GetLatest(latest);
}

COperationResult CQSTEngine::GetLatest(const CProjectSelection& selection,
                                       const CGetOptions& options) {
    const CGetOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetLatest(Core(), selection, withTool); });
}

COperationResult CQSTEngine::GetLatestOfProjects(const CProjectFolders& projects,
                                                 const CGetOptions& options) {
    const CGetOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetLatestOfProjects(Core(), projects, withTool); });
}

COperationResult CQSTEngine::GetFileVersion(const CGetFileOptions& options) {
    const CGetFileOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetFileVersion(Core(), withTool); });
}

COperationResult CQSTEngine::GetFileByLabel(const std::string& label,
                                            const CGetFileOptions& options) {
    const CGetFileOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetFileByLabel(Core(), label, withTool); });
}

// The date travels beside the options rather than in them, as do the version and the label in the
// next two entries. The same CGetOptions therefore serves all three, and the entry called decides
// which unit runs.
COperationResult CQSTEngine::GetProjectAtDate(const CProjectSelection& selection,
                                              const platform::COleDateTime& date,
                                              const CGetOptions& options) {
    const CGetOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunGetProjectAtDate(Core(), selection, date, withTool); });
}

COperationResult CQSTEngine::GetProjectAtVersion(const CProjectSelection& selection, int version,
                                                 const CGetOptions& options) {
    const CGetOptions withTool = WithMergeTool(options);
    return RunFileOperation(
        [&] { return RunGetProjectAtVersion(Core(), selection, version, withTool); });
}

COperationResult CQSTEngine::GetProjectAtLabel(const CProjectSelection& selection,
                                               const std::string& label,
                                               const CGetOptions& options) {
    const CGetOptions withTool = WithMergeTool(options);
    return RunFileOperation(
        [&] { return RunGetProjectAtLabel(Core(), selection, label, withTool); });
}

COperationResult CQSTEngine::FetchFileForViewing(const std::string& serverPath, EndOfLine endOfLine,
                                                 FileTimeMode fileTimeMode, std::string& copyPath) {
    // Cleared before anything can fail, and set again only after a successful fetch, so a path
    // left in copyPath means that a copy was fetched.
    copyPath.clear();
    return RunFileOperation([&] {
        COperationResult result;
        const std::string& folder = GetTempFolder();
        // A folder of its own for each copy: a viewer may still hold the last one, and the
        // copy keeps the file's name for the viewer to go by.
        std::string fresh = folder + "/view-XXXXXX";
        // mkdtemp needs a writable buffer ending in six X characters and replaces them in place,
        // so fresh then holds the real folder name: "/tmp/q/view-XXXXXX" might become
        // "/tmp/q/view-a1B2c3". The empty test comes first because an empty folder would turn the
        // template into "/view-XXXXXX", directly under the file system's root.
        if (folder.empty() || ::mkdtemp(fresh.data()) == nullptr) {
            result.status = kStatusTempFolderUnavailable;
            result.message = kTextNoFolderForViewing;
            ReportStatus({}, result.message, kLineFailure);
            return result;
        }
        std::string project;
        std::string name;
        // Only the name is used from here on. The project part is dropped, since the fresh folder
        // holds a single file and needs no project folders below it.
        SplitProjectPath(serverPath, project, name);
        std::string path;
        // Writes its failure text straight into result.message, which the status line then shows.
        // A name that cannot be joined to the folder ends the operation before any request for the
        // file is made.
        if (const int status = JoinLocalItemPath(fresh, name, path, result.message);
            status != kStatusSuccess) {
            result.status = status;
            ReportStatus({}, result.message, kLineFailure);
            return result;
        }
        // Replaces the whole result, status and message included. Nothing is lost by that, because
        // both failures above have already returned.
        result = FetchFileVersion(Core(), serverPath, 0, path, endOfLine, fileTimeMode);
        if (result.status == kStatusSuccess) {
            copyPath = path;
        }
        return result;
    });
}

// ---- Check out, check in, undo check out ----------------------------------------------------

COperationResult CQSTEngine::CheckOut(const CCheckOutOptions& options) {
    // The options go to the unit as they came: unlike the gets and the check-in, a check-out has
    // no merge tool written in.
    return RunFileOperation([&] { return RunCheckOut(Core(), options); });
}

COperationResult CQSTEngine::CheckOut(const CProjectSelection& selection,
                                      const CCheckOutOptions& options) {
    return RunFileOperation([&] { return RunCheckOut(Core(), selection, options); });
}

COperationResult CQSTEngine::CheckIn(const CCheckInOptions& options) {
    // A check-in takes the configured merge tool just as the gets do, and so does the overload for
    // a selection.
    const CCheckInOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunCheckIn(Core(), withTool); });
}

COperationResult CQSTEngine::CheckIn(const CProjectSelection& selection,
                                     const CCheckInOptions& options) {
    const CCheckInOptions withTool = WithMergeTool(options);
    return RunFileOperation([&] { return RunCheckIn(Core(), selection, withTool); });
}

COperationResult CQSTEngine::UndoCheckOut(const CUndoCheckOutOptions& options) {
    return RunFileOperation([&] { return RunUndoCheckOut(Core(), options); });
}

COperationResult CQSTEngine::UndoCheckOut(const CProjectSelection& selection,
                                          const CUndoCheckOutOptions& options) {
    return RunFileOperation([&] { return RunUndoCheckOut(Core(), selection, options); });
}

// ---- Adds and comparisons --------------------------------------------------------------------

COperationResult CQSTEngine::AddFiles(const CAddFilesOptions& options) {
    // An empty list still goes through RunAddFiles, so the outcome for "nothing to add" is decided
    // in one place. Only the wrapping differs: a plain entry frame instead of a file operation.
    if (options.localPaths.empty()) {
        // Nothing to add moves no progress bar.
        const CEntryFrame frame(*this, Core());
        return RunAddFiles(Core(), options);
    }
    return RunFileOperation([&] { return RunAddFiles(Core(), options); });
}

COperationResult CQSTEngine::AddFolder(const CAddFolderOptions& options) {
    return RunFileOperation([&] { return RunAddFolder(Core(), options); });
}

CCommonInfoResult CQSTEngine::GetFilesCommonInfo(const CCommonInfoOptions& options) {
    // The frame must be a named local. It then lives until the unit has returned its result,
    // whereas an unnamed temporary would be destroyed at the end of this statement, before the
    // unit starts. The entries below that open a frame rely on the same order.
    const CEntryFrame frame(*this, Core());
    return RunCommonInfo(Core(), options);
}

CFileChangeAnswer CQSTEngine::IsFileChanged(const CFileChangeQuery& query) {
    const CEntryFrame frame(*this, Core());
    return RunFileChangeQuery(Core(), query);
}

COperationResult CQSTEngine::ShowLocalDifference(const CLocalDifferenceOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunLocalDifference(Core(), options);
}

COperationResult CQSTEngine::ShowFileDifference(const CFileDifferenceOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunFileDifference(Core(), options);
}

COperationResult CQSTEngine::ShowVersionDifference(const CVersionDifferenceOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunVersionDifference(Core(), options);
}

CBinaryCompareResult CQSTEngine::CompareBinaryFiles(const CBinaryCompareOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunBinaryCompare(Core(), options);
}

// ---- Projects and items ------------------------------------------------------------------------

COperationResult CQSTEngine::CreateProject(const CNewProject& project, const std::string& comment) {
    const CEntryFrame frame(*this, Core());
    // Only the comment is set here and the other options keep their defaults. The project itself
    // is passed separately, so a caller who needs further options has to use CreateProjects.
    CCreateProjectsOptions options;
    options.comment = comment;
    return RunCreateProject(Core(), project, options);
}

COperationResult CQSTEngine::CreateProjects(const CCreateProjectsOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunCreateProjects(Core(), options);
}

COperationResult CQSTEngine::DeleteItems(const CDeleteItemsOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunDeleteItems(Core(), options);
}

COperationResult CQSTEngine::DeleteProject(const CDeleteProjectOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunDeleteProject(Core(), options);
}

COperationResult CQSTEngine::DeleteProjects(const CDeleteProjectsOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunDeleteProjects(Core(), options);
}

COperationResult CQSTEngine::RecoverItems(const CRecoverOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunRecoverItems(Core(), options);
}

COperationResult CQSTEngine::PurgeItems(const CPurgeOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunPurgeItems(Core(), options);
}

// Projects and files share CRenameOptions, so the compiler cannot tell a project's path from a
// file's. The choice of entry alone selects the unit, and the same holds for the two moves below.
COperationResult CQSTEngine::RenameProject(const CRenameOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunRenameProject(Core(), options);
}

COperationResult CQSTEngine::RenameFile(const CRenameOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunRenameFile(Core(), options);
}

COperationResult CQSTEngine::MoveProject(const CMoveOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunMoveProject(Core(), options);
}

COperationResult CQSTEngine::MoveFile(const CMoveOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunMoveItem(Core(), options);
}

COperationResult CQSTEngine::Pin(const CPinOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunPin(Core(), options);
}

COperationResult CQSTEngine::Unpin(const CUnpinOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunUnpin(Core(), options);
}

COperationResult CQSTEngine::Branch(const CBranchOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunBranch(Core(), options);
}

COperationResult CQSTEngine::Label(const CLabelOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunLabel(Core(), options);
}

COperationResult CQSTEngine::LabelItems(const CLabelItemsOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunLabelItems(Core(), options);
}

COperationResult CQSTEngine::ShareFiles(const CShareFilesOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunShareFiles(Core(), options);
}

COperationResult CQSTEngine::ShareProject(const CShareProjectOptions& options) {
    const CEntryFrame frame(*this, Core());
    return RunShareProject(Core(), options);
}

// Unlike its neighbours this entry has no unit: it sends the request, settles the status and
// reports the line itself.
COperationResult CQSTEngine::ShareProjectAsOf(const CShareProjectAsOfOptions& options) {
    const CEntryFrame frame(*this, Core());
    const CShareProjectOptions& share = options.share;
    COperationResult result;
    // Cancelled flag and message are written directly into the result. Version and date are both
    // sent, with byVersion telling which one counts: with byVersion true and version 12, the date
    // still goes along. Source and target are both strings, and branchAfterShare and recursive
    // both bools, so a swapped pair would compile unnoticed.
    int status = Core().Requests().ShareProjectByVersion(
        share.projectToShare, share.targetProject, options.byVersion, options.version, options.date,
        share.branchAfterShare, share.recursive, share.comment, result.cancelled, result.message);
    // Has to come before the report, because the kind of the status line and the returned status
    // must both reflect a cancellation and not just the request's own code.
    status = CanceledOr(status, result.cancelled, result.message);
    ReportStatus("Sharing project " + share.projectToShare + "...", result.message,
                 LineKind(status));
    result.status = status;
    return result;
}

}  // namespace qst
