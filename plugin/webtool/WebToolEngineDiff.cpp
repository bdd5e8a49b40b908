// The web-tool engine's comparisons, histories, property sheets and options.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "client/engine/OperationTypes.h"
#include "client/engine/SettingModes.h"
#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"
#include "platform/Process.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/common/ToolSettings.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/WebToolUi.h"
#include "plugin/webtool/WebToolWindowRules.h"

namespace qst {
namespace {

// Compares files and folders and shows histories, property sheets and options for the web-tool
// engine. Diff is the way into a comparison: it may ask through a dialog first, then goes on to
// ShowFileDifference or ShowProjectDifference, and ShowDiffFeature reaches it with paths looked up
// in the item cache. Server files are compared by path and version, while server folders are first
// fetched into a temporary tree that lives until the tool ends. The other methods gather data from
// cache and server, wrap it in a rules object and pass that to WebToolUi(). The dialog switches
// and the folder counter are shared by the whole process.
constexpr char kTextFilesDifference[] = "Show files difference ...";
constexpr char kTextProjectsDifference[] = "Show projects difference ...";
constexpr char kTextProjectHistory[] = "Getting project history ...";
constexpr char kTextFileHistory[] = "Getting file history ...";
constexpr char kTextProperties[] = "Getting file properties ...";
// Only a tool that is not Seamwright gets arguments made from a template, so these two are
// replaced there and nowhere in the fixed argument form.
constexpr char kPlaceholderFirstDir[] = "%FIRST_DIR%";
constexpr char kPlaceholderSecondDir[] = "%SECOND_DIR%";

// Kept for the process and not per engine object; atomic, so threads can read and set them without
// a lock.
std::atomic<bool> g_alwaysShowFileDialog{true};
std::atomic<bool> g_alwaysShowFolderDialog{true};
// Numbers the folders that server projects are fetched into. The increment is atomic and comes
// before the use, so the first folder gets 1 and two threads do not draw the same number.
std::atomic<unsigned> g_comparisonFolderCounter{0};

// Cuts blanks, tabs and line ends at both ends and leaves inner ones. For "  ab " the first kept
// position is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Text made only of blanks has no first position; returning here keeps npos out of the
    // substr() call below, which would throw.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Blanks go first, since a blank after the last slash would hide it: " /a/b// " becomes "/a/b".
// The size test keeps the root, so "/" stays "/".
std::string TrimmedFolder(const std::string& text) {
    std::string trimmed = Trimmed(text);
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

// The size test has to come first: with an ending longer than the text the subtraction would wrap
// around and substr() would throw.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           platform::EqualsNoCaseAscii(std::string_view(text).substr(text.size() - end.size()),
                                       end);
}

// Looks only at the end of the path and ignores ASCII case, so the directory in front of the
// program name plays no part.
bool IsSeamwrightPath(const std::string& path) {
    return EndsWithNoCase(path, kSeamwrightProgramName) ||
           EndsWithNoCase(path, kSeamwrightProgramNameExe);
}

// The check-out with the latest valid date; the first of equal dates.
const CCheckOutStatusEntry* LatestCheckOut(const CCheckOutStatusEntryArray& records) {
    // Starting at the first record means the result is null only for an empty list. The pointer
    // leads into the caller's array and is good only as long as that array is unchanged.
    const CCheckOutStatusEntry* latest = records.empty() ? nullptr : &records.front();
    for (const CCheckOutStatusEntry& record : records) {
        // An undated start gives way to the first dated record; after that only a strictly later
        // date wins. With the dates none, 3 May, 5 May, 5 May the third record is returned. If no
        // record has a valid date, the first one stays.
        if (record.date.IsValid() && (!latest->date.IsValid() || latest->date < record.date)) {
            latest = &record;
        }
    }
    return latest;
}

}  // namespace

