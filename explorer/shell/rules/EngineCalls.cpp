/*
 * Each overload of Call turns one request structure into the operation engine's options, runs the
 * matching engine method and fills the output structure, giving the status back as its return
 * value. Engine methods that return a COperationResult go through Finish, which copies the stop
 * flag and the text; the others write into the output directly. Where an output also carries paths
 * or flags, these are filled before the return. The shared state is the engine behind m_engine,
 * including the project cache that CacheProjectChain changes.
 */
#include "explorer/shell/rules/EngineCalls.h"

#include <type_traits>

#include "client/engine/OperationTypes.h"
#include "client/engine/ProjectCompare.h"
#include "client/foundation/ProjectPaths.h"
#include "explorer/engine/ExplorerTools.h"
#include "explorer/engine/OperationEngine.h"
#include "explorer/shell/rules/OperationCommands.h"

namespace qst {

namespace {

// A server project taken into the cache: the projects on the way that it lacks added (their
// parents in parents), the project made current and the cache file written.
void CacheProjectChain(CQSTOperationEngine& engine, const std::string& path,
                       std::vector<std::string>& parents) {
    // A reference to the engine's own cache, so what is added below is seen by later users of that
    // cache.
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    std::string message;
    // The reload comes before the search for missing projects, and the save at the end closes the
    // cache again. A return added between the two would leave out that save and close.
    engine.LockAndReloadCache(message);
    // Ordered from the top down, so a parent is in the cache before its child is added. With
    // neither "$/a" nor "$/a/b" cached, "$/a/b" puts "$/" and then "$/a" into parents.
    const std::vector<std::string> chain = ProjectChainBelowRoot(path);
    for (const std::string& project : chain) {
        // A project already there is left as it is and its parent is not reported, so parents
        // names just the projects that gained a child.
        if (cache.HasProject(project) != 0) {
            continue;
        }
        const std::string parent = GetParentProjectPath(project);
        cache.AddProject(parent, GetProjectItemName(project));
        parents.push_back(parent);
    }
    // The chain is empty when the path is the root itself; back() on an empty vector would be
    // undefined, hence the separate case.
    cache.SetCurrentProject(chain.empty() ? std::string(kRootProjectPath) : chain.back());
    // A failed write shows its failure line; the cache holds the projects in memory either
    // way.
    static_cast<void>(engine.SaveAndCloseCache(message));
}

// How a get call writes its copies; the engine adds the merge tool.
template <class GetCall>
CGetOptions CopyOptionsOf(const GetCall& call) {
    // A template because the file and the project version calls are separate types that share
    // these field names. A further get call can use it if it has the same four fields. The merge
    // fields stay empty here.
    return {.makeWritable = call.makeWritable,
            .writableFile = call.replaceWritable,
            .endOfLine = call.endOfLine,
            .fileTime = call.fileTimeMode,
            .mergeTool = {},
            .mergeArguments = {}};
}

KeptVersions KeptVersionsOf(bool storeOnlyLatest) {
    return storeOnlyLatest ? KeptVersions::latestOnly : KeptVersions::every;
}

// An operation's outcome as a call gives it back: whether the user stopped it, its text and
// its status.
int Finish(const COperationResult& result, CallOutput& out) {
    // Works on the base part of the output, so extra fields of a derived output, such as done or
    // path, are left as the caller filled them.
    out.cancelled = result.cancelled;
    out.message = result.message;
    return result.status;
}

// The paths of the records the server acted on, in order.
void CollectDone(const COperationResult& result, std::vector<std::string>& done) {
    for (const COperationResultItem& item : result.files) {
        // Records with another status are left out, so comparing done with the paths asked for
        // shows which did not go through. Paths are appended and the list is not cleared, so the
        // output should start empty.
        if (item.status == kStatusSuccess) {
            done.push_back(item.itemName);
        }
    }
}

}  // namespace

int CEngineCalls::Call(const RenameItemCall& call, CallOutput& out) {
    return Finish(m_engine.RenameFile(
                      {.project = call.project, .oldName = call.oldName, .newName = call.newName}),
                  out);
}

int CEngineCalls::Call(const RenameProjectCall& call, CallOutput& out) {
    // The engine's project field takes the parent here, while the renamed project itself is given
    // by its old name.
    return Finish(m_engine.RenameProject(
                      {.project = call.parent, .oldName = call.oldName, .newName = call.newName}),
                  out);
}

int CEngineCalls::Call(const DeleteProjectsCall& call, CallOutput& out) {
    return Finish(m_engine.DeleteProjects(
                      {.projectPaths = call.projects, .destroyPermanently = call.destroy}),
                  out);
}

int CEngineCalls::Call(const DeleteItemsCall& call, CallOutput& out) {
    // The permanent-deletion flag goes into the inner options for the server items, and the
    // handling of local copies sits beside them in the explorer's own options.
    return Finish(m_engine.DeleteItems(CExplorerDeleteOptions{
                      .items = {.serverPaths = call.paths, .destroyPermanently = call.destroy},
                      .offerLocalCopies = call.removeLocal}),
                  out);
}

int CEngineCalls::Call(const LabelItemCall& call, CallOutput& out) {
    return Finish(
        m_engine.Label({.itemPath = call.path, .label = call.label, .comment = call.comment}), out);
}

int CEngineCalls::Call(const LabelItemsCall& call, CallOutput& out) {
    // One engine call carries the whole list with a single label and comment, so there is one
    // status and one text for all the paths together.
    return Finish(m_engine.LabelItems(
                      {.itemPaths = call.paths, .label = call.label, .comment = call.comment}),
                  out);
}

int CEngineCalls::Call(const BranchItemCall& call, CallOutput& out) {
    return Finish(m_engine.Branch({.itemPath = call.path, .comment = call.comment}), out);
}

int CEngineCalls::Call(const MoveProjectCall& call, CallOutput& out) {
    return Finish(m_engine.MoveProject({.itemPath = call.project, .newParent = call.destination}),
                  out);
}

int CEngineCalls::Call(const MoveFileCall& call, CallOutput& out) {
    return Finish(m_engine.MoveFile({.itemPath = call.file, .newParent = call.destination}), out);
}

int CEngineCalls::Call(const CreateProjectCall& call, CallOutput& out) {
    // The comment is not part of the options here but a second argument of the engine method.
    return Finish(
        m_engine.CreateProject({.parentProject = call.parent, .name = call.name}, call.comment),
        out);
}

int CEngineCalls::Call(const RefreshFileListCall& call, CallOutput& out) {
    // This method returns a plain status and writes the stop flag and the text straight into the
    // output, so Finish is not needed. The other calls without Finish follow the same pattern.
    return m_engine.RefreshFileList(call.project, out.cancelled, out.message);
}

int CEngineCalls::Call(const RefreshProjectCall& call, CallOutput& out) {
    return m_engine.RefreshProject(call.project, out.cancelled, out.message);
}

int CEngineCalls::Call(const RefreshProjectTreeCall& call, CallOutput& out) {
    // Without everyLevel the refresh goes two levels deep, not just one.
    return m_engine.RefreshProjectTree(
        call.project, call.everyLevel ? RefreshMode::allSubProjects : RefreshMode::twoLevels,
        out.cancelled, out.message);
}

int CEngineCalls::Call(const AddFilesCall& call, CallOutput& out) {
    // The call has one file type for all its files, while the engine wants a list, so the type is
    // repeated once per local file: three files give three equal entries, and no files give an
    // empty list. The kept versions go the other way, as one value for the whole call with the
    // per-file list left empty. The call holds no answer about deleted copies, so ask is passed.
    return Finish(m_engine.AddFiles({.localPaths = call.localFiles,
                                     .serverPaths = call.serverPaths,
                                     .fileTypes = std::vector<AddedFileType>(call.localFiles.size(),
                                                                             call.fileType),
                                     .makeReadOnly = call.makeReadOnly,
                                     .keptVersions = KeptVersionsOf(call.storeOnlyLatest),
                                     .keptVersionsEach = {},
                                     .endOfLine = call.endOfLine,
                                     .deletedCopy = Answer::ask,
                                     .comment = call.comment}),
                  out);
}

int CEngineCalls::Call(const AddFolderCall& call, CallOutput& out) {
    // Unlike AddFiles, the file type is passed as one value, since the files in the folder are not
    // listed in the call.
    return Finish(m_engine.AddFolder({.parentProject = call.project,
                                      .localFolder = call.folder,
                                      .recursive = call.recursive,
                                      .makeReadOnly = call.makeReadOnly,
                                      .keptVersions = KeptVersionsOf(call.storeOnlyLatest),
                                      .endOfLine = call.endOfLine,
                                      .fileType = call.fileType,
                                      .deletedCopy = Answer::ask,
                                      .comment = call.comment}),
                  out);
}

int CEngineCalls::Call(const ShareItemsCall& call, CallOutput& out) {
    // Not const, because the loop below may replace the status and the text. The comment is passed
    // empty, as the call has none.
    COperationResult result = m_engine.ShareFiles({.targetProject = call.target,
                                                   .filePaths = call.sources,
                                                   .branch = call.branch,
                                                   .comment = ""});
    // A file that could not be shared ends the call with its status and text, so that a
    // partial share never reads as done; the unit itself goes on to the next file.
    if (result.status == kStatusSuccess) {
        // The first failed file decides. With files that end in success, 5 and 7, the call returns
        // 5 with that file's text, and the third is not looked at. When the operation as a whole
        // failed, its own status and text are kept and this loop is skipped.
        for (const COperationResultItem& item : result.files) {
            if (item.status != kStatusSuccess) {
                result.status = item.status;
                result.message = item.message;
                break;
            }
        }
    }
    return Finish(result, out);
}

int CEngineCalls::Call(const ShareProjectCall& call, CallOutput& out) {
    // The target is the full new project of the call, not the parent it is to be placed under.
    return Finish(m_engine.ShareProject({.projectToShare = call.source,
                                         .targetProject = call.newProject,
                                         .branchAfterShare = call.branch,
                                         .recursive = call.recursive,
                                         .comment = call.comment}),
                  out);
}

int CEngineCalls::Call(const ShareProjectByVersionCall& call, CallOutput& out) {
    // The plain share options are nested unchanged. Version and date are both handed over whatever
    // byVersion says, so the choice between them is not made here.
    return Finish(m_engine.ShareProjectAsOf({.share = {.projectToShare = call.source,
                                                       .targetProject = call.newProject,
                                                       .branchAfterShare = call.branch,
                                                       .recursive = call.recursive,
                                                       .comment = call.comment},
                                             .byVersion = call.byVersion,
                                             .version = call.version,
                                             .date = call.date}),
                  out);
}

int CEngineCalls::Call(const RecoverItemsCall& call, PathsOutput& out) {
    const COperationResult result =
        m_engine.RecoverItems({.serverPaths = call.paths, .projects = call.projects});
    // Runs whatever the overall status is, so after a failed or stopped recovery the output still
    // lists the records that succeeded. A caller can update its view from done without relying on
    // the status.
    CollectDone(result, out.done);
    return Finish(result, out);
}

int CEngineCalls::Call(const PurgeItemsCall& call, PathsOutput& out) {
    const COperationResult result = m_engine.PurgeItems({.serverPaths = call.paths});
    // As with recovery, what was purged before a failure is still reported.
    CollectDone(result, out.done);
    return Finish(result, out);
}

int CEngineCalls::Call(const GetFileVersionCall& call, CallOutput& out) {
    // OneFileGet builds the options from the copy settings, so the file, version and target are
    // set on its result afterwards.
    CGetFileOptions options = OneFileGet(CopyOptionsOf(call));
    // The call names project and file separately: "$/a" and "b.txt" are joined to "$/a/b.txt".
    options.serverPath = JoinProjectPath(call.project, call.name);
    options.version = call.version;
    options.localPath = call.target;
    return Finish(m_engine.GetFileVersion(options), out);
}

int CEngineCalls::Call(const GetProjectVersionCall& call, CallOutput& out) {
    // The target is the local folder for the project. localFoldersBelow is fixed to true for this
    // call and is not a choice of the caller.
    const CProjectSelection selection{.projectPath = call.project,
                                      .localFolder = call.target,
                                      .recursive = call.recursive,
                                      .localFoldersBelow = true};
    // The copy settings travel beside the selection here, not inside one options object as for a
    // single file.
    return Finish(m_engine.GetProjectAtDate(selection, call.date, CopyOptionsOf(call)), out);
}

int CEngineCalls::Call(const PinVersionCall& call, CallOutput& out) {
    return Finish(m_engine.Pin({.filePath = call.path, .version = call.version}), out);
}

int CEngineCalls::Call(const UnpinCall& call, CallOutput& out) {
    return Finish(m_engine.Unpin({.filePath = call.path}), out);
}

int CEngineCalls::Call(const FetchForViewingCall& call, ViewingCopyOutput& out) {
    // The engine writes the copy's path into out.path while the argument of Finish is evaluated;
    // Finish then adds the stop flag and the text without touching the path.
    return Finish(
        m_engine.FetchFileForViewing(call.file, call.endOfLine, call.fileTimeMode, out.path), out);
}

int CEngineCalls::Call(const FilePropertiesCall& call, FilePropertiesOutput& out) {
    return m_engine.GetFileProperties(call.file, out.properties, out.cancelled, out.message);
}

int CEngineCalls::Call(const CheckOutStatusCall& call, CheckOutsOutput& out) {
    // The engine method asks for a count as well, but the output has no field for it, so it is
    // dropped and the check-outs themselves are the answer.
    int count = 0;
    return m_engine.GetCheckOutStatus(call.file, out.checkOuts, count, out.cancelled, out.message);
}

int CEngineCalls::Call(const SharingProjectsCall& call, SharingProjectsOutput& out) {
    return m_engine.GetSharingProjects(call.file, out.projects, out.cancelled, out.message);
}

int CEngineCalls::Call(const ProjectPropertiesCall& call, ProjectPropertiesOutput& out) {
    return m_engine.GetProjectProperties(call.project, out.properties, out.cancelled, out.message);
}

int CEngineCalls::Call(const DeletedItemsCall& call, DeletedItemsOutput& out) {
    return m_engine.GetDeletedItems(call.project, out.names, out.kinds, out.cancelled, out.message);
}

int CEngineCalls::Call(const FileHistoryCall& call, FileHistoryOutput& out) {
    // The pinned value comes back apart from the history entries, in its own field.
    return m_engine.GetFileHistory(
        {.filePath = call.file, .user = call.user, .from = call.from, .to = call.to}, out.pinned,
        out.entries, out.cancelled, out.message);
}

int CEngineCalls::Call(const ProjectHistoryCall& call, ProjectHistoryOutput& out) {
    // Recursion and the files' own history are two separate switches, each passed on as given.
    return m_engine.GetProjectHistory({.projectPath = call.project,
                                       .recursive = call.recursive,
                                       .withFileHistory = call.withFileHistory,
                                       .user = call.user,
                                       .from = call.from,
                                       .to = call.to},
                                      out.entries, out.cancelled, out.message);
}

int CEngineCalls::Call(const SubItemsInfoCall& call, CallOutput& out) {
    // The output has no list: status, stop flag and text are all that this call hands back
    // directly.
    return m_engine.RefreshProjectFully(call.project, out.cancelled, out.message);
}

int CEngineCalls::Call(const CheckedOutItemsCall& call, CallOutput& out) {
    // Here too the items found are not part of the output, which carries the status, the stop flag
    // and the text.
    return m_engine.GetCheckedOutItems(call.project, call.recursive, out.cancelled, out.message);
}

int CEngineCalls::Call(const MarkWebProjectsCall&, CallOutput& out) {
    // This method reports no stop by the user, so out.cancelled keeps the value it came in with.
    return m_engine.GetWebProjects(out.message);
}

int CEngineCalls::Call(const ListWebProjectsCall&, WebProjectsOutput& out) {
    // Projects and folders are filled as two lists; as above, out.cancelled is left alone.
    return m_engine.ListWebProjects(out.projects, out.folders, out.message);
}

int CEngineCalls::Call(const DeployWebProjectCall& call, CallOutput& out) {
    return m_engine.DeployWebProject(call.project, call.makeWritable, out.cancelled, out.message);
}

int CEngineCalls::Call(const ProjectExistsCall& call, ProjectExistsOutput& out) {
    return m_engine.ProjectExists(call.project, out.exists, out.cancelled, out.message);
}

int CEngineCalls::Call(const CacheProjectChainCall& call, PathsOutput& out) {
    // Here done receives the parents that gained a project, not the added projects, unlike the
    // recover and purge calls that use the same output type.
    CacheProjectChain(m_engine, call.project, out.done);
    // The result is 0 even when the cache file could not be written, and the text and the stop
    // flag of the output are not set.
    return 0;
}

int CEngineCalls::Call(const EverydayCall& call, CallOutput& out) {
    // The type of options held in the variant picks the operation, and the project, when given,
    // picks between the project form and the file form of that operation.
    const COperationResult result = std::visit(
        [&](const auto& options) {
            using Options = std::decay_t<decltype(options)>;
            // decay_t strips the const reference from the parameter's type; without it no
            // comparison below would match and each type would fall to the last branch. if
            // constexpr then compiles just the engine call that fits the type.
            if constexpr (std::is_same_v<Options, CGetLatestOptions>) {
                // A project's get reads the copy options only: its files are the project's.
                return call.project ? m_engine.GetLatest(*call.project, options)
                                    : m_engine.GetLatest(options);
            } else if constexpr (std::is_same_v<Options, CCheckOutOptions>) {
                return call.project ? m_engine.CheckOut(*call.project, options)
                                    : m_engine.CheckOut(options);
            } else if constexpr (std::is_same_v<Options, CCheckInOptions>) {
                return call.project ? m_engine.CheckIn(*call.project, options)
                                    : m_engine.CheckIn(options);
            } else {
                // The last branch takes whatever type is left, which is meant for undoing a
                // check-out. A further kind of options needs a branch of its own before this one.
                return call.project ? m_engine.UndoCheckOut(*call.project, options)
                                    : m_engine.UndoCheckOut(options);
            }
        },
        call.options);
    // std::visit needs one result type from all branches, which is why a single Finish can serve
    // the four operations.
    return Finish(result, out);
}

int CEngineCalls::Call(const CheckBinaryCall& call, BinaryOutput& out) {
    // The answer goes into out.binary and the status is returned apart from it, so a caller tests
    // the status before using the flag.
    return m_engine.CheckBinaryFile(call.file, out.binary, out.message);
}

int CEngineCalls::Call(const CompareBinaryCall& call, CallOutput& out) {
    // Both sides are server files at given versions, so the field for a local file is passed
    // empty.
    return m_engine.ShowBinaryComparison({.firstPath = call.first,
                                          .firstVersion = call.firstVersion,
                                          .secondPath = call.second,
                                          .secondVersion = call.secondVersion,
                                          .localFile = {},
                                          .endOfLine = call.endOfLine},
                                         out.message);
}

int CEngineCalls::Call(const VersionsDifferenceCall& call, CallOutput& out) {
    // The two sides may be different files or one file at two versions, since each has its own
    // path and version. The tool setting of the call is converted for the engine by
    // ExplorerDifferenceTool.
    return Finish(m_engine.ShowVersionDifference({.firstPath = call.first,
                                                  .firstVersion = call.firstVersion,
                                                  .secondPath = call.second,
                                                  .secondVersion = call.secondVersion,
                                                  .endOfLine = call.endOfLine,
                                                  .fileTime = call.fileTimeMode,
                                                  .tool = ExplorerDifferenceTool(call.tool)}),
                  out);
}

int CEngineCalls::Call(const ServerAgainstWorkingCopyCall& call, ShownOutput& out) {
    // The engine answers with a flag instead of a status. It is kept in out.shown and also turned
    // into 0 for shown and 1 for not shown, so that callers can test this call like the others;
    // the 1 carries no further detail, which would be in the text.
    out.shown = m_engine.CompareVersionWithLocalCopy(call.file, call.version, out.message);
    return out.shown ? 0 : 1;
}

int CEngineCalls::Call(const LocalAgainstVersionCall& call, CallOutput& out) {
    // One side is a file on disk and the other a server file at the given version, so the line-end
    // and file-time settings are passed along.
    return Finish(m_engine.ShowFileDifference({.localFile = call.local,
                                               .serverPath = call.file,
                                               .version = call.version,
                                               .endOfLine = call.endOfLine,
                                               .fileTime = call.fileTimeMode,
                                               .tool = ExplorerDifferenceTool(call.tool)}),
                  out);
}

int CEngineCalls::Call(const LocalFilesCall& call, CallOutput& out) {
    // Both files are on disk, so no version, line-end or file-time settings are passed.
    return Finish(m_engine.ShowLocalDifference({.firstFile = call.first,
                                                .secondFile = call.second,
                                                .tool = ExplorerDifferenceTool(call.tool)}),
                  out);
}

int CEngineCalls::Call(const LocalAgainstServerCall& call, ShownOutput& out) {
    out.shown =
        m_engine.CompareWithLatest({.localFile = call.local, .serverPath = call.file}, out.message);
    // The same mapping as for ServerAgainstWorkingCopyCall: 0 when the comparison was shown, else
    // 1.
    return out.shown ? 0 : 1;
}

int CEngineCalls::Call(const ConnectServerCall& call, ConnectOutput& out) {
    // The encryption mode and the server's value come back in the output beside the status, in
    // fields of their own.
    return m_engine.ConnectToServer(call.address, out.encryptionMode, out.serverValue,
                                    out.cancelled, out.message);
}

int CEngineCalls::Call(const DatabaseAliasesCall&, DatabaseAliasesOutput& out) {
    return m_engine.GetDatabaseAlias(out.aliases, out.cancelled, out.message);
}

int CEngineCalls::Call(const LoginDatabaseCall& call, LoginOutput& out) {
    // The key is passed beside the credentials and not within them. mustChange and daysLeft are
    // reported separately from the status, so a caller has to look at them as well as at the
    // return value.
    return m_engine.LoginDatabase(
        {.user = call.user, .password = call.password, .database = call.database}, call.key,
        out.mustChange, out.daysLeft, out.cancelled, out.message);
}

int CEngineCalls::Call(const ChangePasswordCall& call, CallOutput& out) {
    // The new password is all that is handed over; neither the user nor the old password is part
    // of this call.
    return m_engine.ChangePassword(call.newPassword, out.cancelled, out.message);
}

int CEngineCalls::Call(const CompareProjectsCall& call, CallOutput& out) {
    // This call does not go through m_engine: the comparison object brought by the call does the
    // work. It must be set and must live until the call returns. As it reports a text but no stop,
    // out.cancelled is not changed here.
    return call.compare->Compare(out.message);
}

}  // namespace qst
