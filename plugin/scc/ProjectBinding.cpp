/*
 * Ties an IDE project to a server project and a local folder. The export workers at the end share
 * a pattern: take the provider state, connect and log in as the aux path asks, write the user name
 * and aux path back, then do their own work. Beneath them, path helpers split, map and create
 * server paths, and the dialog rules check what the user picked before a worker copies it out. The
 * provider state carries connection and login between calls; the context carries the opened
 * project, its folder and the projects known to exist.
 */
#include "plugin/scc/ProjectBinding.h"

#include <algorithm>
#include <cctype>

#include "client/foundation/ProjectTreeCache.h"
#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

// For a text of blanks only, the first search ends at the end and the reverse one at the
// beginning, so the range test fails and the result is empty.
std::string Trimmed(const std::string& text) {
    // The cast matters: isspace is undefined for negative char values, which bytes above 127 can
    // be.
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// A path of slashes only becomes empty and "$/" becomes "$", so callers that need a root must put
// its slash back.
std::string StrippedOfTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The steps of a local path: repeated "/" count as one. False for a path with a "." or ".."
// step, whose server project could only be guessed.
bool LocalPathSteps(const std::string& path, std::vector<std::string>& steps) {
    std::vector<std::string> pieces;
    SplitString(path, '/', pieces);
    steps.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // An empty first piece is kept because it marks an absolute path: "/w//app" gives "", "w",
        // "app", while "w/app" gives "w", "app". The two therefore differ at their first step.
        if (i > 0 && pieces[i].empty()) {
            continue;
        }
        if (pieces[i] == "." || pieces[i] == "..") {
            return false;
        }
        steps.push_back(pieces[i]);
    }
    return true;
}

// The name the IDE passed: quotes around it dropped, cut at its first (or last) comma.
std::string NormaliseProjectName(const std::string& name, bool cutAtLastComma) {
    std::string text = name;
    while (!text.empty() && text.front() == '"') {
        text.erase(text.begin());
    }
    const std::size_t comma = cutAtLastComma ? text.rfind(',') : text.find(',');
    if (comma != std::string::npos) {
        text.resize(comma);
    }
    // Closing quotes can be dropped only after the cut, since they stand before the comma:
    // "$/x/app" in quotes followed by ,more is first cut behind the closing quote and then loses
    // it.
    while (!text.empty() && text.back() == '"') {
        text.pop_back();
    }
    return text;
}

void ShowPathTooLong(const std::string& path) {
    SccUi().ShowMessageBox(ProjectPathTooLongText(path), MessageBoxIcon::error,
                           MessageBoxButtons::ok);
}

// Writes the project path text into the IDE's aux path: only a short text, and only when
// the context asks for it, the IDE passed none, or the step writes it in any case.
void WriteAuxPathText(const CQSTSccContext& context, const CQSTSccProviderState& state,
                      char* auxPath, bool passedEmpty, bool always) {
    const std::string text = ProjectPathText(state);
    // A longer text is left out, not cut, as a cut one could name another database when the IDE
    // passes it back.
    if (text.size() > kMaxAuxPathTextLength) {
        return;
    }
    if (always || context.m_writeAuxPath != 0 || passedEmpty) {
        CopyToBuffer(auxPath, QSTVSCC_PROJECT_PATH_SIZE, text);
    }
}

void CopyUserName(const CQSTSccProviderState& state, char* user) {
    // A name over the limit leaves the IDE's buffer as it was; a shortened name would be a
    // different user.
    if (state.m_userName.size() <= kMaxUserNameLength) {
        CopyToBuffer(user, QSTVSCC_USER_SIZE, state.m_userName);
    }
}

// The opened project's first working folder: the IDE's local project folder. A folder the
// cache file cannot take holds for this run, and the next opening of the project sets it
// again, so its result is no failure of the opening.
void SetOpenedProjectWorkingFolder(CQSTSccProviderState& state, const std::string& project,
                                   const std::string& localProject, HostWindow window) {
    CProjectTreeCache& cache = state.m_engine.GetProjectTreeCache();
    // The root is set without asking whether the cache holds it.
    if (project == "$/") {
        static_cast<void>(SetProjectWorkingFolder(cache, project, localProject));
        return;
    }
    state.m_engine.SetParentWindow(window);
    // Only a project the cache holds can keep a working folder.
    if (cache.HasProject(project) != 0) {
        static_cast<void>(SetProjectWorkingFolder(cache, project, localProject));
    }
}

