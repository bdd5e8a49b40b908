// The plug-in engine's entries that wrap one request each: connecting and logging in, the
// database list, histories, properties, deleted items, share links, existence and item
// queries, the quick changed-file test, sharing a project, labelling and moving.
//
// Each runs the entry frame (idle timer paused, pre-operation notice, cancel cleared, its
// action line and its result line) and hands its outputs out only when the entry succeeds:
// a request that completed but was cancelled by the user ends as cancelled (30016) and
// leaves the caller's outputs as they were.

#include <utility>

#include "client/engine/EngineCore.h"
#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/FileQueryUnit.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/SessionEntries.h"
#include "client/net/IdleTimer.h"
#include "plugin/common/PluginEngine.h"

namespace qst {

// Leaves the whole entry to ConnectEngineSession and opens no frame here. The helper gets the same
// m_identity member as the one behind LoginDatabase.
int CQSTPluginEngine::ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                      ServerValue& serverValue, bool& cancelled,
                                      std::string& message) {
    return ConnectEngineSession(*this, Core(), m_identity, server, encryptionMode, serverValue,
                                cancelled, message);
}

// Leaves the entry to a session helper as connecting does, and passes it m_userName besides
// m_identity.
int CQSTPluginEngine::LoginDatabase(const CLoginRequest& login, const UserKey& userKey,
                                    bool& mustChangePassword, int& passwordDaysLeft,
                                    bool& cancelled, std::string& message) {
    return LoginEngineSession(*this, Core(), m_identity, m_userName, login, userKey,
                              mustChangePassword, passwordDaysLeft, cancelled, message);
}

// The pattern of the entries that go through RunRequestEntry: it takes the action line, the
// caller's output and a lambda that makes the request. The lambda must write to got and not to
// aliases, because the caller's list may change only on success; cancelled and message are
// captured by reference, so the request sets them directly.
int CQSTPluginEngine::GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                       std::string& message) {
    return RunRequestEntry(
        "Getting database alias...", aliases, cancelled, message,
        [&](std::vector<std::string>& got) { return GetDatabaseAliases(got, cancelled, message); });
}

int CQSTPluginEngine::GetProjectHistory(const CProjectHistoryQuery& query,
                                        CProjectHistoryEntryArray& entries, bool& cancelled,
                                        std::string& message) {
    return RunRequestEntry("Get " + query.projectPath + " history...", entries, cancelled, message,
                           [&](CProjectHistoryEntryArray& got) {
                               // The class name in front is needed: the entry and the session's
                               // request share a name, and an unqualified call would find the
                               // engine's own member first.
                               return CQSTClientSession::GetProjectHistory(
                                   query.projectPath, query.withFileHistory, query.recursive, got,
                                   cancelled, message, query.user, query.from, query.to);
                           });
}

// RunRequestEntry handles one output object and this entry has two, so both travel in a pair that
// is unpacked at the end.
int CQSTPluginEngine::GetFileHistory(const CFileHistoryQuery& query, bool& filtered,
                                     CFileHistoryEntryArray& entries, bool& cancelled,
                                     std::string& message) {
    // Default construction sets first to false, so the flag has a definite value even before the
    // request writes it.
    std::pair<bool, CFileHistoryEntryArray> outputs;
    const int status = RunRequestEntry("Get " + query.filePath + " history...", outputs, cancelled,
                                       message, [&](std::pair<bool, CFileHistoryEntryArray>& got) {
                                           return CQSTClientSession::GetFileHistory(
                                               query.filePath, got.first, got.second, cancelled,
                                               message, query.user, query.from, query.to);
                                       });
    // A cancelled entry returns 30016 and so skips this block, which keeps filtered and entries in
    // step with each other.
    if (status == kStatusSuccess) {
        filtered = outputs.first;
        entries = std::move(outputs.second);
    }
    return status;
}

int CQSTPluginEngine::GetProjectGeneralInfos(const std::string& projectPath,
                                             CProjectProperties& properties, bool& cancelled,
                                             std::string& message) {
    return RunRequestEntry("Getting " + projectPath + " general info...", properties, cancelled,
                           message, [&](CProjectProperties& got) {
                               return GetProjectProperties(projectPath, got, cancelled, message);
                           });
}

