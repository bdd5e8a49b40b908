// The plug-in engine's entries that wrap one request each: connecting and logging in, the
// database list, histories, properties, deleted items, share links, existence and item
// queries, the quick changed-file test, sharing a project, labelling and moving.
//
// Each runs the entry frame (idle timer paused, pre-operation notice, cancel cleared),
// shows its action line and its result line, and hands its outputs out only when the
// entry succeeds: a request that completed but was cancelled by the user ends as cancelled
// (30016) and leaves the caller's outputs as they were.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/ItemUnits.h"
#include "client/foundation/MemoryStore.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

int CQSTPluginEngine::ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                      ServerValue& serverValue, bool& cancelled,
                                      std::string& message) {
    // No idle-timer pause and no pre-operation notice: there is no connection yet.
    ClearCancel();
    ReportStatus("Connecting to server...", {}, kLineInformation);
    int mode = encryptionMode;
    ServerValue value = serverValue;
    int status = ConnectRequestingCertificates(server, mode, value, cancelled, message);
    if (cancelled) {
        // A connection the user gave up on is not kept half-made.
        CloseConnections();
        status = CEngineCore::Canceled(message);
    }
    if (status == kStatusSuccess) {
        encryptionMode = mode;
        serverValue = value;
        m_identity.serverName = server.host;
        m_identity.serverPort = server.port & 0xFFFF;
    }
    Core().ReportResult(status, message);
    return status;
}

int CQSTPluginEngine::LoginDatabase(const std::string& user, const std::string& password,
                                    const std::string& database, const UserKey& userKey,
                                    bool& mustChangePassword, int& passwordDaysLeft,
                                    bool& cancelled, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Logging in database...", {}, kLineInformation);
    bool mustChange = false;
    int daysLeft = 0;
    int status = ConnectAndLogin(user, password, database, userKey, mustChange, daysLeft, cancelled,
                                 message);
    if (cancelled) {
        CloseConnections();
        status = CEngineCore::Canceled(message);
    }
    Core().ReportResult(status, message);
    if (status != kStatusSuccess) {
        return status;
    }
    mustChangePassword = mustChange;
    passwordDaysLeft = daysLeft;
    m_userName = user;
    m_identity.databaseName = database;
    // The tree of an earlier login must not reach this database's cache file: memory
    // starts afresh and is filled from the file.
    m_cache.Reset();
    m_cache.OpenLocalCache(m_identity.serverName, database, user);
    std::string cacheMessage;
    if (LoadProjectTreeCacheFile(m_cache, cacheMessage) == 0 || cacheMessage != kTextCompleted) {
        ReportStatus({}, cacheMessage, kLineFailure);
    }
    return status;
}

int CQSTPluginEngine::GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                       std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Getting database alias...", {}, kLineInformation);
    std::vector<std::string> got;
    int status = GetDatabaseAliases(got, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        aliases = std::move(got);
    }
    return status;
}

int CQSTPluginEngine::GetProjectHistory(const std::string& projectPath, bool includeFileHistory,
                                        bool recursive, CProjectHistoryEntryArray& entries,
                                        bool& cancelled, std::string& message,
                                        const std::string& userFilter,
                                        const platform::COleDateTime& dateFrom,
                                        const platform::COleDateTime& dateTo) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Get " + projectPath + " history...", {}, kLineInformation);
    CProjectHistoryEntryArray got;
    int status =
        CQSTClientSession::GetProjectHistory(projectPath, includeFileHistory, recursive, got,
                                             cancelled, message, userFilter, dateFrom, dateTo);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        entries = std::move(got);
    }
    return status;
}

int CQSTPluginEngine::GetFileHistory(const std::string& filePath, bool& filtered,
                                     CFileHistoryEntryArray& entries, bool& cancelled,
                                     std::string& message, const std::string& userFilter,
                                     const platform::COleDateTime& dateFrom,
                                     const platform::COleDateTime& dateTo) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Get " + filePath + " history...", {}, kLineInformation);
    bool gotFiltered = false;
    CFileHistoryEntryArray got;
    int status = CQSTClientSession::GetFileHistory(filePath, gotFiltered, got, cancelled, message,
                                                   userFilter, dateFrom, dateTo);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        filtered = gotFiltered;
        entries = std::move(got);
    }
    return status;
}

int CQSTPluginEngine::GetProjectGeneralInfos(const std::string& projectPath,
                                             CProjectProperties& properties, bool& cancelled,
                                             std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Getting " + projectPath + " general info...", {}, kLineInformation);
    CProjectProperties got;
    int status = GetProjectProperties(projectPath, got, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        properties = std::move(got);
    }
    return status;
}

