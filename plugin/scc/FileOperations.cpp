/*
 * Carries out the file commands an IDE sends through the SCC interface, from get and check-out to
 * rename, compare and the listing of changed files. A command fetches the provider state, directs
 * the engine's text output to the calling context, maps local paths to server paths and passes the
 * mapped paths to engine requests, whose outcome it turns into an SCC return code. Files that do
 * not map drop out, so positions in the mapped lists can differ from those in the IDE's arrays.
 * The context's status cache is shared by the commands, which drop or rename entries as files
 * change. The helpers at the top hold the path, mapping and option rules the commands have in
 * common.
 */
#include "plugin/scc/FileOperations.h"

#include <cstring>

#include "client/engine/EngineHelpers.h"
#include "client/engine/OperationTypes.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/SccFile.h"
#include "platform/LocalNames.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/common/ToolSettings.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderCommands.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

// A comparison and the listing of changed files have no such text: they pass null to
// BeginOperation, and nothing is announced.
constexpr char kTextPreparingGet[] = "Preparing for getting files...";
constexpr char kTextPreparingCheckOut[] = "Preparing for check out files...";
constexpr char kTextPreparingUndo[] = "Preparing for undo check out files...";
constexpr char kTextPreparingCheckIn[] = "Preparing for check in files...";
constexpr char kTextPreparingAdd[] = "Preparing for adding files...";
constexpr char kTextPreparingRemove[] = "Preparing for removing files...";
constexpr char kTextPreparingRename[] = "Preparing for renaming file...";
// The comment of the server projects a move creates.
constexpr char kCreatedProjectComment[] = "Created";