int CQSTPluginEngine::GetFileGeneralInfos(const std::string& filePath, CFileProperties& properties,
                                          bool& cancelled, std::string& message) {
    return RunRequestEntry(
        "Getting " + filePath + " general info...", properties, cancelled, message,
        [&](CFileProperties& got) { return GetFileProperties(filePath, got, cancelled, message); });
}

// Bundles its two outputs as GetFileHistory does. They are moved out together, so a caller never
// holds new names beside old kinds.
int CQSTPluginEngine::GetProjectDeletedItems(const std::string& projectPath,
                                             std::vector<std::string>& names,
                                             std::vector<std::uint8_t>& kinds, bool& cancelled,
                                             std::string& message) {
    std::pair<std::vector<std::string>, std::vector<std::uint8_t>> outputs;
    const int status = RunRequestEntry("Getting deleted items in " + projectPath + "...", outputs,
                                       cancelled, message, [&](auto& got) {
                                           return GetDeletedItems(projectPath, got.first,
                                                                  got.second, cancelled, message);
                                       });
    if (status == kStatusSuccess) {
        names = std::move(outputs.first);
        kinds = std::move(outputs.second);
    }
    return status;
}

int CQSTPluginEngine::GetFileShareLinks(const std::string& filePath,
                                        std::vector<std::string>& projects, bool& cancelled,
                                        std::string& message) {
    return RunRequestEntry("Getting share links of " + filePath + "...", projects, cancelled,
                           message, [&](std::vector<std::string>& got) {
                               return GetSharingProjects(filePath, got, cancelled, message);
                           });
}

// The answer in exists counts only when the status is success; after a failure or a cancel it
// still has the caller's old value, so test the status first.
int CQSTPluginEngine::CheckProjectExists(const std::string& path, bool& exists, bool& cancelled,
                                         std::string& message) {
    return RunRequestEntry("Querying " + path + " info...", exists, cancelled, message,
                           [&](bool& got) { return ProjectExists(path, got, cancelled, message); });
}

// Shows the same action line as CheckProjectExists, so that line does not tell the two apart.
int CQSTPluginEngine::QueryItemInfo(const std::string& path, int& word, bool& cancelled,
                                    std::string& message) {
    return RunRequestEntry("Querying " + path + " info...", word, cancelled, message,
                           [&](int& got) { return QueryItemWord(path, got, cancelled, message); });
}

// Opens the frame itself, since the unit returns a finished answer record instead of filling an
// output. The result runs opposite to the entry's name: a file equal to the server's gives 1, a
// changed one 0.
int CQSTPluginEngine::IsFileChanged(const CFileChangeQuery& query, int& sameAsServer,
                                    bool& cancelled, std::string& message) {
    // Has to be a named variable: it lives until the function returns, while an unnamed temporary
    // would be destroyed at the end of this statement, before the query runs.
    const CEntryFrame frame(*this, Core());
    const CFileChangeAnswer answer = RunFileChangeQuery(Core(), query);
    cancelled = answer.cancelled;
    message = answer.message;
    // cancelled and message are handed out for every status, sameAsServer only for success.
    if (answer.status == kStatusSuccess) {
        sameAsServer = answer.sameAsServer ? 1 : 0;
    }
    return answer.status;
}

int CQSTPluginEngine::ShareProject(const CShareProjectOptions& options, bool& cancelled,
                                   std::string& message) {
    const CEntryFrame frame(*this, Core());
    // TakeResult needs an array for item records, but this entry has no parameter for them, so a
    // local one is passed and dropped on return.
    COperationResultItemArray none;
    return TakeResult(RunShareProject(Core(), options), cancelled, message, none);
}

int CQSTPluginEngine::LabelItems(const CLabelOptions& options, bool& cancelled,
                                 std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray none;
    return TakeResult(RunLabel(Core(), options), cancelled, message, none);
}

// Takes the same options type as MoveProject; only the unit it calls, RunMoveItem, sets the two
// apart.
int CQSTPluginEngine::MoveItem(const CMoveOptions& options, bool& cancelled, std::string& message) {
    const CEntryFrame frame(*this, Core());
    COperationResultItemArray none;
    return TakeResult(RunMoveItem(Core(), options), cancelled, message, none);
}

}  // namespace qst
