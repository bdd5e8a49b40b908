/*
 * Answers the IDE's history and properties calls for one file. SccHistoryImpl and
 * SccPropertiesImpl each take the engine from the provider state, direct its text to the caller,
 * map the local path to a server path and then send their requests; the result goes to SccUi() as
 * a rules object or a filled sheet. The history rules carry out what is chosen on a row, such as
 * get, pin, diff or view, through the same engine, and FileGot() tells SccHistoryImpl afterwards
 * to drop the cached status. The last window placement is shared by the history windows behind a
 * mutex.
 */
#include "plugin/scc/FileDetails.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "client/engine/EngineHelpers.h"
#include "client/engine/SettingModes.h"
#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientUiTools.h"
#include "client/net/ListingRecords.h"
#include "client/net/ServerTreeWalk.h"
#include "platform/AsciiCase.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/common/ToolSettings.h"
#include "plugin/scc/FileOperations.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

constexpr char kTextPreparingHistory[] = "Preparing for getting file history items...";
constexpr char kTextPreparingProperties[] = "Preparing for getting file properties...";
constexpr char kTextEmptyFileName[] = "The file name can not be empty";

platform::COleDateTime AtTime(const platform::COleDateTime& day, int hour, int minute, int second) {
    if (!day.IsValid()) {
        return day;
    }
    return {day.GetYear(), day.GetMonth(), day.GetDay(), hour, minute, second};
}

// The same day a year earlier; the 29th of February becomes the 28th.
platform::COleDateTime YearBefore(const platform::COleDateTime& now) {
    if (!now.IsValid()) {
        return now;
    }
    // Midnight of the day: 2024-05-17 14:30 gives 2023-05-17 00:00:00. For 2024-02-29 the first
    // try, 2023-02-29, is no valid date, so the day is lowered by one.
    platform::COleDateTime day(now.GetYear() - 1, now.GetMonth(), now.GetDay(), 0, 0, 0);
    if (!day.IsValid()) {
        day = platform::COleDateTime(now.GetYear() - 1, now.GetMonth(), now.GetDay() - 1, 0, 0, 0);
    }
    return day;
}

constexpr std::size_t kHistoryColumns = 5;

// Guards g_lastPlacement, which lives as long as the process and is empty until RememberPlacement
// runs.
std::mutex g_placementLock;
std::optional<HistoryPlacement> g_lastPlacement;

bool IsLabelAction(const std::string& action) {
    // Looks at the first seven characters only and ignores case, so "labeled v2" counts too; a
    // shorter action is compared whole and does not match.
    return platform::EqualsNoCaseAscii(action.substr(0, 7), "Labeled");
}

// The first name of the IDE's list, or empty.
std::string FirstFile(std::int32_t count, const char** files) {
    return count > 0 && files != nullptr && files[0] != nullptr ? files[0] : "";
}

}  // namespace

// The range runs from midnight a year ago to now. m_initialFrom copies m_from, so the class must
// declare m_from first: members are initialised in declaration order.
CSccHistoryOptionsRules::CSccHistoryOptionsRules(const platform::COleDateTime& now)
    : m_from(YearBefore(now)), m_to(now), m_initialFrom(m_from), m_initialTo(now) {}

// Widens the range to whole days: 3 May to 3 May becomes 00:00:00 to 23:59:59 of that day. The
// initial dates stay as they were.
void CSccHistoryOptionsRules::OnOk(const platform::COleDateTime& from,
                                   const platform::COleDateTime& to, const std::string& user) {
    m_from = AtTime(from, 0, 0, 0);
    m_to = AtTime(to, 23, 59, 59);
    m_user = user;
}

// Takes the entries over as its own list, which OnPin and OnUnpin later edit in place, so the rows
// carry the new state without another history request.
CSccFileHistoryRules::CSccFileHistoryRules(CQSTSccEngine& engine, std::string localPath,
                                           std::string serverPath, CFileHistoryEntryArray entries,
                                           bool pinned)
    : m_engine(engine),
      m_localPath(std::move(localPath)),
      m_serverPath(std::move(serverPath)),
      m_entries(std::move(entries)),
      m_pinned(pinned) {
    // A pinned entry shows the file as pinned whatever the caller said.
    for (const CFileHistoryEntry& entry : m_entries) {
        if (entry.pinned && !entry.noVersion) {
            m_pinned = true;
        }
    }
}

std::string CSccFileHistoryRules::Caption() const {
    return "History of " + m_serverPath;
}

std::string CSccFileHistoryRules::LabelText() const {
    return "History: " + std::to_string(m_entries.size()) + " items";
}

