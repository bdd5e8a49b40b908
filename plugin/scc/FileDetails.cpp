#include "plugin/scc/FileDetails.h"

#include "client/engine/EngineHelpers.h"
#include "client/net/ListingRecords.h"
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
    platform::COleDateTime day(now.GetYear() - 1, now.GetMonth(), now.GetDay(), 0, 0, 0);
    if (!day.IsValid()) {
        day = platform::COleDateTime(now.GetYear() - 1, now.GetMonth(), now.GetDay() - 1, 0, 0, 0);
    }
    return day;
}

// The first name of the IDE's list, or empty.
std::string FirstFile(long count, const char** files) {
    return count > 0 && files != nullptr && files[0] != nullptr ? files[0] : "";
}

}  // namespace

CSccHistoryOptionsRules::CSccHistoryOptionsRules(const platform::COleDateTime& now)
    : m_from(YearBefore(now)), m_to(now), m_initialFrom(m_from), m_initialTo(now) {}

void CSccHistoryOptionsRules::OnOk(const platform::COleDateTime& from,
                                   const platform::COleDateTime& to, const std::string& user) {
    m_from = AtTime(from, 0, 0, 0);
    m_to = AtTime(to, 23, 59, 59);
    m_user = user;
}

CSccFileHistoryRules::CSccFileHistoryRules(CQSTSccEngine& engine, std::string localPath,
                                           std::string serverPath, CFileHistoryEntryArray entries,
                                           bool pinned)
    : m_engine(engine),
      m_localPath(std::move(localPath)),
      m_serverPath(std::move(serverPath)),
      m_entries(std::move(entries)),
      m_pinned(pinned) {}

std::vector<std::string> CSccFileHistoryRules::RowTexts(std::size_t row) const {
    if (row >= m_entries.size()) {
        return {};
    }
    const CFileHistoryEntry& entry = m_entries[row];
    const bool hasVersion = entry.version != 0 && !entry.noVersion;
    return {hasVersion ? std::to_string(entry.version) : std::string(), entry.user,
            entry.date.Format("%Y-%m-%d %H:%M"), entry.action, entry.comment};
}

bool CSccFileHistoryRules::OnGet(std::size_t row, HostWindow window) {
    if (row >= m_entries.size()) {
        return false;
    }
    std::string project;
    std::string name;
    SplitProjectPath(m_serverPath, project, name);
    const CClientSettings settings = LoadSettingsSnapshot();
    std::string tool;
    GetExternalDiffToolPath(tool);
    bool cancelled = false;
    std::string message;
    COperationResultItem result;
    m_engine.SetParentWindow(window);
    if (m_engine.RunGetFiles(project, name, m_entries[row].version, m_localPath, false,
                             settings.GetWritableFileAnswer(), settings.GetEndOfLine(),
                             settings.GetLocalFileTimeMode(), tool, BuildMergeToolArguments(),
                             cancelled, message, result) != kStatusSuccess ||
        cancelled) {
        return false;
    }
    m_fileGot = true;
    return true;
}

SCCRTN SccHistoryImpl(CQSTSccContext& context, HostWindow window, long count, const char** files) {
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    CQSTSccEngine& engine = state->m_engine;
    engine.SetTextOutCallback(context.m_textOut);
    // Only the first file's history is shown; without one there is nothing to show.
    const std::string file = FirstFile(count, files);
    if (file.empty()) {
        engine.OutputText(kTextEmptyFileName);
        return SCC_E_FILENOTCONTROLLED;
    }
    CSccHistoryOptionsRules options(ProviderClock().Now());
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
    const int status = engine.RunGetFileHistory(serverPath, pinned, entries, cancelled, message,
                                                options.m_user, options.m_from, options.m_to);
    if (status != kStatusSuccess || cancelled) {
        return SccResultOfRun(status != kStatusSuccess ? status : kStatusCanceledByUser, cancelled);
    }
    CSccFileHistoryRules history(engine, file, serverPath, std::move(entries), pinned);
    SccUi().RunFileHistoryDialog(history, window);
    if (history.FileGot()) {
        context.m_statusCache.RemoveEntry(file);
        if (IsCallerAccess() || IsCallerVisualBasic()) {
            return SCC_I_RELOADFILE;
        }
    }
    return SCC_OK;
}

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