// The folder of a local path without its last "/"; empty when there is none.
std::string FolderOfFile(const std::string& path) {
    // "/work/src/a.c" gives "/work/src". A file directly under "/" gives an empty text, just as a
    // bare name does.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Serves local and server paths alike, since both separate their steps with "/". A path without a
// slash is its own name; one that ends in a slash gives an empty name.
std::string NameOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The project of a server file path: the text before its last "/" ("$" for a file at the
// root).
std::string ProjectOfServerFile(const std::string& serverPath) {
    // "$/app/lib/a.c" gives "$/app/lib" and "$/a.c" gives "$". The root project is written "$/"
    // elsewhere, so SccRenameImpl puts the slash back before it uses the result as the target of a
    // move.
    const std::size_t slash = serverPath.rfind('/');
    return slash == std::string::npos ? std::string() : serverPath.substr(0, slash);
}

// The two parallel lists of a call: entry i of one belongs to entry i of the other.
struct MappedFiles {
    // The lists are filled through Add alone, which keeps them equally long. A file must be left
    // out of both or entered in both, because the engine requests take them as pairs.
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;

    void Add(const std::string& serverPath, const std::string& localPath) {
        serverPaths.push_back(serverPath);
        localPaths.push_back(localPath);
    }
    // Looking at one list is enough, as Add extends both together.
    bool Empty() const { return localPaths.empty(); }
};

// The first steps of every operation: the texts of this call go to the IDE that made it,
// which learns what is being prepared.
CQSTSccEngine& BeginOperation(CQSTSccContext& context, CQSTSccProviderState& state,
                              const char* preparing) {
    // The engine belongs to the provider state and not to the context, so the callback is set anew
    // for each operation. It has to be set before the first OutputText, or the preparing text
    // would go to whatever callback an earlier call left.
    CQSTSccEngine& engine = state.m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    if (preparing != nullptr) {
        engine.OutputText(preparing);
    }
    return engine;
}

// Why a file inside the project folder cannot be named on the server: a name on its way
// from the project folder holds a character the server's names cannot hold. Empty when
// nothing so refuses it.
std::string UnsendableText(const std::string& projectFolder, const std::string& file) {
    // Trailing slashes go first so that the test below can look for exactly one "/" right after
    // the root. A project folder of "/" alone ends up empty, and a file then counts as not inside.
    std::string root = projectFolder;
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    // With the project folder "/work/", the root is "/work" and "/work/src/a.c" is inside, because
    // its character at index 5 is "/". "/workshop/a.c" begins with the same five characters but
    // has "s" there, so it is outside. The size test comes first: it demands at least one
    // character after the slash and keeps the index within the text.
    const bool inside = !root.empty() && file.size() > root.size() + 1 &&
                        file.compare(0, root.size(), root) == 0 && file[root.size()] == '/';
    // For a file inside, the whole way from the project folder is judged, as in "src/a.c", since
    // the folder names on it become server names too. The folders above the project folder are not
    // judged. For a file outside, the last name alone is examined.
    return platform::UnsendableNameText(inside ? file.substr(root.size() + 1) : NameOfFile(file),
                                        file);
}

// Maps the file; one that does not map is named to the user and left out.
bool MapOrTell(CQSTSccContext& context, CQSTSccEngine& engine, HostWindow window,
               const std::string& file, std::string& serverPath, bool create) {
    // Mapping is tried first, and the reason is looked for only after it failed. A name the server
    // cannot hold gets its own text; other failures get the general box with help. One of the two
    // is shown, so a caller has no need to report the file again and can simply skip it.
    if (MapLocalFileToServerPath(window, context.m_localProject, file, context.m_serverProject,
                                 serverPath, engine, context.m_statusCache, create)) {
        return true;
    }
    if (const std::string refusal = UnsendableText(context.m_localProject, file);
        !refusal.empty()) {
        SccUi().ShowMessageBox(refusal, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    ShowUnmappedFileBox(file, window);
    return false;
}

// The IDE's files that map, each with its server path. With localCopies (a get or a check
// out writes them), a file's folder is made first (a file whose folder cannot be made is
// left out) and, in a project-file binding, the file's entry is recorded.
MappedFiles MapIdeFiles(CQSTSccContext& context, const CQSTSccProviderState& state,
                        CQSTSccEngine& engine, HostWindow window, std::int32_t count,
                        const char** files, bool localCopies) {
    // Files that are skipped leave no gap, so entry i here need not be entry i of the IDE's array.
    // A caller that needs the original position has to keep it itself, as SccAddImpl and
    // SccEnumChangedFilesImpl do in their own loops.
    MappedFiles mapped;
    for (const std::string& file : IdeFileList(count, files)) {
        std::string serverPath;
        if (!MapOrTell(context, engine, window, file, serverPath, false)) {
            continue;
        }
        // Undo and check-in take this way: they work on files already under control, so no folder
        // is made and no project-file entry is written for them.
        if (!localCopies) {
            mapped.Add(serverPath, file);
            continue;
        }
        if (EnsureFolderPathAnyLength(FolderOfFile(file))) {
            // A copy an earlier version left under the server's form of the name is the one
            // the get or check-out finds.
            platform::AdoptEarlierLocalName(FolderOfFile(file), NameOfFile(serverPath));
            mapped.Add(serverPath, file);
        }
        if (context.m_projectFile != 0) {
            RecordProjectFileEntry(context, state, file);
        }
    }
    return mapped;
}

// Callers run this before the engine request, so the old statuses are gone whatever the outcome of
// the request is.
void ForgetStatuses(CSccStatusCache& cache, const std::vector<std::string>& localPaths) {
    for (const std::string& path : localPaths) {
        cache.RemoveEntry(path);
    }
}

// The merge tool of a get or a check-in that meets a file changed on both sides.
struct MergeTool {
    std::string path;
    std::string arguments;
};
// The program is the configured external difference tool, the same one SccDiffImpl starts. The
// arguments are what set a merge apart from a comparison.
MergeTool ConfiguredMergeTool() {
    MergeTool tool;
    GetExternalDiffToolPath(tool.path);
    tool.arguments = BuildMergeToolArguments();
    return tool;
}

// A get of the IDE's: copies become read-only, the settings answer the rest.
CGetOptions GetOptionsOf(const CClientSettings& settings, const MergeTool& tool) {
    // Both forms of SccGetImpl take their options from here, so a get of folders and a get of
    // single files treat writable copies, line ends, file times and merges alike.
    return {.makeWritable = false,
            .writableFile = WritableFileAnswerOf(settings),
            .endOfLine = EndOfLineOf(settings),
            .fileTime = FileTimeModeOf(settings),
            .mergeTool = tool.path,
            .mergeArguments = tool.arguments};
}

// What a check-out takes of its option record or of the settings.
struct SccCheckOutChoices {
    // These defaults agree with what ReadCheckOutRecord falls back on for codes it cannot
    // translate: ask about a writable file and use the current time.
    Answer writableFile = Answer::ask;
    FileTimeMode fileTime = FileTimeMode::current;
    bool getLocalCopy = true;
};

// The record of SccGetCommandOptions, as the engine takes it: a word that is no answer the
// engine knows asks, a time word out of range takes the current time.
SccCheckOutChoices ReadCheckOutRecord(const void* record) {
    // The record arrives as an untyped pointer, and copying its bytes makes no assumption about
    // its alignment or its type. No length comes with it, so the pointer must not be null and must
    // reach at least sizeof(CheckOutOptionsRecord) readable bytes.
    CheckOutOptionsRecord options;
    std::memcpy(&options, record, sizeof options);
    // The record's word is a negative one: 0 means that the local copy is fetched, and a value
    // other than 0 suppresses it.
    return {.writableFile = PresetAnswerOfCode(options.writableFileAnswer).value_or(Answer::ask),
            .fileTime = FileTimeModeOfCode(options.fileTimeMode).value_or(FileTimeMode::current),
            .getLocalCopy = options.dontGetLocalCopy == 0};
}

// Local paths compare exactly: folders whose names differ in letter case are two folders.
bool SameFolder(const std::string& first, const std::string& second) {
    // Decides in SccRenameImpl between a rename within one project and a move to another. Trailing
    // slashes do not count, so "/work/src/" and "/work/src" are the same folder.
    return WithoutTrailingSlashes(first) == WithoutTrailingSlashes(second);
}

// The box names the old path even when it was the new one that did not map. The code is returned
// so that a caller can show the box and leave in one statement.
SCCRTN RenameFailed(const std::string& oldPath) {
    SccUi().ShowMessageBox("Unable to rename file " + oldPath, MessageBoxIcon::error,
                           MessageBoxButtons::ok);
    return SCC_E_NONSPECIFICERROR;
}

}  // namespace

// Keeps the IDE's positions: a null entry becomes an empty text instead of being dropped, so
// element i answers to files[i]. SccAddImpl reads its options and SccEnumChangedFilesImpl writes
// its statuses by that index. The texts are copied, so later steps do not depend on the IDE's
// buffers.
std::vector<std::string> IdeFileList(std::int32_t count, const char** files) {
    std::vector<std::string> list;
    // Also guards the reserve below: a negative count cast to std::size_t would become a huge
    // number, and reserve would throw.
    if (count <= 0 || files == nullptr) {
        return list;
    }
    list.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        list.emplace_back(files[i] != nullptr ? files[i] : "");
    }
    return list;
}

// Splits the path into folder and name, turns the name into the server's form, has the folder
// mapped to a server project and joins the two. serverPath is written only on success. No box is
// shown by this function itself; telling the user is the caller's part. With create set, projects
// missing on the server may be made during the folder mapping.
bool MapLocalFileToServerPath(HostWindow window, const std::string& projectFolder,
                              const std::string& filePath, const std::string& serverProject,
                              std::string& serverPath, CQSTSccEngine& engine,
                              CSccStatusCache& cache, bool create) {
    engine.SetParentWindow(window);
    std::string project = serverProject;
    // "$/app/" becomes "$/app", while the root "$/" keeps its slash because the slash is part of
    // its name.
    if (project != "$/" && !project.empty() && project.back() == '/') {
        project.pop_back();
    }
    // The root and the file's folder are both handed on with a trailing slash: "/work" becomes
    // "/work/", and "/work/src/a.c" has the folder "/work/src/". Ends of the same form keep a
    // folder such as "/workshop/" from looking as if it began with the root.
    std::string folderRoot = projectFolder;
    if (folderRoot.empty() || folderRoot.back() != '/') {
        folderRoot += '/';
    }
    const std::size_t slash = filePath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    // The name, in the server's form, becomes one step of a server path.
    std::string name;
    // The name is checked before the folder is mapped. The other way round, a call with create set
    // could leave new projects on the server for a file that is then refused because of its name.
    if (!platform::ToServerName(filePath.substr(slash == std::string::npos ? 0 : slash + 1),
                                name) ||
        !IsValidCachedName(name)) {
        return false;
    }
    std::string folderProject;
    if (!MapLocalFolderToServerProject(window, folderRoot, folder, project, folderProject, engine,
                                       cache, create)) {
        return false;
    }
    serverPath = JoinProjectPath(folderProject, name);
    return true;
}

void ShowUnmappedFileBox(const std::string& localPath, HostWindow window) {
    SccUi().ShowMessageBoxWithHelp(
        "Unable to map local file " + localPath + " to source control server project path.",
        MessageBoxIcon::error, kUnmappedFileHelpId, window);
}

// The project file lies beside the file itself: for "/work/src/a.c" its path is "/work/src/"
// followed by kSccFileName. The slash stays on the folder here, so FolderOfFile does not fit. The
// binding is set before the entry is made, as the entry is written with the file object that
// carries it. Callers check m_projectFile first.
void RecordProjectFileEntry(const CQSTSccContext& context, const CQSTSccProviderState& state,
                            const std::string& localPath) {
    const std::size_t slash = localPath.rfind('/');
    CSccFile file;
    file.SetPath((slash == std::string::npos ? std::string() : localPath.substr(0, slash + 1)) +
                 kSccFileName);
    file.SetBinding(state.m_serverHost, state.m_serverPort, state.m_databaseName,
                    context.m_serverProject);
    EnterIntoProjectFile(file, NameOfFile(localPath));
}

// The bits are independent of one another except for the type, where text wins if both type bits
// are set and neither leaves the default of SccAddFlags. An option of 0 therefore keeps that
// default type, stores every version and does not check the file out.
SccAddFlags AddFlagsOfOption(std::int32_t option) {
    SccAddFlags flags;
    if ((option & SCC_FILETYPE_TEXT) != 0) {
        flags.fileType = AddedFileType::text;
    } else if ((option & SCC_FILETYPE_BINARY) != 0) {
        flags.fileType = AddedFileType::binary;
    }
    flags.keptVersions =
        (option & SCC_ADD_STORELATEST) != 0 ? KeptVersions::latestOnly : KeptVersions::every;
    flags.keepCheckedOut = (option & SCC_KEEP_CHECKEDOUT) != 0;
    return flags;
}

// Has two forms. With SCC_GET_ALL the names are folders, which are mapped to projects and fetched
// as a whole; otherwise they are files. Both end with SCC_OK when nothing is left to fetch after
// the mapping.
SCCRTN SccGetImpl(CQSTSccContext& context, std::int32_t count, const char** files,
                  std::int32_t options) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    // The get's boxes and view belong to no window of the IDE.
    const HostWindow window = nullptr;
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingGet);
    const CClientSettings settings = CClientSettings::Loaded();
    // PowerBuilder and Visual Basic show what a get changed only when asked again.
    const bool dropsStatuses = IsCallerPowerBuilder() || IsCallerVisualBasic();
    // Read once here because both forms below pass it on in their options.
    const MergeTool tool = ConfiguredMergeTool();

    if ((options & SCC_GET_ALL) != 0) {
        MappedFiles folders;
        for (const std::string& name : IdeFileList(count, files)) {
            const std::string folder = WithoutTrailingSlashes(name);
            std::string project;
            // A folder that does not map is passed over without a box from here, unlike a file,
            // which goes through MapOrTell. Nothing is created on the server for it.
            if (!MapLocalFolderToServerProject(window, context.m_localProject, folder,
                                               context.m_serverProject, project, engine,
                                               context.m_statusCache, false)) {
                continue;
            }
            // The local folder has to exist before the request writes into it; one that cannot be
            // made is left out of the get.
            if (EnsureFolderPathAnyLength(folder)) {
                folders.Add(project, folder);
            }
        }
        if (folders.Empty()) {
            return SCC_OK;
        }
        // The whole cache goes, because the files below the folders are not known at this point.
        // The file form further down knows its files and drops just their entries.
        if (dropsStatuses) {
            context.m_statusCache.Clear();
        }
        engine.SetParentWindow(window);
        return SccResultOfFiles(engine.RunGetLatestOfProjects(
            CProjectFolders{.projectPaths = folders.serverPaths,
                            .localFolders = folders.localPaths,
                            .recursive = (options & SCC_GET_RECURSIVE) != 0},
            GetOptionsOf(settings, tool)));
    }

    const MappedFiles mapped = MapIdeFiles(context, *state, engine, window, count, files, true);
    if (mapped.Empty()) {
        return SCC_OK;
    }
    if (dropsStatuses) {
        ForgetStatuses(context.m_statusCache, mapped.localPaths);
    }
    engine.SetParentWindow(window);
    return SccResultOfFiles(engine.RunGetLatest(
        CFileCopies{.serverPaths = mapped.serverPaths, .localPaths = mapped.localPaths},
        GetOptionsOf(settings, tool)));
}

