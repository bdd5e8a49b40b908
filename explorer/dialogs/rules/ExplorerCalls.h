#pragma once

// The explorer's engine calls as plain records: what an item dialog, a drop, an everyday
// command, a difference, a login or a project comparison asks the engine to do. Each kind of
// call is its own record holding exactly what that call needs, and names what it gives back
// besides its status (Output). A record is built by field name with every field named, so a
// missing or misplaced argument, or an empty record, does not compile (see ByFieldName.h);
// modes and answers are their enum types (OperationTypes.h). The rules build the records and
// hand each to its own entry of IEngineCalls, which the explorer implements over the engine
// (shell/rules/EngineCalls.cpp): each body builds the options record of its engine entry (the
// unit's record of client/engine, or a small record of the explorer's binding holding it) by
// field name from the call's fields and calls that one entry, so no kind passes through a
// switch on the way. The everyday call alone holds its unit's options as a variant
// (EverydayOptions), which its body visits to reach the entry of the command.
// The rules thus decide the calls without seeing the engine.
//
// A new call is a record here (with its Output), its entry in IEngineCalls, and that entry's
// body in the engine's calls (shell/rules/EngineCalls.cpp); the test doubles name every kind
// in their list of calls (tests/explorer/ExplorerHostDouble.h).

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"
#include "client/net/ClientSession.h"
#include "client/net/ListingRecords.h"
#include "client/net/RequestRecords.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ProjectRecords.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "platform/OleDateTime.h"

