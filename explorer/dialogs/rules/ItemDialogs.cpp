/*
 * Turns what the user picked or typed in the explorer's item dialogs into captions, checked names,
 * server paths and yes-or-no decisions, as free functions that keep no state between calls. Add
 * Folder, Add Files and Delete join their server paths through ChildServerPath, so the root's
 * special form is handled in one place for them. Text-returning checks answer with an empty string
 * when nothing is wrong. The disk is touched only by CheckAddFolder and CheckWorkingFolderName;
 * the rest works on its arguments alone. The tree-loading functions merely describe what to fetch
 * or rebuild and leave the doing to the caller.
 */
#include "explorer/dialogs/rules/ItemDialogs.h"

#include <dirent.h>
#include <unistd.h>

#include "client/foundation/TextNumbers.h"
#include "platform/AsciiCase.h"
#include "platform/LocalNames.h"

namespace qst {

std::string AddFileCommentCaption(const std::string& fileName, bool singleFile) {
    return singleFile ? "Add File " + fileName : std::string("Add Files");
}

std::string AddFileCommentLabel(const std::string& firstServerPath) {
    return "Co&mment\t" + firstServerPath;
}

AddFolderTexts AddFolderTextsFor(const std::string& folder, const std::string& project,
                                 bool plainCaption) {
    AddFolderTexts texts;
    // The plain form returns before any name is worked out, so the target is the parent project
    // itself and not a child of it.
    if (plainCaption) {
        texts.caption = "Add Folder";
        texts.label = "Co&mment";
        texts.targetProject = project;
        return texts;
    }
    const std::size_t slash = folder.find_last_of('/');
    const std::string localName = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // The project the folder becomes; a name the server cannot hold is refused by the add.
    std::string name;
    if (!platform::ToServerName(localName, name)) {
        // The local name still gives the texts something to show when the conversion fails;
        // nothing is reported from here.
        name = localName;
    }
    // The caption shows the full local path, the label the server path. Folder "/home/u/src" added
    // to "$/app" gives "Add Folder /home/u/src" and "Co&mment   $/app/src", provided the server
    // form of the name is unchanged.
    texts.caption = "Add Folder " + folder;
    texts.targetProject = ChildServerPath(project, name);
    texts.label = "Co&mment   " + texts.targetProject;
    return texts;
}

std::string AddFileCaption(const std::string& project) {
    return "Add Files to " + project;
}

std::vector<std::string> AddFileFilterEntries(const CFileTypeGroupArray& groups) {
    // The empty test must stay first, because front() on an empty vector is undefined.
    if (groups.empty() || !platform::EqualsNoCaseAscii(groups.front().name, "All Files")) {
        return {kAllFilesFilter};
    }
    std::vector<std::string> entries;
    for (const CFileTypeGroup& group : groups) {
        // Works on a copy, so the configured group keeps its trailing semicolons. "*.c;*.h;;" is
        // shown as "*.c;*.h", and patterns made only of semicolons end up as empty parentheses.
        std::string patterns = group.patterns;
        while (!patterns.empty() && patterns.back() == ';') {
            patterns.pop_back();
        }
        entries.push_back(group.name + " (" + patterns + ")");
    }
    return entries;
}

// Entry i of localPaths and entry i of serverPaths describe the same file, so both lists must grow
// together. A path in tooLong is also still in serverPaths; the caller has to look at tooLong
// before it sends anything.
AddFilesPlan PlanAddFiles(const std::string& project, const std::vector<std::string>& localPaths) {
    AddFilesPlan plan;
    for (const std::string& local : localPaths) {
        const std::size_t slash = local.find_last_of('/');
        std::string name;
        if (std::string message;
            !platform::ToServerName(slash == std::string::npos ? local : local.substr(slash + 1),
                                    name, message, local)) {
            plan.refused.push_back(std::move(message));
            // Leaves before either list is touched, which keeps the two in step when a name is
            // refused.
            continue;
        }
        std::string server = ChildServerPath(project, name);
        if (IsServerPathTooLong(server)) {
            plan.tooLong.push_back(server);
        }
        plan.localPaths.push_back(local);
        // The move comes last because the length test and the copy into tooLong still need the
        // string.
        plan.serverPaths.push_back(std::move(server));
    }
    return plan;
}

std::string AddFileTooLongText(const std::string& serverPath) {
    return "Adding " + serverPath +
           " : the file path is too long. It should be less than 259 characters.";
}

std::string WorkingFolderOfferText(const std::string& folder, const std::string& project) {
    return "Set " + folder + " as your personal working folder for the project " + project + "?";
}

std::string CheckAddFolder(const std::string& folder) {
    if (folder.empty()) {
        return "Invalid path:" + folder;
    }
    // Catches "/" and also longer spellings such as "///", since no character other than a slash
    // is found.
    if (folder.find_first_not_of('/') == std::string::npos) {
        return "You can not add the root folder:" + folder;
    }
    // The access test runs first and opendir only if it passes, so one null pointer stands for
    // both kinds of refusal. A directory that did open has to be closed again, or each check would
    // leak a descriptor.
    DIR* probe = ::access(folder.c_str(), R_OK | X_OK) == 0 ? ::opendir(folder.c_str()) : nullptr;
    if (probe == nullptr) {
        return "Access to the folder " + folder + " denied";
    }
    ::closedir(probe);
    return {};
}

// Only the root may come with its slash: "$/" and "$" both give "$/a", while "$/p" gives "$/p/a".
// Any other parent must be passed without a trailing slash, or the result holds a double one.
std::string ChildServerPath(const std::string& parent, const std::string& name) {
    if (parent == "$/" || parent == "$") {
        return "$/" + name;
    }
    return parent + "/" + name;
}

bool IsServerPathTooLong(const std::string& path) {
    // The limit itself is already too long: 258 passes, 259 does not. size() counts bytes, so a
    // character stored in several bytes counts several times.
    return path.size() >= kServerPathLimit;
}

std::string CreateProjectTooLongText(const std::string& path) {
    return "Creating project: the full path of project " + path +
           " is too long. It should be less than 259 characters.";
}

std::string RenameTooLongText(const std::string& path) {
    return "Renaming: the new full path " + path +
           " is too long. It should be less than 259 characters.";
}

bool CheckNewFileName(const std::string& rawName, std::string& message) {
    const std::string name = TrimBlanks(rawName);
    if (name.empty() || name == ".") {
        message = "Invalid file name : ";
        return false;
    }
    // Guards the two-character tests below; name.size() - 2 would wrap around for a one-character
    // name.
    const bool twoOrMore = name.size() >= 2;
    // Refuses a leading "$", which marks projects in server paths and in the deleted-item list, a
    // leading "..", and a single dot at the end. "a." is refused, while "a.." passes this test
    // because the character before its last dot is a dot too.
    if (name.front() == '$' || (twoOrMore && name.compare(0, 2, "..") == 0) ||
        (twoOrMore && name.back() == '.' && name[name.size() - 2] != '.')) {
        message = "Invalid file name: " + name;
        return false;
    }
    if (name.find_first_of("\\/:;*?\"<>|") != std::string::npos) {
        message = "Invalid character:\\ / : ; * ? \" < > |";
        return false;
    }
    message = "Completed";
    return true;
}

std::string RenameCaption(const std::string& name) {
    return "Rename  " + name;
}

// ParseDeleteItemText reads this format back. Names carry no escaping, which works because
// CheckNewFileName refuses a double quote in a name.
std::string DeleteItemText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += ' ';
        }
        text += '"' + name + '"';
    }
    return text;
}

