#pragma once

// The rules of the provider's Share dialog, which SccAddFromScc shows: the user browses the
// server's project tree and shares files of the browsed project, or the browsed project
// itself under a new name, into one target project (the IDE project's). The dialog keeps
// what it shared; the caller gets those files and projects afterwards.

#include <functional>
#include <string>
#include <vector>

#include "client/records/FileItem.h"
#include "plugin/scc/ProviderCore.h"

namespace qst {

class CProjectTreeCache;

inline constexpr unsigned kShareHelpId = 1070;
inline constexpr unsigned kShareNewNameHelpId = 1078;
inline constexpr char kTextShareUnderDescendant[] = "A project cannot be shared under a descendant";

class CShareDialogRules {
public:
    // Refills the tree down to a project once the server gave its sub-projects.
    using Refill = std::function<void(const std::string& projectPath)>;

    CShareDialogRules(CQSTSccEngine& engine, std::string targetProject);
    // The dialog's own window: the parent of the operations' progress dialogs.
    void SetWindow(HostWindow window) { m_window = window; }

    // "Share With " and the target.
    std::string Caption() const { return "Share With " + m_target; }
    const std::string& Target() const { return m_target; }
    CProjectTreeCache& Cache();
    const std::string& BrowsedProject() const { return m_browsed; }
    // The file types of the settings, as "name (patterns)" ("All Files (*.*)" when the
    // settings have none); the first is selected.
    const std::vector<std::string>& FileTypes() const { return m_fileTypes; }

    // Opening: the target's project is refreshed first when its sub-projects were never
    // fetched; its items are read from the cache.
    void OnOpen();
    // The tree's selection: the project browsed from now on.
    void OnBrowse(const std::string& projectPath) { m_browsed = projectPath; }
    // An opened or closed tree item: its project refreshed when never fetched.
    void OnExpanded(const std::string& projectPath, const Refill& refill);
    // "&Refresh": the browsed project refreshed.
    void OnRefresh(const Refill& refill);

    struct FileRow {
        std::string name;
        // The item's check-out code, the row's image.
        int image = 0;
        bool operator==(const FileRow&) const = default;
    };
    // The rows of the browsed project under the file-type filter, leaving out every file
    // the target already holds (names compared without regard to case). A project the
    // cache knows nothing below is refreshed first.
    std::vector<FileRow> FileRows(const std::string& filter, const Refill& refill);

    // "&Share" with rows selected in the list: the named files of the browsed project shared
    // into the target. True when the share ran (each shared file is recorded, and the
    // target's list read again from the server); false after the engine's message.
    bool OnShareFiles(const std::vector<std::string>& names, bool branch);
    // "&Share" with the tree in focus: the name proposed for the browsed project.
    std::string ProposedProjectName() const;
    // The browsed project shared into the target under name (trimmed). A recursive share of
    // "$/", of the target itself or of an ancestor of the target is refused with a message
    // before any request. True when shared.
    bool OnShareProject(const std::string& name, const std::string& comment, bool recursive,
                        bool branch, const Refill& refill);

    // Server paths of the files shared into the target, and of the projects made by sharing.
    const std::vector<std::string>& SharedFiles() const { return m_sharedFiles; }
    const std::vector<std::string>& SharedProjects() const { return m_sharedProjects; }

private:
    // Refreshes a project; on success refill runs for it. The result of the refresh, which
    // callers may drop: a failure shows its line in the progress view, and the dialog goes
    // on with what the cache holds.
    int Refresh(const std::string& projectPath, const Refill& refill);
    void ReadTargetItems();

    CQSTSccEngine& m_engine;
    HostWindow m_window = nullptr;
    std::string m_target;
    std::string m_browsed;
    std::vector<std::string> m_fileTypes;
    CFileItemInfoArray m_targetItems;
    std::vector<std::string> m_sharedFiles;
    std::vector<std::string> m_sharedProjects;
};

// The name dialog of a project share: the new name, a comment and "&Recursive" (preset
// from the "Recursive" setting).
class CShareNewNameRules {
public:
    explicit CShareNewNameRules(std::string proposedName);
    const std::string& ProposedName() const { return m_proposed; }
    bool InitialRecursive() const { return m_recursive; }
    // "OK": true when the name is one a project may have and the share request can carry the
    // comment; false after the reason.
    bool OnOk(const std::string& name, const std::string& comment, bool recursive);

    std::string m_name;
    std::string m_comment;
    bool m_recursiveChosen = false;

private:
    std::string m_proposed;
    bool m_recursive = false;
};

}  // namespace qst