SCCRTN SccCheckoutImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                       const char** files, const char* comment, const void* optionRecord) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingCheckOut);
    const CClientSettings settings = CClientSettings::Loaded();
    // The last argument asks for the folders to be made and the project-file entries to be
    // written, as a check-out normally brings a local copy.
    const MappedFiles mapped = MapIdeFiles(context, *state, engine, window, count, files, true);
    ForgetStatuses(context.m_statusCache, mapped.localPaths);
    if (mapped.Empty()) {
        return SCC_OK;
    }
    SccCheckOutChoices options;
    // The record replaces the settings as a whole for these three choices; they are not mixed
    // field by field. The line ends are no part of it and come from the settings in both cases.
    if (optionRecord != nullptr) {
        options = ReadCheckOutRecord(optionRecord);
    } else {
        options = {.writableFile = WritableFileAnswerOf(settings),
                   .fileTime = FileTimeModeOf(settings),
                   .getLocalCopy = true};
    }
    // The project was just got into its folder: this check-out reserves only.
    if (context.m_skipNextGet != 0) {
        // Overrides the record as well as the settings. The mark is cleared at once, so it holds
        // for a single check-out. This stands after the return for an empty list, so a call in
        // which no file mapped leaves the mark for the next one.
        options.getLocalCopy = false;
        context.m_skipNextGet = 0;
    }
    engine.SetParentWindow(window);
    // A null comment is replaced by an empty text, since a std::string cannot be built from a null
    // pointer.
    return SccResultOfFiles(engine.RunCheckOut(
        CCheckOutOptions{.serverPaths = mapped.serverPaths,
                         .localPaths = mapped.localPaths,
                         .comment = std::string(comment != nullptr ? comment : ""),
                         .getLocalCopy = options.getLocalCopy,
                         .writableFile = options.writableFile,
                         .endOfLine = EndOfLineOf(settings),
                         .fileTime = options.fileTime}));
}

