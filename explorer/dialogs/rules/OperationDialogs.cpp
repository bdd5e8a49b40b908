/*
 * Works out what the operation option dialogs show and what their OK button yields, with the
 * controls themselves left to the window. Open builds the view from the saved settings, the input
 * and the project cache; OnOk takes the controls back, completes and checks the path, and fills
 * the result only when nothing is refused. The working folder read at construction is the default
 * path and the base for relative ones. The free functions at the end do the same reading and
 * saving for the deploy and the view/edit dialogs, which keep no state here. The settings hold the
 * inverse of shiftOnly: a stored 0 opens as true, and true is saved as 0.
 */
#include "explorer/dialogs/rules/OperationDialogs.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/LocalCache.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/TextNumbers.h"
#include "client/net/CommentLimit.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

// A path without a slash comes back whole, and one that ends in a slash gives an empty text:
// "/web/shop" gives "shop", "/web/shop/" gives "".
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes slashes off both ends and leaves inner ones alone, so "//a//b/" becomes "a//b". A text of
// slashes alone becomes empty.
std::string TrimSlashes(std::string text) {
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of('/');
    return text.substr(first, last - first + 1);
}

// The folder where the file is checked out on this computer: a folder recorded for another
// computer names nothing here.
std::string CheckOutFolderHere(const CFileItemInfo& item) {
    return LocalCheckOutFolder(item, CClientUiTools::GetLocalComputerName());
}

}  // namespace

std::string OptionDialogCancelLabel(OptionDialogKind kind) {
    return kind == OptionDialogKind::checkIn ? "Cancel" : "Close";
}

// Appends the local form of the name, which may differ from the name passed in. With an empty
// folder the result is that bare local name, a relative path, which IsAcceptablePath refuses
// later.
std::string JoinFolderAndName(const std::string& folder, const std::string& name) {
    const std::string local = platform::LocalName(name);
    if (folder.empty()) {
        return local;
    }
    // Must get the name as passed in, not its local form, and runs only when there is a folder to
    // look in.
    platform::AdoptEarlierLocalName(folder, name);
    return folder.back() == '/' ? folder + local : folder + "/" + local;
}

// Puts the options type of this dialog's kind into the result with its default values, so the
// result already matches the kind before OnOk has succeeded once.
COperationOptionsRules::COperationOptionsRules(OptionDialogKind kind, OptionDialogInput input,
                                               const CProjectTreeCache& cache)
    : m_kind(kind), m_input(std::move(input)), m_cache(cache) {
    // Reads the path from m_input because the parameter was moved from in the initializer list.
    m_workingFolder = m_cache.GetWorkingFolder(m_input.itemPath);
    switch (m_kind) {
        case OptionDialogKind::getLatest:
            m_result.options = CGetLatestOptions{};
            break;
        case OptionDialogKind::checkOut:
            m_result.options = CCheckOutOptions{};
            break;
        case OptionDialogKind::checkIn:
            m_result.options = CCheckInOptions{};
            break;
        case OptionDialogKind::undoCheckOut:
            m_result.options = CUndoCheckOutOptions{};
            break;
    }
}

// Tells whether the path box names a file rather than a folder; PathOfBrowsedFolder and
// CompletePath append the file name on this answer. Get Latest counts the selected names while the
// other kinds rely on singleFile, and callers must take the name from the matching field. Undo
// Check Out has no path, hence false.
bool COperationOptionsRules::ActsOnOneListedFile() const {
    switch (m_kind) {
        case OptionDialogKind::getLatest:
            return m_input.listMode && m_input.selectedNames.size() == 1;
        case OptionDialogKind::checkOut:
            return m_input.listMode && m_input.singleFile;
        case OptionDialogKind::checkIn:
            return m_input.singleFile;
        case OptionDialogKind::undoCheckOut:
            return false;
    }
    return false;
}