// Connects when the provider is not connected yet, or when the aux path names another
// server than the connection's, and logs in as the project exports do.
SCCRTN EnsureConnectedAndLoggedIn(CQSTSccProviderState& state, const std::string& auxText,
                                  HostWindow window) {
    AuxProjectPath aux;
    const bool parsed = ParseAuxProjPath(auxText, aux);
    // Only an aux path that parsed can call for another server; an empty or malformed one keeps
    // the present connection. Hosts compare without regard to case, ports exactly.
    const bool otherServer =
        parsed && (!platform::EqualsNoCaseAscii(aux.host, state.m_serverHost) ||
                   aux.port != state.m_serverPort);
    if (state.m_connected == 0 || otherServer) {
        if (!ConnectProvider(state, auxText, true, window)) {
            return SCC_E_ACCESSFAILURE;
        }
    }
    if (state.m_loggedIn == 0) {
        // The database comes from the aux path if that parsed and is empty otherwise; the last
        // argument tells LoginProvider which of the two it got.
        state.m_loggedIn =
            LoginProvider(window, parsed ? aux.database : std::string(), state, parsed) ? 1 : 0;
    }
    return state.m_loggedIn == 1 ? SCC_OK : SCC_E_INVALIDUSER;
}

// Asks the server whether the project exists: 1 yes, 0 no, -1 a failed or cancelled check.
int ProjectExistsOnServer(CQSTSccEngine& engine, HostWindow window, const std::string& project) {
    bool exists = false;
    bool cancelled = false;
    std::string message;
    engine.SetParentWindow(window);
    // The flag set by the check counts only after a run that succeeded and was not cancelled.
    // Callers must keep -1 apart from 0, or a broken connection would look like a missing project
    // and lead to creating it.
    if (engine.RunCheckProjectExists(project, exists, cancelled, message) != kStatusSuccess ||
        cancelled) {
        return -1;
    }
    return exists ? 1 : 0;
}

}  // namespace

// Empty pieces at the start and in the middle are kept, but a separator at the very end adds none:
// "/a" gives "", "a"; "$/" gives just "$"; an empty text gives nothing. The path functions count
// on this when they take the number of pieces as the depth of a project.
void SplitString(const std::string& text, char separator, std::vector<std::string>& pieces) {
    pieces.clear();
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
}

// Reads host:port:database, so "srv:8080:main" gives srv, 8080 and main. A further colon with text
// behind it makes four pieces and is refused.
bool ParseAuxProjPath(const std::string& text, AuxProjectPath& aux) {
    std::vector<std::string> pieces;
    SplitString(text, ':', pieces);
    // An empty database ("h:1::") is refused: the text written for it, "h:1:", would not
    // read back, and the IDE would be asked to connect again each time.
    if (pieces.size() != 3 || pieces[2].empty()) {
        return false;
    }
    unsigned value = 0;
    // The port is read up to its first character that is not a digit; a piece without leading
    // digits gives 0 and is refused at the end.
    for (const char c : pieces[1]) {
        if (c < '0' || c > '9') {
            break;
        }
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFFFFFFU;
    }
    aux.host = pieces[0];
    aux.port = static_cast<int>(value & 0xFFFFU);
    aux.database = pieces[2];
    // The fields are already filled when port 0 is refused, so callers must look at them only
    // after a true result.
    return aux.port != 0;
}

// Writes the form that ParseAuxProjPath reads. The IDE can therefore hand the text back in a later
// call, and the workers can tell from it which server and database it belongs to.
std::string ProjectPathText(const CQSTSccProviderState& state) {
    return state.m_serverHost + ":" + std::to_string(state.m_serverPort) + ":" +
           state.m_databaseName;
}

std::string ProjectPathTooLongText(const std::string& path) {
    return "The length of the project " + path +
           " is greater than the maximum length defined by the Source Control interface.";
}

// Walks from the base down to the project and creates each level that is missing. With base "$/"
// and project "$/a/b" it handles "$/a" and then "$/a/b". The base must be a leading part of the
// project path: only its number of pieces is used to find the starting level, and the two are not
// compared.
bool EnsureServerProjectPath(HostWindow window, const std::string& basePath,
                             const std::string& projectPath, CQSTSccEngine& engine,
                             std::string& message, CSccStatusCache& cache,
                             const std::string& comment) {
    engine.SetParentWindow(window);
    std::vector<std::string> projectPieces;
    std::vector<std::string> basePieces;
    SplitString(projectPath, '/', projectPieces);
    SplitString(basePath, '/', basePieces);
    // The root alone, or an empty path, has no level to create.
    if (projectPieces.size() <= 1) {
        return true;
    }
    std::string current;
    for (const std::string& piece : basePieces) {
        current += piece + "/";
    }
    for (std::size_t i = basePieces.size(); i < projectPieces.size(); ++i) {
        if (current.empty() || current.back() != '/') {
            current += "/";
        }
        const std::string candidate = current + projectPieces[i];
        // Levels the cache knows cost no request to the server.
        if (!cache.IsProjectKnownToExist(candidate)) {
            bool exists = false;
            bool cancelled = false;
            if (engine.RunCheckProjectExists(candidate, exists, cancelled, message) !=
                    kStatusSuccess ||
                cancelled) {
                // Levels created before a failure stay on the server; nothing is rolled back. They
                // are in the cache by then, so a further try goes on below them.
                return false;
            }
            if (!exists) {
                // The root is passed as "$/", since stripping it would leave "$"; other parents
                // are passed without their closing slash.
                const std::string parent =
                    current == "$/" ? current : StrippedOfTrailingSlashes(current);
                const COperationResult created = engine.RunCreateProject(
                    CNewProject{.parentProject = parent, .name = projectPieces[i]}, comment);
                message = created.message;
                if (created.status != kStatusSuccess) {
                    return false;
                }
            }
            // Reached for found and for newly created levels alike, so the cache holds only
            // projects the server has confirmed.
            cache.AddProject(candidate);
        }
        current = candidate;
    }
    return true;
}

