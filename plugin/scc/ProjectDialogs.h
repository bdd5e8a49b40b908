#pragma once

// The project tree of the provider's project dialogs (Add to SourceSafe Project, Select
// Project from SourceSafe, Get Project from SourceSafe to Local): the current project, and
// the loading of a level of the tree, which asks the server for a project's sub-projects
// only the first time the level is opened, or whenever the user asks for a refresh. The
// dialogs' own rules are CAddToServerProjectRules and CGetProjectToLocalRules
// (ProjectBinding.h).

#include <functional>
#include <string>

#include "plugin/scc/ProviderCore.h"

namespace qst {

class CProjectTreeCache;

inline constexpr unsigned kAddToServerProjectHelpId = 1002;
inline constexpr unsigned kGetProjectToLocalHelpId = 1003;
inline constexpr unsigned kSelectProjectHelpId = 1058;

class CProjectTreeBrowser {
public:
    // The tree starts at "$/".
    explicit CProjectTreeBrowser(CQSTSccEngine& engine);
    // The dialog's own window: the parent of the fetches' progress dialogs.
    void SetWindow(HostWindow window) { m_window = window; }

    CProjectTreeCache& Cache();
    // The project of the selected item, as the path label shows it.
    const std::string& CurrentPath() const { return m_currentPath; }
    void OnSelectionChanged(const std::string& path) { m_currentPath = path; }

    // Whether opening the level at path asks the server: its sub-projects were never
    // fetched.
    bool NeedsFetch(const std::string& path) const;
    // Loads the level at path: nothing when its sub-projects were fetched, unless forced.
    // Otherwise the server's two levels below it are fetched, the project is marked fetched
    // and refill is called with the path (to fill the tree down to it). True when fetched;
    // a failed fetch changes nothing (its message went to the progress dialog and the IDE).
    bool LoadLevel(const std::string& path, bool forced,
                   const std::function<void(const std::string&)>& refill);

private:
    CQSTSccEngine& m_engine;
    HostWindow m_window = nullptr;
    std::string m_currentPath = "$/";
};

}  // namespace qst
