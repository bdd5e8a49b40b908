// The connect and login entries.

#include "client/engine/SessionEntries.h"

#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/foundation/LocalCache.h"

namespace qst {

int ConnectEngineSession(CQSTClientSession& session, const CEngineCore& core,
                         CEngineIdentity& identity, const ServerAddress& server,
                         int& encryptionMode, ServerValue& serverValue, bool& cancelled,
                         std::string& message) {
    session.ClearCancel();
    core.ReportStatus("Connecting to server...", {}, kLineInformation);
    // The session works on copies, so a failed or cancelled connect leaves the caller's
    // encryptionMode and serverValue as they were.
    int mode = encryptionMode;
    ServerValue value = serverValue;
    int status = session.ConnectRequestingCertificates(server, mode, value, cancelled, message);
    // The flag outranks the returned status: even a connect that reported success is turned into a
    // cancel here, which keeps the block below from recording a server whose connection was just
    // closed.
    if (cancelled) {
        session.CloseConnections();
        status = CEngineCore::Canceled(message);
    }
    if (status == kStatusSuccess) {
        encryptionMode = mode;
        serverValue = value;
        identity.serverName = server.host;
        // Keeps the low 16 bits only: 73616 (65536 + 8080) is stored as 8080.
        identity.serverPort = server.port & 0xFFFF;
    }
    core.ReportResult(status, message);
    return status;
}

int LoginEngineSession(CQSTClientSession& session, const CEngineCore& core,
                       CEngineIdentity& identity, std::string& userName, const CLoginRequest& login,
                       const UserKey& userKey, bool& mustChangePassword, int& passwordDaysLeft,
                       bool& cancelled, std::string& message) {
    const std::string& user = login.user;
    const std::string& database = login.database;
    const CEntryFrame frame(session, core, "Logging in database...");
    bool mustChange = false;
    int daysLeft = 0;
    int status = session.ConnectAndLogin(user, login.password, database, userKey, mustChange,
                                         daysLeft, cancelled, message);
    // The flag is tested before FinishRequest, which gets it together with the raw status and
    // returns the status this entry ends with.
    if (cancelled) {
        session.CloseConnections();
    }
    status = frame.FinishRequest(status, cancelled, message);
    if (status != kStatusSuccess) {
        return status;
    }
    mustChangePassword = mustChange;
    passwordDaysLeft = daysLeft;
    userName = user;
    identity.databaseName = database;
    CProjectTreeCache& cache = core.Cache();
    cache.Reset();
    // The cache name is built from the host and port that ConnectEngineSession stored in identity,
    // so the connect has to come first.
    cache.OpenLocalCache(CacheServerName(identity.serverName, identity.serverPort), database,
                         user);
    std::string cacheMessage;
    // Either sign counts as a failed read: a return of 0, or a message other than kTextCompleted.
    // Only the line is shown; status is left alone.
    if (LoadProjectTreeCacheFile(cache, cacheMessage) == 0 || cacheMessage != kTextCompleted) {
        core.ReportStatus({}, cacheMessage, kLineFailure);
    }
    return status;
}

}  // namespace qst