void CQSTIDEShowLevel::SetAlwaysShowDifferenceDialogs(bool files, bool folders) {
    g_alwaysShowFileDialog.store(files);
    g_alwaysShowFolderDialog.store(folders);
}

bool CQSTIDEShowLevel::AlwaysShowDifferenceDialog(bool folders) {
    return folders ? g_alwaysShowFolderDialog.load() : g_alwaysShowFileDialog.load();
}

// The conditional expression yields a reference to one of the two atomics, so the store reaches
// the global itself.
void CQSTIDEShowLevel::SetAlwaysShowDifferenceDialog(bool folders, bool always) {
    (folders ? g_alwaysShowFolderDialog : g_alwaysShowFileDialog).store(always);
}

std::string CQSTIDEShowLevel::GetDiffToolPath(std::string& path, int& isTool) {
    return GetExternalDiffToolPath(path, &isTool);
}

std::string CQSTIDEShowLevel::BuildDiffArguments() {
    return BuildDiffToolArguments();
}

std::string CQSTIDEShowLevel::BuildCompareWithResultArguments() {
    return BuildCompareWithResultToolArguments();
}

// Builds the tool's arguments in one of two forms. A tool path that is not empty and not
// Seamwright gets the folder template with its four placeholders replaced; otherwise the fixed
// form below is used. ShowProjectDifference() passes the paths it was asked for as labels, because
// the folders may be temporary copies whose names would tell the user nothing.
std::vector<std::string> CQSTIDEShowLevel::BuildProjectDiffArguments(
    const std::string& toolPath, const std::string& folderTemplate, bool recursive,
    const std::string& firstFolder, const std::string& secondFolder, const std::string& firstLabel,
    const std::string& secondLabel) {
    const std::string tool = Trimmed(toolPath);
    const std::string first = TrimmedFolder(firstFolder);
    const std::string second = TrimmedFolder(secondFolder);
    const std::string left = TrimmedFolder(firstLabel);
    const std::string right = TrimmedFolder(secondLabel);
    if (!tool.empty() && !IsSeamwrightPath(tool)) {
        return platform::ExpandArgumentTemplate(folderTemplate, {{kPlaceholderFirstDir, first},
                                                                 {kPlaceholderSecondDir, second},
                                                                 {kPlaceholderFirstLabel, left},
                                                                 {kPlaceholderSecondLabel, right}});
    }
    // With recursive set, folders /t/1 and /t/2 and labels $/a and $/b this gives -r, /t/1, /t/2,
    // -LeftLabel, $/a, -RightLabel, $/b. They stay separate elements, so a blank inside a path
    // does not split it here.
    std::vector<std::string> arguments;
    if (recursive) {
        arguments.push_back("-r");
    }
    arguments.insert(arguments.end(), {first, second, "-LeftLabel", left, "-RightLabel", right});
    return arguments;
}

// Paths and versions are copied into request, which the dialog rules are given. After the dialog
// the comparison reads request and no longer the arguments, so what is chosen there takes effect.
bool CQSTIDEShowLevel::Diff(const std::string& firstPath, int firstVersion,
                            const std::string& secondPath, int secondVersion, bool isFolder,
                            HostWindow window, std::string& message) {
    const HostWindow owner = ParentOr(window);
    const bool shift = WebToolUi().IsShiftDown();
    CDifferenceRequest request;
    request.firstPath = firstPath;
    request.firstVersion = firstVersion;
    request.secondPath = secondPath;
    request.secondVersion = secondVersion;
    // Without the dialog the arguments go through as they came. The versions count only for files;
    // a folder comparison takes none.
    if (!CDifferenceDialogRules::ShouldShow(isFolder, shift)) {
        return isFolder ? ShowProjectDifference(firstPath, secondPath, owner, message)
                        : ShowFileDifference(firstPath, secondPath, firstVersion, secondVersion,
                                             owner, message);
    }
    CDifferenceDialogRules rules(this, isFolder, request);
    // Leaving the dialog without a go-ahead is not an error: the call returns true and message
    // stays as it was.
    if (!WebToolUi().RunDifferenceDialog(rules, owner)) {
        return true;
    }
    if (isFolder) {
        return ShowProjectDifference(request.firstPath, request.secondPath, owner, message);
    }
    return ShowFileDifference(request.firstPath, request.secondPath, request.firstVersion,
                              request.secondVersion, owner, message);
}