bool MapLocalFolderToServerProject(HostWindow window, const std::string& projectFolder,
                                   const std::string& folder, const std::string& serverProject,
                                   std::string& serverPath, CQSTSccEngine& engine,
                                   CSccStatusCache& cache, bool create) {
    // Maps by the steps the two folders share. With project folder /w/app bound to $/x/app, the
    // folder /w/app/src gives $/x/app/src. The folder /w/lib shares "" and "w", climbs one step
    // from $/x/app to $/x and gives $/x/lib. On a false result the output path is untouched.
    engine.SetParentWindow(window);
    if (projectFolder.empty() || folder.empty() || serverProject.empty()) {
        return false;
    }
    // Local paths compare exactly.
    if (StrippedOfTrailingSlashes(folder) == StrippedOfTrailingSlashes(projectFolder)) {
        // The project folder itself maps to its server project as given; the server is not asked,
        // even with create set.
        serverPath = serverProject;
        return true;
    }
    std::vector<std::string> projectPieces;
    std::vector<std::string> folderPieces;
    std::vector<std::string> serverPieces;
    SplitString(serverProject, '/', serverPieces);
    // The first steps must agree, so an absolute folder is never matched against a relative one.
    if (!LocalPathSteps(projectFolder, projectPieces) || !LocalPathSteps(folder, folderPieces) ||
        projectPieces.empty() || folderPieces.empty() || projectPieces[0] != folderPieces[0]) {
        return false;
    }
    std::size_t shared = 0;
    while (shared < projectPieces.size() && shared < folderPieces.size() &&
           projectPieces[shared] == folderPieces[shared]) {
        ++shared;
    }
    const std::size_t climb = projectPieces.size() - shared;
    // The climb must leave at least the "$" step. For $/app, which has two steps, climbing one
    // reaches the root and climbing two does not map.
    if (serverPieces.size() <= climb) {
        return false;
    }
    std::string result;
    for (std::size_t i = 0; i < serverPieces.size() - climb; ++i) {
        result += serverPieces[i] + "/";
    }
    for (std::size_t i = shared; i < folderPieces.size(); ++i) {
        // Each folder below becomes a server project of its name in the server's form
        // (created with create set): one with a control character or a name the server
        // cannot hold does not map.
        std::string name;
        if (!platform::ToServerName(folderPieces[i], name) || !IsValidCachedName(name)) {
            return false;
        }
        result += name + "/";
    }
    // The root keeps its slash; other results lose the one the loops added.
    if (result != "$/") {
        result = StrippedOfTrailingSlashes(result);
    }
    if (create && !cache.IsProjectKnownToExist(result)) {
        const int exists = ProjectExistsOnServer(engine, window, result);
        // No climb means that the folder lies below the project folder, and only there may missing
        // server projects be created. A folder reached by climbing is outside the bound project,
        // so it maps only if its server project exists already.
        if (climb == 0) {
            if (exists < 0) {
                // A failed check must not be taken for a missing project.
                return false;
            }
            if (exists == 0) {
                std::string message;
                if (!EnsureServerProjectPath(window, serverProject, result, engine, message, cache,
                                             {})) {
                    return false;
                }
            } else {
                cache.AddProject(result);
            }
        } else {
            // Both a missing project and a failed check end here.
            if (exists != 1) {
                return false;
            }
            cache.AddProject(result);
        }
    }
    serverPath = result;
    return true;
}