SCCRTN SccUncheckoutImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                         const char** files) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingUndo);
    const CClientSettings settings = CClientSettings::Loaded();
    const MappedFiles mapped = MapIdeFiles(context, *state, engine, window, count, files, false);
    ForgetStatuses(context.m_statusCache, mapped.localPaths);
    if (mapped.Empty()) {
        return SCC_OK;
    }
    // Without the setting, local changes go without a question.
    const Answer changedFileAnswer =
        settings.GetUndoCheckOutChangedFile() != 0 ? Answer::ask : Answer::yes;
    engine.SetParentWindow(window);
    return SccResultOfFiles(
        engine.RunUndoCheckOut(CUndoCheckOutOptions{.serverPaths = mapped.serverPaths,
                                                    .localPaths = mapped.localPaths,
                                                    .localCopy = UndoLocalCopy::replace,
                                                    .changedFile = changedFileAnswer,
                                                    .makeReadOnly = true,
                                                    .endOfLine = EndOfLineOf(settings),
                                                    .fileTime = FileTimeModeOf(settings)}));
}

SCCRTN SccCheckinImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                      const char** files, const char* comment, std::int32_t options) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingCheckIn);
    const CClientSettings settings = CClientSettings::Loaded();
    // Only the option alone keeps the files: IDEs that pass more bits mean a plain check-in.
    const bool keepCheckedOut = options == SCC_KEEP_CHECKEDOUT;
    const MappedFiles mapped = MapIdeFiles(context, *state, engine, window, count, files, false);
    ForgetStatuses(context.m_statusCache, mapped.localPaths);
    if (mapped.Empty()) {
        return SCC_OK;
    }
    // A check-in can meet a file that changed on both sides, so it carries the same merge tool as
    // a get. It is read after the mapping, since an empty list needs none.
    const MergeTool tool = ConfiguredMergeTool();
    engine.SetParentWindow(window);
    return SccResultOfFiles(
        engine.RunCheckIn(CCheckInOptions{.serverPaths = mapped.serverPaths,
                                          .localPaths = mapped.localPaths,
                                          .comment = std::string(comment != nullptr ? comment : ""),
                                          .keepCheckedOut = keepCheckedOut,
                                          .unchangedFile = CheckInUnchangedOf(settings),
                                          .makeReadOnly = true,
                                          .removeLocalCopy = false,
                                          .endOfLine = EndOfLineOf(settings),
                                          .fileTime = FileTimeModeOf(settings),
                                          .mergeTool = tool.path,
                                          .mergeToolArguments = tool.arguments}));
}

