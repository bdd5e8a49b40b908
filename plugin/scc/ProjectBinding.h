#pragma once

// How an IDE binds its projects to server projects: the four project exports (open a
// project, pick or create one for a local folder, find a free sub-project name, the parent
// of a project), the project path text that leads the provider back to the same server and
// database, the creation of missing project levels and the mapping of a local folder to its
// server project, and the rules of the two project dialogs of SccGetProjPath.

#include <string>
#include <vector>

#include "plugin/scc/ProviderCore.h"

namespace qst {
class CProjectTreeCache;
}

namespace qst {

// The longest project path handed back to the IDE.
inline constexpr std::size_t kMaxIdeProjectPathLength = 260;
// The project path text is handed back only this short.
inline constexpr std::size_t kMaxAuxPathTextLength = 30;
inline constexpr std::size_t kMaxUserNameLength = 30;

// "HOST:PORT:DATABASE" of the IDE's auxiliary project path.
struct AuxProjectPath {
    std::string host;
    int port = 0;
    std::string database;
};

// Cuts the text at every separator: each piece before a separator (empty ones too), then
// the rest when it is not empty.
void SplitString(const std::string& text, char separator, std::vector<std::string>& pieces);
// Exactly three pieces with a port (leading digits, 16 bits) other than 0 and a database.
[[nodiscard]] bool ParseAuxProjPath(const std::string& text, AuxProjectPath& aux);
// "host:port:database" of the provider's connection and login.
std::string ProjectPathText(const CQSTSccProviderState& state);
// "The length of the project ... is greater than ..." for a path too long for the IDE.
std::string ProjectPathTooLongText(const std::string& path);

// Makes every level of projectPath below basePath exist on the server, asking only about
// levels the status cache does not know, and records them as known. False on a failed,
// cancelled or refused check or creation (message holds the server's text).
[[nodiscard]] bool EnsureServerProjectPath(HostWindow window, const std::string& basePath,
                                           const std::string& projectPath, CQSTSccEngine& engine,
                                           std::string& message, CSccStatusCache& cache,
                                           const std::string& comment);
// The server project of a local folder, from the bound project's local folder and server
// project: the levels of the folder below (or beside) the project folder appended to (or
// climbed from) the server project, each level below in its name's server form
// (platform/LocalNames.h). With create set, a folder inside the project folder gets its
// missing levels created; one outside must exist. False when it does not map (also when a
// level's name holds a character the server's names cannot hold).
[[nodiscard]] bool MapLocalFolderToServerProject(HostWindow window,
                                                 const std::string& projectFolder,
                                                 const std::string& folder,
                                                 const std::string& serverProject,
                                                 std::string& serverPath, CQSTSccEngine& engine,
                                                 CSccStatusCache& cache, bool create);

// Reports the cached files, then the sub-projects (each followed by its own walk) of a
// project to the callback, as paths below the local folder (which ends with "/") in the
// names' local forms. 0, or the first result of the callback other than 0 and 1.
int PopulateDirTree(const CProjectTreeCache& cache, const std::string& project,
                    const std::string& localFolder, POPDIRLISTFUNC callback, void* callerData);

// ---- The rules of the project dialogs of SccGetProjPath ------------------------------------

// "Add to SourceSafe Project": the project under which the IDE's project goes, with an
// optional new sub-project name that the dialog creates when the user agrees.
class CAddToServerProjectRules {
public:
    CAddToServerProjectRules(CQSTSccEngine& engine, const std::string& proposedName,
                             HostWindow window);
    // The dialog's own window: the parent of the creation's progress dialog.
    void SetWindow(HostWindow window) { m_window = window; }
    const std::string& ProposedName() const { return m_proposedName; }
    CQSTSccEngine& Engine() { return m_engine; }
    // "&Create" is enabled for a name that is not blank.
    static bool CreateEnabled(const std::string& name);
    // "&Create": the typed name (blanks and a leading "$" dropped) created below the
    // selected project. True with the new project's path; false after a message box (a
    // refused name, or "Can't create project " and the path).
    bool OnCreate(const std::string& projectPath, const std::string& name, std::string& newPath);
    // "OK" with the selected project and the typed name: true when the dialog may end.
    bool OnOk(const std::string& projectPath, const std::string& name);

    std::string m_projectPath;
    std::string m_name;
    int m_created = 0;

private:
    CQSTSccEngine& m_engine;
    std::string m_proposedName;
    HostWindow m_window;
};

// "Get Project from SourceSafe to Local": a server project and the local folder for it.
class CGetProjectToLocalRules {
public:
    CGetProjectToLocalRules(const std::string& folder, bool folderMayChange);
    const std::string& ProposedFolder() const { return m_proposedFolder; }
    bool FolderMayChange() const { return m_folderMayChange; }
    // OK is enabled for a folder that is not blank.
    static bool OkEnabled(const std::string& folder);
    // The folder shown once a project is selected: the project's working folder when the
    // folder may change, else the folder as it is.
    std::string FolderForProject(const CProjectTreeCache& cache, const std::string& projectPath,
                                 const std::string& folder) const;
    // "OK": the folder (blanks and trailing "/" dropped, "/" itself kept) and the project
    // path ("$/" kept, else without trailing "/"). False for an empty folder, and after a
    // message box for one that is not an absolute POSIX path.
    bool OnOk(const std::string& projectPath, const std::string& folder);

    std::string m_projectPath;
    std::string m_folder;

private:
    std::string m_proposedFolder;
    bool m_folderMayChange;
};

// ---- The export workers (run under the guard) ---------------------------------------------

[[nodiscard]] SCCRTN SccOpenProjectImpl(CQSTSccContext& context, HostWindow window, char* user,
                                        char* projectName, const std::string& localProject,
                                        char* auxPath, const std::string& comment,
                                        LPTEXTOUTPROC textOut, std::int32_t flags);
[[nodiscard]] SCCRTN SccGetProjPathImpl(CQSTSccContext& context, HostWindow window, char* user,
                                        char* projectName, char* localPath, char* auxPath,
                                        bool allowChangePath, int* isNew);
[[nodiscard]] SCCRTN SccCreateSubProjectImpl(CQSTSccContext& context, HostWindow window, char* user,
                                             const std::string& parentProject,
                                             const std::string& subProjectName, char* auxPath,
                                             char* subProjectPath);
[[nodiscard]] SCCRTN SccPopulateDirListImpl(CQSTSccContext& context, std::int32_t folderCount,
                                            const char** folders, POPDIRLISTFUNC callback,
                                            void* callerData, std::int32_t flags);
[[nodiscard]] SCCRTN SccGetParentProjectPathImpl(CQSTSccContext& context, HostWindow window,
                                                 char* user, const std::string& projectPath,
                                                 char* auxPath, char* parentPath);

}  // namespace qst