std::vector<std::string> ParseDeleteItemText(const std::string& itemText, const std::string& base) {
    std::vector<std::string> paths;
    std::string text = TrimBlanks(itemText);
    while (!text.empty()) {
        // The search starts at 1 to step over the opening quote. For "a" "b c" with both pairs of
        // quotes present, close is 2 and the name is the close - 1 = 1 character after the quote;
        // the rest is trimmed and starts at the next opening quote.
        const std::size_t close = text.find('"', 1);
        const std::string name =
            text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        paths.push_back(ChildServerPath(base, name));
        // Without a closing quote the name has taken all the remaining text, so there is nothing
        // left to cut off.
        if (close == std::string::npos) {
            break;
        }
        text = TrimBlanks(text.substr(close + 1));
    }
    return paths;
}

bool IsDeletableProjectText(const std::string& trimmedText) {
    return trimmedText.size() >= 3 && trimmedText.compare(0, 2, "$/") == 0;
}

std::string LabelCaption(const std::string& project, const std::vector<std::string>& names) {
    if (names.empty()) {
        return "Label " + project;
    }
    if (names.size() > 1) {
        return "Label Multiple";
    }
    // The root already ends in a slash, so "$/" and "a" give "Label $/a" and "$/p" and "a" give
    // "Label $/p/a".
    const bool endsWithSlash = !project.empty() && project.back() == '/';
    return "Label " + project + (endsWithSlash ? "" : "/") + names.front();
}