// Works in two requests: the first adds the files, the second checks out those that the IDE wants
// to keep and the server has accepted. The return code speaks of the adding alone.
SCCRTN SccAddImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                  const char** files, const char* comment, const std::int32_t* options) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingAdd);
    const CClientSettings settings = CClientSettings::Loaded();
    const std::string addComment = comment != nullptr ? comment : "";
    MappedFiles mapped;
    // These three lists run parallel to mapped. They are filled in the same pass, after the
    // mapping has succeeded, so index i means the same file in all of them.
    std::vector<AddedFileType> fileTypes;
    std::vector<KeptVersions> keptVersions;
    std::vector<bool> keepCheckedOut;
    const std::vector<std::string> names = IdeFileList(count, files);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& file = names[i];
        std::string serverPath;
        // Missing sub-projects of the file's folder are made on the way.
        if (!MapOrTell(context, engine, window, file, serverPath, true)) {
            continue;
        }
        // Here i is the position in the IDE's list, so a non-null options array must hold count
        // entries. If the second of three files does not map, the third still reads options[2],
        // while its values are stored at index 1 of the lists.
        const SccAddFlags flags = AddFlagsOfOption(options != nullptr ? options[i] : 0);
        mapped.Add(serverPath, file);
        fileTypes.push_back(flags.fileType);
        keptVersions.push_back(flags.keptVersions);
        keepCheckedOut.push_back(flags.keepCheckedOut);
        if (context.m_projectFile != 0) {
            RecordProjectFileEntry(context, *state, file);
        }
    }
    ForgetStatuses(context.m_statusCache, mapped.localPaths);
    if (mapped.Empty()) {
        return SCC_OK;
    }
    engine.SetParentWindow(window);
    const COperationResult added =
        engine.RunAddFiles(CAddFilesOptions{.localPaths = mapped.localPaths,
                                            .serverPaths = mapped.serverPaths,
                                            .fileTypes = fileTypes,
                                            .makeReadOnly = true,
                                            .keptVersionsEach = keptVersions,
                                            .endOfLine = EndOfLineOf(settings),
                                            .deletedCopy = Answer::ask,
                                            .comment = addComment});
    // This is the status of the run as a whole. The statuses of single files are looked at below,
    // after the run itself has succeeded.
    if (added.status != kStatusSuccess) {
        return SccResultOfRun(added.status, added.cancelled);
    }
    const COperationResultItemArray& results = added.files;
    // The files the server took; only they can be checked out.
    MappedFiles toCheckOut;
    bool anyAdded = false;
    // The results are matched to the files by index. The loop stops at the shorter list, so a file
    // without a result does not count as added and is not checked out.
    for (std::size_t i = 0; i < mapped.localPaths.size() && i < results.size(); ++i) {
        if (results[i].status != kStatusSuccess) {
            continue;
        }
        anyAdded = true;
        // With files a, b and c, of which b was refused and a and c are to be kept, toCheckOut
        // holds a and c.
        if (keepCheckedOut[i]) {
            toCheckOut.Add(mapped.serverPaths[i], mapped.localPaths[i]);
        }
    }
    // One accepted file is enough for SCC_OK; an error is returned only when none was added.
    if (!anyAdded) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (!toCheckOut.Empty()) {
        // A writable local copy is the one just added: it stays as it is.
        engine.SetParentWindow(window);
        // The outcome is dropped on purpose: the files are already on the server, and a failed
        // check-out does not undo that. The command still reports the successful adding.
        static_cast<void>(
            engine.RunCheckOut(CCheckOutOptions{.serverPaths = toCheckOut.serverPaths,
                                                .localPaths = toCheckOut.localPaths,
                                                .comment = std::string(),
                                                .getLocalCopy = true,
                                                .writableFile = Answer::no,
                                                .endOfLine = EndOfLineOf(settings),
                                                .fileTime = FileTimeModeOf(settings)}));
    }
    return SCC_OK;
}