// Version 0 on a server path stands for "not chosen" and is replaced by the cached version. For
// server paths with versions 0 and 3, only the first is looked up. A local path skips the lookup
// and keeps its number.
bool CQSTIDEShowLevel::ShowFileDifference(const std::string& firstPath,
                                          const std::string& secondPath, int firstVersion,
                                          int secondVersion, HostWindow window,
                                          std::string& message) {
    SetStatusText(window, kTextFilesDifference);
    int first = firstVersion;
    int second = secondVersion;
    // The order of the tests matters: the lookup runs only for a server path without a version,
    // and only its failure ends the call. The reason is then taken from m_lastMessage, as the
    // lookup is given no message to fill.
    if (!IsLocalPath(firstPath) && first == 0 && !GetCachedVersion(firstPath, first)) {
        message = m_lastMessage;
        return false;
    }
    if (!IsLocalPath(secondPath) && second == 0 && !GetCachedVersion(secondPath, second)) {
        message = m_lastMessage;
        return false;
    }
    return CompareFiles(firstPath, first, secondPath, second, window, message);
}

// Chooses one of three operations by whether both sides, neither or just one is local. In the
// mixed case the caller's order does not decide the sides: with a server path at version 4 first
// and a local file second, localFile is secondPath, serverPath is firstPath and version is 4.
bool CQSTIDEShowLevel::CompareFiles(const std::string& firstPath, int firstVersion,
                                    const std::string& secondPath, int secondVersion,
                                    HostWindow /*window*/, std::string& message) {
    const CClientSettings settings = CClientSettings::Loaded();
    const std::string arguments = BuildDiffArguments();
    std::string tool;
    GetExternalDiffToolPath(tool);
    const bool firstLocal = IsLocalPath(firstPath);
    const bool secondLocal = IsLocalPath(secondPath);
    COperationResult outcome;
    const CDifferenceTool program{.program = tool, .argumentTemplate = arguments};
    if (firstLocal && secondLocal) {
        // Versions play no part between two local files, so they are not passed on.
        outcome = RunShowLocalDifference(CLocalDifferenceOptions{
            .firstFile = firstPath, .secondFile = secondPath, .tool = program});
    } else if (!firstLocal && !secondLocal) {
        outcome =
            RunShowVersionDifference(CVersionDifferenceOptions{.firstPath = firstPath,
                                                               .firstVersion = firstVersion,
                                                               .secondPath = secondPath,
                                                               .secondVersion = secondVersion,
                                                               .endOfLine = EndOfLineOf(settings),
                                                               .tool = program});
    } else {
        // The local file on the right, the server version on the left.
        outcome = RunShowFileDifference(
            CFileDifferenceOptions{.localFile = firstLocal ? firstPath : secondPath,
                                   .serverPath = firstLocal ? secondPath : firstPath,
                                   .version = firstLocal ? secondVersion : firstVersion,
                                   .endOfLine = EndOfLineOf(settings),
                                   .tool = program});
    }
    // The operation's text is handed over on success too; the return value alone tells the two
    // apart.
    message = outcome.message;
    return outcome.status == kStatusSuccess;
}

