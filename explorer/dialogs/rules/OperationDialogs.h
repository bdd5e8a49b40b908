#pragma once

// The rules of the option dialogs of the everyday operations (Get Latest Version, Check
// Out, Check In, Undo Check Out) and of three small choice dialogs (New Folder, Deploy Web
// Project, View/Edit): captions and paths for a project (tree mode) or for files of the
// list, the defaults from the client settings, the local path completed and checked on OK,
// and the show-dialog flags they save. The windows are in ../OperationDialogs.h.
//
// Local paths are POSIX paths. A typed path that does not begin with "/" is taken below
// the project's working folder; the completed path must be absolute and is refused when it
// holds a control character, one of * ? " < > |, an empty component ("//") or a "." or
// ".." component, so the path the engine writes to is the one shown.

#include <string>
#include <variant>
#include <vector>

#include "client/engine/CheckInUnit.h"
#include "client/engine/CheckOutUnit.h"
#include "client/engine/GetLatestUnit.h"
#include "client/engine/OperationTypes.h"
#include "client/engine/UndoCheckOutUnit.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

class CProjectTreeCache;

enum class OptionDialogKind : int {
    getLatest = 131,
    checkOut = 132,
    checkIn = 133,
    undoCheckOut = 134
};

inline constexpr char kTextInvalidFilePath[] = "Invalid file path ";
// Check Out's one-line comment box holds this many characters (the box itself stops more);
// OK takes either dialog's comment whole when a request can carry it (kMaxCommentBytes).
inline constexpr std::size_t kCheckOutCommentMaxLength = 63;

// The label of the button that leaves the dialog: "Close", but "Cancel" in Check In, whose
// dialog is the last step before a check-in.
std::string OptionDialogCancelLabel(OptionDialogKind kind);

// What the caller hands in (SetOptions). The dialog records are built by field name (see
// ByFieldName.h); fields left out keep the values given here.
struct OptionDialogInput {
    [[no_unique_address]] NotByPosition<OptionDialogInput> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    // The project acted on (tree mode), or the project whose files are listed.
    std::string itemPath;
    bool listMode = false;
    // List mode with exactly one file, and its name (Check Out, Check In, Undo).
    bool singleFile = false;
    std::string fileName;
    // The selected names (Get Latest counts these instead of singleFile; Check In reads
    // their check-out folders).
    std::vector<std::string> selectedNames;
    EndOfLine defaultEndOfLine = EndOfLine::windows;
    // The caller fixes the local path: path and Browse disabled.
    bool fixedLocation = false;
    // Get Latest from a project history: build tree always 1, Recursive leaves its box.
    bool historyGet = false;
};

// What the dialog opens with.
struct OptionDialogView {
    [[no_unique_address]] NotByPosition<OptionDialogView> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    std::string caption;
    std::string path;
    bool pathEnabled = true;
    bool recursiveShown = true;
    bool recursive = false;
    // Build tree (Get Latest, Check Out) or Override working folders (Check In, Undo).
    bool secondBoxShown = false;
    bool makeWritable = false;
    // Ask ... Merge; Cancel (a stored Cancel) selects none.
    Answer replaceWritable = Answer::ask;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
    bool keepCheckedOut = false;
    bool removeLocalCopy = false;
    UndoLocalCopy localCopy = UndoLocalCopy::replace;
    bool shiftOnly = false;
};

// What OK reads from the controls.
struct OptionDialogControls {
    [[no_unique_address]] NotByPosition<OptionDialogControls> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    std::string pathText;
    std::string comment;
    bool recursive = false;
    bool secondBox = false;
    bool makeWritable = false;
    // Cancel: none selected.
    Answer replaceWritable = Answer::cancel;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
    bool dontGetLocalCopy = false;
    bool keepCheckedOut = false;
    bool removeLocalCopy = false;
    UndoLocalCopy localCopy = UndoLocalCopy::replace;
    bool shiftOnly = false;
};

// The options of the four everyday commands as their units read them, in the order of the
// commands; the dialog's rules make them and they travel unchanged to the unit (the file
// lists are filled from the selection on the way).
using EverydayOptions =
    std::variant<CGetLatestOptions, CCheckOutOptions, CCheckInOptions, CUndoCheckOutOptions>;