namespace qst {

class CProjectCompare;

// ---- What a call gives back besides its status ------------------------------------------------

// Every call: whether the user stopped it, and the engine's text (a failed call's reason, a
// history read's closing line, or a deployment's outcome).
struct CallOutput {
    bool cancelled = false;
    std::string message;
};
// Recover and Purge: the paths the server acted on; a project chain: the projects that got a
// sub-project.
struct PathsOutput : CallOutput {
    std::vector<std::string> done;
};
// The web projects and each one's deployment folder.
struct WebProjectsOutput : CallOutput {
    std::vector<std::string> projects;
    std::vector<std::string> folders;
};
// A server file's copy fetched for viewing.
struct ViewingCopyOutput : CallOutput {
    std::string path;
};
struct FilePropertiesOutput : CallOutput {
    CFileProperties properties;
};
struct CheckOutsOutput : CallOutput {
    CCheckOutStatusEntryArray checkOuts;
};
struct SharingProjectsOutput : CallOutput {
    std::vector<std::string> projects;
};
struct ProjectPropertiesOutput : CallOutput {
    CProjectProperties properties;
};
struct DeletedItemsOutput : CallOutput {
    std::vector<std::string> names;
    std::vector<std::uint8_t> kinds;
};
// A file's history and whether the file is pinned.
struct FileHistoryOutput : CallOutput {
    CFileHistoryEntryArray entries;
    bool pinned = false;
};
struct ProjectHistoryOutput : CallOutput {
    CProjectHistoryEntryArray entries;
};
struct ProjectExistsOutput : CallOutput {
    bool exists = false;
};
struct BinaryOutput : CallOutput {
    bool binary = false;
};
// The differences that tell whether one was shown (their status is 0 then, else 1).
struct ShownOutput : CallOutput {
    bool shown = false;
};

// ---- The item calls ---------------------------------------------------------------------------

struct RenameItemCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<RenameItemCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    std::string oldName;
    std::string newName;
    bool operator==(const RenameItemCall&) const = default;
};
struct RenameProjectCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<RenameProjectCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string parent;
    std::string oldName;
    std::string newName;
    bool operator==(const RenameProjectCall&) const = default;
};
struct DeleteProjectsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<DeleteProjectsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> projects;
    bool destroy;
    bool operator==(const DeleteProjectsCall&) const = default;
};
struct DeleteItemsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<DeleteItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> paths;
    bool destroy;
    bool removeLocal;
    bool operator==(const DeleteItemsCall&) const = default;
};
// A project or a file labelled.
struct LabelItemCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<LabelItemCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string path;
    std::string label;
    std::string comment;
    bool operator==(const LabelItemCall&) const = default;
};
struct LabelItemsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<LabelItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> paths;
    std::string label;
    std::string comment;
    bool operator==(const LabelItemsCall&) const = default;
};
struct BranchItemCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<BranchItemCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string path;
    std::string comment;
    bool operator==(const BranchItemCall&) const = default;
};
struct MoveProjectCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<MoveProjectCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    std::string destination;
    bool operator==(const MoveProjectCall&) const = default;
};
struct MoveFileCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<MoveFileCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    std::string destination;
    bool operator==(const MoveFileCall&) const = default;
};
struct CreateProjectCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<CreateProjectCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string parent;
    std::string name;
    std::string comment;
    bool operator==(const CreateProjectCall&) const = default;
};
// The project's files read again.
struct RefreshFileListCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<RefreshFileListCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const RefreshFileListCall&) const = default;
};
// The project's two levels and its files.
struct RefreshProjectCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<RefreshProjectCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const RefreshProjectCall&) const = default;
};
// The project's sub-projects two levels deep, or every level.
struct RefreshProjectTreeCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<RefreshProjectTreeCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool everyLevel;
    bool operator==(const RefreshProjectTreeCall&) const = default;
};
// Local files added as the server paths (parallel lists); makeReadOnly and endOfLine as the
// settings say.
struct AddFilesCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<AddFilesCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> localFiles;
    std::vector<std::string> serverPaths;
    bool storeOnlyLatest;
    AddedFileType fileType;
    std::string comment;
    bool makeReadOnly;
    EndOfLine endOfLine;
    bool operator==(const AddFilesCall&) const = default;
};
// A local folder added below a project.
struct AddFolderCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<AddFolderCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    std::string folder;
    bool recursive;
    bool storeOnlyLatest;
    AddedFileType fileType;
    std::string comment;
    bool makeReadOnly;
    EndOfLine endOfLine;
    bool operator==(const AddFolderCall&) const = default;
};
// Server files shared into the target project. The first file that could not be shared
// ends the call with its status and text, so that a partial share never reads as done.
struct ShareItemsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<ShareItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string target;
    std::vector<std::string> sources;
    bool branch;
    bool operator==(const ShareItemsCall&) const = default;
};
// A project shared as a new project.
struct ShareProjectCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<ShareProjectCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string newProject;
    std::string source;
    bool branch;
    bool recursive;
    std::string comment;
    bool operator==(const ShareProjectCall&) const = default;
};
// A project shared as it was at a version (byVersion) or a date.
struct ShareProjectByVersionCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<ShareProjectByVersionCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string newProject;
    std::string source;
    bool byVersion;
    int version;
    platform::COleDateTime date;
    bool branch;
    bool recursive;
    std::string comment;
    bool operator==(const ShareProjectByVersionCall&) const = default;
};
// Deleted items recovered; projects tells which of them are projects.
struct RecoverItemsCall {
    using Output = PathsOutput;
    [[no_unique_address]] NotByPosition<RecoverItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> paths;
    std::vector<bool> projects;
    bool operator==(const RecoverItemsCall&) const = default;
};
struct PurgeItemsCall {
    using Output = PathsOutput;
    [[no_unique_address]] NotByPosition<PurgeItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::vector<std::string> paths;
    bool operator==(const PurgeItemsCall&) const = default;
};
// A version of a file into a local file or folder, and how the copy is written.
struct GetFileVersionCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<GetFileVersionCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    std::string name;
    int version;
    std::string target;
    bool makeWritable;
    Answer replaceWritable;
    EndOfLine endOfLine;
    FileTimeMode fileTimeMode;
    bool operator==(const GetFileVersionCall&) const = default;
};
// A project as it was at a date into a local folder, as GetFileVersionCall writes copies.
struct GetProjectVersionCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<GetProjectVersionCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    std::string target;
    platform::COleDateTime date;
    bool recursive;
    bool makeWritable;
    Answer replaceWritable;
    EndOfLine endOfLine;
    FileTimeMode fileTimeMode;
    bool operator==(const GetProjectVersionCall&) const = default;
};
struct PinVersionCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<PinVersionCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string path;
    int version;
    bool operator==(const PinVersionCall&) const = default;
};
struct UnpinCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<UnpinCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string path;
    bool operator==(const UnpinCall&) const = default;
};
// A server file's latest version into a fresh folder of the private temporary folder.
struct FetchForViewingCall {
    using Output = ViewingCopyOutput;
    [[no_unique_address]] NotByPosition<FetchForViewingCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    EndOfLine endOfLine;
    FileTimeMode fileTimeMode;
    bool operator==(const FetchForViewingCall&) const = default;
};
struct FilePropertiesCall {
    using Output = FilePropertiesOutput;
    [[no_unique_address]] NotByPosition<FilePropertiesCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    bool operator==(const FilePropertiesCall&) const = default;
};
struct CheckOutStatusCall {
    using Output = CheckOutsOutput;
    [[no_unique_address]] NotByPosition<CheckOutStatusCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    bool operator==(const CheckOutStatusCall&) const = default;
};
struct SharingProjectsCall {
    using Output = SharingProjectsOutput;
    [[no_unique_address]] NotByPosition<SharingProjectsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    bool operator==(const SharingProjectsCall&) const = default;
};
struct ProjectPropertiesCall {
    using Output = ProjectPropertiesOutput;
    [[no_unique_address]] NotByPosition<ProjectPropertiesCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const ProjectPropertiesCall&) const = default;
};
struct DeletedItemsCall {
    using Output = DeletedItemsOutput;
    [[no_unique_address]] NotByPosition<DeletedItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const DeletedItemsCall&) const = default;
};
// A file's changes by user (empty: everyone's) from a date to a date.
struct FileHistoryCall {
    using Output = FileHistoryOutput;
    [[no_unique_address]] NotByPosition<FileHistoryCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    std::string user;
    platform::COleDateTime from;
    platform::COleDateTime to;
    bool operator==(const FileHistoryCall&) const = default;
};
// A project's changes, below it when recursive, with its files' changes when asked.
struct ProjectHistoryCall {
    using Output = ProjectHistoryOutput;
    [[no_unique_address]] NotByPosition<ProjectHistoryCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool recursive;
    bool withFileHistory;
    std::string user;
    platform::COleDateTime from;
    platform::COleDateTime to;
    bool operator==(const ProjectHistoryCall&) const = default;
};
// The project's files and sub-projects, all levels down.
struct SubItemsInfoCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<SubItemsInfoCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const SubItemsInfoCall&) const = default;
};
// The checked-out files of the project, and below it when recursive.
struct CheckedOutItemsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<CheckedOutItemsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool recursive;
    bool operator==(const CheckedOutItemsCall&) const = default;
};
// The server's web projects marked so in the cache.
struct MarkWebProjectsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<MarkWebProjectsCall> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    bool operator==(const MarkWebProjectsCall&) const = default;
};
struct ListWebProjectsCall {
    using Output = WebProjectsOutput;
    [[no_unique_address]] NotByPosition<ListWebProjectsCall> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    bool operator==(const ListWebProjectsCall&) const = default;
};
struct DeployWebProjectCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<DeployWebProjectCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool makeWritable;
    bool operator==(const DeployWebProjectCall&) const = default;
};
struct ProjectExistsCall {
    using Output = ProjectExistsOutput;
    [[no_unique_address]] NotByPosition<ProjectExistsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const ProjectExistsCall&) const = default;
};
// A server project taken into the cache: the projects on the way that the cache lacks
// added, the project made current and the cache file written.
struct CacheProjectChainCall {
    using Output = PathsOutput;
    [[no_unique_address]] NotByPosition<CacheProjectChainCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string project;
    bool operator==(const CacheProjectChainCall&) const = default;
};

