// The explorer engine's entries that open and keep its connection: connect, the database
// aliases for the login dialog, login (which binds the cache of that login) and the
// password change.

#include "client/engine/EntryFrame.h"
#include "client/engine/OperationUnit.h"
#include "client/engine/SessionEntries.h"
#include "explorer/engine/OperationEngine.h"

namespace qst {

// Opens the engine's session and serves the requests around it: connecting, listing database
// aliases, logging in and changing the password. Connect and login hand the engine, its core and
// m_identity to shared session functions, and login passes m_userName as well. The alias list and
// the password change create a CEntryFrame here and make their request themselves.
int CQSTOperationEngine::ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                         ServerValue& serverValue, bool& cancelled,
                                         std::string& message) {
    return ConnectEngineSession(*this, Core(), m_identity, server, encryptionMode, serverValue,
                                cancelled, message);
}

int CQSTOperationEngine::GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                          std::string& message) {
    const CEntryFrame frame(*this, Core());
    // The names are collected in a local list, so the caller's aliases stay unchanged on any
    // status but success.
    std::vector<std::string> got;
    int status = GetDatabaseAliases(got, cancelled, message);
    // The cancelled flag is folded into the status first, so the single test below judges the
    // combined outcome.
    status = CanceledOr(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, "Getting database alias...: " + message, kLineFailure);
        return status;
    }
    aliases = std::move(got);
    return status;
}

int CQSTOperationEngine::LoginDatabase(const CLoginRequest& login, const UserKey& userKey,
                                       bool& mustChangePassword, int& passwordDaysLeft,
                                       bool& cancelled, std::string& message) {
    return LoginEngineSession(*this, Core(), m_identity, m_userName, login, userKey,
                              mustChangePassword, passwordDaysLeft, cancelled, message);
}

int CQSTOperationEngine::ChangePassword(const std::string& newPassword, bool& cancelled,
                                        std::string& message) {
    const CEntryFrame frame(*this, Core(), "Changing password ... ");
    // The qualification is needed: an unqualified call with these arguments would find this same
    // method and recurse.
    const int status = CQSTClientSession::ChangePassword(newPassword, cancelled, message);
    return frame.FinishRequest(status, cancelled, message);
}

}  // namespace qst
