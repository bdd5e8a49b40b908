#pragma once

// The rules of the web-tool plug-in's windows beyond the connection dialogs: the project
// picker of Database Settings, the history windows with their details and option dialogs,
// the property sheet, the options pages, the project and file selection dialogs and the
// difference option dialogs. Windows (plugin/webtool/ui) and the scripted answers of a
// test host both hand the user's presses to these classes and show what they return.

#include <cstddef>
#include <string>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "client/engine/OperationTypes.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/webtool/WebToolDialogData.h"

namespace qst {

class CProjectTreeCache;
class CQSTIDEShowLevel;

inline constexpr char kTextInvalidProjectCharacters[] =
    "Invalid character used:\\,/,:,*,?,\",<,>,|,.$";
inline constexpr char kTextDeleteTemporaryFilesAsk[] =
    "Are you sure to delete all the temporary files?";
inline constexpr char kTextHistoryHeading[] = "History: %d items";

// ---- Yes / No to all questions ------------------------------------------------------------

// The engine's question each yes/no dialog asks, known by the dialog's number (its help
// topic's key too): 1062 the undo of a changed file's check-out, 1051 an unchanged file.
inline constexpr unsigned kUnchangedFileDialogId = 1051;
inline constexpr unsigned kChangedFileDialogId = 1062;
EngineQuestion QuestionOfYesNoDialog(unsigned dialogId);

// ---- Add File ---------------------------------------------------------------------------

// Add File's OK, once per batch of puts: true when the add and check-in requests can carry
// the comment; otherwise false after a message box that says why, and the dialog stays open
// for the user to shorten it. The comment is never cut.
bool AcceptAddFileComment(const std::string& comment);

// ---- Select SourceSafe Project --------------------------------------------------------

class CSelectSourceSafeProjectRules {
public:
    // name: the project name to start with; startProject: where the tree opens ("$/" when
    // empty).
    CSelectSourceSafeProjectRules(CQSTIDEShowLevel& engine, std::string name,
                                  const std::string& startProject, HostWindow parent);

    CProjectTreeCache& Cache();
    // The project the tree opens down to (no trailing "/", the root "$/").
    const std::string& StartProject() const { return m_startProject; }
    // "&Create" is enabled for a name that is not blank.
    static bool CanCreate(const std::string& name);
    // A tree item selected: its path becomes the current path.
    void OnSelect(const std::string& path) { m_currentPath = path; }
    // A project expanded (not forced) or Refresh (forced): true when the tree should be
    // filled again down to the path; false when nothing was asked or the server failed
    // (after a message box).
    bool Refresh(const std::string& path, bool forced);
    // "&Create": true with the new project as the current path; false after a message.
    bool OnCreate(const std::string& name);
    // OK: true when the dialog may end; the outcome is in the members below.
    bool OnOk(const std::string& name);

    std::string m_name;
    // The selected project ("$/" for the root, else without trailing "/"); after OK
    // without "/" at either end.
    std::string m_currentPath = "$/";
    // After OK: the name is not yet a project under the current path.
    int m_newProject = 0;

private:
    CQSTIDEShowLevel& m_engine;
    HostWindow m_parent;
    std::string m_startProject;
};

// ---- History windows ------------------------------------------------------------------

// The buttons of a history window for the selected rows.
struct HistoryButtons {
    bool details = false;
    bool get = false;
    bool diff = false;
    bool pin = false;
    bool operator==(const HistoryButtons&) const = default;
};

// Row images of the history lists (-1: none).
inline constexpr int kHistoryRowPinned = 0;
inline constexpr int kHistoryRowLabelled = 1;

// The fields of File Details for one entry.
struct HistoryDetails {
    std::string item;
    std::string version;
    std::string date;
    std::string user;
    std::string label;
    std::string action;
    std::string comment;
    std::string labelComment;
};

// Where the history windows of one kind open: the last one's rectangle and whether it was
// maximised, for the life of the process.
struct HistoryWindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximised = false;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// Details' Next goes to the row above, Previous to the row below.
struct DetailsButtons {
    bool next = false;
    bool previous = false;
    bool operator==(const DetailsButtons&) const = default;
};
DetailsButtons DetailsButtonsFor(std::size_t row, std::size_t rows);

// The Get options of a history window's Get.
struct CGetOptionsForm {
    std::string to;
    int makeWritable = 0;
    int shiftOnly = 0;
    int endOfLineIndex = -1;
    int writableIndex = -1;
    int fileTimeIndex = -1;
    int recursive = 0;
};

class CGetOptionsRules {
public:
    // fileMode: the To path is a file (Recursive hidden); else a folder.
    CGetOptionsRules(bool fileMode, std::string caption, const std::string& to);

