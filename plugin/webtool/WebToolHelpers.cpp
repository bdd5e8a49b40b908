/*
 * Finds the explorer's installed files, opens help at a dialog's topic, tidies and checks paths,
 * and loads the project-tree cache. ShowHelpTopic combines the topic lookup with a fresh search
 * for the help file and hands both to the plug-in's interface object. LoadProjectTreeCacheOnce
 * fills a cache its caller passes in and remembers a successful load in one atomic flag for the
 * whole process. Yes/no results are returned as 1 and 0, and a reason text, where there is one,
 * goes out through a reference.
 */
#include "plugin/webtool/WebToolHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "client/foundation/ProjectTreeCache.h"
#include "platform/SystemError.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/webtool/WebToolUi.h"

namespace qst {
namespace {

constexpr char kExplorerProgramName[] = "QuillstoneExplorer";
constexpr char kHelpFileName[] = "QSTVHelp.chm";
constexpr char kDiffToolName[] = "Seamwright";
constexpr int kDefaultHelpTopic = 101;

struct HelpTopicRow {
    unsigned id;
    int topic;
};

constexpr HelpTopicRow kHelpTopics[] = {
    {1001, 417},  {1008, 3243}, {6017, 3243},  {6018, 3243}, {1050, 3101}, {1051, 3111},
    {1060, 3241}, {6013, 3241}, {1061, 32421}, {1062, 3121}, {6001, 343},  {6005, 376},
    {6006, 3234}, {6009, 3234}, {6007, 3233},  {6008, 3235}, {6010, 3493}, {6011, 3491},
    {6012, 3492}, {6014, 369},  {6015, 354},   {6019, 3231}, {6020, 3232}, {6021, 345},
    {6022, 345},  {56222, 106},
};
constexpr unsigned kConnectDialog = 1000;
constexpr int kConnectTopic = 304;
constexpr int kConnectProxyTopic = 3041;

std::atomic<bool> g_cacheLoaded{false};

}  // namespace

CInstallPaths GetInstallPaths() {
    CInstallPaths paths;
    paths.explorerProgram = FindExplorerInstallFile(kExplorerProgramName);
    paths.helpFile = FindExplorerInstallFile(kHelpFileName);
    paths.diffTool = FindExplorerInstallFile(kDiffToolName);
    return paths;
}

std::string GetExplorerProgramPath() {
    return GetInstallPaths().explorerProgram;
}

// Dialog 6017 gives 3243 from the table, dialog 1000 with sub-kind 1 gives 3041, and an id found
// in neither place gives 101.
int WebToolHelpTopic(unsigned dialogId, int subKind) {
    if (dialogId == kConnectDialog) {
        return subKind == 0 ? kConnectTopic : subKind == 1 ? kConnectProxyTopic : kDefaultHelpTopic;
    }
    for (const HelpTopicRow& row : kHelpTopics) {
        if (row.id == dialogId) {
            return row.topic;
        }
    }
    return kDefaultHelpTopic;
}

int ShowHelpTopic(HostWindow window, unsigned dialogId, int subKind) {
    const int topic = WebToolHelpTopic(dialogId, subKind);
    WebToolUi().OpenHelpTopic(GetInstallPaths().helpFile, topic, window);
    return topic;
}

std::string TrimBlanksAndSlashes(const std::string& text) {
    const auto skip = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/';
    };
    const auto first = std::find_if_not(text.begin(), text.end(), skip);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), skip).base();
    // For a text made of skipped characters alone, first is at the end and last at the beginning,
    // so this test yields an empty string instead of an inverted range.
    return first < last ? std::string(first, last) : std::string();
}

int CheckFolderExists(const std::string& path, std::string& error) {
    if (path.empty()) {
        return 0;
    }
    std::string trimmed = path;
    // The size test leaves "/" itself intact. "/a//" is looked up as "/a", while the error below
    // quotes the path as it was given.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    struct stat info {};
    if (stat(trimmed.c_str(), &info) == 0) {
        return 1;
    }
    error = "\"" + path + "\" " + platform::SystemErrorText(errno);
    return 0;
}

int EnsureFolderPathByLevels(const std::string& path) {
    return EnsureFolderPathAnyLength(path) ? 1 : 0;
}

int ValidateTempFolderByLevels(std::string& folder) {
    return ValidateTempFolderAnyLength(folder, &WebToolUi()) ? 1 : 0;
}

int LoadProjectTreeCacheOnce(CProjectTreeCache& cache, std::string& status) {
    // The flag is set by a successful reload alone, so a call after a failed one goes through the
    // file again.
    if (g_cacheLoaded.load()) {
        return 1;
    }
    if (cache.LockCacheFile(status) == 0) {
        cache.SetCurrentProject("$/");
        cache.Reset();
        return 0;
    }
    if (cache.Reload(0, status) != 0) {
        g_cacheLoaded.store(true);
    } else {
        // A failed reload still returns 1: the caller gets the empty tree, and the flag stays
        // false.
        cache.SetCurrentProject("$/");
        cache.Reset();
    }
    // Writes back only what was read or the empty tree; a cache that cannot be written is
    // read again the next time a process loads it.
    std::string saveMessage;
    static_cast<void>(cache.SaveCacheFile(saveMessage));
    cache.CloseCacheFile();
    return 1;
}

int PromptForReportFile(const std::string& filter, bool multiple, std::vector<std::string>& paths,
                        bool open, const std::string& defaultExtension) {
    return WebToolUi().PromptForReportFile(filter, multiple, open, defaultExtension, paths) ? 1 : 0;
}

}  // namespace qst