// Turns both sides into local folders, runs the tool on them, waits for its end and then removes
// what was fetched. A local side is used in place; a server side is replaced by a fresh copy below
// root.
bool CQSTIDEShowLevel::ShowProjectDifference(const std::string& firstPath,
                                             const std::string& secondPath, HostWindow window,
                                             std::string& message) {
    const CClientSettings settings = CClientSettings::Loaded();
    std::string tool;
    GetExternalDiffToolPath(tool);
    // Tested before anything is fetched, so a missing tool costs no transfer.
    if (tool.empty()) {
        message = kTextNoDiffTool;
        return false;
    }
    std::string base = GetTempFolder();
    // The second call runs only when GetTempFolder() gives nothing. It works on the same variable,
    // and an answer of 0 ends the comparison.
    if (base.empty() && ValidateTempFolderByLevels(base) == 0) {
        message = kTextNoDiffTool;
        return false;
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // The thread id keeps comparisons on different threads in separate trees, so the removal at
    // the end of one does not take away folders another is still showing. With base "/tmp" and
    // thread 4711 the root is "/tmp/4711".
    const std::string root = base + "/" + std::to_string(gettid());
    // Holds root by reference, so it must not be used after this call ends. The error code version
    // is used so that a file that cannot be removed does not throw and change the outcome.
    const auto removeRoot = [&root] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    };
    SetStatusText(window, kTextProjectsDifference);

    const bool recursive = settings.GetRecursive() != 0;
    // These are copies: the loop overwrites server paths with local folders, while firstPath and
    // secondPath stay unchanged to serve as labels.
    std::string folders[2] = {firstPath, secondPath};
    for (std::string& side : folders) {
        if (IsLocalPath(side)) {
            continue;
        }
        const std::string serverPath = NormalizeServerPath(side);
        // The counter keeps the two sides apart even if Now() gives the same value for both. Root
        // /tmp/4711, a Now() of 100 and counter 7 give /tmp/4711/100/7.
        const std::string folder = root + "/" + std::to_string(m_cache.Now()) + "/" +
                                   std::to_string(++g_comparisonFolderCounter);
        std::string mergeTool;
        GetExternalDiffToolPath(mergeTool);
        const COperationResult got = RunGetLatest(
            CProjectSelection{
                .projectPath = serverPath, .localFolder = folder, .recursive = recursive},
            CGetOptions{.makeWritable = true,
                        .writableFile = WritableFileAnswerOf(settings),
                        .endOfLine = EndOfLineOf(settings),
                        .fileTime = FileTimeModeOf(settings),
                        .mergeTool = mergeTool,
                        .mergeArguments = BuildMergeToolArguments()});
        message = got.message;
        // Both sides lie below root, so a failure on the second also clears away the first.
        if (got.status != kStatusSuccess) {
            removeRoot();
            return false;
        }
        // The tool needs a folder to open even if the get made none. A folder that is already
        // there is no error for create_directories().
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        if (!recursive) {
            // The sub-projects show as empty folders.
            CProjectInfoArray subProjects;
            GetProjectTreeCache().GetSubProjects(serverPath, subProjects);
            for (const CProjectInfo& project : subProjects) {
                // These names are joined to a local path. An empty name or "." would mean the
                // folder itself, ".." its parent, and a name with a slash something that is not a
                // direct child, so all of these are skipped.
                if (!project.name.empty() && project.name.find('/') == std::string::npos &&
                    project.name != "." && project.name != "..") {
                    std::filesystem::create_directories(
                        folder + "/" + platform::LocalName(project.name), ignored);
                }
            }
        }
        // side is a reference, so this changes the array that the arguments are built from.
        side = folder;
    }

    const std::vector<std::string> arguments =
        BuildProjectDiffArguments(tool, settings.GetDiffDirArguments(), recursive, folders[0],
                                  folders[1], firstPath, secondPath);
    WebToolUi().NoteProgramStarted(tool, arguments);
    platform::CChildProcess child;
    if (platform::SpawnProcess(tool, arguments, child) == 0) {
        int exitCode = 0;
        // Returns once the tool has ended (or cannot be waited for); its exit code says
        // nothing the user has not seen in its window.
        static_cast<void>(platform::WaitForProcess(child, exitCode));
    }
    // Has to stay after the wait, because the tool reads the fetched folders for as long as its
    // window is open.
    removeRoot();
    return true;
}