// ---- The everyday commands --------------------------------------------------------------------

// The four everyday commands of the SourceSafe menu, in the order of EverydayOptions.
enum class EverydayCommand { getLatest, checkOut, checkIn, undoCheckOut };

// One engine call of an everyday command: a project (tree mode), else the files of the
// options' lists, with the options as the command's unit reads them. Its lines reach the
// output window from the engine itself.
struct EverydayCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<EverydayCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::optional<CProjectSelection> project;
    EverydayOptions options;
    bool operator==(const EverydayCall&) const = default;
};

inline EverydayCommand CommandOf(const EverydayOptions& options) {
    return static_cast<EverydayCommand>(options.index());
}
// The command's own options, empty.
inline EverydayOptions OptionsOf(EverydayCommand command) {
    switch (command) {
        case EverydayCommand::getLatest:
            return CGetLatestOptions{};
        case EverydayCommand::checkOut:
            return CCheckOutOptions{};
        case EverydayCommand::checkIn:
            return CCheckInOptions{};
        case EverydayCommand::undoCheckOut:
            return CUndoCheckOutOptions{};
    }
    return CGetLatestOptions{};
}
// The parallel lists of listed files, whichever the command.
inline std::vector<std::string>& ServerPathsOf(EverydayOptions& options) {
    return std::visit([](auto& held) -> std::vector<std::string>& { return held.serverPaths; },
                      options);
}
inline std::vector<std::string>& LocalPathsOf(EverydayOptions& options) {
    return std::visit([](auto& held) -> std::vector<std::string>& { return held.localPaths; },
                      options);
}
inline const std::vector<std::string>& ServerPathsOf(const EverydayOptions& options) {
    return ServerPathsOf(const_cast<EverydayOptions&>(options));
}
inline const std::vector<std::string>& LocalPathsOf(const EverydayOptions& options) {
    return LocalPathsOf(const_cast<EverydayOptions&>(options));
}