bool BranchInOrder(const std::vector<std::string>& paths, const BranchOne& branch) {
    for (const std::string& path : paths) {
        bool cancelled = false;
        // A cancel stops the run even when the branch itself returned 0. Paths branched before the
        // stop stay branched, and an empty list counts as success.
        if (branch(path, cancelled) != 0 || cancelled) {
            return false;
        }
    }
    return true;
}

}  // namespace qst

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "client/foundation/ProjectPaths.h"

namespace qst {
namespace {

// Whether a file can be made in the folder: one is created under a fresh name and removed.
// Empty when it could, else the system's reason.
std::string WriteProbeFailure(const std::string& folder) {
    // The root gets no second slash. mkstemp replaces the six X characters in place, so the string
    // must be writable, and it afterwards holds the real name that unlink needs.
    std::string probe = (folder == "/" ? folder : folder + "/") + ".qst-write-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        // errno is read straight after the failed call, before another call can change it.
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace

WorkingFolderCheck CheckWorkingFolderName(
    const std::string& rawName, const std::string& folder,
    const std::function<bool(const std::string&)>& askCreate) {
    WorkingFolderCheck check;
    // Measures the name as typed, blanks included, so 260 characters are refused even if trimming
    // would shorten them.
    if (rawName.size() >= kWorkingFolderNameLimit) {
        check.message = "The length of path \"" + rawName + "\" is too long.";
        return check;
    }
    std::string path = TrimBlanks(rawName);
    // A blank name is a valid answer: accepted with an empty path, which clears the working
    // folder.
    if (path.empty()) {
        check.accepted = true;
        return check;
    }
    if (path.front() != '/') {
        const std::size_t first = path.find_first_not_of('/');
        const std::size_t last = path.find_last_not_of('/');
        // Drops trailing slashes before the join, so "a/b/" below "/home/u" becomes "/home/u/a/b"
        // and not a path with a slash left at the end.
        path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
        path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + path;
    }
    // Runs on the joined path, so it also refuses a selected folder that does not begin with "/".
    // It comes before the trailing slash is removed: "/a/" goes on as "/a", but "/a//" is refused.
    if (path.front() != '/' || path.find_first_of("*?\"<>|") != std::string::npos ||
        path.find("//") != std::string::npos) {
        check.message = "Invalid path: " + path;
        return check;
    }
    // The size test keeps the root "/" from being emptied.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (!askCreate("The folder " + path + " does not exist,create it?")) {
            // Declining leaves accepted false and the message empty, which tells the caller to
            // show nothing.
            return check;
        }
        if (EnsureFolderPath(path) != 1) {
            check.message = "Error creating directory " + path + ".";
            return check;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        check.message = "A file with the same name \"" + path + "\" exists already.";
        return check;
    }
    // The folder must be enterable and readable, as a working folder is used.
    DIR* probe = ::access(path.c_str(), X_OK) == 0 ? ::opendir(path.c_str()) : nullptr;
    if (probe == nullptr) {
        check.message = "Access to the folder " + path + " denied";
        return check;
    }
    ::closedir(probe);
    // Permission to enter and list a folder does not prove that files can be made in it, so a real
    // file is tried. By now the folder exists, whether it was found or just created.
    if (const std::string reason = WriteProbeFailure(path); !reason.empty()) {
        check.message = "The folder " + path + " cannot be written: " + reason;
        return check;
    }
    check.accepted = true;
    check.path = path;
    return check;
}

std::string WorkingFolderStart(const std::string& workingFolder, const std::string& homeFolder) {
    if (!workingFolder.empty()) {
        return workingFolder;
    }
    // The root is the last resort when neither folder is known, so the result is never empty.
    return homeFolder.empty() ? std::string("/") : homeFolder;
}

std::string CheckNewFolderName(const std::string& name) {
    // Unlike CheckNewFileName, this neither trims the name nor refuses a semicolon.
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        return "Invalid folder name " + name;
    }
    return {};
}

}  // namespace qst