// Kind 1 compares the first selected item with secondPath, kind 2 the first two selected items.
// Another kind, or too few paths, does nothing and returns true. Both versions go to Diff() as 0,
// so a file comparison later takes the cached ones.
bool CQSTIDEShowLevel::ShowDiffFeature(const std::vector<std::string>& serverPaths,
                                       const std::string& secondPath, int kind,
                                       std::string& message) {
    if (kind == 1 && !serverPaths.empty()) {
        CItemCacheEntry entry;
        // An item the cache lookup does not find ends the call quietly, with true and no text.
        if (!m_cache.Lookup(serverPaths.front(), entry)) {
            return true;
        }
        return Diff(entry.key, 0, secondPath, 0, entry.isFolder != 0, nullptr, message);
    }
    if (kind == 2 && serverPaths.size() >= 2) {
        CItemCacheEntry first;
        CItemCacheEntry second;
        if (!m_cache.Lookup(serverPaths[0], first) || !m_cache.Lookup(serverPaths[1], second)) {
            return true;
        }
        // The kind of the first item decides for both sides whether files or folders are compared.
        if (!Diff(first.key, 0, second.key, 0, first.isFolder != 0, nullptr, message)) {
            // m_lastMessage only fills a gap: a reason that Diff() has already given is kept.
            if (!m_lastMessage.empty() && message.empty()) {
                message = m_lastMessage;
            }
            return false;
        }
    }
    return true;
}

// Works through the paths one by one, with an options dialog for each item found. An item that is
// not found, or whose dialog is cancelled, is skipped and the next one follows; a query that fails
// shows no window and does not stop the loop either.
bool CQSTIDEShowLevel::ShowHistory(const std::vector<std::string>& serverPaths,
                                   const std::vector<std::string>& localPaths,
                                   std::string& message) {
    const HostWindow owner = ParentOr(nullptr);
    for (std::size_t i = 0; i < serverPaths.size(); ++i) {
        CItemCacheEntry entry;
        if (!m_cache.Lookup(serverPaths[i], entry)) {
            continue;
        }
        // localPaths may be shorter than serverPaths; an item beyond its end gets an empty local
        // path.
        const std::string localPath = i < localPaths.size() ? localPaths[i] : std::string();
        // Built anew in each round, so the choices made for one item do not carry over to the next
        // dialog.
        CHistoryOptions options =
            InitialHistoryOptions(platform::COleDateTime::GetCurrentTime(), entry.isFolder != 0);
        bool cancelled = false;
        if (entry.isFolder != 0) {
            if (!WebToolUi().RunHistoryOptionsDialog(true, options, owner)) {
                continue;
            }
            CProjectHistoryWindowData data;
            data.serverPath = entry.key;
            data.localFolder = localPath;
            SetStatusText(owner, kTextProjectHistory);
            // Dates count in days, so adding 1.0 moves the upper limit on by one day. A limit of
            // 10 May 00:00 becomes 11 May 00:00, which lets in what happened during the 10th.
            if (RunGetProjectHistory(
                    CProjectHistoryQuery{.projectPath = entry.key,
                                         .recursive = options.recursive != 0,
                                         .withFileHistory = options.includeFileHistories != 0,
                                         .user = options.userFilter,
                                         .from = options.from,
                                         .to = options.to + 1.0},
                    data.entries, cancelled, message) == kStatusSuccess) {
                // Moving hands the entries over without a copy; data must not be read after this
                // line.
                CProjectHistoryRules rules(*this, std::move(data));
                WebToolUi().ShowProjectHistory(rules, owner);
            }
        } else {
            if (!WebToolUi().RunHistoryOptionsDialog(false, options, owner)) {
                continue;
            }
            CFileHistoryWindowData data;
            data.serverPath = entry.key;
            data.localPath = localPath;
            // Set as soon as the cached entry holds a check-out record, whoever made it.
            data.checkedOut = entry.checkOuts.empty() ? 0 : 1;
            SetStatusText(owner, kTextFileHistory);
            bool filtered = false;
            if (RunGetFileHistory(CFileHistoryQuery{.filePath = entry.key,
                                                    .user = options.userFilter,
                                                    .from = options.from,
                                                    .to = options.to + 1.0},
                                  filtered, data.entries, cancelled, message) == kStatusSuccess) {
                CFileHistoryRules rules(*this, std::move(data));
                WebToolUi().ShowFileHistory(rules, owner);
            }
        }
    }
    return true;
}

