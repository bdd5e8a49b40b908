/*
 * Holds the decisions behind the plug-in's windows: which buttons are enabled, what a row or field
 * shows, how typed text is cleaned, and what happens on OK. A window passes row numbers and form
 * values in; the rules turn them into engine requests or settings changes and show failures in a
 * message box themselves, so a false result usually needs no second message. Settings are loaded
 * afresh for each use and changed by loading, setting and saving. The rule objects keep a
 * reference or pointer to the engine, which must outlive them. Two choices live for the process
 * and not in the settings: whether the get options are always shown, and where the history windows
 * were placed.
 */
#include "plugin/webtool/WebToolWindowRules.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>

#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/ClientUiTools.h"
#include "client/foundation/FileListView.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/CommentLimit.h"
#include "platform/AsciiCase.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/webtool/ItemCache.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/WebToolHelpers.h"
#include "plugin/webtool/WebToolUi.h"

namespace qst {
namespace {

// OnCreate and OnOk of the project selection both refuse these characters; OnOk refuses ";" as
// well. "$" is among them, which is why OnOk has to deal with a lone "$" before its check.
constexpr char kProjectNameForbidden[] = "\\/:*?\"<>|.$";
constexpr double kDaysPerYear = 365.0;
// The four columns of a history row (version or item, user, date, action), as exported.
constexpr int kHistoryExportColumns = 4;

// Shared by every get options window of the process. It starts as true, so the options appear
// until a user accepts them with the shift-only box ticked, and again after a restart.
std::atomic<bool> g_alwaysShowGetOptions{true};

// Unlike TrimBlanksAndSlashes this leaves "/" alone, so it suits whole paths. The cast to unsigned
// char is needed because isspace is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
std::string Trimmed(const std::string& text) {
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Stops at one character, so "/a//" becomes "/a" but "/" stays "/". Note that "$/" becomes "$";
// callers that need the root's form restore it, and callers that append "/" and a name rely on it.
std::string WithoutTrailing(std::string text, char c) {
    while (text.size() > 1 && text.back() == c) {
        text.pop_back();
    }
    return text;
}

// A text of slashes alone gives an empty string. For "/$/a/" the first kept position is 1 and the
// last is 3, so three characters remain: "$/a".
std::string WithoutSlashesAtEnds(const std::string& text) {
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of('/') - first + 1);
}

// The project tree's path form: "$/" for the root, else without trailing "/".
std::string ProjectPathForm(const std::string& path) {
    // Trimming the slash has already turned "$/" into "$", so the root is recognised here in its
    // short form too. An empty path also means the root, while "$/a/" gives "$/a".
    std::string text = WithoutTrailing(Trimmed(path), '/');
    if (text.empty() || text == "$" || text == "$/") {
        return "$/";
    }
    return text;
}

void ShowError(const std::string& text) {
    WebToolUi().ShowMessageBox(text, MessageBoxIcon::error, MessageBoxButtons::ok);
}

// The settings object is returned even when loading failed, with whatever it then holds. Loads
// that fill an options page pass true so the user learns of the failure; the others, including the
// load before each save, stay silent.
CClientSettings LoadedSettings(bool reportFailure) {
    CClientSettings settings;
    std::string message;
    if (settings.LoadFromRegistry(message) == 0 && reportFailure) {
        ShowError(message);
    }
    return settings;
}

// The failure is shown here and not returned, so a caller cannot tell whether its changes were
// stored.
void SaveSettings(CClientSettings& settings) {
    std::string message;
    if (settings.SaveToRegistry(message) == 0) {
        ShowError(message);
    }
}

// The decimal number at the start of the text; 0 without one.
int LeadingNumber(const std::string& text) {
    long value = 0;
    for (const char c : Trimmed(text)) {
        if (c < '0' || c > '9') {
            break;
        }
        // The value is capped after each digit so that the cast to int below fits. "80a" gives 80,
        // and "-5" gives 0 because the sign ends the scan at once.
        value = std::min<long>(value * 10 + (c - '0'), 0x7FFFFFFF);
    }
    return static_cast<int>(value);
}

// Turns a stored code into a list position; -1 stands for a list without a selection. With a count
// of 3, the codes 0 to 2 pass and 3 gives -1.
int IndexIn(int value, int count) {
    return value >= 0 && value < count ? value : -1;
}

// An invalid date is shown as an empty text, so the rows and details need no check of their own.
std::string DateText(const platform::COleDateTime& date) {
    return date.IsValid() ? date.Format() : std::string();
}

std::string HeadingOf(std::size_t count) {
    char text[64];
    // The count is cast because a variadic call does no conversion to the type the format expects.
    // A heading longer than the buffer is cut at 63 characters.
    std::snprintf(text, sizeof text, kTextHistoryHeading, static_cast<int>(count));
    return text;
}

}  // namespace

// ---- Yes / No to all questions ------------------------------------------------------------

EngineQuestion QuestionOfYesNoDialog(unsigned dialogId) {
    // Every id other than the changed-file dialog's is treated as the unchanged-file question.
    return dialogId == kChangedFileDialogId ? EngineQuestion::changedFile
                                            : EngineQuestion::unchangedFile;
}

// ---- Add File ---------------------------------------------------------------------------

bool AcceptAddFileComment(const std::string& comment) {
    // CommentRefusal gives the reason as text, and an empty reason means the comment is accepted.
    // On false the user has already seen the reason.
    const std::string why = CommentRefusal(comment);
    if (why.empty()) {
        return true;
    }
    ShowError(why);
    return false;
}

// ---- Select SourceSafe Project --------------------------------------------------------

CSelectSourceSafeProjectRules::CSelectSourceSafeProjectRules(CQSTIDEShowLevel& engine,
                                                             std::string name,
                                                             const std::string& startProject,
                                                             HostWindow parent)
    : m_name(std::move(name)),
      m_engine(engine),
      m_parent(parent),
      m_startProject(ProjectPathForm(startProject)) {}

// The tree belongs to the engine, so a refresh made through the engine is visible here at once,
// without copying.
CProjectTreeCache& CSelectSourceSafeProjectRules::Cache() {
    return m_engine.GetProjectTreeCache();
}

// Decides only whether there is a name at all. Forbidden characters are left to OnCreate, which
// can explain the refusal in a message box.
bool CSelectSourceSafeProjectRules::CanCreate(const std::string& name) {
    return !Trimmed(name).empty();
}

// True means that the tree was really fetched again. False covers two cases: the project was
// already loaded and no refresh was forced, or the refresh failed and its message was shown.
bool CSelectSourceSafeProjectRules::Refresh(const std::string& path, bool forced) {
    const std::string project = ProjectPathForm(path);
    if (!forced && Cache().IsProjectTreeLoaded(project) != 0) {
        return false;
    }
    std::string message;
    if (m_engine.RefreshProjectTreeOnce(project, forced, m_parent, message) != kStatusSuccess) {
        WebToolUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    return true;
}

// The name is checked before anything is sent to the engine. On a refusal or a failed creation the
// current path and the stored name stay as they were, so the user can correct the text and try
// again.
bool CSelectSourceSafeProjectRules::OnCreate(const std::string& text) {
    const std::string name = Trimmed(text);
    if (name.find_first_of(kProjectNameForbidden) != std::string::npos) {
        WebToolUi().ShowMessageBox(kTextInvalidProjectCharacters, MessageBoxIcon::warning,
                                   MessageBoxButtons::ok);
        return false;
    }
    // The root "$/" becomes "$" here, so that joining with "/" gives "$/new" and not "$//new". The
    // request itself gets the current path unchanged.
    const std::string parent = WithoutTrailing(m_currentPath, '/');
    m_engine.SetStatusText(m_parent, "Creating project ...");
    if (const COperationResult created = m_engine.RunCreateProject(
            CNewProject{.parentProject = m_currentPath, .name = name}, std::string());
        created.status != kStatusSuccess) {
        ShowError("Can't create project " + parent + "/" + name + ". " + created.message);
        return false;
    }
    // The new project becomes the current one and the name is cleared, so a following OnOk with an
    // empty text chooses the new project itself. With "$/a" and "b" the path is now "$/a/b".
    m_currentPath = parent + "/" + name;
    m_name.clear();
    return true;
}

bool CSelectSourceSafeProjectRules::OnOk(const std::string& text) {
    std::string name = Trimmed(text);
    // A lone "$" means no name below the current project. It must be cleared before the next
    // check, which would refuse it as a forbidden character.
    if (name == "$") {
        name.clear();
    }
    if (name.find_first_of(kProjectNameForbidden) != std::string::npos ||
        name.find(';') != std::string::npos) {
        WebToolUi().ShowMessageBox(kTextInvalidProjectCharacters, MessageBoxIcon::warning,
                                   MessageBoxButtons::ok);
        return false;
    }
    m_name = name;
    // A new project is one whose typed name the cached tree does not know below the current path;
    // an empty name selects the current path itself and is never new. The lookup must come before
    // the next line, which shortens "$/" to "$" and so changes the path the cache is asked for.
    m_newProject = !name.empty() && Cache().HasItem(m_currentPath, name) == 0 ? 1 : 0;
    m_currentPath = WithoutSlashesAtEnds(m_currentPath);
    return true;
}

// ---- History ------------------------------------------------------------------------------

DetailsButtons DetailsButtonsFor(std::size_t row, std::size_t rows) {
    // The first flag tells whether there is a row above, the second whether there is one below.
    // With three rows, row 0 gives {false, true}, row 1 gives both, and row 2 gives {true, false}.
    // The second test adds to row instead of subtracting from rows, which is unsigned.
    if (rows <= 1) {
        return {};
    }
    return {row > 0, row + 1 < rows};
}

CHistoryOptions InitialHistoryOptions(const platform::COleDateTime& now, bool project) {
    CHistoryOptions options;
    options.to = now;
    // Subtracting a number from the date moves it back by that many days, so the initial range
    // covers the last 365 days up to now.
    options.from = now - kDaysPerYear;
    if (project) {
        // The recursive setting is taken over for projects alone; for a file the option keeps its
        // default. A failed load is not reported here.
        options.recursive = LoadedSettings(false).GetRecursive();
    }
    return options;
}

CGetOptionsRules::CGetOptionsRules(bool fileMode, std::string caption, const std::string& to)
    : m_fileMode(fileMode), m_caption(std::move(caption)) {
    // Only the last part of the target is kept, for OnBrowse to append to a chosen folder.
    // "/work/a.txt" keeps "a.txt", and "/work/sub/" keeps "sub" because the end slash is dropped
    // first. A target without "/" is kept whole.
    const std::string trimmed = WithoutTrailing(to, '/');
    const std::size_t slash = trimmed.find_last_of('/');
    m_keptName = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    const CClientSettings settings = LoadedSettings(false);
    m_initial.to = to;
    // The box has the opposite sense of the process-wide flag: always showing the options means
    // that the shift-only box is clear. OnOk turns it back.
    m_initial.shiftOnly = AlwaysShow() ? 0 : 1;
    m_initial.recursive = settings.GetRecursive();
    const int writable = settings.GetWritableFileAnswer();
    // Stored answers run from 1 to 4 and list positions from 0 to 3, so a stored 2 selects
    // position 1. Any other value leaves the list without a selection.
    m_initial.writableIndex = writable >= 1 && writable <= 4 ? writable - 1 : -1;
    // These two codes already start at 0 and are used as positions directly.
    m_initial.endOfLineIndex = IndexIn(settings.GetEndOfLine(), 3);
    m_initial.fileTimeIndex = IndexIn(settings.GetLocalFileTimeMode(), 3);
    // The result starts as a copy of the initial form, so the getters below give the settings'
    // values even when OnOk has not run.
    m_result = m_initial;
}

std::string CGetOptionsRules::OnBrowse(const std::string& folder) const {
    std::string base = Trimmed(folder);
    // This loop removes the last slash too, unlike WithoutTrailing. Browsing to "/" with the kept
    // name "a.txt" thus gives "/a.txt", where a remaining "/" would give "//a.txt".
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/" + m_keptName;
}

// Takes the form as the user left it, except that the target loses outer blanks and end slashes.
// The shift-only box goes into the process-wide flag and so affects later windows, not just this
// object.
void CGetOptionsRules::OnOk(const CGetOptionsForm& form) {
    m_result = form;
    m_result.to = WithoutTrailing(Trimmed(form.to), '/');
    SetAlwaysShow(form.shiftOnly == 0);
}

Answer CGetOptionsRules::WritableAnswer() const {
    // The list holds ask, replace, skip and merge; a list left without a selection asks, as
    // the settings' default does.
    static constexpr Answer kEntries[] = {Answer::ask, Answer::yes, Answer::no, Answer::merge};
    // The stored setting 2, which the constructor turned into position 1, comes out here as
    // Answer::yes. The range test protects the array access, since -1 is a normal value for an
    // unselected list.
    return m_result.writableIndex >= 0 && m_result.writableIndex <= 3
               ? kEntries[m_result.writableIndex]
               : Answer::ask;
}

EndOfLine CGetOptionsRules::EndOfLineChoice() const {
    // When the position has no matching code, the line ending falls back to EndOfLine::mac.
    return EndOfLineOfCode(m_result.endOfLineIndex).value_or(EndOfLine::mac);
}

FileTimeMode CGetOptionsRules::FileTimeChoice() const {
    // When the position has no matching code, the mode falls back to FileTimeMode::current.
    return FileTimeModeOfCode(m_result.fileTimeIndex).value_or(FileTimeMode::current);
}

bool CGetOptionsRules::AlwaysShow() {
    return g_alwaysShowGetOptions.load();
}

void CGetOptionsRules::SetAlwaysShow(bool always) {
    g_alwaysShowGetOptions.store(always);
}

CFileHistoryRules::CFileHistoryRules(CQSTIDEShowLevel& engine, CFileHistoryWindowData data)
    : m_engine(engine), m_data(std::move(data)) {
    // Whether any version of the file is pinned is a property of the whole list, not of the
    // selected row. OnPin uses it to choose between pinning and unpinning, and keeps it in step
    // with the entries.
    m_pinned = std::any_of(m_data.entries.begin(), m_data.entries.end(),
                           [](const CFileHistoryEntry& entry) { return entry.pinned; });
}

std::string CFileHistoryRules::Heading() const {
    return HeadingOf(m_data.entries.size());
}

std::vector<std::string> CFileHistoryRules::RowTexts(std::size_t row) const {
    // The at() call throws for a row outside the list, so a window must pass the number of an
    // existing entry. OnExport uses the same texts, which makes the exported rows match these.
    return FileHistoryRowTexts(m_data.entries.at(row), kWebToolHistoryRow);
}

int CFileHistoryRules::RowImage(std::size_t row) const {
    const CFileHistoryEntry& entry = m_data.entries.at(row);
    // The pin wins when an entry is both pinned and labelled. An entry with neither gives -1.
    if (entry.pinned) {
        return kHistoryRowPinned;
    }
    return entry.label.empty() ? -1 : kHistoryRowLabelled;
}

// One selected row enables all four buttons and two rows enable the comparison alone; any other
// number leaves the defaults. The checked-out test comes last because it takes the pin button away
// again from the one-row case.
HistoryButtons CFileHistoryRules::ButtonsFor(std::size_t selectedRows, bool checkedOut) {
    HistoryButtons buttons;
    if (selectedRows == 1) {
        buttons = {true, true, true, true};
    } else if (selectedRows == 2) {
        buttons.diff = true;
    }
    if (checkedOut) {
        buttons.pin = false;
    }
    return buttons;
}

// The values are placed by position, so their order must stay that of the fields of
// HistoryDetails. CProjectHistoryRules::Details fills the same type in the same order.
HistoryDetails CFileHistoryRules::Details(std::size_t row) const {
    const CFileHistoryEntry& entry = m_data.entries.at(row);
    return {m_data.serverPath,    std::to_string(entry.version),
            DateText(entry.date), entry.user,
            entry.label,          entry.action,
            entry.comment,        entry.labelComment};
}

// The Shift key forces the options window even after the user has ticked the shift-only box. When
// this is false, OnGet can be called with null options.
bool CFileHistoryRules::GetNeedsOptions(bool shiftDown) {
    return shiftDown || CGetOptionsRules::AlwaysShow();
}

CGetOptionsRules CFileHistoryRules::MakeGetOptions() const {
    // The local path is a file here, so the constructor keeps its file name and browsing changes
    // only the folder.
    return CGetOptionsRules(true, "Getting " + m_data.serverPath, m_data.localPath);
}

// Gets the version of the given row. Null options mean that the settings and the file's own local
// path decide everything. False is returned without a message for a row outside the list, and
// after a message box for a failed get.
bool CFileHistoryRules::OnGet(std::size_t row, const CGetOptionsRules* options, HostWindow window) {
    if (row >= m_data.entries.size()) {
        return false;
    }
    std::string name;
    std::string project;
    SplitServerPath(NormalizeServerPath(m_data.serverPath), &name, &project);
    const CClientSettings settings = LoadedSettings(false);
    std::string target = m_data.localPath;
    // These are the values for a get without the options window. They are all replaced below when
    // options are given, so the settings do not override what the user chose there.
    CGetOptions get{.makeWritable = false,
                    .writableFile = WritableFileAnswerOf(settings),
                    .endOfLine = EndOfLineOf(settings),
                    .fileTime = FileTimeModeOf(settings)};
    if (options != nullptr) {
        const CGetOptionsForm& form = options->Result();
        // An emptied target field falls back to the file's local path instead of sending an empty
        // one.
        if (!form.to.empty()) {
            target = form.to;
        }
        get.makeWritable = form.makeWritable != 0;
        get.writableFile = options->WritableAnswer();
        get.endOfLine = options->EndOfLineChoice();
        get.fileTime = options->FileTimeChoice();
    }
    std::string tool;
    int isTool = 0;
    CQSTIDEShowLevel::GetDiffToolPath(tool, isTool);
    m_engine.SetStatusText(
        window, "Getting " + JoinServerPath(project, TrimBlanksAndSlashes(name)) + " ...");
    // The merge tool is set after the options were applied, so it is present whichever way the
    // writable-file answer was chosen.
    get.mergeTool = tool;
    get.mergeArguments = CQSTIDEShowLevel::BuildCompareWithResultArguments();
    CGetFileOptions file = OneFileGet(get);
    // The path is put together again from the parts of the normalized path, and the version comes
    // from the selected entry.
    file.serverPath = JoinProjectPath(project, name);
    file.version = m_data.entries[row].version;
    file.localPath = target;
    const COperationResult got = m_engine.RunGetFileVersion(file);
    if (got.status != kStatusSuccess) {
        ShowError(got.message);
        return false;
    }
    // The operation as a whole can succeed while the file itself failed, so its own status is
    // checked as well. Looking at the first entry is enough because one file was asked for; an
    // empty list counts as success.
    if (!got.files.empty() && got.files.front().status != kStatusSuccess) {
        ShowError(got.files.front().message);
        return false;
    }
    return true;
}

// One button serves both directions: when the file is pinned this unpins it, otherwise it pins the
// version of the given row. The entries and m_pinned change only after the engine reported
// success, so a failure leaves the window showing the state it had before.
bool CFileHistoryRules::OnPin(std::size_t row, HostWindow window) {
    COperationResult outcome;
    const std::string path = NormalizeServerPath(m_data.serverPath);
    if (m_pinned) {
        m_engine.SetStatusText(window, "UnPinning ...");
        outcome = m_engine.RunUnpin(CUnpinOptions{.filePath = path});
    } else {
        // The row matters for pinning alone. Unpinning works on the whole file, so it goes ahead
        // whatever row was passed.
        if (row >= m_data.entries.size()) {
            return false;
        }
        m_engine.SetStatusText(window, "Pinning ...");
        outcome =
            m_engine.RunPin(CPinOptions{.filePath = path, .version = m_data.entries[row].version});
    }
    if (outcome.status != kStatusSuccess) {
        ShowError(outcome.message);
        return false;
    }
    if (m_pinned) {
        // The pin may sit on another row than the selected one, so the mark is cleared everywhere.
        // After this no entry is pinned, which agrees with m_pinned turning false below.
        for (CFileHistoryEntry& entry : m_data.entries) {
            entry.pinned = false;
        }
    } else {
        m_data.entries[row].pinned = true;
    }
    m_pinned = !m_pinned;
    return true;
}

// One row compares that version with the local file, and two rows compare two versions of the same
// file. Any other number, or a row outside the list, does nothing and shows no message, because
// compared starts as true.
void CFileHistoryRules::OnDiff(const std::vector<std::size_t>& rows, HostWindow window) {
    std::string message;
    bool compared = true;
    if (rows.size() == 1 && rows[0] < m_data.entries.size()) {
        compared = m_engine.Diff(m_data.serverPath, m_data.entries[rows[0]].version,
                                 m_data.localPath, 0, false, window, message);
    } else if (rows.size() == 2 && rows[0] < m_data.entries.size() &&
               rows[1] < m_data.entries.size()) {
        // The order in which the rows were selected does not matter: the rows 5 and 2 give upper 2
        // and lower 5, so the entry higher in the list is always the first side.
        const std::size_t upper = std::min(rows[0], rows[1]);
        const std::size_t lower = std::max(rows[0], rows[1]);
        compared =
            m_engine.Diff(m_data.serverPath, m_data.entries[upper].version, m_data.serverPath,
                          m_data.entries[lower].version, false, window, message);
    }
    if (!compared) {
        ShowError(message);
    }
}

// Writes the rows' own texts, fetched one at a time through the callback while the export runs. On
// failure the message is both shown and left in the argument for the caller.
bool CFileHistoryRules::OnExport(const std::string& path, std::string& message) const {
    const CTextRowsView rows(m_data.entries.size(), kHistoryExportColumns,
                             [this](std::size_t row) { return RowTexts(row); });
    if (!CClientUiTools::ExportListCtrlToFile(rows, path, message)) {
        ShowError(message);
        return false;
    }
    return true;
}

HistoryWindowPlace& CFileHistoryRules::Place() {
    // One place for all file history windows of the process, so a new window can open where the
    // last one was. Callers get a reference and change it directly. Project history windows have a
    // separate one.
    static HistoryWindowPlace place;
    return place;
}

CProjectHistoryRules::CProjectHistoryRules(CQSTIDEShowLevel& engine, CProjectHistoryWindowData data)
    : m_engine(engine), m_data(std::move(data)) {}

std::string CProjectHistoryRules::Heading() const {
    return HeadingOf(m_data.entries.size());
}

std::vector<std::string> CProjectHistoryRules::RowTexts(std::size_t row) const {
    const CProjectHistoryEntry& entry = m_data.entries.at(row);
    // Four texts, matching kHistoryExportColumns. The first column is the item's path, where the
    // file history has its own row layout.
    return {entry.itemPath, entry.user, DateText(entry.date), entry.action};
}

int CProjectHistoryRules::RowImage(std::size_t row) const {
    // Only a label gives a row an image here; a pin plays no part in a project's history.
    return m_data.entries.at(row).label.empty() ? -1 : 0;
}

// Details and get need exactly one selected row that exists. No other button is switched on here,
// so comparing and pinning keep their defaults. The size test comes first because it guards the
// access to the first element.
HistoryButtons CProjectHistoryRules::Buttons(const std::vector<std::size_t>& selectedRows) const {
    HistoryButtons buttons;
    if (selectedRows.size() != 1 || selectedRows[0] >= m_data.entries.size()) {
        return buttons;
    }
    const CProjectHistoryEntry& entry = m_data.entries[selectedRows[0]];
    buttons.details = true;
    // Only an entry that names an item at a version of its own has something to get.
    buttons.get = !entry.itemPath.empty() && entry.version > 0;
    return buttons;
}

HistoryDetails CProjectHistoryRules::Details(std::size_t row) const {
    const CProjectHistoryEntry& entry = m_data.entries.at(row);
    return {entry.itemPath,       std::to_string(entry.version),
            DateText(entry.date), entry.user,
            entry.label,          entry.action,
            entry.comment,        entry.labelComment};
}

CGetOptionsRules CProjectHistoryRules::MakeGetOptions() const {
    // The target is a folder here, and the first argument marks the project form of the options.
    return CGetOptionsRules(false, "Getting " + m_data.serverPath, m_data.localFolder);
}

// Unlike the file history's OnGet this takes the options by reference, so there is always a form
// to read. The row's item is fetched at the entry's version, into the chosen target or, when that
// field is empty, the project's local folder.
bool CProjectHistoryRules::OnGet(std::size_t row, const CGetOptionsRules& options,
                                 HostWindow window) {
    if (row >= m_data.entries.size()) {
        return false;
    }
    const CProjectHistoryEntry& entry = m_data.entries[row];
    const CGetOptionsForm& form = options.Result();
    const std::string target = form.to.empty() ? m_data.localFolder : form.to;
    std::string tool;
    int isTool = 0;
    CQSTIDEShowLevel::GetDiffToolPath(tool, isTool);
    m_engine.SetStatusText(window, "Getting ...");
    // An entry may hold a full path or one relative to the shown project. The rfind call with
    // position 0 tests for the prefix "$/" only; such a path is used as it is, and another, say
    // "sub/", is trimmed to "sub" and joined to the project's path.
    const std::string item =
        entry.itemPath.rfind("$/", 0) == 0
            ? entry.itemPath
            : JoinServerPath(m_data.serverPath, TrimBlanksAndSlashes(entry.itemPath));
    const COperationResult got = m_engine.RunGetProjectAtVersion(
        CProjectSelection{
            .projectPath = item, .localFolder = target, .recursive = form.recursive != 0},
        entry.version,
        CGetOptions{.makeWritable = form.makeWritable != 0,
                    .writableFile = options.WritableAnswer(),
                    .endOfLine = options.EndOfLineChoice(),
                    .fileTime = options.FileTimeChoice(),
                    .mergeTool = tool,
                    .mergeArguments = CQSTIDEShowLevel::BuildCompareWithResultArguments()});
    if (got.status != kStatusSuccess) {
        ShowError(got.message);
        return false;
    }
    return true;
}

bool CProjectHistoryRules::OnExport(const std::string& path, std::string& message) const {
    const CTextRowsView rows(m_data.entries.size(), kHistoryExportColumns,
                             [this](std::size_t row) { return RowTexts(row); });
    if (!CClientUiTools::ExportListCtrlToFile(rows, path, message)) {
        ShowError(message);
        return false;
    }
    return true;
}

HistoryWindowPlace& CProjectHistoryRules::Place() {
    // This static is distinct from the one in CFileHistoryRules::Place, so moving one kind of
    // history window does not move the other.
    static HistoryWindowPlace place;
    return place;
}

// ---- Property sheet -----------------------------------------------------------------------

CItemPropertySheetRules::CItemPropertySheetRules(CQSTIDEShowLevel* engine,
                                                 CItemPropertySheetData data)
    : m_engine(engine), m_data(std::move(data)) {}

std::vector<unsigned> CItemPropertySheetRules::PageIds() const {
    if (m_data.isFolder) {
        return {6019, 6020};
    }
    // The middle page depends on whether anyone has the file checked out: 6006 with users, 6009
    // without. WebToolHelpTopic gives both the same topic, 3234. The U suffixes are needed because
    // a conditional of two plain ints would be a narrowing conversion inside these braces.
    return {6007, m_data.checkOutUsers.empty() ? 6009U : 6006U, 6008};
}

// Handles both buttons of the deleted-items page. The engine may be null, and then, as with an
// empty selection, nothing happens and no message appears. The names go to the engine as full
// paths in a single request.
bool CItemPropertySheetRules::OnRecoverOrPurge(bool recover, const std::vector<std::string>& names,
                                               HostWindow page) {
    if (m_engine == nullptr || names.empty()) {
        return false;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(JoinServerPath(m_data.projectPath, TrimBlanksAndSlashes(name)));
    }
    m_engine->SetStatusText(page, recover ? "Recovering ..." : "Purging ...");
    std::string message;
    COperationResultItemArray results;
    const bool done =
        recover ? m_engine->RecoverDeletedItems(m_data.projectPath, paths, message, results)
                : m_engine->PurgeDeletedItems(m_data.projectPath, paths, message, results);
    if (!done) {
        ShowError(message);
        return false;
    }
    // The list is brought up to date only after success, without asking the server again. Letter
    // case is ignored for ASCII, so "A.TXT" also removes an entry called "a.txt".
    std::erase_if(m_data.deletedItems, [&names](const CDeletedItem& item) {
        return std::any_of(names.begin(), names.end(), [&item](const std::string& name) {
            return platform::EqualsNoCaseAscii(item.name, name);
        });
    });
    return true;
}

// ---- Options pages ------------------------------------------------------------------------

COptionsPagesRules::COptionsPagesRules(CQSTIDEShowLevel* engine) : m_engine(engine) {}

// Fills the page from the settings. A stored value outside a list's range becomes -1, an empty
// selection, which SaveGeneral then leaves untouched in the settings.
COptionsGeneralForm COptionsPagesRules::LoadGeneral() {
    const CClientSettings settings = LoadedSettings(true);
    COptionsGeneralForm form;
    form.writableIndex = IndexIn(settings.GetWritableFileAnswer() - 1, 4);
    // A stored Cancel shows (and is saved back) as Ask.
    const int unchanged = settings.GetCheckInUnchangedFiles();
    // Stored 0 and 1 both give position 0, 2 gives 1 and 3 gives 2; a larger value gives -1.
    // Without the special case 0 would become -1 and look like a missing selection.
    form.unchangedIndex = unchanged == 0 ? 0 : IndexIn(unchanged - 1, 3);
    form.endOfLineIndex = IndexIn(settings.GetEndOfLine(), 3);
    form.tempFolder = settings.GetTempDirectory();
    form.compression = settings.GetCompression();
    form.deltaTransfer = settings.GetDeltaTransfer();
    form.readOnly = settings.GetReadOnlyFlagForNotCheckout();
    return form;
}

void COptionsPagesRules::SaveGeneral(const COptionsGeneralForm& form) {
    // The settings are loaded again before the change so that values belonging to the other pages
    // are written back as stored, not replaced by defaults.
    CClientSettings settings = LoadedSettings(false);
    // A list left without a selection keeps the stored value.
    if (form.writableIndex >= 0 && form.writableIndex < 4) {
        // Adds back the 1 that LoadGeneral took off: position 2 is stored as 3. The line ending
        // further down has no such offset.
        settings.SetWritableFileAnswer(form.writableIndex + 1);
    }
    if (form.unchangedIndex >= 0 && form.unchangedIndex < 3) {
        settings.SetCheckInUnchangedFiles(form.unchangedIndex + 1);
    }
    if (form.endOfLineIndex >= 0 && form.endOfLineIndex < 3) {
        settings.SetEndOfLine(form.endOfLineIndex);
    }
    settings.SetTempDirectory(Trimmed(form.tempFolder));
    settings.SetCompression(form.compression);
    settings.SetDeltaTransfer(form.deltaTransfer);
    settings.SetReadOnlyFlagForNotCheckout(form.readOnly);
    SaveSettings(settings);
}

std::string COptionsPagesRules::TempFolderOfBrowsed(const std::string& chosen) {
    // "/tmp/" becomes "/tmp", while the root "/" is kept because one character always remains.
    return WithoutTrailing(Trimmed(chosen), '/');
}

void COptionsPagesRules::OnDeleteTemporaryFiles() {
    // Any answer but yes ends here, including a closed box, so nothing is deleted without consent.
    if (WebToolUi().ShowMessageBox(kTextDeleteTemporaryFilesAsk, MessageBoxIcon::question,
                                   MessageBoxButtons::yesNo) != MessageBoxResult::yes) {
        return;
    }
    // The configured folder may be shared (/tmp, a home folder): only the plug-in's own
    // private folder inside it is emptied.
    if (m_engine != nullptr && !m_engine->GetTempFolder().empty()) {
        // Best effort, as in the explorer: a temporary file that cannot be deleted stays
        // and harms nothing.
        static_cast<void>(DeleteFolderTree(m_engine->GetTempFolder()));
    }
}

// Must run before ShownProxyFields and SaveProxy, which rely on the type and fields remembered
// here. A stored type outside 0 to 3 is treated as 0, no proxy.
int COptionsPagesRules::LoadProxy() {
    const CClientSettings settings = LoadedSettings(true);
    const int type = settings.GetProxyType();
    m_storedProxyType = type >= 0 && type <= 3 ? type : 0;
    // Filled by position: host, port, user, password. Without a proxy the port is left empty
    // instead of showing a stored number.
    m_storedProxy = {settings.GetProxyServer(),
                     m_storedProxyType != 0 ? std::to_string(settings.GetProxyPort()) : "",
                     settings.GetProxyUser(), settings.GetProxyPassword()};
    return m_storedProxyType;
}

// Gives the fields to show when the user switches the proxy type: nothing for 0, host and port for
// 1, and user and password too from 2 on. The values are those of the last LoadProxy, so text
// typed since then is not among them.
ProxyTypeFields COptionsPagesRules::ShownProxyFields(int type) const {
    if (type <= 0) {
        return {};
    }
    ProxyTypeFields fields{m_storedProxy.host, m_storedProxy.port, {}, {}};
    if (type >= 2) {
        fields.user = m_storedProxy.user;
        fields.password = m_storedProxy.password;
    }
    return fields;
}

void COptionsPagesRules::SaveProxy(int type, const ProxyTypeFields& fields) {
    CClientSettings settings = LoadedSettings(false);
    // A type outside 0 to 3, such as -1 for no selection, keeps the type that LoadProxy found.
    const int chosen = type >= 0 && type <= 3 ? type : m_storedProxyType;
    settings.SetProxyType(chosen);
    // The port is taken from a typed port whenever a proxy is chosen, SOCKS4 too.
    if (chosen != 0) {
        // LeadingNumber never returns a negative value, so the cast to unsigned keeps the number.
        // "8080" is stored as 8080 and an empty field as 0; with type 0 the stored port is not
        // touched.
        settings.SetProxyPort(static_cast<std::uint32_t>(LeadingNumber(fields.port)));
    }
    // Host, user and password are stored as passed for every type, so empty fields replace what
    // was stored before.
    settings.SetProxyServer(fields.host);
    settings.SetProxyUser(fields.user);
    settings.SetProxyPassword(fields.password);
    SaveSettings(settings);
}

std::string COptionsPagesRules::LoadExternal() {
    return LoadedSettings(true).GetCompareTool();
}

void COptionsPagesRules::SaveExternal(const std::string& compareTool) {
    // Loads first so that the other settings survive the save; only the compare tool changes.
    CClientSettings settings = LoadedSettings(false);
    settings.SetCompareTool(Trimmed(compareTool));
    SaveSettings(settings);
}

// ---- Project and file selection -----------------------------------------------------------

CSelectTreeRules::CSelectTreeRules(CQSTIDEShowLevel& engine, HostWindow parent)
    : m_engine(engine), m_parent(parent) {}

CProjectTreeCache& CSelectTreeRules::Cache() {
    return m_engine.GetProjectTreeCache();
}

// The cache file has to be loaded before the refresh, since a first load would replace what the
// refresh had just put into the tree. The root is refreshed with force, because the loaded tree
// may be out of date. On false the dialog should not open; the user has seen the reason.
bool CSelectTreeRules::OpenProjectDialog() {
    std::string message;
    if (LoadProjectTreeCacheOnce(Cache(), message) == 0) {
        ShowError(message);
        return false;
    }
    if (m_engine.RefreshProjectTreeOnce("$/", true, m_parent, message) != kStatusSuccess) {
        // A failed refresh is also written to the status log, so it can still be read after the
        // box is closed.
        WebToolUi().NoteStatusLine(message);
        ShowError(message);
        return false;
    }
    return true;
}

// Returns true only after a real refresh, so a window can skip rebuilding its tree for a project
// that was already loaded. A failure gives false as well, after its message.
bool CSelectTreeRules::Refresh(const std::string& path, bool forced) {
    const std::string project = ProjectPathForm(path);
    if (!forced && Cache().IsProjectTreeLoaded(project) != 0) {
        return false;
    }
    std::string message;
    if (m_engine.RefreshProjectTreeOnce(project, forced, m_parent, message) != kStatusSuccess) {
        ShowError(message);
        return false;
    }
    return true;
}

// Asks the engine to refresh the project's file list and then reads the names from the cache. A
// failed refresh is shown but does not end the method: the caller gets the names the cache holds
// at that point, possibly none.
std::vector<std::string> CSelectTreeRules::FilesOf(const std::string& project) {
    const std::string path = ProjectPathForm(project);
    std::string message;
    bool cancelled = false;
    m_engine.SetStatusText(m_parent, "Updating file list of " + path + "...");
    if (m_engine.RunRefreshFileList(path, cancelled, message) != kStatusSuccess) {
        ShowError(message);
    }
    CFileItemInfoArray items;
    Cache().GetProjectItems(path, items);
    std::vector<std::string> names;
    for (const CFileItemInfo& item : items) {
        names.push_back(item.name);
    }
    return names;
}

// Cuts at the last "/": "$/a/b.txt" gives "$/a" and "b.txt". A bare "b.txt" is placed in the root,
// and a path that ends in "/" gives an empty name.
void CSelectTreeRules::SplitFilePath(const std::string& filePath, std::string& project,
                                     std::string& name) {
    const std::string path = Trimmed(filePath);
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        project = "$/";
        name = path;
        return;
    }
    project = path.substr(0, slash);
    name = path.substr(slash + 1);
    // For "$/b.txt" the cut leaves "$", which has to become "$/", the form the project tree uses
    // for its root.
    if (project.empty() || project == "$") {
        project = "$/";
    }
}

std::string CSelectTreeRules::FilePathOf(const std::string& project, const std::string& name) {
    // A typed name loses the blanks around it, as the web tool's other names do.
    return JoinServerPath(project, TrimBlanksAndSlashes(name));
}

// ---- Difference options ------------------------------------------------------------------

CDifferenceDialogRules::CDifferenceDialogRules(CQSTIDEShowLevel* engine, bool folders,
                                               CDifferenceRequest& request)
    : m_engine(engine), m_folders(folders), m_request(request) {
    // m_request is a reference to the caller's object, so the stored choices are written straight
    // into it, and it must outlive these rules. Folders use only the recursive setting and files
    // only the three comparison flags.
    const CClientSettings settings = LoadedSettings(false);
    if (folders) {
        m_recursive = settings.GetRecursive();
    } else {
        m_request.ignoreCase = settings.GetIgnoreCase();
        m_request.ignoreEol = settings.GetIgnoreEOL();
        m_request.showIdenticalFiles = settings.GetShowIdenticalFiles();
    }
}

int CDifferenceDialogRules::InitialShiftOnly() const {
    // The box means the opposite of the flag, which is kept separately for files and folders.
    return CQSTIDEShowLevel::AlwaysShowDifferenceDialog(m_folders) ? 0 : 1;
}

// A browsed path replaces one side of the comparison. The version is reset to 0 with it, because
// the old number belonged to the path that was there before.
void CDifferenceDialogRules::OnBrowsed(bool compareSide, const std::string& path) {
    const std::string chosen = m_folders ? WithoutTrailing(path, '/') : path;
    if (compareSide) {
        m_request.firstPath = chosen;
        m_request.firstVersion = 0;
    } else {
        m_request.secondPath = chosen;
        m_request.secondVersion = 0;
    }
}

std::string CDifferenceDialogRules::ProjectForBrowse(const std::string& side) {
    // Brings whatever stands in the field into the tree's form, so an empty field starts browsing
    // at the root.
    return ProjectPathForm(side);
}

// Completes the request and remembers the choices. The three comparison flags are read from
// m_request, so the dialog must have put the user's choices there before this call; the recursive
// flag arrives as an argument. Each mode saves just its own settings and leaves the other's as
// stored.
void CDifferenceDialogRules::OnOk(const std::string& comparePath, const std::string& toPath,
                                  int shiftOnly, int recursive) {
    m_request.firstPath = Trimmed(comparePath);
    m_request.secondPath = Trimmed(toPath);
    CQSTIDEShowLevel::SetAlwaysShowDifferenceDialog(m_folders, shiftOnly == 0);
    CClientSettings settings = LoadedSettings(false);
    if (m_folders) {
        m_recursive = recursive;
        settings.SetRecursive(recursive);
    } else {
        settings.SetIgnoreCase(m_request.ignoreCase);
        settings.SetIgnoreEOL(m_request.ignoreEol);
        settings.SetShowIdenticalFiles(m_request.showIdenticalFiles);
    }
    SaveSettings(settings);
}

// Static, so a caller can decide whether the dialog is needed before it builds the rules. Shift
// brings the dialog up even when the shift-only box was ticked earlier.
bool CDifferenceDialogRules::ShouldShow(bool folders, bool shiftDown) {
    return shiftDown || CQSTIDEShowLevel::AlwaysShowDifferenceDialog(folders);
}

}  // namespace qst