// ---- The difference displays and comparisons (versions are 0 for the latest) -----------------

// Whether a server file is binary.
struct CheckBinaryCall {
    using Output = BinaryOutput;
    [[no_unique_address]] NotByPosition<CheckBinaryCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    bool operator==(const CheckBinaryCall&) const = default;
};
// Two server file versions compared by digest.
struct CompareBinaryCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<CompareBinaryCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string first;
    int firstVersion;
    std::string second;
    int secondVersion;
    EndOfLine endOfLine;
    bool operator==(const CompareBinaryCall&) const = default;
};
// Two server file versions in the compare tool.
struct VersionsDifferenceCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<VersionsDifferenceCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string first;
    int firstVersion;
    std::string second;
    int secondVersion;
    EndOfLine endOfLine;
    FileTimeMode fileTimeMode;
    std::string tool;
    bool operator==(const VersionsDifferenceCall&) const = default;
};
// A server file's version against its working copy.
struct ServerAgainstWorkingCopyCall {
    using Output = ShownOutput;
    [[no_unique_address]] NotByPosition<ServerAgainstWorkingCopyCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string file;
    int version;
    bool operator==(const ServerAgainstWorkingCopyCall&) const = default;
};
// A local file against a server file's version in the compare tool.
struct LocalAgainstVersionCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<LocalAgainstVersionCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string local;
    std::string file;
    int version;
    std::string tool;
    EndOfLine endOfLine;
    FileTimeMode fileTimeMode;
    bool operator==(const LocalAgainstVersionCall&) const = default;
};
// Two local files in the compare tool.
struct LocalFilesCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<LocalFilesCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string first;
    std::string second;
    std::string tool;
    bool operator==(const LocalFilesCall&) const = default;
};
// A local file against its server file.
struct LocalAgainstServerCall {
    using Output = ShownOutput;
    [[no_unique_address]] NotByPosition<LocalAgainstServerCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string local;
    std::string file;
    bool operator==(const LocalAgainstServerCall&) const = default;
};

// ---- The login and the project comparison ----------------------------------------------------

// What a connect learnt of the server: its encryption mode and the handshake's value.
struct ConnectOutput : CallOutput {
    int encryptionMode = 0;
    ServerValue serverValue{1, 0, 0, 0};
};
// A new connection to the server at the address; the caller wipes its proxy password after.
struct ConnectServerCall {
    using Output = ConnectOutput;
    [[no_unique_address]] NotByPosition<ConnectServerCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    ServerAddress address;
    bool operator==(const ConnectServerCall&) const = default;
};
// The connected server's database aliases.
struct DatabaseAliasesOutput : CallOutput {
    std::vector<std::string> aliases;
};
struct DatabaseAliasesCall {
    using Output = DatabaseAliasesOutput;
    [[no_unique_address]] NotByPosition<DatabaseAliasesCall> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    bool operator==(const DatabaseAliasesCall&) const = default;
};
// Whether the password must change now, and the days before it expires (-1: none said).
struct LoginOutput : CallOutput {
    bool mustChange = false;
    int daysLeft = -1;
};
// A login to a database of the connected server (which opens that login's cache); the key is
// zero unless the port is Blowfish. The caller wipes the password and the key after.
struct LoginDatabaseCall {
    using Output = LoginOutput;
    [[no_unique_address]] NotByPosition<LoginDatabaseCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string user;
    std::string password;
    std::string database;
    UserKey key;
    bool operator==(const LoginDatabaseCall&) const = default;
};
// The logged-in user's password changed; the caller wipes it after.
struct ChangePasswordCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<ChangePasswordCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    std::string newPassword;
    bool operator==(const ChangePasswordCall&) const = default;
};
// A project comparison the project difference host made (IProjectDiffHost::MakeCompare) run:
// its two locations loaded and compared; the comparison keeps what it found.
struct CompareProjectsCall {
    using Output = CallOutput;
    [[no_unique_address]] NotByPosition<CompareProjectsCall> notByPosition{};
    [[no_unique_address]] ByFieldName::Required byFieldName;
    CProjectCompare* compare;
    bool operator==(const CompareProjectsCall&) const = default;
};