// Shows one sheet after another. The first failure ends the call, by which time the sheets of
// earlier paths have already been shown. Unlike ShowHistory(), a path the lookup does not find is
// a failure here.
bool CQSTIDEShowLevel::ShowProperties(const std::vector<std::string>& serverPaths,
                                      std::string& message) {
    const HostWindow owner = ParentOr(nullptr);
    for (const std::string& path : serverPaths) {
        CItemCacheEntry entry;
        if (!m_cache.Lookup(path, entry)) {
            return false;
        }
        CItemPropertySheetData data;
        data.caption = "Properties of " + entry.key;
        data.isFolder = entry.isFolder != 0;
        data.name = entry.key;
        SetStatusText(owner, kTextProperties);
        // Item data and check-out list have stamps of their own, so each is fetched only when its
        // own stamp is stale. The sheet's fields are filled after this step so that they show the
        // refreshed entry.
        if (!m_cache.IsFresh(entry.infoStamp) &&
            !FetchItemInfo(entry.key, entry, entry.isFolder != 0, message)) {
            return false;
        }
        data.comment = entry.comment;
        data.date = entry.date.IsValid() ? entry.date.Format() : std::string();
        data.version = std::to_string(entry.version);
        if (data.isFolder) {
            data.files = std::to_string(entry.files);
            data.deletedFiles = std::to_string(entry.deletedFiles);
            data.subProjects = std::to_string(entry.subProjects);
            data.deletedSubProjects = std::to_string(entry.deletedSubProjects);
            data.projectPath = entry.key;
            if (!FetchDeletedItems(entry, data.deletedItems, message)) {
                return false;
            }
        } else {
            data.typeText = entry.typeText;
            data.size = std::to_string(entry.size) + "bytes";
            // Must come before the loop and LatestCheckOut() below, which both read
            // entry.checkOuts.
            if (!m_cache.IsFresh(entry.checkOutStamp) &&
                !FetchCheckOutList(entry.key, entry, message)) {
                return false;
            }
            for (const CCheckOutStatusEntry& record : entry.checkOuts) {
                data.checkOutUsers.push_back(record.user);
            }
            // The sheet lists all users but gives details of one check-out only. With no
            // check-outs the pointer is null and the detail fields stay as they were created.
            if (const CCheckOutStatusEntry* latest = LatestCheckOut(entry.checkOuts)) {
                data.checkOutName = latest->name;
                data.checkOutProject = latest->project;
                data.checkOutVersion = std::to_string(latest->version);
                data.checkOutDate = latest->date.IsValid() ? latest->date.Format() : std::string();
                data.checkOutComment = latest->comment;
            }
            if (!FetchLinks(entry, data.links, message)) {
                return false;
            }
        }
        CItemPropertySheetRules rules(this, std::move(data));
        WebToolUi().ShowPropertySheet(rules, owner);
    }
    return true;
}

// The rules object carries the whole exchange with the sheet. Nothing is read back here, so the
// answer is true however the sheet is closed.
bool CQSTIDEShowLevel::ShowOptions() {
    COptionsPagesRules rules(this);
    WebToolUi().RunOptionsSheet(rules, ParentOr(nullptr));
    return true;
}

}  // namespace qst