int CQSTPluginEngine::GetFileGeneralInfos(const std::string& filePath, CFileProperties& properties,
                                          bool& cancelled, std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Getting " + filePath + " general info...", {}, kLineInformation);
    CFileProperties got;
    int status = GetFileProperties(filePath, got, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        properties = std::move(got);
    }
    return status;
}

int CQSTPluginEngine::GetProjectDeletedItems(const std::string& projectPath,
                                             std::vector<std::string>& names,
                                             std::vector<std::uint8_t>& kinds, bool& cancelled,
                                             std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Getting deleted items in " + projectPath + "...", {}, kLineInformation);
    std::vector<std::string> gotNames;
    std::vector<std::uint8_t> gotKinds;
    int status = GetDeletedItems(projectPath, gotNames, gotKinds, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        names = std::move(gotNames);
        kinds = std::move(gotKinds);
    }
    return status;
}

int CQSTPluginEngine::GetFileShareLinks(const std::string& filePath,
                                        std::vector<std::string>& projects, bool& cancelled,
                                        std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Getting share links of " + filePath + "...", {}, kLineInformation);
    std::vector<std::string> got;
    int status = GetSharingProjects(filePath, got, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        projects = std::move(got);
    }
    return status;
}

int CQSTPluginEngine::CheckProjectExists(const std::string& path, bool& exists, bool& cancelled,
                                         std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Querying " + path + " info...", {}, kLineInformation);
    bool got = false;
    int status = ProjectExists(path, got, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        exists = got;
    }
    return status;
}

int CQSTPluginEngine::QueryItemInfo(const std::string& path, int& word, bool& cancelled,
                                    std::string& message) {
    CIdleTimerPause pause(this);
    BeginEntry();
    ReportStatus("Querying " + path + " info...", {}, kLineInformation);
    int got = 0;
    int status = QueryItemWord(path, got, cancelled, message);
    status = EndRequest(status, cancelled, message);
    Core().ReportResult(status, message);
    if (status == kStatusSuccess) {
        word = got;
    }
    return status;
}

int CQSTPluginEngine::IsFileChanged(const std::string& localPath, const std::string& serverPath,
                                    int endOfLine, int& sameAsServer, bool& cancelled,
                                    std::string& message, int requestWord) {
    CIdleTimerPause pause(this);
    BeginEntry();
    CServerFileInfoArray info(1);
    info[0].path = serverPath;
    info[0].secondRequestFlag = true;
    info[0].version = requestWord;
    int status = Core().Requests().GetFilesInfo(info, endOfLine, cancelled, message, false);
    status = EndRequest(status, cancelled, message);
    Digest local{};
    if (status == kStatusSuccess) {
        // A local file that cannot be read is no answer to the question: its failure is the
        // entry's.
        status = GetLocalChecksum(localPath, local, message);
    }
    if (status != kStatusSuccess) {
        SetProgressPercent(100);
        SetSubRange(0, 100);
        ReportStatus({}, "Checking in files ... : " + message, kLineFailure);
        return status;
    }
    sameAsServer = local == info[0].digest ? 1 : 0;
    TryStoreDiscardFile(localPath);
    return kStatusSuccess;
}

int CQSTPluginEngine::ShareProject(const std::string& targetProject,
                                   const std::string& projectToShare, bool firstOption,
                                   bool secondOption, const std::string& comment, bool& cancelled,
                                   std::string& message) {
    const CEntryFrame frame(*this, Core());
    CShareProjectOptions options;
    options.projectToShare = projectToShare;
    options.targetProject = targetProject;
    options.branchAfterShare = firstOption;
    options.recursive = secondOption;
    options.comment = comment;
    COperationResultItemArray none;
    return TakeResult(RunShareProject(Core(), options), cancelled, message, none);
}

int CQSTPluginEngine::LabelItems(const std::string& itemPath, const std::string& label,
                                 const std::string& comment, bool& cancelled,
                                 std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray none;
    return TakeResult(RunLabel(Core(), {itemPath, label, comment}), cancelled, message, none);
}

int CQSTPluginEngine::MoveItem(const std::string& itemPath, const std::string& newParentProject,
                               bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray none;
    return TakeResult(RunMoveItem(Core(), {itemPath, newParentProject}), cancelled, message, none);
}

}  // namespace qst