int PopulateDirTree(const CProjectTreeCache& cache, const std::string& project,
                    const std::string& localFolder, POPDIRLISTFUNC callback, void* callerData) {
    // The host's callback steers the walk: 0 and 1 let it go on, and a different value ends it and
    // is handed up unchanged.
    const auto stops = [](int result) { return result != 0 && result != 1; };
    CFileItemInfoArray items;
    // Reports from the cache alone, so the caller must have refreshed the project first. The files
    // of a project come before its subprojects, and each subproject is followed at once by its own
    // content. The local folder must end with "/", as names are appended directly.
    cache.GetProjectItems(project, items);
    // The host is given the local forms of the names; copies an earlier version left under
    // the server's form take them now.
    for (const CFileItemInfo& item : items) {
        platform::AdoptEarlierLocalName(localFolder, item.name);
        const std::string path = localFolder + platform::LocalName(item.name);
        if (const int result = callback(callerData, 0, path.c_str()); stops(result)) {
            return result;
        }
    }
    CProjectInfoArray subProjects;
    cache.GetSubProjects(project, subProjects);
    // Sorts the local array, which gives the host a steady order without regard to case.
    std::sort(subProjects.begin(), subProjects.end(),
              [](const CProjectInfo& a, const CProjectInfo& b) {
                  return platform::CompareNoCaseAscii(a.name, b.name) < 0;
              });
    for (const CProjectInfo& sub : subProjects) {
        platform::AdoptEarlierLocalName(localFolder, sub.name);
        const std::string path = localFolder + platform::LocalName(sub.name);
        if (const int result = callback(callerData, 1, path.c_str()); stops(result)) {
            return result;
        }
        // Two paths go down side by side: the server path with the stored name, to find the
        // project in the cache, and the local path with the local form of the name, for the host.
        // The test avoids a double slash below "$/".
        const std::string subProject =
            (!project.empty() && project.back() == '/' ? project : project + "/") + sub.name;
        // The recursion returns 0 or a stopping value, never 1, so testing against 0 is enough
        // here.
        if (const int result = PopulateDirTree(cache, subProject, path + "/", callback, callerData);
            result != 0) {
            return result;
        }
    }
    return 0;
}

// ---- Dialog rules ------------------------------------------------------------------------

CAddToServerProjectRules::CAddToServerProjectRules(CQSTSccEngine& engine,
                                                   const std::string& proposedName,
                                                   HostWindow window)
    : m_engine(engine), m_proposedName(proposedName), m_window(window) {}

bool CAddToServerProjectRules::CreateEnabled(const std::string& name) {
    return !Trimmed(name).empty();
}

bool CAddToServerProjectRules::OnCreate(const std::string& projectPath, const std::string& name,
                                        std::string& newPath) {
    std::string trimmed = Trimmed(name);
    // One leading "$" is dropped, so "$lib" is taken as "lib" before the name is checked.
    if (!trimmed.empty() && trimmed.front() == '$') {
        trimmed.erase(trimmed.begin());
    }
    std::string message;
    if (!ValidateSccProjectName(trimmed, message)) {
        SccUi().ShowMessageBox(message, MessageBoxIcon::warning, MessageBoxButtons::ok);
        return false;
    }
    // Stripping first makes the root work as well: "$/" and "lib" give "$/lib", not "$//lib".
    const std::string path = StrippedOfTrailingSlashes(projectPath) + "/" + trimmed;
    m_engine.SetParentWindow(m_window);
    if (m_engine
            .RunCreateProject(CNewProject{.parentProject = projectPath, .name = trimmed},
                              std::string())
            .status != kStatusSuccess) {
        SccUi().ShowMessageBox("Can't create project " + path, MessageBoxIcon::error,
                               MessageBoxButtons::ok);
        return false;
    }
    // Set only after the server has created the project; on the false results the caller's path is
    // unchanged.
    newPath = path;
    return true;
}

bool CAddToServerProjectRules::OnOk(const std::string& projectPath, const std::string& name) {
    std::string trimmed = Trimmed(name);
    if (!trimmed.empty() && trimmed.front() == '$') {
        trimmed.erase(trimmed.begin());
    }
    // Reset at each try, so that the mark speaks only of this confirmation. SccGetProjPathImpl
    // hands it to the IDE as its "is new" answer.
    m_created = 0;
    // An empty name is allowed and means the selected project itself; no check or creation is
    // needed then.
    if (!trimmed.empty()) {
        std::string message;
        if (!ValidateSccProjectName(trimmed, message)) {
            SccUi().ShowMessageBox(message, MessageBoxIcon::warning, MessageBoxButtons::ok);
            return false;
        }
        const CProjectTreeCache& cache = m_engine.GetProjectTreeCache();
        // The question whether the subproject exists goes to the cache, not to the server. One
        // found there is accepted without a prompt; otherwise the user must agree before it is
        // created.
        if (cache.HasSubProject(projectPath, trimmed) == 0) {
            const std::string full = StrippedOfTrailingSlashes(projectPath) + "/" + trimmed;
            if (SccUi().ShowMessageBox(
                    "Project " + full + " does not exist, would you like to create it?",
                    MessageBoxIcon::question, MessageBoxButtons::yesNo) != MessageBoxResult::yes) {
                return false;
            }
            m_engine.SetParentWindow(m_window);
            if (const COperationResult created = m_engine.RunCreateProject(
                    CNewProject{.parentProject = projectPath, .name = trimmed}, std::string());
                created.status != kStatusSuccess) {
                SccUi().ShowMessageBox(created.message, MessageBoxIcon::error,
                                       MessageBoxButtons::ok);
                return false;
            }
            m_created = 1;
        }
    }
    // The choice is stored last, so a refused name or a failed creation leaves the earlier one in
    // place.
    m_projectPath = projectPath;
    m_name = trimmed;
    return true;
}