OptionDialogView COperationOptionsRules::Open() {
    const CClientSettings settings = CClientSettings::Loaded();
    OptionDialogView view;
    view.recursive = settings.GetRecursive() != 0;
    view.fileTime = FileTimeModeOf(settings);
    // A stored answer outside the range from ask to merge opens as cancel, which stands for no
    // selection; OnOk later turns that into ask. The test relies on the declared order of the
    // Answer values.
    const Answer writable = WritableFileAnswerOf(settings);
    view.replaceWritable =
        writable >= Answer::ask && writable <= Answer::merge ? writable : Answer::cancel;
    view.endOfLine = m_input.defaultEndOfLine;
    // The setting is a read-only flag, so it is inverted: 0 opens with makeWritable on.
    view.makeWritable = settings.GetReadOnlyFlagForNotCheckout() == 0;
    view.keepCheckedOut = settings.GetAlwaysKeepCheckout() != 0;
    // Keeping the file checked out wins over removing the local copy, so the two never open both
    // set, even when both settings are on.
    view.removeLocalCopy = !view.keepCheckedOut && settings.GetRemoveLocalAfterCheckin() != 0;
    view.localCopy = UndoLocalCopy::replace;
    const ListCommandDialogFlags list = settings.GetListCommandDialogFlags();
    const TreeCommandDialogFlags tree = settings.GetTreeCommandDialogFlags();
    switch (m_kind) {
        case OptionDialogKind::getLatest:
            view.shiftOnly = (m_input.listMode ? list.getLatest : tree.getLatest) == 0;
            break;
        case OptionDialogKind::checkOut:
            view.shiftOnly = (m_input.listMode ? list.checkOut : tree.checkOut) == 0;
            break;
        case OptionDialogKind::undoCheckOut:
            view.shiftOnly = (m_input.listMode ? list.undoCheckOut : tree.undoCheckOut) == 0;
            break;
        // Check In has no show flag in the settings, so shiftOnly keeps its default here and OnOk
        // saves none for it.
        case OptionDialogKind::checkIn:
            break;
    }
    view.recursiveShown = !m_input.listMode;
    view.secondBoxShown = !m_input.listMode && view.recursive;

    const std::string& name = m_input.fileName;
    if (!m_input.listMode) {
        const std::string project = LastComponent(m_input.itemPath);
        view.path = m_workingFolder;
        switch (m_kind) {
            case OptionDialogKind::getLatest:
                view.caption = "Get " + project;
                break;
            case OptionDialogKind::checkOut:
                view.caption = "Check Out " + project;
                break;
            case OptionDialogKind::checkIn:
                view.caption = "Check in " + m_input.itemPath;
                // Without a working folder the box starts at the folder of the running module; the
                // program name returned beside it is not used.
                if (view.path.empty()) {
                    std::string program;
                    GetModuleFolderAndName(view.path, program);
                }
                break;
            case OptionDialogKind::undoCheckOut:
                view.caption = "Undo Check Out " + project;
                break;
        }
    } else {
        switch (m_kind) {
            case OptionDialogKind::getLatest:
                if (m_input.selectedNames.size() == 1) {
                    view.caption = "Get " + m_input.selectedNames.front();
                    view.path = JoinFolderAndName(m_workingFolder, m_input.selectedNames.front());
                } else {
                    view.caption = "Get Multiple";
                    view.path = m_workingFolder;
                }
                break;
            case OptionDialogKind::checkOut:
                if (m_input.singleFile) {
                    view.caption = "Check Out " + name;
                    view.path = JoinFolderAndName(m_workingFolder, name);
                } else {
                    view.caption = "Check Out Multiple";
                    view.path = m_workingFolder;
                }
                break;
            case OptionDialogKind::checkIn:
                if (m_input.singleFile) {
                    view.caption = "Check in " + name;
                    // The folder recorded for the check-out on this computer comes first, since
                    // the file may have been checked out somewhere other than the working folder.
                    // The working folder is the second choice, and with neither the box stays
                    // empty.
                    const std::string folder =
                        CheckOutFolderHere(m_cache.GetItem(m_input.itemPath, name));
                    if (!folder.empty()) {
                        view.path = JoinFolderAndName(folder, name);
                    } else if (!m_workingFolder.empty()) {
                        view.path = JoinFolderAndName(m_workingFolder, name);
                    }
                } else {
                    view.caption = "Check in Multiple";
                    std::vector<std::string> folders;
                    for (const std::string& selected : m_input.selectedNames) {
                        folders.push_back(
                            CheckOutFolderHere(m_cache.GetItem(m_input.itemPath, selected)));
                    }
                    // Looks for the first neighbours that differ; finding none means all folders
                    // are equal. For "/a", "/a", "/b" the second pair differs, so the box is left
                    // empty. An empty list counts as equal, which is why the next branch tests for
                    // it before calling front().
                    const bool allEqual =
                        std::adjacent_find(folders.begin(), folders.end(), std::not_equal_to<>()) ==
                        folders.end();
                    if (!allEqual) {
                        view.path.clear();
                    } else if (!folders.empty() && !folders.front().empty()) {
                        view.path = folders.front();
                    } else {
                        // Reached when no selected file has a folder recorded for this computer,
                        // or when nothing is selected.
                        view.path = m_workingFolder;
                    }
                }
                break;
            case OptionDialogKind::undoCheckOut:
                view.caption =
                    m_input.singleFile ? "Undo Check Out for " + name : "Undo Check Out Multiple";
                break;
        }
    }
    // Comes after the caption and path were chosen above because it overrides them, whatever the
    // mode.
    if (m_kind == OptionDialogKind::checkIn && m_input.fixedLocation) {
        view.recursiveShown = false;
        view.secondBoxShown = false;
        view.caption = "Check in Multiple";
        view.path.clear();
    }
    view.pathEnabled = !m_input.fixedLocation;
    return view;
}