std::vector<std::string> CSccFileHistoryRules::RowTexts(std::size_t row) const {
    // A row past the end gives no texts. RowImage, OnGet, OnPin and OnView refuse such a row as
    // well.
    if (row >= m_entries.size()) {
        return {};
    }
    return FileHistoryRowTexts(m_entries[row], kIdeProviderHistoryRow);
}

// The pin is tested first, so a pinned row with a label shows the pin. labelledByAction picks the
// test for a label: an entry with the action "Checked in" and the label "v1" is labelled when it
// is false and not when it is true.
int CSccFileHistoryRules::RowImage(std::size_t row, bool labelledByAction) const {
    if (row >= m_entries.size()) {
        return kHistoryImageNone;
    }
    const CFileHistoryEntry& entry = m_entries[row];
    if (entry.pinned && !entry.noVersion) {
        return kHistoryImagePinned;
    }
    const bool labelled = labelledByAction ? IsLabelAction(entry.action) : !entry.label.empty();
    return labelled ? kHistoryImageLabelled : kHistoryImageNone;
}

// The first flag is on for one or two rows, the two selections OnDiff tells apart; the other four
// need exactly one row.
HistoryButtonState CSccFileHistoryRules::ButtonStateFor(std::size_t selectedRows) {
    const bool one = selectedRows == 1;
    return {selectedRows == 1 || selectedRows == 2, one, one, one, one};
}

// Fetches the row's version to the local path, not to a temporary copy as OnView does. Settings
// are loaded anew at each call, so changes saved while the history is open count.
bool CSccFileHistoryRules::OnGet(std::size_t row, HostWindow window) {
    if (row >= m_entries.size()) {
        return false;
    }
    std::string project;
    std::string name;
    SplitProjectPath(m_serverPath, project, name);
    const CClientSettings settings = CClientSettings::Loaded();
    std::string tool;
    GetExternalDiffToolPath(tool);
    m_engine.SetParentWindow(window);
    CGetFileOptions file = OneFileGet(CGetOptions{.makeWritable = false,
                                                  .writableFile = WritableFileAnswerOf(settings),
                                                  .endOfLine = EndOfLineOf(settings),
                                                  .fileTime = FileTimeModeOf(settings),
                                                  .mergeTool = tool,
                                                  .mergeArguments = BuildMergeToolArguments()});
    file.serverPath = JoinProjectPath(project, name);
    file.version = m_entries[row].version;
    file.localPath = m_localPath;
    if (const COperationResult got = m_engine.RunGetFileVersion(file);
        got.status != kStatusSuccess || got.cancelled) {
        return false;
    }
    m_fileGot = true;
    return true;
}

bool CSccFileHistoryRules::OnPin(std::size_t row, HostWindow window) {
    if (row >= m_entries.size()) {
        return false;
    }
    const int version = m_entries[row].version;
    m_engine.SetParentWindow(window);
    // The server comes first: the entries change only after the pin has succeeded, so a failure
    // leaves the rows as they were.
    if (m_engine.RunPin(CPinOptions{.filePath = m_serverPath, .version = version}).status !=
        kStatusSuccess) {
        return false;
    }
    // More than one row may carry this version, and each of them is marked, except those flagged
    // noVersion.
    for (CFileHistoryEntry& entry : m_entries) {
        if (entry.version == version && !entry.noVersion) {
            entry.pinned = true;
        }
    }
    m_pinned = true;
    return true;
}

// No row is needed: the request names just the file, so every entry loses its pin mark, whatever
// its version.
bool CSccFileHistoryRules::OnUnpin(HostWindow window) {
    m_engine.SetParentWindow(window);
    if (m_engine.RunUnpin(CUnpinOptions{.filePath = m_serverPath}).status != kStatusSuccess) {
        return false;
    }
    for (CFileHistoryEntry& entry : m_entries) {
        entry.pinned = false;
    }
    m_pinned = false;
    return true;
}

