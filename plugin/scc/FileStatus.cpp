/*
 * Answers an IDE's questions about source-control state by mapping local names to server paths,
 * asking the server for state bytes and turning those into MSSCCI status words. SccQueryInfoImpl
 * replies from the context's status cache when it can and otherwise goes through
 * QueryServerFileStatus, which also stores the words it finds there. SccPopulateListImpl picks one
 * of three list builders: the bound project's tree, named files, or folders. The last two take
 * their statuses from the same query, so they refresh the cache as well. Both workers set the
 * context's text callback on the shared engine before any text is put out.
 */
#include "plugin/scc/FileStatus.h"

#include <array>

#include "client/engine/EngineHelpers.h"
#include "client/engine/SettingModes.h"
#include "client/net/ServerTreeWalk.h"
#include "platform/AsciiCase.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/scc/FileOperations.h"
#include "plugin/scc/ProjectBinding.h"

namespace qst {
namespace {

constexpr char kTextQuerying[] = "Querying file information from server...";
constexpr char kTextGettingList[] = "Getting file list from server...";
constexpr char kTextPopulating[] = "Populating list for IDE...";
constexpr char kTextPopulatingFolders[] = "Polulating list for IDE...";
constexpr char kTextErrorAddingFile[] = "Error adding file to list";

// The two masks split a state byte such as 0x83 into kind 3 and the multiple check-out flag. Bits
// 0x10 to 0x40 belong to neither and are ignored.
constexpr std::uint8_t kStateMultipleCheckOuts = 0x80;
constexpr std::uint8_t kStateKindMask = 0x0F;

// The project tree request of a populate: the project's own files, no sub-projects.
constexpr int kTreeSubProjectDepth = 0;
constexpr int kTreeFileDepth = 1;

// A pair of extensions, each with its dot. CompanionFileOf cuts a fixed four characters off a
// name, so an extension of another length would never match.
struct Companion {
    const char* extension;
    const char* companion;
};
constexpr std::array<Companion, 5> kCompanions{
    {{".frm", ".frx"}, {".ctl", ".ctx"}, {".dob", ".dox"}, {".pag", ".pgx"}, {".dsr", ".dsx"}}};

// A failed or cancelled request as the IDE's result.
SCCRTN FailureOf(int status, bool cancelled) {
    // A cancelled run can still carry the success status. Passing that on would hand
    // SccResultOfRun a success to translate, so the cancel status takes its place; a real failure
    // status goes through unchanged.
    return SccResultOfRun(status != kStatusSuccess ? status : kStatusCanceledByUser, cancelled);
}

// The files directly in a server project, as local paths below the folder, in the server's
// order. A name that cannot be a local name is told to the IDE and left out. False when the
// reply is not a tree.
bool ProjectFilePaths(const CServerItemInfoArray& tree, const std::string& folder,
                      CQSTSccEngine& engine, std::vector<std::string>& paths) {
    // An empty tree counts as a project without files. The return has to come first, because the
    // walk below starts at item 0, which would not exist.
    if (tree.empty()) {
        return true;
    }
    std::vector<std::int32_t> indices;
    std::string message;
    if (CollectTreeFileIndices(0, indices, tree, message) != kStatusSuccess) {
        engine.OutputText(message);
        return false;
    }
    for (const std::int32_t index : indices) {
        std::string path;
        if (JoinLocalItemPath(folder, tree[static_cast<std::size_t>(index)].name, path, message) !=
            kStatusSuccess) {
            engine.OutputText(message);
            // One bad name costs only its own file; the rest of the project is still listed.
            continue;
        }
        paths.push_back(std::move(path));
    }
    return true;
}

// The folder with exactly one "/" at its end.
std::string FolderPrefix(std::string folder) {
    // Trailing slashes are stripped before one is added, so "C:/work" and "C:/work//" both give
    // "C:/work/". An empty folder gives "/", which is why PopulateProject refuses an empty local
    // project when there are files to list.
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/";
}

// The whole bound project: each of its files, as controlled.
SCCRTN PopulateProject(CQSTSccContext& context, CQSTSccEngine& engine, POPLISTFUNC callback,
                       void* callerData) {
    // Both are needed before the server is asked: the project names the tree to fetch, and without
    // a callback the result could not be delivered.
    if (context.m_serverProject.empty() || callback == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    engine.OutputText(kTextGettingList);
    CServerItemInfoArray tree;
    bool cancelled = false;
    std::string message;
    engine.SetParentWindow(nullptr);
    const int status = engine.RunGetProjectTree(context.m_serverProject, kTreeSubProjectDepth,
                                                kTreeFileDepth, tree, cancelled, message);
    engine.OutputText(message);
    if (status != kStatusSuccess || cancelled) {
        return FailureOf(status, cancelled);
    }
    if (tree.empty()) {
        return SCC_OK;
    }
    // The root item links to its first file, so this tells whether there is anything to place in a
    // local folder. A project without files succeeds even when no local folder is bound.
    const bool hasFiles = tree.front().firstFile != kNoItemLink;
    if (hasFiles && context.m_localProject.empty()) {
        return SCC_E_NONSPECIFICERROR;
    }
    std::vector<std::string> paths;
    if (!ProjectFilePaths(tree, FolderPrefix(context.m_localProject), engine, paths)) {
        return SCC_E_NONSPECIFICERROR;
    }
    for (const std::string& path : paths) {
        // No state request is made here, so a file that is checked out is still reported as merely
        // controlled. A zero from the callback stops the list at once, and files already handed
        // over stay with the IDE.
        if (callback(callerData, 1, SCC_STATUS_CONTROLLED, path.c_str()) == 0) {
            return SCC_E_NONSPECIFICERROR;
        }
    }
    return SCC_OK;
}

// The statuses of the IDE's files, and the controlled companions of Visual Basic's.
SCCRTN PopulateStatuses(CQSTSccContext& context, CQSTSccEngine& engine,
                        const std::vector<std::string>& names, POPLISTFUNC callback,
                        void* callerData, std::int32_t* statuses) {
    engine.OutputText(kTextPopulating);
    // The IDE's names come first and the companions are appended behind them. This order lets the
    // first names.size() words answer the IDE's array and the remainder describe the companions,
    // with one request for both.
    std::vector<std::string> query = names;
    if (IsCallerVisualBasic()) {
        for (const std::string& name : names) {
            if (std::string companion = CompanionFileOf(name); !companion.empty()) {
                query.push_back(std::move(companion));
            }
        }
    }
    std::vector<std::int32_t> words(query.size(), 0);
    bool cancelled = false;
    std::string message;
    const int status = QueryServerFileStatus(nullptr, context, query, words, cancelled, message);
    engine.OutputText(message);
    if (status != kStatusSuccess || cancelled) {
        return FailureOf(status, cancelled);
    }
    // Only the IDE's own names are written back. The array has no room for companions, so running
    // to words.size() would write past its end.
    if (statuses != nullptr) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            statuses[i] = words[i];
        }
    }
    // Companions start right behind the names. A word of 0 means the companion is not controlled,
    // or does not map to a server path, and the IDE is not told of it. For "Form1.frm" the file
    // "Form1.frx" is thus offered only if the server knows it.
    for (std::size_t k = names.size(); k < query.size(); ++k) {
        if (words[k] != 0 && callback != nullptr &&
            callback(callerData, 1, words[k], query[k].c_str()) == 0) {
            return SCC_E_NONSPECIFICERROR;
        }
    }
    return SCC_OK;
}

// The files of each folder's server project, with their statuses.
SCCRTN PopulateFolders(CQSTSccContext& context, CQSTSccEngine& engine,
                       const std::vector<std::string>& folders, POPLISTFUNC callback,
                       void* callerData) {
    engine.OutputText(kTextPopulatingFolders);
    if (callback == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    for (const std::string& folder : folders) {
        std::string project;
        // With create off the mapping only looks up the server project, so listing a folder does
        // not make one on the server. A folder that does not map is skipped and the others are
        // still listed.
        if (!MapLocalFolderToServerProject(nullptr, context.m_localProject, folder,
                                           context.m_serverProject, project, engine,
                                           context.m_statusCache, false)) {
            continue;
        }
        CServerItemInfoArray tree;
        bool cancelled = false;
        std::string message;
        engine.SetParentWindow(nullptr);
        const int status = engine.RunGetProjectTree(project, kTreeSubProjectDepth, kTreeFileDepth,
                                                    tree, cancelled, message);
        // Cancelling is tested before the status because it ends the whole call, whereas a failed
        // tree request below only drops its own folder.
        if (cancelled) {
            engine.OutputText(message);
            return SCC_I_OPERATIONCANCELED;
        }
        std::vector<std::string> paths;
        if (status != kStatusSuccess ||
            !ProjectFilePaths(tree, FolderPrefix(folder), engine, paths)) {
            continue;
        }
        std::vector<std::int32_t> words(paths.size(), 0);
        // The words come back in the order of paths, which the loop below relies on when it pairs
        // them. The query also resets cancelled, so the value tested next belongs to this request.
        const int queried =
            QueryServerFileStatus(nullptr, context, paths, words, cancelled, message);
        if (queried != kStatusSuccess || cancelled) {
            // Files the server just listed must not be reported as not controlled.
            engine.OutputText(message);
            return FailureOf(queried, cancelled);
        }
        for (std::size_t k = 0; k < paths.size(); ++k) {
            if (callback(callerData, 1, words[k], paths[k].c_str()) == 0) {
                engine.OutputText(kTextErrorAddingFile);
                return SCC_E_NONSPECIFICERROR;
            }
        }
    }
    engine.OutputText(kTextCompleted);
    return SCC_OK;
}

}  // namespace

// The kind picks the base word and the 0x80 flag is added afterwards. For example, 0x83 gives
// controlled, checked out, out by user and out multiple, while 0x80 alone has kind 0 and returns
// as not controlled before the flag is looked at.
std::int32_t StatusWordOfState(std::uint8_t state) {
    std::int32_t word = SCC_STATUS_NOTCONTROLLED;
    switch (state & kStateKindMask) {
        case 1:
            word = SCC_STATUS_CONTROLLED;
            break;
        // Both kinds mean a check-out by someone else, so the bits for the user's own check-out
        // stay off.
        case 2:
        case 4:
            word = SCC_STATUS_CONTROLLED | SCC_STATUS_OUTOTHER;
            break;
        case 3:
            word = SCC_STATUS_CONTROLLED | SCC_STATUS_CHECKEDOUT | SCC_STATUS_OUTBYUSER;
            break;
        default:
            // Not controlled: no check-out bit may stand beside that.
            return SCC_STATUS_NOTCONTROLLED;
    }
    if ((state & kStateMultipleCheckOuts) != 0) {
        word |= SCC_STATUS_OUTMULTIPLE;
    }
    return word;
}

// The stem keeps its spelling and the new extension comes from the table in lower case:
// "Form1.FRM" gives "Form1.frx". The name is only computed; whether such a file exists is not
// checked.
std::string CompanionFileOf(const std::string& name) {
    constexpr std::size_t kExtensionLength = 4;
    if (name.size() <= kExtensionLength) {
        return {};
    }
    const std::string stem = name.substr(0, name.size() - kExtensionLength);
    const std::string extension = name.substr(name.size() - kExtensionLength);
    for (const Companion& companion : kCompanions) {
        if (platform::EqualsNoCaseAscii(extension, companion.extension)) {
            return stem + companion.companion;
        }
    }
    return {};
}

// Results are built in local vectors and handed over at the end, so a failed or cancelled request
// leaves the caller's statuses and the cache entries of these files unchanged by the reply. A
// caller must seed statuses, usually with zeros, because empty names keep what was there.
int QueryServerFileStatus(HostWindow window, CQSTSccContext& context,
                          const std::vector<std::string>& paths,
                          std::vector<std::int32_t>& statuses, bool& cancelled,
                          std::string& message) {
    cancelled = false;
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        message = kTextGeneralError;
        return kStatusGeneralError;
    }
    CQSTSccEngine& engine = state->m_engine;
    std::vector<std::int32_t> words = statuses;
    words.resize(paths.size(), 0);
    std::vector<std::string> serverPaths;
    // Runs parallel to serverPaths and holds each mapped file's index in paths. With paths "a", ""
    // and "b" it becomes 0, 2, so the second state of the reply lands in the third word.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) {
            continue;
        }
        std::string serverPath;
        if (!MapLocalFileToServerPath(window, context.m_localProject, paths[i],
                                      context.m_serverProject, serverPath, engine,
                                      context.m_statusCache, false)) {
            words[i] = SCC_STATUS_NOTCONTROLLED;
            continue;
        }
        serverPaths.push_back(std::move(serverPath));
        positions.push_back(i);
    }
    // When nothing maps there is nothing to ask, and the call succeeds without a request.
    if (serverPaths.empty()) {
        statuses = std::move(words);
        return kStatusSuccess;
    }
    std::vector<std::uint8_t> states;
    engine.SetParentWindow(window);
    int status = engine.GetFileStates(serverPaths, states, cancelled, message);
    // A cancelled request that reports success is turned into a cancel status here.
    // SccQueryInfoImpl tests only the status, and would otherwise take a cancelled query for an
    // answer.
    if (status == kStatusSuccess && cancelled) {
        status = CEngineCore::Canceled(message);
    }
    if (status != kStatusSuccess) {
        return status;
    }
    std::vector<std::int32_t> found(serverPaths.size());
    for (std::size_t j = 0; j < serverPaths.size(); ++j) {
        found[j] = StatusWordOfState(states[j]);
    }

    // PowerBuilder and Visual Basic learn of out-of-date files only from here: the local
    // copies of the controlled files against the latest versions, in one more request.
    if (IsCallerPowerBuilder() || IsCallerVisualBasic()) {
        std::vector<std::size_t> compared;
        std::vector<std::string> localPaths;
        std::vector<std::string> comparedServerPaths;
        for (std::size_t j = 0; j < serverPaths.size(); ++j) {
            const std::string& local = paths[positions[j]];
            // Uncontrolled files have no server version to compare with, and a missing local file
            // has no content to compare, so neither can gain the out-of-date bit.
            if ((found[j] & SCC_STATUS_CONTROLLED) != 0 &&
                CQSTClientSession::LocalFileExists(local)) {
                compared.push_back(j);
                localPaths.push_back(local);
                comparedServerPaths.push_back(serverPaths[j]);
            }
        }
        if (!compared.empty()) {
            const CClientSettings settings = CClientSettings::Loaded();
            // Without the latest versions' digests nothing is known to be out of date.
            const CCommonInfoResult info =
                engine.GetFilesCommonInfo({.localPaths = localPaths,
                                           .serverPaths = comparedServerPaths,
                                           .endOfLine = EndOfLineOf(settings)});
            // The comparison is an extra: if it fails, is cancelled or returns a different number
            // of results, the check-out states already found are still returned as a success, only
            // without the out-of-date bit.
            if (info.status == kStatusSuccess && !info.cancelled &&
                info.sameAsServer.size() == compared.size()) {
                for (std::size_t k = 0; k < compared.size(); ++k) {
                    if (!info.sameAsServer[k]) {
                        // Two index steps are needed: k counts the compared files, and compared[k]
                        // is the file's place in found. If only the second of three mapped files
                        // was compared, k is 0 and found[1] gets the bit.
                        found[compared[k]] |= SCC_STATUS_OUTOFDATE;
                    }
                }
            }
        }
    }

    // This runs after the comparison so that the cached word includes the out-of-date bit, and a
    // later answer from the cache agrees with this one. Names that were empty or did not map get
    // no entry here.
    for (std::size_t j = 0; j < serverPaths.size(); ++j) {
        const std::string& local = paths[positions[j]];
        words[positions[j]] = found[j];
        context.m_statusCache.SetEntry(
            context.m_statusCache.MakeEntry(local, static_cast<std::int32_t>(found[j])));
    }
    statuses = std::move(words);
    return kStatusSuccess;
}

