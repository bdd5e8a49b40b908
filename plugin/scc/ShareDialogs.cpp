/*
 * Lets the user take files or a whole project from the browsed part of the server's tree into one
 * fixed target project, and keeps what was shared for the caller. Opening, expanding and
 * refreshing go through Refresh, which runs the engine's operation and then lets the view refill
 * its tree; rows are read afterwards from the engine's project tree cache. The target's items are
 * held apart from the browsed ones, so OnOpen has to run before FileRows if files already in the
 * target are to be left out. The second class checks the name and comment for a project share
 * before it stores them.
 */
#include "plugin/scc/ShareDialogs.h"

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/net/CommentLimit.h"
#include "platform/AsciiCase.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

constexpr char kRoot[] = "$/";

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone gives an empty string; going on with npos as the start would make
    // substr throw.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Adds a slash only where one is missing: "$/" and "a" give "$/a", "$/a" and "b" give "$/a/b". The
// project must not be empty, because its last character is read.
std::string Child(const std::string& project, const std::string& name) {
    return project == kRoot ? kRoot + name
                            : (project.back() == '/' ? project : project + "/") + name;
}

// True when ancestor is path itself or one of its ancestors (ASCII case ignored, as the
// server compares).
bool IsSameOrAncestor(const std::string& ancestor, const std::string& path) {
    if (platform::EqualsNoCaseAscii(ancestor, path)) {
        return true;
    }
    // The slash test keeps siblings apart: "$/Web" is no ancestor of "$/Website", whose sixth
    // character is "s". The size test comes first so that the index stays in range. "$/" matches
    // nothing below it here, as its slash is already part of the prefix, so callers test for the
    // root themselves.
    return path.size() > ancestor.size() &&
           platform::EqualsNoCaseAscii(path.substr(0, ancestor.size()), ancestor) &&
           path[ancestor.size()] == '/';
}

}  // namespace

CShareDialogRules::CShareDialogRules(CQSTSccEngine& engine, std::string targetProject)
    : m_engine(engine), m_target(std::move(targetProject)), m_browsed(m_target) {
    m_fileTypes = FileTypeChoiceTexts(CClientSettings::Loaded().GetFileTypeGroups());
}

CProjectTreeCache& CShareDialogRules::Cache() {
    return m_engine.GetProjectTreeCache();
}

int CShareDialogRules::Refresh(const std::string& projectPath, const Refill& refill) {
    bool cancelled = false;
    std::string message;
    m_engine.SetParentWindow(m_window);
    const int status = m_engine.RunRefreshProject(projectPath, cancelled, message);
    // Callers with no tree to refill pass an empty function, and calling that would throw.
    if (status == kStatusSuccess && refill) {
        refill(projectPath);
    }
    return status;
}

void CShareDialogRules::ReadTargetItems() {
    m_targetItems.clear();
    m_engine.GetProjectTreeCache().GetProjectItems(m_target, m_targetItems);
}

void CShareDialogRules::OnOpen() {
    if (m_engine.GetProjectTreeCache().IsProjectTreeLoaded(m_target) == 0) {
        Refresh(m_target, {});
    }
    ReadTargetItems();
}

void CShareDialogRules::OnExpanded(const std::string& projectPath, const Refill& refill) {
    if (m_engine.GetProjectTreeCache().IsProjectTreeLoaded(projectPath) == 0) {
        Refresh(projectPath, refill);
    }
}

void CShareDialogRules::OnRefresh(const Refill& refill) {
    Refresh(m_browsed, refill);
}