// Sends server paths alone, so the request does not name the local copies. The deletion is not a
// permanent one.
SCCRTN SccRemoveImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                     const char** files) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingRemove);
    std::vector<std::string> serverPaths;
    for (const std::string& file : IdeFileList(count, files)) {
        std::string serverPath;
        if (MapOrTell(context, engine, window, file, serverPath, false)) {
            serverPaths.push_back(serverPath);
            // The entry goes as soon as the file has mapped, before the request runs. A file that
            // does not map keeps its entry.
            context.m_statusCache.RemoveEntry(file);
        }
    }
    if (serverPaths.empty()) {
        return SCC_OK;
    }
    engine.SetParentWindow(window);
    return SccResultOfFiles(engine.RunDeleteItems(
        CDeleteItemsOptions{.serverPaths = serverPaths, .destroyPermanently = false}));
}

// Within one folder this is a single rename. Between folders it is a move followed by a rename if
// the name changes too: for "/work/a.c" to "/work/lib/b.c", a.c is first moved to the project of
// "/work/lib" and then renamed to b.c there. The cache entry takes the new path only after every
// step has succeeded.
SCCRTN SccRenameImpl(CQSTSccContext& context, HostWindow window, const std::string& oldPath,
                     const std::string& newPath) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, kTextPreparingRename);
    // The server's forms of the two names; a new name the server cannot hold is refused
    // before anything is sent.
    std::string newName;
    if (std::string message;
        !platform::ToServerName(NameOfFile(newPath), newName, message, newPath)) {
        SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return SCC_E_NONSPECIFICERROR;
    }
    std::string oldServerPath;
    // Maps directly instead of through MapOrTell, because RenameFailed shows its own box and the
    // user would otherwise get two.
    if (!MapLocalFileToServerPath(window, context.m_localProject, oldPath, context.m_serverProject,
                                  oldServerPath, engine, context.m_statusCache, false)) {
        return RenameFailed(oldPath);
    }
    // Taken from the server path and not from oldPath, so it is in the server's form like newName.
    // Without that, the comparison of the two names further down could find a difference where the
    // server has none.
    const std::string oldName = NameOfFile(oldServerPath);
    if (SameFolder(FolderOfFile(oldPath), FolderOfFile(newPath))) {
        engine.SetParentWindow(window);
        const int status =
            engine
                .RunRenameFile(CRenameOptions{.project = ProjectOfServerFile(oldServerPath),
                                              .oldName = oldName,
                                              .newName = newName})
                .status;
        // The cache is untouched on this way out, as the file still has its old name.
        if (status != kStatusSuccess) {
            return SccResultOfRun(status, false);
        }
        context.m_statusCache.RenameEntry(oldPath, newPath);
        return SCC_OK;
    }

    // Another folder: the file moves to the folder's server project, under its new name.
    std::string newServerPath;
    // No projects are made by this mapping. Missing ones are left to EnsureServerProjectPath
    // below, which also gives them their comment.
    if (!MapLocalFileToServerPath(window, context.m_localProject, newPath, context.m_serverProject,
                                  newServerPath, engine, context.m_statusCache, false)) {
        return RenameFailed(oldPath);
    }
    std::string target = ProjectOfServerFile(newServerPath);
    // A file at the root, such as "$/b.c", yields "$", but the root project is written "$/".
    if (target == "$") {
        target = "$/";
    }
    if (std::string message;
        !EnsureServerProjectPath(window, context.m_serverProject, target, engine, message,
                                 context.m_statusCache, kCreatedProjectComment)) {
        return SCC_E_COULDNOTCREATEPROJECT;
    }
    engine.SetParentWindow(window);
    // The move names a new parent and no new name, so the file arrives under its old name.
    const COperationResult moved =
        engine.RunMoveFile(CMoveOptions{.itemPath = oldServerPath, .newParent = target});
    int status = moved.status;
    const bool cancelled = moved.cancelled;
    // A cancelled run can carry a success status. It is then reported as cancelled by the user, so
    // that the IDE does not take the file for moved.
    if (status != kStatusSuccess || cancelled) {
        // A cancelled move may not have happened: the cache keeps what it knew.
        return SccResultOfRun(status != kStatusSuccess ? status : kStatusCanceledByUser, cancelled);
    }
    // With an unchanged name the move has done everything, and a rename to the same name is
    // spared. Otherwise the rename works in the target project, where the file now lies.
    if (oldName != newName) {
        engine.SetParentWindow(window);
        status = engine
                     .RunRenameFile(
                         CRenameOptions{.project = target, .oldName = oldName, .newName = newName})
                     .status;
        if (status != kStatusSuccess) {
            // The file moved but kept its old name: what was known of it no longer holds.
            context.m_statusCache.RemoveEntry(oldPath);
            return SccResultOfRun(status, false);
        }
    }
    context.m_statusCache.RenameEntry(oldPath, newPath);
    return SCC_OK;
}