CGetProjectToLocalRules::CGetProjectToLocalRules(const std::string& folder, bool folderMayChange)
    : m_proposedFolder(folder), m_folderMayChange(folderMayChange) {}

bool CGetProjectToLocalRules::OkEnabled(const std::string& folder) {
    return !Trimmed(folder).empty();
}

std::string CGetProjectToLocalRules::FolderForProject(const CProjectTreeCache& cache,
                                                      const std::string& projectPath,
                                                      const std::string& folder) const {
    // Where the folder may change, it follows the selected project's working folder; a fixed
    // folder stays as passed, whatever project is selected.
    return m_folderMayChange ? cache.GetWorkingFolder(projectPath) : folder;
}

bool CGetProjectToLocalRules::OnOk(const std::string& projectPath, const std::string& folder) {
    // With a fixed folder the text from the dialog is ignored and the folder given at construction
    // is used.
    std::string chosenFolder = Trimmed(m_folderMayChange ? folder : m_proposedFolder);
    if (chosenFolder.empty()) {
        return false;
    }
    chosenFolder = StrippedOfTrailingSlashes(chosenFolder);
    // Stripping turned "/" into nothing; the blank input was refused above, so an empty text here
    // can only be the root folder.
    if (chosenFolder.empty()) {
        chosenFolder = "/";
    }
    std::string message;
    if (!CheckLocalFolderPath(chosenFolder, message)) {
        SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    std::string path = StrippedOfTrailingSlashes(Trimmed(projectPath));
    // An empty path, "$" and "$/" are all the root, which is stored as "$/".
    if (path.size() <= 1) {
        path = "$/";
    }
    m_projectPath = path;
    m_folder = chosenFolder;
    return true;
}

// ---- Export workers ------------------------------------------------------------------------

SCCRTN SccOpenProjectImpl(CQSTSccContext& context, HostWindow window, char* user, char* projectName,
                          const std::string& localProject, char* auxPath,
                          const std::string& comment, LPTEXTOUTPROC textOut, std::int32_t flags) {
    // Connection and login come first, then the search for the project: in the status cache, on
    // the server, by creating it, and last by asking the user. The flags decide how far down this
    // list the opening may go.
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    // Kept in the context because the later workers take no callback of their own and send their
    // output through this one.
    context.m_textOut = textOut;
    engine.SetTextOutCallback(textOut);

    std::string project = NormaliseProjectName(projectName != nullptr ? projectName : "", false);
    if (project.empty() || project.front() != '$') {
        // A name without "$" is accepted only from this one kind of caller, for which "lib"
        // becomes "$/lib"; from others it is a syntax error.
        if (!IsCallerUniPaas()) {
            return SCC_E_PROJSYNTAXERR;
        }
        project = "$/" + project;
    }
    // SccPopulateDirListImpl later maps local folders by these two values, so they must belong
    // together; a project picked further down replaces the server one.
    context.m_serverProject = project;
    context.m_localProject = localProject;

    // Copied before the buffer is written to, as the later tests ask what the IDE passed, not what
    // stands there now.
    const std::string auxText = auxPath != nullptr ? auxPath : "";
    AuxProjectPath aux;
    const bool parsed = ParseAuxProjPath(auxText, aux);
    const bool otherServer =
        parsed && (!platform::EqualsNoCaseAscii(aux.host, state->m_serverHost) ||
                   aux.port != state->m_serverPort);
    // A project of another server than the connection's gets a connection to its own.
    if (state->m_connected == 0 || otherServer) {
        if (!ConnectProvider(*state, auxText, true, window)) {
            return SCC_E_ACCESSFAILURE;
        }
    }
    // An existing login is kept unless the aux path names another database; only then is a new
    // login made.
    if (state->m_loggedIn != 0) {
        if (!auxText.empty() && parsed &&
            !platform::EqualsNoCaseAscii(aux.database, state->m_databaseName)) {
            state->m_loggedIn = LoginProvider(window, aux.database, *state, true) ? 1 : 0;
        }
    } else {
        state->m_loggedIn =
            LoginProvider(window, parsed ? aux.database : std::string(), *state, parsed) ? 1 : 0;
    }
    if (state->m_loggedIn != 1) {
        return SCC_E_INVALIDUSER;
    }
    // Written as soon as the login holds, so the IDE has them even if the project is not found
    // afterwards.
    CopyUserName(*state, user);
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), false);

    // The common ending for a project that was known, found or created. The length is tested
    // before the working folder is set, so a path the IDE cannot take leaves no folder bound to
    // it.
    const auto finishOpened = [&]() -> SCCRTN {
        CopyUserName(*state, user);
        if (context.m_serverProject.size() > kMaxIdeProjectPathLength) {
            ShowPathTooLong(context.m_serverProject);
            return SCC_E_NONSPECIFICERROR;
        }
        WriteAuxPathText(context, *state, auxPath, auxText.empty(), false);
        SetOpenedProjectWorkingFolder(*state, context.m_serverProject, localProject, window);
        return SCC_OK;
    };

    // A project confirmed earlier in this context is opened without another request.
    if (context.m_statusCache.IsProjectKnownToExist(project)) {
        return finishOpened();
    }
    engine.OutputText("Checking if the project " + project + " exists on server...");
    const int exists = ProjectExistsOnServer(engine, window, project);
    // Without this test a failed check would go on to create the project or to ask about a missing
    // one.
    if (exists < 0) {
        return SCC_E_ACCESSFAILURE;
    }
    if (exists == 1) {
        context.m_statusCache.AddProject(project);
        return finishOpened();
    }

    // Tested before the silent flag, so a call with both flags set creates the project. Starting
    // at the root also creates missing parents: for "$/a/b", first "$/a" and then "$/a/b".
    if ((flags & SCC_OP_CREATEIFNEW) != 0) {
        engine.OutputText("Creating project " + project + " on server...");
        std::string message;
        if (!EnsureServerProjectPath(window, "$/", project, engine, message, context.m_statusCache,
                                     comment)) {
            return SCC_E_COULDNOTCREATEPROJECT;
        }
        return finishOpened();
    }
    // A silent opening must end before the question below.
    if ((flags & SCC_OP_SILENTOPEN) != 0) {
        return SCC_E_UNKNOWNPROJECT;
    }
    const std::string question =
        "Project " + project +
        " not found. The project may have be deleted, renamed or moved. \r\nDo you want to "
        "select a project from server?";
    if (SccUi().ShowMessageBox(question, MessageBoxIcon::question, MessageBoxButtons::yesNo) !=
        MessageBoxResult::yes) {
        return SCC_E_UNKNOWNPROJECT;
    }
    // The user may now pick any project, so the login is made anew without a preset database. If
    // it fails, the cleared mark makes the next call log in again.
    if (!LoginProvider(window, {}, *state, false)) {
        state->m_loggedIn = 0;
        return SCC_E_INVALIDUSER;
    }
    state->m_loggedIn = 1;
    std::string picked;
    if (!SccUi().RunSelectProjectDialog(engine, picked, window)) {
        return SCC_E_UNKNOWNPROJECT;
    }
    if (picked.size() > kMaxIdeProjectPathLength) {
        ShowPathTooLong(picked);
        return SCC_E_NONSPECIFICERROR;
    }
    context.m_serverProject = picked;
    // The name goes back in quotes, which NormaliseProjectName drops when the IDE passes it in
    // again.
    CopyToBuffer(projectName, QSTVSCC_PROJECT_PATH_SIZE, "\"" + picked + "\"");
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), false);
    SetOpenedProjectWorkingFolder(*state, picked, localProject, window);
    return SCC_OK;
}