// For a history get the box follows the saved recursive setting, not the check box passed in;
// otherwise it follows the check box directly.
bool COperationOptionsRules::SecondBoxShownFor(bool recursive) const {
    if (m_kind == OptionDialogKind::getLatest && m_input.historyGet) {
        return !m_input.listMode && CClientSettings::Loaded().GetRecursive() != 0;
    }
    return recursive;
}

// When the dialog acts on one file, the browsed folder gets the file name appended, so the path
// box keeps naming a file.
std::string COperationOptionsRules::PathOfBrowsedFolder(const std::string& folder) const {
    if (ActsOnOneListedFile()) {
        const std::string& name = m_kind == OptionDialogKind::getLatest
                                      ? m_input.selectedNames.front()
                                      : m_input.fileName;
        return JoinFolderAndName(folder, name);
    }
    return folder;
}

// Turns the typed text into the path to use. With working folder "/home/p" and the single file
// "a.c", a blank text gives "/home/p/a.c" and "src/" gives "/home/p/src", or "/home/p/src/a.c" if
// that folder exists. A full path only loses extra slashes at its ends: "//tmp/" becomes "/tmp".
std::string COperationOptionsRules::CompletePath(const std::string& typed) const {
    const std::string name = !ActsOnOneListedFile()                  ? std::string()
                             : m_kind == OptionDialogKind::getLatest ? m_input.selectedNames.front()
                                                                     : m_input.fileName;
    std::string path = TrimBlanks(typed);
    if (path.empty()) {
        path = name.empty() ? m_workingFolder : JoinFolderAndName(m_workingFolder, name);
    } else if (path.front() != '/') {
        // What the user typed names a place on disk as it stands.
        const std::string relative = TrimSlashes(path);
        // Without a working folder the path stays relative, and IsAcceptablePath then refuses it.
        // The test for a trailing slash avoids a doubled one, which would be refused as an empty
        // component.
        path = m_workingFolder.empty()         ? relative
               : m_workingFolder.back() == '/' ? m_workingFolder + relative
                                               : m_workingFolder + "/" + relative;
    } else if (path.size() > 1) {
        // A lone "/" skips this branch and stays the root; "//" also ends up as "/".
        path = std::string(1, '/').append(TrimSlashes(path));
    }
    // Has to come after the completion above, because the folder test needs the full path and not
    // the typed fragment.
    if (!name.empty() && FolderExists(path)) {
        path = JoinFolderAndName(path, name);
    }
    return path;
}