// The values the caller reads after OK: where, how deep, and the command's own options. A
// stored Cancel left unselected hands back Ask, so the user is asked rather than the
// operation cancelled unasked.
struct OptionDialogResult {
    [[no_unique_address]] NotByPosition<OptionDialogResult> notByPosition{};
    [[no_unique_address]] ByFieldName byFieldName{};
    std::string path;
    bool recursive = false;
    // Build tree or override working folders.
    bool secondBox = false;
    EverydayOptions options;
};

class COperationOptionsRules {
public:
    COperationOptionsRules(OptionDialogKind kind, OptionDialogInput input,
                           const CProjectTreeCache& cache);

    OptionDialogKind Kind() const { return m_kind; }
    int HelpId() const { return static_cast<int>(m_kind); }
    // Reads the settings and works out caption, path and defaults.
    OptionDialogView Open();
    // Recursive clicked: whether the second box shows now.
    bool SecondBoxShownFor(bool recursive) const;
    // A folder picked with Browse: the new path text.
    std::string PathOfBrowsedFolder(const std::string& folder) const;

    // OK: true with the result stored, else false with the refusal text (the dialog stays
    // open). The show-dialog flag is saved as each dialog does it: Get Latest before the
    // path check, Check Out after it, Undo always, Check In has none.
    bool OnOk(const OptionDialogControls& controls, std::string& refusal);
    const OptionDialogResult& Result() const { return m_result; }
    // Why the last OnOk could not save the show-dialog flag, for the user; empty when it
    // saved (or had none to save). The choice holds for this run either way.
    const std::string& SettingsFailure() const { return m_settingsFailure; }

    // The completed path of a typed text (see the file's head); empty texts give the
    // working folder (with the file name for a single listed file).
    std::string CompletePath(const std::string& typed) const;
    // Whether a completed path is acceptable.
    static bool IsAcceptablePath(const std::string& path);

private:
    bool ActsOnOneListedFile() const;
    void SaveShowFlag(bool shiftOnly);

    OptionDialogKind m_kind;
    OptionDialogInput m_input;
    const CProjectTreeCache& m_cache;
    std::string m_workingFolder;
    OptionDialogResult m_result;
    std::string m_settingsFailure;
};

// Joins a local folder and the name of a server item, in its local form
// (platform/LocalNames.h, which also adopts a copy an earlier version left under the
// server's bytes), with "/" (none added after a trailing "/"; an empty folder gives the
// name).
std::string JoinFolderAndName(const std::string& folder, const std::string& name);

// ---- New Folder, Deploy Web Project, View/Edit ----------------------------------------------

inline constexpr char kNewFolderCaption[] = "New Folder";
inline constexpr char kNewFolderDefaultName[] = "New Folder";
// OK is enabled exactly when the name has more than blanks.
bool IsNewFolderOkEnabled(const std::string& name);

inline constexpr int kDeployHelpId = 240;
inline constexpr int kViewEditHelpId = 201;

// The Deploy Web Project dialog: "Deploy Web Project " and the current project; the
// Shift-only box shows "Command On Tree Deploy" inverted and OK stores it back.
std::string DeployCaption(const std::string& currentProject);
bool DeployShiftOnlyAtOpen();
// Stores the Deploy dialog's Shift-only choice: 1, or 0 with the reason.
[[nodiscard]] int SaveDeployShiftOnly(bool shiftOnly, std::string& message);

struct ViewEditView {
    std::string caption;
    bool viewSelected = false;
    bool editEnabled = true;
    // "Use Application" with the settings' editor, else the system's default application.
    bool useApplication = false;
    std::string application;
    std::string arguments;
    bool shiftOnly = false;
};
struct ViewEditResult {
    // Empty: the system's default application.
    std::string application;
    int viewChosen = 0;
    std::string arguments;
    // Why the Shift-only choice could not be saved, for the user; empty when it was.
    std::string settingsFailure;
};
// Opens for a file: view preselected or edit, check-out not offered (edit disabled).
ViewEditView OpenViewEdit(const std::string& fileName, bool viewPreselected,
                          const std::string& arguments, bool checkOutNotOffered);
// OK: stores "Command On List Edit And View" (1 when the Shift-only box is clear).
ViewEditResult OnViewEditOk(bool viewSelected, bool useApplication, const std::string& application,
                            const std::string& arguments, bool shiftOnly);

}  // namespace qst