SCCRTN SccGetProjPathImpl(CQSTSccContext& context, HostWindow window, char* user, char* projectName,
                          char* localPath, char* auxPath, bool allowChangePath, int* isNew) {
    // Serves two requests. With the value behind isNew at 1 the user chooses where on the server a
    // project is added; otherwise, also for a null pointer, the user chooses a server project and
    // the local folder to get it into.
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    const std::string passedName = projectName != nullptr ? projectName : "";
    std::string defaultName = NormaliseProjectName(passedName, true);
    if (!defaultName.empty() && defaultName.front() == '$') {
        // Only the last step of a server path is proposed: "$/x/app" gives "app". Without a slash
        // the search result plus one wraps to 0, so the whole name stays.
        defaultName = defaultName.substr(defaultName.rfind('/') + 1);
    }
    const std::string auxText = auxPath != nullptr ? auxPath : "";
    const std::string passedLocal = localPath != nullptr ? localPath : "";
    AuxProjectPath aux;
    const bool parsed = ParseAuxProjPath(auxText, aux);
    // Read now, because the same variable later carries the answer back.
    const bool newRequested = isNew != nullptr && *isNew == 1;

    if (newRequested) {
        // Adding connects only if there is no connection or the aux path names another server; the
        // other request calls ConnectProvider each time.
        const bool otherServer =
            parsed && (!platform::EqualsNoCaseAscii(aux.host, state->m_serverHost) ||
                       aux.port != state->m_serverPort);
        if ((state->m_connected == 0 || otherServer) &&
            !ConnectProvider(*state, auxText, true, window)) {
            return SCC_E_ACCESSFAILURE;
        }
        state->m_loggedIn =
            LoginProvider(window, parsed ? aux.database : std::string(), *state, parsed) ? 1 : 0;
    } else {
        if (!ConnectProvider(*state, auxText, false, window)) {
            return SCC_E_ACCESSFAILURE;
        }
        state->m_loggedIn =
            LoginProvider(window, parsed ? aux.database : std::string(), *state, false) ? 1 : 0;
    }
    if (state->m_loggedIn != 1) {
        return SCC_E_INVALIDUSER;
    }
    CopyUserName(*state, user);
    // The mark needs all of these: a request that is not for adding, no project name, no aux path,
    // and a local folder.
    if (!newRequested && passedName.empty() && auxText.empty() && !passedLocal.empty()) {
        context.m_skipNextGet = 1;
    }
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), false);

    if (newRequested) {
        CAddToServerProjectRules rules(engine, defaultName, window);
        if (!SccUi().RunAddToServerProjectDialog(rules, window)) {
            return SCC_E_NONSPECIFICERROR;
        }
        std::string result = rules.m_projectPath;
        if (result.empty() || result.back() != '/') {
            result += "/";
        }
        result += rules.m_name;
        // An empty name stands for the chosen project itself, so the path is taken again without
        // the added slash: "$/x", not "$/x/".
        if (rules.m_name.empty()) {
            result = rules.m_projectPath;
        }
        *isNew = rules.m_created;
        // The two characters held back are the quotes put around the name below.
        if (result.size() > kMaxIdeProjectPathLength - 2) {
            ShowPathTooLong(result);
            return SCC_E_NONSPECIFICERROR;
        }
        CopyToBuffer(projectName, QSTVSCC_PROJECT_PATH_SIZE, "\"" + result + "\"");
        return SCC_OK;
    }

    CGetProjectToLocalRules rules(passedLocal, allowChangePath);
    if (!SccUi().RunGetProjectToLocalDialog(rules, window)) {
        return SCC_E_NONSPECIFICERROR;
    }
    // A missing folder is created only with the user's consent; a refusal ends the request as a
    // failure.
    if (!CQSTClientSession::IsLocalDirectory(rules.m_folder)) {
        if (SccUi().ShowMessageBox("Folder " + rules.m_folder + " not found, create it?",
                                   MessageBoxIcon::question,
                                   MessageBoxButtons::yesNo) != MessageBoxResult::yes) {
            SccUi().ShowMessageBox("Folder " + rules.m_folder + " not exist.",
                                   MessageBoxIcon::error, MessageBoxButtons::ok);
            return SCC_E_NONSPECIFICERROR;
        }
        if (!EnsureFolderPathAnyLength(rules.m_folder)) {
            return SCC_E_NONSPECIFICERROR;
        }
    }
    // Getting a project adds nothing to the server, so the answer is 0.
    if (isNew != nullptr) {
        *isNew = 0;
    }
    if (rules.m_projectPath.size() > kMaxIdeProjectPathLength - 2) {
        ShowPathTooLong(rules.m_projectPath);
        return SCC_E_NONSPECIFICERROR;
    }
    if (rules.m_folder.size() > kMaxIdeProjectPathLength) {
        return SCC_E_NONSPECIFICERROR;
    }
    // Both lengths are checked before the first copy, so the IDE never receives a new project name
    // together with its old folder.
    CopyToBuffer(projectName, QSTVSCC_PROJECT_PATH_SIZE, rules.m_projectPath);
    CopyToBuffer(localPath, QSTVSCC_LOCAL_PATH_SIZE, rules.m_folder);
    return SCC_OK;
}