// ---- Running the calls ------------------------------------------------------------------------

// What a call of a kind gives back besides its status.
template <class Kind>
using CallReply = typename Kind::Output;

// Every kind of engine call, in one list: the calls' interface, their implementation and the
// tests' doubles are written from it (X(Kind) each).
#define QST_ENGINE_CALLS(X)         \
    X(RenameItemCall)               \
    X(RenameProjectCall)            \
    X(DeleteProjectsCall)           \
    X(DeleteItemsCall)              \
    X(LabelItemCall)                \
    X(LabelItemsCall)               \
    X(BranchItemCall)               \
    X(MoveProjectCall)              \
    X(MoveFileCall)                 \
    X(CreateProjectCall)            \
    X(RefreshFileListCall)          \
    X(RefreshProjectCall)           \
    X(RefreshProjectTreeCall)       \
    X(AddFilesCall)                 \
    X(AddFolderCall)                \
    X(ShareItemsCall)               \
    X(ShareProjectCall)             \
    X(ShareProjectByVersionCall)    \
    X(RecoverItemsCall)             \
    X(PurgeItemsCall)               \
    X(GetFileVersionCall)           \
    X(GetProjectVersionCall)        \
    X(PinVersionCall)               \
    X(UnpinCall)                    \
    X(FetchForViewingCall)          \
    X(FilePropertiesCall)           \
    X(CheckOutStatusCall)           \
    X(SharingProjectsCall)          \
    X(ProjectPropertiesCall)        \
    X(DeletedItemsCall)             \
    X(FileHistoryCall)              \
    X(ProjectHistoryCall)           \
    X(SubItemsInfoCall)             \
    X(CheckedOutItemsCall)          \
    X(MarkWebProjectsCall)          \
    X(ListWebProjectsCall)          \
    X(DeployWebProjectCall)         \
    X(ProjectExistsCall)            \
    X(CacheProjectChainCall)        \
    X(EverydayCall)                 \
    X(CheckBinaryCall)              \
    X(CompareBinaryCall)            \
    X(VersionsDifferenceCall)       \
    X(ServerAgainstWorkingCopyCall) \
    X(LocalAgainstVersionCall)      \
    X(LocalFilesCall)               \
    X(LocalAgainstServerCall)       \
    X(ConnectServerCall)            \
    X(DatabaseAliasesCall)          \
    X(LoginDatabaseCall)            \
    X(ChangePasswordCall)           \
    X(CompareProjectsCall)

// Runs each kind of call with the engine entry of its kind: the call's status, and what it
// gave besides in its kind's Output. The explorer runs them on its worker thread;
// the windows' rules get them inside the steps the explorer runs (IExplorerHost::Run).
class IEngineCalls {
public:
    virtual ~IEngineCalls() = default;

#define QST_DECLARE_ENGINE_CALL(Kind) \
    [[nodiscard]] virtual int Call(const Kind& call, CallReply<Kind>& out) = 0;
    QST_ENGINE_CALLS(QST_DECLARE_ENGINE_CALL)
#undef QST_DECLARE_ENGINE_CALL

    // A call whose output besides its status is not needed.
    template <class Kind>
    [[nodiscard]] int Call(const Kind& call) {
        CallReply<Kind> reply;
        return Call(call, reply);
    }
};

// Two server file versions compared as the files are: by digest when binary, else in the
// compare tool. Its status; the engine's text in out.
[[nodiscard]] inline int CompareVersions(IEngineCalls& calls, bool binary,
                                         const VersionsDifferenceCall& call, CallOutput& out) {
    if (binary) {
        return calls.Call(CompareBinaryCall{.byFieldName = ByFieldName{},
                                            .first = call.first,
                                            .firstVersion = call.firstVersion,
                                            .second = call.second,
                                            .secondVersion = call.secondVersion,
                                            .endOfLine = call.endOfLine},
                          out);
    }
    return calls.Call(call, out);
}
[[nodiscard]] inline int CompareVersions(IEngineCalls& calls, bool binary,
                                         const VersionsDifferenceCall& call) {
    CallOutput out;
    return CompareVersions(calls, binary, call, out);
}

}  // namespace qst