void CSccFileHistoryRules::OnDiff(const std::vector<std::size_t>& rows, HostWindow window) {
    const CClientSettings settings = CClientSettings::Loaded();
    std::string program;
    GetExternalDiffToolPath(program);
    const std::string arguments = BuildDiffToolArguments();
    // A row out of range counts as version 0, the same number that is sent when no row is
    // selected.
    const auto versionOf = [this](std::size_t row) {
        return row < m_entries.size() ? m_entries[row].version : 0;
    };
    m_engine.SetParentWindow(window);
    // Two rows compare two server versions in the order given: rows 0 and 3 with versions 9 and 6
    // send 9 first. Any other count compares the local file with the first row's version.
    if (rows.size() == 2) {
        static_cast<void>(m_engine.RunShowVersionDifference(CVersionDifferenceOptions{
            .firstPath = m_serverPath,
            .firstVersion = versionOf(rows[0]),
            .secondPath = m_serverPath,
            .secondVersion = versionOf(rows[1]),
            .endOfLine = EndOfLineOf(settings),
            .tool = {.program = program, .argumentTemplate = arguments}}));
        return;
    }
    static_cast<void>(m_engine.RunShowFileDifference(
        CFileDifferenceOptions{.localFile = m_localPath,
                               .serverPath = m_serverPath,
                               .version = rows.empty() ? 0 : versionOf(rows[0]),
                               .endOfLine = EndOfLineOf(settings),
                               .tool = {.program = program, .argumentTemplate = arguments}}));
}

bool CSccFileHistoryRules::ViewNeedsChoice(bool shiftDown) {
    return shiftDown || CClientSettings::Loaded().GetListCommandDialogFlags().editAndView != 0;
}

void CSccFileHistoryRules::ConfiguredViewer(std::string& application, std::string& arguments) {
    const CClientSettings settings = CClientSettings::Loaded();
    application = settings.GetEditorAndViewer();
    arguments = settings.GetViewFileArguments();
}