    bool FileMode() const { return m_fileMode; }
    const std::string& Caption() const { return m_caption; }
    // The form as it opens: the settings' answers and the negation of the always-show flag.
    const CGetOptionsForm& Initial() const { return m_initial; }
    // The folder chosen by "&Browse...": the To path keeps its own name under it.
    std::string OnBrowse(const std::string& folder) const;
    // OK: the To path trimmed; the always-show flag becomes the negation of shift-only.
    void OnOk(const CGetOptionsForm& form);
    const CGetOptionsForm& Result() const { return m_result; }
    // The writable-file answer handed on (index + 1; a list without a selection asks).
    Answer WritableAnswer() const;
    // The lists' choices as the engine takes them: a list left without a selection gives
    // its first entry.
    EndOfLine EndOfLineChoice() const;
    FileTimeMode FileTimeChoice() const;

    // Whether the Get options show without Shift (process-wide, set at load).
    static bool AlwaysShow();
    static void SetAlwaysShow(bool always);

private:
    bool m_fileMode;
    std::string m_caption;
    std::string m_keptName;
    CGetOptionsForm m_initial;
    CGetOptionsForm m_result;
};

class CFileHistoryRules {
public:
    CFileHistoryRules(CQSTIDEShowLevel& engine, CFileHistoryWindowData data);

    const CFileHistoryWindowData& Data() const { return m_data; }
    std::string Caption() const { return "History of file " + m_data.serverPath; }
    std::string Heading() const;
    // Version (empty for an entry without one), user, date, action.
    std::vector<std::string> RowTexts(std::size_t row) const;
    int RowImage(std::size_t row) const;
    static HistoryButtons ButtonsFor(std::size_t selectedRows, bool checkedOut);
    HistoryButtons Buttons(std::size_t selectedRows) const {
        return ButtonsFor(selectedRows, m_data.checkedOut != 0);
    }
    bool Pinned() const { return m_pinned; }
    std::string PinButtonText() const { return m_pinned ? "&UnPin" : "&Pin"; }
    HistoryDetails Details(std::size_t row) const;

    // Get: whether its options dialog comes first (Shift, or the always-show flag).
    static bool GetNeedsOptions(bool shiftDown);
    // The options dialog of this file's Get.
    CGetOptionsRules MakeGetOptions() const;
    // Get of the row's version, with the dialog's options or (null) the settings'. True
    // when the file arrived; false after a message box.
    bool OnGet(std::size_t row, const CGetOptionsRules* options, HostWindow window);
    // Pin (at the row's version) or UnPin, as the button reads now. True on success.
    bool OnPin(std::size_t row, HostWindow window);
    // Diff: one row against the local file, two rows against each other (upper first).
    void OnDiff(const std::vector<std::size_t>& rows, HostWindow window);
    // Writes the list to a text file; a failure is shown in an error box as well.
    bool OnExport(const std::string& path, std::string& message) const;

    static HistoryWindowPlace& Place();

private:
    CQSTIDEShowLevel& m_engine;
    CFileHistoryWindowData m_data;
    bool m_pinned = false;
};

class CProjectHistoryRules {
public:
    CProjectHistoryRules(CQSTIDEShowLevel& engine, CProjectHistoryWindowData data);

    const CProjectHistoryWindowData& Data() const { return m_data; }
    std::string Caption() const { return "History of project " + m_data.serverPath; }
    std::string Heading() const;
    // Name, user, date, action.
    std::vector<std::string> RowTexts(std::size_t row) const;
    int RowImage(std::size_t row) const;
    // Details and Get with exactly one row; Get only for an entry with an item and a
    // version to get.
    HistoryButtons Buttons(const std::vector<std::size_t>& selectedRows) const;
    HistoryDetails Details(std::size_t row) const;

    // The Get options dialog, always shown for a project.
    CGetOptionsRules MakeGetOptions() const;
    // Get of the row's item at its version into the dialog's folder. True on success.
    bool OnGet(std::size_t row, const CGetOptionsRules& options, HostWindow window);
    // Writes the list to a text file; a failure is shown in an error box as well.
    bool OnExport(const std::string& path, std::string& message) const;

    static HistoryWindowPlace& Place();

private:
    CQSTIDEShowLevel& m_engine;
    CProjectHistoryWindowData m_data;
};

// History Options: From a year before To as it opens.
CHistoryOptions InitialHistoryOptions(const platform::COleDateTime& now, bool project);

// ---- Property sheet -----------------------------------------------------------------------

class CItemPropertySheetRules {
public:
    CItemPropertySheetRules(CQSTIDEShowLevel* engine, CItemPropertySheetData data);