#include "platform/AsciiCase.h"

namespace qst {

bool ShouldFetchProject(int autoRefreshOption, bool subProjectsFetched) {
    switch (autoRefreshOption) {
        case 1:
            return true;
        case 2:
            return false;
        default:
            // Any option other than 1 and 2 behaves like 0.
            return !subProjectsFetched;
    }
}

bool SelectProjectFetches(bool subProjectsFetched, bool fetchRunning) {
    return !subProjectsFetched && !fetchRunning;
}

SelectProjectStep SelectProjectOnSelection(const std::string& path, bool subProjectsFetched,
                                           bool fetchRunning, bool treeFilling) {
    // The path is passed on in every case; filling the tree or a running request only holds back
    // the fetch.
    return {path, !treeFilling && SelectProjectFetches(subProjectsFetched, fetchRunning)};
}

ShareTreeLoad ShareTreeLoadFor(int autoRefreshOption, bool subProjectsFetched, bool expanded,
                               bool fetchRunning) {
    ShareTreeLoad load;
    if (fetchRunning) {
        // All flags are still false here, so the caller does nothing while a request is under way.
        return load;
    }
    if (!ShouldFetchProject(autoRefreshOption, subProjectsFetched)) {
        // "Never" still shows what the cache holds; "first time" has it shown already.
        load.rebuildDialogItem = autoRefreshOption == 2;
        return load;
    }
    load.fetch = true;
    load.rebuildDialogItem = true;
    load.rebuildMainItem = true;
    // An expansion touches less than a selection: it leaves the main list alone, refills the main
    // tree only under option 1, and acts only after a successful fetch. A selection refills both
    // whatever the outcome.
    if (expanded) {
        load.onlyAfterSuccess = true;
        load.refillMainTree = autoRefreshOption == 1;
        return load;
    }
    load.refillMainTree = true;
    load.refillMainList = true;
    return load;
}

std::string ShareProposedName(const std::string& sourceProject) {
    if (sourceProject == "$/" || sourceProject == "$") {
        return "$/";
    }
    const std::size_t slash = sourceProject.find_last_of('/');
    return slash == std::string::npos ? sourceProject : sourceProject.substr(slash + 1);
}

std::string ShareCaption(const std::string& target, const std::string& versionSource) {
    return versionSource.empty() ? "Share With " + target : "Share from " + versionSource;
}

bool IsShareUnderDescendantPath(const std::string& source, const std::string& target) {
    if (source == "$/" || target == source) {
        return true;
    }
    // The size test comes first so that target[source.size()] is a valid position. The slash there
    // separates real descendants from similar names: "$/a/b" lies below "$/a", "$/ab" does not.
    return target.size() > source.size() && target.compare(0, source.size(), source) == 0 &&
           target[source.size()] == '/';
}

bool IsProjectAtOrBelow(const std::string& path, const std::string& project) {
    if (project == "$/" || platform::EqualsNoCaseAscii(path, project)) {
        return true;
    }
    // The length and slash tests run before the comparison, so substr gets a prefix of exactly the
    // project's length. "$/A/b" is below "$/a", "$/ab" is not.
    return path.size() > project.size() && path[project.size()] == '/' &&
           platform::EqualsNoCaseAscii(std::string_view(path).substr(0, project.size()), project);
}

std::string MoveCaption(const std::string& currentProject, const std::vector<std::string>& items) {
    if (items.empty()) {
        return "Move  " + currentProject;
    }
    return items.size() == 1 ? "Move  " + items.front() : std::string("Move  Multiple");
}

bool IsMoveDestinationAllowed(const std::string& current, const std::string& destination) {
    if (current == "$/" || destination == current ||
        IsShareUnderDescendantPath(current, destination)) {
        return false;
    }
    std::string parent = "$/";
    const std::size_t slash = current.find_last_of('/');
    // The last slash of a project directly below the root is at position 1, so "$/a" keeps the
    // parent "$/". For "$/a/b" it is at 3, which gives "$/a".
    if (current.compare(0, 2, "$/") == 0 && slash != std::string::npos && slash > 1) {
        parent = current.substr(0, slash);
    }
    return !platform::EqualsNoCaseAscii(destination, parent);
}

std::string DeletedEntryText(const std::string& name, bool project) {
    return project ? "$" + name : name;
}

// Undoes DeletedEntryText: entry "$x" below "$/p" becomes path "$/p/x" with the project flag set,
// entry "x" the same path without it.
DeletedEntryTarget DeletedEntryTargetOf(const std::string& project, const std::string& entry) {
    const bool isProject = !entry.empty() && entry.front() == '$';
    const std::string name = isProject ? entry.substr(1) : entry;
    const bool endsWithSlash = !project.empty() && project.back() == '/';
    return {project + (endsWithSlash ? "" : "/") + name, isProject};
}

void PruneDeletedEntries(std::vector<std::string>& entries,
                         const std::vector<DeletedEntryTarget>& targets,
                         const std::vector<std::string>& done) {
    // Each target answers for one path the server acted on: a file x and a project $x asked
    // for together are both found.
    std::vector<DeletedEntryTarget> open = targets;
    for (const std::string& path : done) {
        bool project = false;
        for (auto target = open.begin(); target != open.end(); ++target) {
            if (platform::EqualsNoCaseAscii(target->path, path)) {
                project = target->project;
                // Each target is used up once matched. If file x and project x were both asked
                // for, done holds the same path twice; the first takes the first target's kind and
                // the second the other, so "x" and "$x" both go. The kind is read before the
                // erase, which invalidates the iterator. A path matching no target counts as a
                // file.
                open.erase(target);
                break;
            }
        }
        const std::size_t slash = path.find_last_of('/');
        const std::string entry =
            DeletedEntryText(slash == std::string::npos ? path : path.substr(slash + 1), project);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (platform::EqualsNoCaseAscii(*it, entry)) {
                // A reverse iterator's base() is one element further on, so std::next(it).base()
                // is the matched entry itself. The loop has to end here because the erase
                // invalidates its iterators.
                entries.erase(std::next(it).base());
                break;
            }
        }
    }
}

}  // namespace qst

namespace qst {

std::string FileSizeText(int size) {
    return std::to_string(size) + " bytes";
}

// The index refers to projects in the order given, so the list shown must keep that order.
int SharingProjectSelection(const std::vector<std::string>& projects, const std::string& current) {
    for (std::size_t index = 0; index < projects.size(); ++index) {
        if (platform::EqualsNoCaseAscii(projects[index], current)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

}  // namespace qst
