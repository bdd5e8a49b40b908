#pragma once

// The records that carry one request from the calling thread to its worker thread and
// back: the common head, the status-and-message pair, the connect and login records, and
// the snapshot of a connection's settings that transfer threads connect with.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"

namespace qst {

class CMessageBuffer;
class CSocketChannel;
class CSslContext;

// Command codes of the requests built so far; the others join them with their routines.
inline constexpr std::uint8_t kCommandLogin = 1;
inline constexpr std::uint8_t kCommandEncryptedLogin = 49;
inline constexpr std::uint8_t kCommandConnect = 50;

// Proxy kinds of a connection.
inline constexpr int kProxyNone = 0;
inline constexpr int kProxySocks4 = 1;
inline constexpr int kProxySocks5 = 2;
inline constexpr int kProxyHttp = 3;

// Encryption modes a server announces for its port.
inline constexpr int kEncryptionNone = 0;
inline constexpr int kEncryptionBlowfish = 1;
inline constexpr int kEncryptionSsl = 2;

inline constexpr std::size_t kUserKeySize = 16;
using UserKey = std::array<std::uint8_t, kUserKeySize>;

struct RequestResult {
    int status = kStatusSuccess;
    std::string message;
};

using CRequestResultArray = std::vector<RequestResult>;

// The head of every request record.
struct SessionRequest {
    explicit SessionRequest(std::uint8_t command) : commandCode(command) {}
    virtual ~SessionRequest() = default;
    SessionRequest(const SessionRequest&) = delete;
    SessionRequest& operator=(const SessionRequest&) = delete;

    std::uint8_t commandCode;
    RequestResult result;
    CSocketChannel* channel = nullptr;
    CMessageBuffer* receiveBuffer = nullptr;
    CMessageBuffer* sendBuffer = nullptr;
    // The session's flag, for the commands whose replies grow with it.
    bool serverExtension = false;
};

struct LoginRequest : SessionRequest {
    LoginRequest() : SessionRequest(kCommandLogin) {}
    std::string user;
    std::string password;
    std::string database;
    std::int32_t loginId = 0;
    bool mustChangePassword = false;
    std::int32_t passwordDaysLeft = 0;  // -1 when the password does not expire
};

struct EncryptedLoginRequest : SessionRequest {
    EncryptedLoginRequest() : SessionRequest(kCommandEncryptedLogin) {}
    std::string user;
    std::string password;
    std::string database;
    std::string host;
    std::int32_t encryptionMode = kEncryptionNone;
    UserKey userKey{};
    std::int32_t loginId = 0;
    bool mustChangePassword = false;
    std::int32_t passwordDaysLeft = 0;
};

struct ConnectRequest : SessionRequest {
    ConnectRequest() : SessionRequest(kCommandConnect) {}

    // In.
    std::string host;
    std::uint16_t port = 0;
    int proxyType = kProxyNone;
    std::string proxyHost;
    std::uint16_t proxyPort = 0;
    int proxyAuthentication = 0;
    std::string proxyUser;
    std::string proxyPassword;
    // 0 asks an SSL server for its CA certificates; the session keeps the file between
    // reconnects.
    bool haveCertificates = false;
    // The Blowfish key of a connection before login.
    std::string connectionKey;
    // The session's CA file path, read and replaced.
    std::string* caFilePath = nullptr;
    // The session's buffers, replaced by the pair of the announced mode.
    std::unique_ptr<CMessageBuffer>* receiveSlot = nullptr;
    std::unique_ptr<CMessageBuffer>* sendSlot = nullptr;

    // Out.
    std::int32_t firstServerWord = 0;
    std::int32_t secondServerWord = 0;
    std::array<std::uint8_t, 4> serverValue{};
    bool serverExtensionOut = false;
    int encryptionMode = kEncryptionNone;
    CSslContext* sslContext = nullptr;
};

// What a transfer thread needs to open a connection like the session's.
struct CConnectionInfo {
    std::string host;
    int port = 0;
    int proxyType = kProxyNone;
    std::string proxyHost;
    int proxyPort = 0;
    int proxyAuthentication = 0;
    std::string proxyUser;
    std::string proxyPassword;
    int encryptionMode = kEncryptionNone;
    UserKey userKey{};
    std::string caFilePath;
};

}  // namespace qst