SCCRTN SccCreateSubProjectImpl(CQSTSccContext& context, HostWindow window, char* user,
                               const std::string& parentProject, const std::string& subProjectName,
                               char* auxPath, char* subProjectPath) {
    // Finds a free name for a subproject and returns its path; it does not create the project
    // itself.
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    const std::string auxText = auxPath != nullptr ? auxPath : "";
    if (const SCCRTN result = EnsureConnectedAndLoggedIn(*state, auxText, window);
        result != SCC_OK) {
        return result;
    }
    CopyUserName(*state, user);
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), false);

    const std::string base = StrippedOfTrailingSlashes(parentProject) + "/";
    std::string candidate = base + subProjectName;
    int exists = ProjectExistsOnServer(engine, window, candidate);
    // Tries the plain name and then ten numbered ones: for "$/x" and "app" these are $/x/app,
    // $/x/app_0 and so on up to $/x/app_9. The loop ends at the first free name, at a failed
    // check, or when the numbers run out.
    for (int number = 0; exists == 1 && number <= 9; ++number) {
        candidate = base + subProjectName + "_" + std::to_string(number);
        exists = ProjectExistsOnServer(engine, window, candidate);
    }
    if (exists < 0) {
        return SCC_E_ACCESSFAILURE;
    }
    // All eleven names are taken.
    if (exists == 1) {
        return SCC_E_NONSPECIFICERROR;
    }
    // A name that does not fit the IDE's buffer is a failure, never a success with nothing.
    if (!CopyToBuffer(subProjectPath, QSTVSCC_PROJECT_PATH_SIZE - 1, candidate)) {
        ShowPathTooLong(candidate);
        return SCC_E_NONSPECIFICERROR;
    }
    // Written even if the IDE passed an aux path, so that it matches the connection the new path
    // belongs to.
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), true);
    return SCC_OK;
}