std::vector<CShareDialogRules::FileRow> CShareDialogRules::FileRows(const std::string& filter,
                                                                    const Refill& refill) {
    CProjectTreeCache& cache = m_engine.GetProjectTreeCache();
    if (!cache.GetProjectInfo(m_browsed).subProjectsFetched) {
        // The refresh, and the refill with it, finishes before the rows are read. If it fails, the
        // rows come from what the cache already holds.
        Refresh(m_browsed, refill);
    }
    CFileItemInfoArray items;
    cache.GetProjectItems(m_browsed, items);
    std::vector<FileRow> rows;
    for (const CFileItemInfo& item : items) {
        if (!CClientUiTools::MatchFileTypeFilter(item.name, filter)) {
            continue;
        }
        bool inTarget = false;
        for (const CFileItemInfo& held : m_targetItems) {
            if (platform::EqualsNoCaseAscii(held.name, item.name)) {
                inTarget = true;
                break;
            }
        }
        if (!inTarget) {
            rows.push_back({item.name, item.iconCode});
        }
    }
    return rows;
}

bool CShareDialogRules::OnShareFiles(const std::vector<std::string>& names, bool branch) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(Child(m_browsed, name));
    }
    if (paths.empty()) {
        return false;
    }
    m_engine.SetParentWindow(m_window);
    const COperationResult shared = m_engine.RunShareFiles(CShareFilesOptions{
        .targetProject = m_target, .filePaths = paths, .branch = branch, .comment = std::string()});
    // A cancelled share is no error: it shows no message and goes on below, so files that were
    // shared before the cancel are still recorded and the result is true.
    if (shared.status != kStatusSuccess && !shared.cancelled) {
        SccUi().ShowMessageBox(shared.message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    for (const COperationResultItem& result : shared.files) {
        if (result.status == kStatusSuccess) {
            // The recorded path lies under the target, since the caller wants the new place of the
            // file and not the one it was shared from.
            m_sharedFiles.push_back(Child(m_target, GetProjectItemName(result.itemName)));
        }
    }
    bool cancelled = false;
    std::string message;
    m_engine.SetParentWindow(m_window);
    m_engine.RunRefreshFileList(m_target, cancelled, message);
    // Read again so that the next FileRows leaves out the files just shared.
    ReadTargetItems();
    return true;
}

std::string CShareDialogRules::ProposedProjectName() const {
    return GetProjectItemName(m_browsed);
}

bool CShareDialogRules::OnShareProject(const std::string& name, const std::string& comment,
                                       bool recursive, bool branch, const Refill& refill) {
    const std::string newPath = Child(m_target, Trimmed(name));
    // Only a recursive share can run into its own result. With "$/a" browsed, the targets "$/a"
    // and "$/a/b" are refused, while "$/ab" is accepted. The root has its own test because
    // IsSameOrAncestor does not report it for projects below it.
    if (recursive && (m_browsed == kRoot || IsSameOrAncestor(m_browsed, m_target))) {
        SccUi().ShowMessageBox(kTextShareUnderDescendant, MessageBoxIcon::error,
                               MessageBoxButtons::ok);
        return false;
    }
    m_engine.SetParentWindow(m_window);
    if (m_engine
            .RunShareProject(CShareProjectOptions{.projectToShare = m_browsed,
                                                  .targetProject = newPath,
                                                  .branchAfterShare = branch,
                                                  .recursive = recursive,
                                                  .comment = comment})
            .status != kStatusSuccess) {
        return false;
    }
    m_sharedProjects.push_back(newPath);
    Refresh(m_browsed, refill);
    Refresh(m_target, {});
    return true;
}

CShareNewNameRules::CShareNewNameRules(std::string proposedName)
    : m_proposed(std::move(proposedName)) {
    m_recursive = CClientSettings::Loaded().GetRecursive() != 0;
}

bool CShareNewNameRules::OnOk(const std::string& name, const std::string& comment, bool recursive) {
    std::string message;
    if (!ValidateSccProjectName(name, message)) {
        SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    // A comment the share request cannot carry is refused whole, never cut.
    if (const std::string why = CommentRefusal(comment); !why.empty()) {
        SccUi().ShowMessageBox(why, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    // The members are set only after both checks, so a refused OK leaves the earlier values as
    // they were.
    m_name = Trimmed(name);
    m_comment = comment;
    m_recursiveChosen = recursive;
    return true;
}

}  // namespace qst