SCCRTN SccQueryInfoImpl(CQSTSccContext& context, std::int32_t count, const char** files,
                        std::int32_t* statuses) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CSccStatusCache& cache = context.m_statusCache;
    CIdeCommandState& ide = IdeCommandState();
    // The mode must be set before the freshness tests below, since it decides whether an entry's
    // age counts.
    cache.SetMode(ide.IsAddInActive() != 0 ? CSccStatusCache::kModeNeverExpire
                                           : CSccStatusCache::kModeExpireByAge);
    // A pending refresh empties the cache once. The flag then keeps later calls from throwing away
    // entries that were fetched since, for as long as the refresh stays pending.
    if (ide.IsRefreshPending() != 0 && ide.IsCacheCleared() == 0) {
        cache.Clear();
        ide.SetCacheCleared(1);
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);

    const std::vector<std::string> names = IdeFileList(count, files);
    std::vector<std::int32_t> fresh;
    for (const std::string& name : names) {
        CSccStatusEntry entry;
        if (!cache.IsFresh(name, entry)) {
            // One stale or unknown name is enough to need the server, so the remaining names are
            // not looked up.
            break;
        }
        fresh.push_back(entry.status);
    }
    // The sizes match only if the loop met no stale name. With no names both are zero, and the
    // call succeeds without a request.
    if (fresh.size() == names.size()) {
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            statuses[i] = fresh[i];
        }
        return SCC_OK;
    }

    engine.OutputText(kTextQuerying);
    // The query covers all names, including those found fresh above, so the words in one answer
    // come from the same request.
    std::vector<std::int32_t> words(names.size(), 0);
    bool cancelled = false;
    std::string message;
    const int status = QueryServerFileStatus(nullptr, context, names, words, cancelled, message);
    engine.OutputText(message);
    if (status != kStatusSuccess) {
        // The IDE keeps the states it had rather than seeing its files as not controlled.
        return FailureOf(status, cancelled);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        statuses[i] = words[i];
    }
    return SCC_OK;
}

// A count of zero or less asks for the whole bound project. Otherwise the names are folders when
// options equals SCC_PL_DIR, and files in other cases. Only the file case writes to statuses; the
// other two report through the callback alone.
SCCRTN SccPopulateListImpl(CQSTSccContext& context, std::int32_t count, const char** files,
                           POPLISTFUNC callback, void* callerData, std::int32_t* statuses,
                           std::int32_t options) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    if (count <= 0) {
        return PopulateProject(context, engine, callback, callerData);
    }
    const std::vector<std::string> names = IdeFileList(count, files);
    if (options == SCC_PL_DIR) {
        return PopulateFolders(context, engine, names, callback, callerData);
    }
    return PopulateStatuses(context, engine, names, callback, callerData, statuses);
}

}  // namespace qst