// Has two forms: the quick one answers whether the file differs and shows nothing, the full one
// opens the configured tool. A file that does not map gives an error code without a box from here.
SCCRTN SccDiffImpl(CQSTSccContext& context, HostWindow window, const std::string& file,
                   std::int32_t options) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    CQSTSccEngine& engine = BeginOperation(context, *state, nullptr);
    std::string serverPath;
    if (!MapLocalFileToServerPath(window, context.m_localProject, file, context.m_serverProject,
                                  serverPath, engine, context.m_statusCache, false)) {
        return SCC_E_NONSPECIFICERROR;
    }
    // SCC_DIFF_QUICK_DIFF is a mask of several bits, so the test is for any of them and not for
    // equality.
    if ((options & SCC_DIFF_QUICK_DIFF) != 0) {
        // Every quick form is answered by the digests of the contents.
        const CFileChangeAnswer answer =
            engine.IsFileChanged(CFileChangeQuery{.localPath = file,
                                                  .serverPath = serverPath,
                                                  .version = 0,
                                                  .endOfLine = EndOfLineOf(settings)});
        // Without the test for cancelled, a run stopped by the user with a success status would be
        // read as a valid answer about the file.
        if (answer.status != kStatusSuccess || answer.cancelled) {
            return SccResultOfRun(
                answer.status != kStatusSuccess ? answer.status : kStatusCanceledByUser,
                answer.cancelled);
        }
        // SCC_I_FILEDIFFERS is an informational code, not an error: the comparison worked and
        // found a difference.
        return answer.sameAsServer ? SCC_OK : SCC_I_FILEDIFFERS;
    }
    std::string program;
    GetExternalDiffToolPath(program);
    engine.SetParentWindow(window);
    const int status =
        engine
            .RunShowFileDifference(CFileDifferenceOptions{
                .localFile = file,
                .serverPath = serverPath,
                .version = 0,
                .endOfLine = EndOfLineOf(settings),
                .tool = {.program = program, .argumentTemplate = BuildDiffToolArguments()}})
            .status;
    // Tells whether the comparison could be run. Unlike the quick form, it does not tell the IDE
    // whether the contents differ.
    return SccResultOfRun(status, false);
}