    const CItemPropertySheetData& Data() const { return m_data; }
    // The pages' dialog ids in their order (the help of each).
    std::vector<unsigned> PageIds() const;
    static bool RecoverPurgeEnabled(std::size_t selectedRows) { return selectedRows > 0; }
    // Recover or Purge of the named deleted items: true with them gone from the page;
    // false after a message box, the page as it was.
    bool OnRecoverOrPurge(bool recover, const std::vector<std::string>& names, HostWindow page);

private:
    CQSTIDEShowLevel* m_engine;
    CItemPropertySheetData m_data;
};

// ---- Options pages ----------------------------------------------------------------------

struct COptionsGeneralForm {
    int compression = 0;
    int deltaTransfer = 0;
    int readOnly = 0;
    int unchangedIndex = -1;
    int endOfLineIndex = -1;
    int writableIndex = -1;
    std::string tempFolder;
    bool operator==(const COptionsGeneralForm&) const = default;
};

// Each page loads the settings when it is first shown and, on OK, loads them again,
// changes only its own values and saves them, so that what another client changed
// meanwhile survives.
class COptionsPagesRules {
public:
    // engine: whose private temporary folder "Delete all temporary files" empties (may be
    // null: nothing to delete).
    explicit COptionsPagesRules(CQSTIDEShowLevel* engine);

    COptionsGeneralForm LoadGeneral();
    void SaveGeneral(const COptionsGeneralForm& form);
    // The browsed folder as the temporary-folder text.
    static std::string TempFolderOfBrowsed(const std::string& chosen);
    // Asks first, then empties this plug-in's own temporary folder only.
    void OnDeleteTemporaryFiles();

    // The stored proxy type (0-3) as the page opens.
    int LoadProxy();
    // The fields shown for a type: the stored values, never the typed ones.
    ProxyTypeFields ShownProxyFields(int type) const;
    void SaveProxy(int type, const ProxyTypeFields& fields);

    std::string LoadExternal();
    void SaveExternal(const std::string& compareTool);

private:
    CQSTIDEShowLevel* m_engine;
    int m_storedProxyType = 0;
    ProxyTypeFields m_storedProxy;
};

// ---- Project and file selection -----------------------------------------------------------

class CSelectTreeRules {
public:
    CSelectTreeRules(CQSTIDEShowLevel& engine, HostWindow parent);
    CProjectTreeCache& Cache();

    // The project dialog's opening: the cache loaded once and the root asked; false after
    // a message (the tree stays empty).
    bool OpenProjectDialog();
    // Expand (not forced) or Refresh (forced): true when the tree should be filled again.
    bool Refresh(const std::string& path, bool forced);
    // The file dialog: the project's files (asked from the server first); names only.
    std::vector<std::string> FilesOf(const std::string& project);
    // The file dialog's start: the project and the name of a server file path.
    static void SplitFilePath(const std::string& filePath, std::string& project, std::string& name);
    static bool FileOkEnabled(std::size_t selectedRows) { return selectedRows == 1; }
    static std::string FilePathOf(const std::string& project, const std::string& name);

private:
    CQSTIDEShowLevel& m_engine;
    HostWindow m_parent;
};

// ---- Difference options ------------------------------------------------------------------

class CDifferenceDialogRules {
public:
    // folders: Project Difference, else Difference Options. engine (may be null) serves
    // the server browsers.
    CDifferenceDialogRules(CQSTIDEShowLevel* engine, bool folders, CDifferenceRequest& request);

    bool Folders() const { return m_folders; }
    CQSTIDEShowLevel* Engine() const { return m_engine; }
    const CDifferenceRequest& Request() const { return m_request; }
    // As the dialog opens: shift-only is the negation of the always-show flag; the
    // options (files) or "Recursive" (folders) come from the settings.
    int InitialShiftOnly() const;
    int InitialRecursive() const { return m_recursive; }
    // A side browsed on the server or the disk: its path, version 0.
    void OnBrowsed(bool compareSide, const std::string& path);
    // The project side offered to the project browser: "$" becomes "$/".
    static std::string ProjectForBrowse(const std::string& side);
    // The three options of Difference Options as the boxes show them.
    void SetOptions(int ignoreCase, int ignoreEol, int showIdenticalFiles) {
        m_request.ignoreCase = ignoreCase;
        m_request.ignoreEol = ignoreEol;
        m_request.showIdenticalFiles = showIdenticalFiles;
    }
    // OK with the form: paths trimmed, settings saved, the always-show flag set.
    void OnOk(const std::string& comparePath, const std::string& toPath, int shiftOnly,
              int recursive);

    // Whether the dialog shows (Shift, or its always-show flag).
    static bool ShouldShow(bool folders, bool shiftDown);

private:
    CQSTIDEShowLevel* m_engine;
    bool m_folders;
    CDifferenceRequest& m_request;
    int m_recursive = 0;
};

}  // namespace qst