// Fetches the row's version to a temp folder and starts the viewer on it. Neither m_localPath nor
// m_fileGot is touched, so viewing alone does not make SccHistoryImpl ask for a reload.
bool CSccFileHistoryRules::OnView(std::size_t row, const std::string& application,
                                  const std::string& arguments, HostWindow window,
                                  platform::IProcessLauncher& launcher) {
    if (row >= m_entries.size()) {
        return false;
    }
    // Tested before anything is fetched. The path has to be shorter than the limit: one of exactly
    // kMaxToolPathLength characters is refused too.
    if (application.size() >= kMaxToolPathLength) {
        SccUi().ShowMessageBox(
            std::string(kTextViewerPathTooLongStart) + "\"" + application + "\" is too long.",
            MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    std::string project;
    std::string name;
    SplitProjectPath(m_serverPath, project, name);
    const std::string folder = m_engine.GetTempFolder();
    std::string copy;
    std::string message;
    if (folder.empty() || JoinLocalItemPath(folder, name, copy, message) != kStatusSuccess) {
        return false;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    m_engine.SetParentWindow(window);
    // writableFile is a fixed yes, where OnGet takes the answer from the settings: the target is a
    // temp copy, which an earlier view may have left writable.
    CGetFileOptions file = OneFileGet(CGetOptions{.makeWritable = false,
                                                  .writableFile = Answer::yes,
                                                  .endOfLine = EndOfLineOf(settings),
                                                  .fileTime = FileTimeModeOf(settings)});
    file.serverPath = JoinProjectPath(project, name);
    file.version = m_entries[row].version;
    file.localPath = copy;
    // Only a copy to look at: no record says the client left a file there.
    file.recordsCopy = false;
    if (const COperationResult got = m_engine.RunGetFileVersion(file);
        got.status != kStatusSuccess || got.cancelled) {
        return false;
    }
    // The viewed copy is only a copy: read-only when the settings keep files that are not
    // checked out so.
    chmod(copy.c_str(), settings.GetReadOnlyFlagForNotCheckout() != 0 ? 0400 : 0600);
    if (CClientUiTools::LaunchViewer(copy, application, arguments, launcher, message) == 0) {
        SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    return true;
}

bool CSccFileHistoryRules::OnExport(const std::string& path, std::string& message) const {
    const CTextRowsView rows(Entries().size(), static_cast<int>(kHistoryColumns),
                             [this](std::size_t row) { return RowTexts(row); });
    return CClientUiTools::ExportListCtrlToFile(rows, path, message);
}

HistoryPlacement CSccFileHistoryRules::InitialPlacement(int screenWidth, int screenHeight) {
    std::lock_guard guard(g_placementLock);
    if (g_lastPlacement) {
        return *g_lastPlacement;
    }
    // With nothing remembered the window takes the middle three fifths of the screen: 1920 by 1080
    // gives left 384, top 216, width 1536 - 384 = 1152 and height 864 - 216 = 648.
    return {screenWidth / 5, screenHeight / 5, screenWidth * 4 / 5 - screenWidth / 5,
            screenHeight * 4 / 5 - screenHeight / 5, false};
}

void CSccFileHistoryRules::RememberPlacement(const HistoryPlacement& placement) {
    std::lock_guard guard(g_placementLock);
    g_lastPlacement = placement;
}

void CSccFileHistoryRules::ForgetPlacement() {
    std::lock_guard guard(g_placementLock);
    g_lastPlacement.reset();
}

// Clamps the index to the last entry: 9 among 5 entries becomes 4. The empty list is handled
// apart, because size() - 1 would wrap around to a huge number.
CFileDetailsRules::CFileDetailsRules(const CFileHistoryEntryArray& entries, std::size_t index,
                                     std::string fileName)
    : m_entries(entries),
      m_index(entries.empty() ? 0 : std::min(index, entries.size() - 1)),
      m_fileName(std::move(fileName)) {}

CFileDetailsRules::Fields CFileDetailsRules::Current() const {
    Fields fields;
    fields.file = m_fileName;
    if (m_entries.empty()) {
        return fields;
    }
    const CFileHistoryEntry& entry = m_entries[m_index];
    // A label row borrows its version from the nearest row after it that is no label: with labels
    // in rows 2 and 3, row 2 shows the version of row 4. If only labels follow, the last row's
    // version is used. The date, user and other fields come from the entry itself.
    std::size_t versionRow = m_entries.size() - 1;
    for (std::size_t row = m_index; row < m_entries.size(); ++row) {
        if (!IsLabelAction(m_entries[row].action)) {
            versionRow = row;
            break;
        }
    }
    fields.version = std::to_string(m_entries[versionRow].version);
    fields.date = entry.date.Format("%Y-%m-%d %H:%M");
    fields.user = entry.user;
    fields.label = entry.label;
    fields.action = entry.action;
    fields.comment = entry.comment;
    fields.labelComment = entry.labelComment;
    return fields;
}

// Next goes towards index 0 and Previous towards the end. NextEnabled() is the only guard here
// against stepping below 0, and Current() indexes without a check of its own.
void CFileDetailsRules::OnNext() {
    if (NextEnabled()) {
        --m_index;
    }
}

void CFileDetailsRules::OnPrevious() {
    if (PreviousEnabled()) {
        ++m_index;
    }
}

CViewEditChoiceRules::CViewEditChoiceRules(const std::string& fileName, bool checkOut,
                                           const std::string& arguments)
    : m_fileName(fileName), m_checkOut(checkOut), m_arguments(arguments) {
    const CClientSettings settings = CClientSettings::Loaded();
    // The reverse of the stored flag: with editAndView 0 the choice comes up with Shift alone, as
    // ViewNeedsChoice has it.
    m_shiftOnly = settings.GetListCommandDialogFlags().editAndView == 0;
    m_application = settings.GetEditorAndViewer();
}

void CViewEditChoiceRules::OnOk(bool viewServerCopy, bool useApplication,
                                const std::string& application, const std::string& arguments,
                                bool shiftOnly) {
    // Loads the settings again rather than keeping those of the constructor, so that saving
    // changes this one flag on top of the current settings.
    CClientSettings settings = CClientSettings::Loaded();
    ListCommandDialogFlags flags = settings.GetListCommandDialogFlags();
    flags.editAndView = shiftOnly ? 0 : 1;
    settings.SetListCommandDialogFlags(flags);
    // The choice holds for this run either way; the user learns it will not last.
    if (std::string message; settings.SaveToRegistry(message) == 0) {
        SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }
    m_viewServerCopy = viewServerCopy;
    m_chosenApplication = useApplication ? application : std::string();
    m_chosenArguments = arguments;
}

// Pages 1 and 2 have their own ids; every other number, 0 included, gives 1018.
unsigned CSccFilePropertySheet::HelpIdOfPage(int page) {
    switch (page) {
        case 1:
            return 1017;
        case 2:
            return 1020;
        default:
            return 1018;
    }
}

CSccFilePropertySheet::CheckOutDetails CSccFilePropertySheet::DetailsOf(
    const CCheckOutStatusEntry& entry) {
    return {entry.comment, std::to_string(entry.version), entry.date.Format("%Y-%m-%d %H:%M"),
            entry.name, entry.project};
}

SCCRTN SccHistoryImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                      const char** files) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    // Set before the first OutputText, so that the message about an empty name goes to this
    // caller's output too.
    engine.SetTextOutCallback(context.m_textOut);
    // Only the first file's history is shown; without one there is nothing to show.
    const std::string file = FirstFile(count, files);
    if (file.empty()) {
        engine.OutputText(kTextEmptyFileName);
        return SCC_E_FILENOTCONTROLLED;
    }
    CSccHistoryOptionsRules options(ProviderClock().Now());
    // Asked before the path is mapped or the history requested, so a cancel here ends the call
    // without either.
    if (!SccUi().RunHistoryOptionsDialog(options, window)) {
        return SCC_I_OPERATIONCANCELED;
    }
    engine.OutputText(kTextPreparingHistory);
    std::string serverPath;
    if (!MapLocalFileToServerPath(window, context.m_localProject, file, context.m_serverProject,
                                  serverPath, engine, context.m_statusCache, false)) {
        return SCC_E_FILENOTCONTROLLED;
    }
    bool pinned = false;
    CFileHistoryEntryArray entries;
    bool cancelled = false;
    std::string message;
    engine.SetParentWindow(window);
    const int status = engine.RunGetFileHistory(CFileHistoryQuery{.filePath = serverPath,
                                                                  .user = options.m_user,
                                                                  .from = options.m_from,
                                                                  .to = options.m_to},
                                                pinned, entries, cancelled, message);
    if (status != kStatusSuccess || cancelled) {
        // A cancel that comes with a success status is turned into kStatusCanceledByUser first, so
        // the success status is not what gets translated.
        return SccResultOfRun(status != kStatusSuccess ? status : kStatusCanceledByUser, cancelled);
    }
    CSccFileHistoryRules history(engine, file, serverPath, std::move(entries), pinned);
    SccUi().RunFileHistoryDialog(history, window);
    // A get has written the local file, so its cached status is dropped whatever the IDE. Only for
    // Access and Visual Basic does the return code ask for a reload.
    if (history.FileGot()) {
        context.m_statusCache.RemoveEntry(file);
        if (IsCallerAccess() || IsCallerVisualBasic()) {
            return SCC_I_RELOADFILE;
        }
    }
    return SCC_OK;
}

// Gathers check-outs, general data and share links in three requests and shows the sheet only when
// all three succeeded; a failure or cancel in one skips the rest.
SCCRTN SccPropertiesImpl(CQSTSccContext& context, HostWindow window, const char* file) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    engine.OutputText(kTextPreparingProperties);
    const std::string localPath = file != nullptr ? file : "";
    if (localPath.empty()) {
        engine.OutputText(kTextEmptyFileName);
        return SCC_E_FILENOTCONTROLLED;
    }
    std::string serverPath;
    if (!MapLocalFileToServerPath(window, context.m_localProject, localPath,
                                  context.m_serverProject, serverPath, engine,
                                  context.m_statusCache, false)) {
        return SCC_E_FILENOTCONTROLLED;
    }
    // Each request's failure or cancel is told and ends the call without the sheet.
    const auto failed = [&](int status, bool cancelled, const std::string& message) {
        engine.OutputText(message);
        return SccResultOfRun(status != kStatusSuccess ? status : kStatusCanceledByUser, cancelled);
    };
    CSccFilePropertySheet sheet;
    sheet.caption = serverPath;
    bool cancelled = false;
    std::string message;
    int number = 0;
    engine.SetParentWindow(window);
    int status =
        engine.RunGetCheckOutStatus(serverPath, sheet.checkOuts, number, cancelled, message);
    if (status != kStatusSuccess || cancelled) {
        return failed(status, cancelled, message);
    }
    // Without a local file both texts keep their initial value, and the call still goes on to the
    // sheet.
    if (CQSTClientSession::LocalFileExists(localPath)) {
        sheet.localSize = std::to_string(CQSTClientSession::GetLocalFileSize(localPath));
        sheet.localDate = CQSTClientSession::GetLocalFileTime(localPath).Format("%Y-%m-%d");
    }
    CFileProperties properties;
    cancelled = false;
    engine.SetParentWindow(window);
    status = engine.RunGetFileGeneralInfos(serverPath, properties, cancelled, message);
    if (status != kStatusSuccess || cancelled) {
        return failed(status, cancelled, message);
    }
    cancelled = false;
    engine.SetParentWindow(window);
    status = engine.RunGetFileShareLinks(serverPath, sheet.sharingProjects, cancelled, message);
    if (status != kStatusSuccess || cancelled) {
        return failed(status, cancelled, message);
    }
    engine.OutputText(message);
    // The split serves the heading, which takes the name alone; sheet.name keeps the whole server
    // path.
    std::string project;
    std::string name;
    SplitProjectPath(serverPath, project, name);
    sheet.name = serverPath;
    sheet.type = properties.fileType;
    sheet.latestVersion = std::to_string(properties.latestVersion);
    sheet.latestDate = properties.date.Format("%Y-%m-%d");
    sheet.latestSize = std::to_string(properties.size);
    sheet.comment = properties.comment;
    sheet.linksHeading = "Projects sharing " + name;
    SccUi().RunFilePropertySheet(sheet);
    return SCC_OK;
}

}  // namespace qst