SCCRTN SccPopulateDirListImpl(CQSTSccContext& context, std::int32_t folderCount,
                              const char** folders, POPDIRLISTFUNC callback, void* callerData,
                              std::int32_t flags) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    // Nothing to list, or no one to report to, counts as success.
    if (folderCount <= 0 || folders == nullptr || callback == nullptr) {
        return SCC_OK;
    }
    // Folders are handled one by one. A null entry, a folder that does not map or a failed refresh
    // is passed over, so that it does not keep the host from the others, and the result stays
    // SCC_OK.
    for (std::int32_t i = 0; i < folderCount; ++i) {
        if (folders[i] == nullptr) {
            continue;
        }
        const std::string folder = folders[i];
        std::string project;
        // Without create the mapping is worked out from the paths alone: no request is sent and no
        // project is made.
        if (!MapLocalFolderToServerProject(nullptr, context.m_localProject, folder,
                                           context.m_serverProject, project, engine,
                                           context.m_statusCache, false)) {
            continue;
        }
        engine.SetParentWindow(nullptr);
        std::string message;
        // The one-level flag is tested by equality and the other two as bits, so a call that adds
        // another bit is not limited to one level.
        const CRefreshScope scope{.topFilesOnly = flags == SCC_PDL_ONELEVEL,
                                  .allSubProjects = (flags & SCC_PDL_RECURSIVE) != 0,
                                  .allFiles = (flags & SCC_PDL_INCLUDEFILES) != 0};
        // Fills the cache that PopulateDirTree reads, so it must come first; after a failure the
        // walk could report old content.
        if (engine.RunRefreshProjectScope(project, scope, message) != kStatusSuccess) {
            continue;
        }
        const std::string localFolder = StrippedOfTrailingSlashes(folder) + "/";
        if (const int result = PopulateDirTree(engine.GetProjectTreeCache(), project, localFolder,
                                               callback, callerData);
            result != 0) {
            // The callback's own value goes back to the host and ends the remaining folders too.
            return result;
        }
    }
    return SCC_OK;
}

SCCRTN SccGetParentProjectPathImpl(CQSTSccContext& context, HostWindow window, char* user,
                                   const std::string& projectPath, char* auxPath,
                                   char* parentPath) {
    // The parent is found in the text alone, but the connection is still needed for the user name
    // and the aux path that go back with it.
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    const std::string auxText = auxPath != nullptr ? auxPath : "";
    if (const SCCRTN result = EnsureConnectedAndLoggedIn(*state, auxText, window);
        result != SCC_OK) {
        return result;
    }
    CopyUserName(*state, user);
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), false);

    std::string parent;
    // The root is its own parent and is returned in the form it was passed.
    if (projectPath == "$" || projectPath == "$/") {
        parent = projectPath;
    } else {
        // Cuts at the last slash: "$/x/app" gives "$/x", and "$/x" gives "$". A path without a
        // slash has no parent to name.
        const std::size_t slash = projectPath.rfind('/');
        if (slash == std::string::npos) {
            return SCC_E_PROJSYNTAXERR;
        }
        parent = projectPath.substr(0, slash);
    }
    if (!CopyToBuffer(parentPath, QSTVSCC_PROJECT_PATH_SIZE, parent)) {
        return SCC_E_NONSPECIFICERROR;
    }
    WriteAuxPathText(context, *state, auxPath, auxText.empty(), true);
    return SCC_OK;
}

}  // namespace qst