// Accepts an empty path or an absolute one whose components are neither empty nor "." or "..".
// Expects the output of CompletePath, which has already trimmed slashes at the ends; slashes
// doubled inside, as in "/a//b", are refused.
bool COperationOptionsRules::IsAcceptablePath(const std::string& path) {
    if (path.empty()) {
        return true;  // no working folder and nothing typed: the operation says so itself
    }
    if (path.front() != '/') {
        return false;
    }
    for (const char c : path) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would fall under
        // the 0x20 test; the cast keeps them acceptable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view("*?\"<>|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    // The root has to pass here, since the loop below would see one empty component in it and
    // refuse it.
    if (path == "/") {
        return true;
    }
    std::size_t start = 1;
    // The comparison includes the end of the text so that a trailing slash is caught: in "/a/" the
    // second round starts at 3, the size, finds an empty part and refuses. For "/a" the start
    // moves to 3, past the size of 2, and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Reads the whole group of flags, changes one and writes the group back, so the other dialogs keep
// theirs. Any kind but Get Latest and Check Out lands on the undo flag, so this must not be called
// for Check In. A failed save is kept in m_settingsFailure and does not stop the operation.
void COperationOptionsRules::SaveShowFlag(bool shiftOnly) {
    CClientSettings settings = CClientSettings::Loaded();
    const int flag = shiftOnly ? 0 : 1;
    if (m_input.listMode) {
        ListCommandDialogFlags flags = settings.GetListCommandDialogFlags();
        (m_kind == OptionDialogKind::getLatest  ? flags.getLatest
         : m_kind == OptionDialogKind::checkOut ? flags.checkOut
                                                : flags.undoCheckOut) = flag;
        settings.SetListCommandDialogFlags(flags);
    } else {
        TreeCommandDialogFlags flags = settings.GetTreeCommandDialogFlags();
        (m_kind == OptionDialogKind::getLatest  ? flags.getLatest
         : m_kind == OptionDialogKind::checkOut ? flags.checkOut
                                                : flags.undoCheckOut) = flag;
        settings.SetTreeCommandDialogFlags(flags);
    }
    if (std::string message; settings.SaveToRegistry(message) == 0) {
        m_settingsFailure = message;
    }
}

namespace {

// The writable-file answer as the units read it: none selected is Ask.
Answer WritableAnswerOf(Answer selected) {
    return selected == Answer::cancel ? Answer::ask : selected;
}

}  // namespace

// Returns false with the refusal text when the comment or the path is not accepted. The result is
// built in a local and copied to m_result only on success, so after a refusal m_result is as it
// was before.
bool COperationOptionsRules::OnOk(const OptionDialogControls& controls, std::string& refusal) {
    // Clears the reason left by an earlier press, so that a retry reports only its own failure to
    // save.
    m_settingsFailure.clear();
    OptionDialogResult result;
    // Both boxes belong to the tree mode, so in list mode their control values are ignored.
    const bool tree = !m_input.listMode;
    result.recursive = tree && controls.recursive;
    result.secondBox = tree && controls.secondBox;
    // A history get forces the second box on, in list mode too, after the mode rule above has been
    // applied.
    if (m_kind == OptionDialogKind::getLatest && m_input.historyGet) {
        result.secondBox = true;
    }
    const EndOfLine endOfLine = controls.endOfLine;
    const FileTimeMode fileTime = controls.fileTime;
    // The comment goes whole or not at all, and before anything is remembered.
    if (std::string why = CommentRefusal(controls.comment); !why.empty()) {
        refusal = std::move(why);
        return false;
    }
    const std::string& comment = controls.comment;
    switch (m_kind) {
        case OptionDialogKind::undoCheckOut: {
            CUndoCheckOutOptions options;
            options.localCopy = controls.localCopy;
            result.options = options;
            // Undo Check Out finishes here because it takes no path: the path text is neither
            // completed nor checked, and the result's path stays at its default.
            SaveShowFlag(controls.shiftOnly);
            m_result = result;
            return true;
        }
        case OptionDialogKind::getLatest: {
            CGetLatestOptions options;
            options.makeWritable = controls.makeWritable;
            options.writableFile = WritableAnswerOf(controls.replaceWritable);
            options.endOfLine = endOfLine;
            options.fileTime = fileTime;
            result.options = options;
            // Saved before the path check, so a Get Latest refused for its path has still stored
            // this flag. Check Out stores its flag only once the path has passed.
            SaveShowFlag(controls.shiftOnly);
            break;
        }
        case OptionDialogKind::checkOut: {
            CCheckOutOptions options;
            options.comment = comment;
            options.getLocalCopy = !controls.dontGetLocalCopy;
            options.writableFile = WritableAnswerOf(controls.replaceWritable);
            options.endOfLine = endOfLine;
            options.fileTime = fileTime;
            result.options = options;
            break;
        }
        case OptionDialogKind::checkIn: {
            CCheckInOptions options;
            options.comment = comment;
            options.keepCheckedOut = controls.keepCheckedOut;
            options.removeLocalCopy = controls.removeLocalCopy;
            result.options = options;
            break;
        }
    }
    const std::string path = CompletePath(controls.pathText);
    if (!IsAcceptablePath(path)) {
        // Shows the completed path rather than the typed text, so the user sees which place was
        // refused.
        refusal = kTextInvalidFilePath + path;
        return false;
    }
    result.path = path;
    if (m_kind == OptionDialogKind::checkOut) {
        SaveShowFlag(controls.shiftOnly);
    }
    m_result = result;
    return true;
}

// ---- New Folder, Deploy Web Project, View/Edit ----------------------------------------------

bool IsNewFolderOkEnabled(const std::string& name) {
    // A name of blanks alone counts as empty and keeps OK disabled.
    return !TrimBlanks(name).empty();
}

std::string DeployCaption(const std::string& currentProject) {
    return "Deploy Web Project " + currentProject;
}

bool DeployShiftOnlyAtOpen() {
    return CClientSettings::Loaded().GetTreeCommandDialogFlags().deploy == 0;
}

// Returns what the save returns: 0 means it failed, with the reason in message. The other tree
// flags are written back as they were read.
int SaveDeployShiftOnly(bool shiftOnly, std::string& message) {
    CClientSettings settings = CClientSettings::Loaded();
    TreeCommandDialogFlags flags = settings.GetTreeCommandDialogFlags();
    flags.deploy = shiftOnly ? 0 : 1;
    settings.SetTreeCommandDialogFlags(flags);
    return settings.SaveToRegistry(message);
}

ViewEditView OpenViewEdit(const std::string& fileName, bool viewPreselected,
                          const std::string& arguments, bool checkOutNotOffered) {
    const CClientSettings settings = CClientSettings::Loaded();
    ViewEditView view;
    view.caption = "File " + fileName;
    view.shiftOnly = settings.GetListCommandDialogFlags().editAndView == 0;
    view.viewSelected = viewPreselected;
    view.application = settings.GetEditorAndViewer();
    // The application is preselected only when one is saved; an empty setting leaves the choice
    // off.
    view.useApplication = !view.application.empty();
    view.arguments = arguments;
    view.editEnabled = !checkOutNotOffered;
    return view;
}

// Saves the show flag alone; the chosen application and arguments go back to the caller and are
// not stored here. A failed save is reported in settingsFailure while the rest of the result is
// still filled in, so the file can be opened all the same.
ViewEditResult OnViewEditOk(bool viewSelected, bool useApplication, const std::string& application,
                            const std::string& arguments, bool shiftOnly) {
    CClientSettings settings = CClientSettings::Loaded();
    ListCommandDialogFlags flags = settings.GetListCommandDialogFlags();
    flags.editAndView = shiftOnly ? 0 : 1;
    settings.SetListCommandDialogFlags(flags);
    ViewEditResult result;
    if (std::string message; settings.SaveToRegistry(message) == 0) {
        result.settingsFailure = message;
    }
    result.viewChosen = viewSelected ? 1 : 0;
    // An application text left in the box is dropped when its use is not chosen, so an empty
    // application tells the caller that none was picked.
    result.application = useApplication ? application : std::string();
    result.arguments = arguments;
    return result;
}

}  // namespace qst
