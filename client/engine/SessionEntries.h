#pragma once

// The connect and login entries, which every engine runs on its own session the same way.
//
// The connect has no entry frame: with no connection yet there is no idle timer to pause
// and nothing to notify, so it only clears a cancel left over and shows its two lines. A
// connect or login the user cancelled is not kept half-made: the connection is closed and
// the entry ends with 30016 "Canceled".
//
// A login binds the engine's project-tree cache to the cache file of (server host and
// port, database, user) and reads it. The tree of an earlier login is dropped first, so it
// can never be written into the file of another server, database or user. A failed login
// changes nothing the engine remembers.

#include <string>

#include "client/engine/EngineCore.h"
#include "client/foundation/ByFieldName.h"
#include "client/net/ClientSession.h"

namespace qst {

// Who logs in to which database, named where it is built (three strings a swap would mix
// up). The user's key travels apart, as the secret it is.
struct CLoginRequest {
    [[no_unique_address]] NotByPosition<CLoginRequest> notByPosition{};
    std::string user;
    std::string password;
    std::string database;
};

// Connects (asking a TLS server for its CA): "Connecting to server..." and the result
// line. On success the server's host and port (16 bits) go to identity, and the handshake's
// values to encryptionMode and serverValue.
[[nodiscard]] int ConnectEngineSession(CQSTClientSession& session, const CEngineCore& core,
                                       CEngineIdentity& identity, const ServerAddress& server,
                                       int& encryptionMode, ServerValue& serverValue,
                                       bool& cancelled, std::string& message);

// Logs in inside the entry frame: "Logging in database..." and the result line. On success
// the user and database are remembered, the core's cache is bound to the login's cache file
// and read; a cache file that cannot be read is reported on a failure line (the login still
// succeeds).
[[nodiscard]] int LoginEngineSession(CQSTClientSession& session, const CEngineCore& core,
                                     CEngineIdentity& identity, std::string& userName,
                                     const CLoginRequest& login, const UserKey& userKey,
                                     bool& mustChangePassword, int& passwordDaysLeft,
                                     bool& cancelled, std::string& message);

}  // namespace qst