// Writes 0 into statuses for a file equal to the server's and 1 for one that is changed or not
// under control here. The array must have room for count entries.
SCCRTN SccEnumChangedFilesImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                               const char** files, std::int32_t* statuses) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = BeginOperation(context, *state, nullptr);
    const std::vector<std::string> names = IdeFileList(count, files);
    MappedFiles mapped;
    // positions[j] is the IDE's index of the j-th mapped file. With four names of which the second
    // is empty and the third does not map, it holds 0 and 3; flags of same and different then set
    // statuses[0] to 0 and statuses[3] to 1.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An empty name, which is also what a null entry became, is passed over, and the caller's
        // value in statuses[i] stays.
        if (names[i].empty()) {
            continue;
        }
        std::string serverPath;
        if (!MapLocalFileToServerPath(window, context.m_localProject, names[i],
                                      context.m_serverProject, serverPath, engine,
                                      context.m_statusCache, false)) {
            // Not under control here: as good as changed.
            statuses[i] = 1;
            continue;
        }
        mapped.Add(serverPath, names[i]);
        positions.push_back(i);
    }
    // The request runs even when no file mapped: a connection that is gone then shows as a
    // failure, not as a list of changed files.
    const CClientSettings settings = CClientSettings::Loaded();
    engine.SetParentWindow(window);
    const CCommonInfoResult info =
        engine.RunGetFilesCommonInfo(CCommonInfoOptions{.localPaths = mapped.localPaths,
                                                        .serverPaths = mapped.serverPaths,
                                                        .endOfLine = EndOfLineOf(settings)});
    // On this way out the mapped files have no new status, while those that did not map are
    // already marked 1. The IDE has to go by the return code before it reads the array.
    if (info.status != kStatusSuccess || info.cancelled) {
        return SccResultOfRun(info.status != kStatusSuccess ? info.status : kStatusCanceledByUser,
                              info.cancelled);
    }
    const std::vector<bool>& sameFlags = info.sameAsServer;
    // The loop below reads one flag for each position. An answer of another length could not be
    // matched to the files and would be read past its end, so it counts as a failure.
    if (sameFlags.size() != positions.size()) {
        return SCC_E_NONSPECIFICERROR;
    }
    for (std::size_t j = 0; j < positions.size(); ++j) {
        statuses[positions[j]] = sameFlags[j] ? 0 : 1;
    }
    return SCC_OK;
}

}  // namespace qst
