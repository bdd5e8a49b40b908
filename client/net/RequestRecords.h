#pragma once

// The records that carry one request from the calling thread to its worker thread and
// back: the common head, the status-and-message pair, the connect and login records, and
// the snapshot of a connection's settings that transfer threads connect with.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "client/net/ConnectionOptions.h"
#include "platform/DiskFile.h"
#include "platform/OleDateTime.h"

namespace qst {

class CMessageBuffer;
class CSocketChannel;
class CSslContext;

// The command codes of the main connection: the byte that opens every request.
inline constexpr std::uint8_t kCommandLogin = 1;
inline constexpr std::uint8_t kCommand2 = 2;
inline constexpr std::uint8_t kCommandListSubItems = 3;
inline constexpr std::uint8_t kCommandCreateProject = 4;
inline constexpr std::uint8_t kCommandDelete = 5;
inline constexpr std::uint8_t kCommandRename = 6;
inline constexpr std::uint8_t kCommandRecover = 7;
inline constexpr std::uint8_t kCommandShare = 8;
inline constexpr std::uint8_t kCommandShareProject = 9;
inline constexpr std::uint8_t kCommandPin = 16;
inline constexpr std::uint8_t kCommandUnpin = 17;
inline constexpr std::uint8_t kCommandBranch = 18;
inline constexpr std::uint8_t kCommandMove = 19;
inline constexpr std::uint8_t kCommandChangePassword = 20;
inline constexpr std::uint8_t kCommandGetCheckOutStatus = 21;
inline constexpr std::uint8_t kCommandGetSharingProjects = 22;
inline constexpr std::uint8_t kCommandGetFileProperties = 23;
inline constexpr std::uint8_t kCommandGetProjectProperties = 24;
inline constexpr std::uint8_t kCommandGetDeletedItems = 25;
inline constexpr std::uint8_t kCommandPurge = 32;
inline constexpr std::uint8_t kCommandLabel = 33;
inline constexpr std::uint8_t kCommandGetFileHistory = 34;
inline constexpr std::uint8_t kCommandGetProjectHistory = 35;
inline constexpr std::uint8_t kCommandGetWebProjects = 37;
inline constexpr std::uint8_t kCommandGetFile = 38;
inline constexpr std::uint8_t kCommandAddFile = 40;
inline constexpr std::uint8_t kCommandUnsupported42 = 42;
inline constexpr std::uint8_t kCommandUndoCheckOut = 43;
inline constexpr std::uint8_t kCommandGetDatabaseAliases = 44;
inline constexpr std::uint8_t kCommandDeployWebProject = 48;
inline constexpr std::uint8_t kCommandEncryptedLogin = 49;
inline constexpr std::uint8_t kCommandConnect = 50;
inline constexpr std::uint8_t kCommand51 = 51;
inline constexpr std::uint8_t kCommandProjectExists = 52;
inline constexpr std::uint8_t kCommand53 = 53;
inline constexpr std::uint8_t kCommand54 = 54;
inline constexpr std::uint8_t kCommand55 = 55;
inline constexpr std::uint8_t kCommand56 = 56;
inline constexpr std::uint8_t kCommandGetProjectTree = 59;
inline constexpr std::uint8_t kCommand60 = 60;
inline constexpr std::uint8_t kCommandGetFileVersion = 61;
inline constexpr std::uint8_t kCommandGetFileByDate = 62;
// Transfer connections only: deliver a package of file bodies, and ask for one.
inline constexpr std::uint8_t kCommandDeliverPackage = 64;
inline constexpr std::uint8_t kCommandGetPackage = 65;
inline constexpr std::uint8_t kCommandCheckItemsExist = 66;
inline constexpr std::uint8_t kCommandGetFilesInfo = 67;
inline constexpr std::uint8_t kCommandGetFilesStatus = 68;
// The second step of a check-out: sent without a code byte.
inline constexpr std::uint8_t kCommandSendCheckOutItemCodes = 69;
inline constexpr std::uint8_t kCommandListFilesAtVersion = 70;
inline constexpr std::uint8_t kCommandListFilesAtDate = 71;
inline constexpr std::uint8_t kCommandCheckOutFile = 72;
// Like 69, with one reply awaited.
inline constexpr std::uint8_t kCommandSendCheckOutItemCodesAndWait = 73;
inline constexpr std::uint8_t kCommandCheckInFile = 80;
inline constexpr std::uint8_t kCommandCompleteCheckIn = 81;
inline constexpr std::uint8_t kCommandPreOperation = 82;
// Transfer connections only: ties a Blowfish-mode transfer connection to the user's
// logged-in session and key.
inline constexpr std::uint8_t kCommandAttachTransfer = 96;
inline constexpr std::uint8_t kCommandShareProjectByVersion = 99;
// The extended form of 67; its routine puts it on the wire itself.
inline constexpr std::uint8_t kCommandGetFilesInfoExtended = 100;
inline constexpr std::uint8_t kCommandGetCheckedOutItems = 101;
inline constexpr std::uint8_t kCommand112 = 112;

inline constexpr std::size_t kUserKeySize = 16;
using UserKey = std::array<std::uint8_t, kUserKeySize>;

struct [[nodiscard]] RequestResult {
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

// The password change of the logged-in user.
struct ChangePasswordRequest : SessionRequest {
    ChangePasswordRequest() : SessionRequest(kCommandChangePassword) {}
    std::string newPassword;
};

// The databases the server offers; asked before a login.
struct DatabaseAliasesRequest : SessionRequest {
    DatabaseAliasesRequest() : SessionRequest(kCommandGetDatabaseAliases) {}
    std::vector<std::string> aliases;
};

// The notice before an operation; its reply is not interpreted, so the record keeps the
// status and message it was given.
struct PreOperationRequest : SessionRequest {
    PreOperationRequest() : SessionRequest(kCommandPreOperation) {}

    // Out: how the exchange went on the connection (the socket's status and text), for the
    // session to tell a connection lost under the notice from one merely out of step.
    RequestResult exchange;
};

// The requests of the plug-in clients. Their meaning beyond the types is the server's;
// the clients pass the results on.
struct Command2Request : SessionRequest {
    Command2Request() : SessionRequest(kCommand2) {}
    std::string text;
    std::vector<std::string> texts;
};

struct Command51Request : SessionRequest {
    Command51Request() : SessionRequest(kCommand51) {}
    std::string text;
    bool flag = false;
};

struct Command53Request : SessionRequest {
    Command53Request() : SessionRequest(kCommand53) {}
    std::vector<std::string> texts;
    // One byte per element the server returns.
    std::vector<std::uint8_t> bytes;
};

struct Command54Request : SessionRequest {
    Command54Request() : SessionRequest(kCommand54) {}
    std::string path;
    std::int32_t value = 0;
};

// One item of a folder as request 55 lists it, in the reply's order: name, folder flag,
// date, size, and a further word.
struct CCommand55Item {
    std::string name;
    bool flag = false;
    platform::COleDateTime date;
    std::int32_t size = 0;
    std::int32_t further = 0;
};

struct Command55Request : SessionRequest {
    Command55Request() : SessionRequest(kCommand55) {}
    std::string path;
    std::vector<CCommand55Item> items;
};

struct CCommand56Item {
    std::string name;
    bool flag = false;
    std::int32_t value = 0;
};

struct Command56Request : SessionRequest {
    Command56Request() : SessionRequest(kCommand56) {}
    std::string text;
    bool flag = false;
    platform::COleDateTime date;
    std::vector<CCommand56Item> items;
};

// The version of a file at a label.
struct Command60Request : SessionRequest {
    Command60Request() : SessionRequest(kCommand60) {}
    std::string path;
    std::string label;
    std::int32_t version = 0;
};

// The date of a label.
struct Command112Request : SessionRequest {
    Command112Request() : SessionRequest(kCommand112) {}
    std::string path;
    std::string label;
    platform::COleDateTime date;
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
    // The Blowfish key of a connection before it is tied to the user's session.
    std::string connectionKey;
};

// One file body to move over a transfer connection. The driver fills the first five
// fields; the transfer fills the last two.
struct CTransferJob {
    // The file's position in the driver's list: its key on the wire and the way results
    // find their way back.
    std::int32_t index = 0;
    std::string localPath;
    // On a send, replaced by the local file's size when its package is built. Bodies on
    // the wire carry 32-bit sizes; a larger file is refused, never truncated.
    std::uint64_t size = 0;
    std::string serverName;
    // Opens every status line of this file.
    std::string progressText;
    // 1 when the file arrived or was accepted.
    std::int32_t done = 0;
    std::string message;
    // A received file's final state where the driver knows it, set on the file before it
    // replaces the old one: its write bits (kept by default: a new file is read-only, a
    // replacement has the old file's bits) and its last-write time (else the package's).
    platform::WriteBits writeBits = platform::WriteBits::keep;
    std::optional<platform::FileTime> lastWrite;
};

using CTransferJobArray = std::vector<CTransferJob>;

// Receives the percentage (0 to 100) of the body that is moving.
class ITransferProgressSink {
public:
    virtual ~ITransferProgressSink() = default;
    virtual void OnFileProgress(int percent) = 0;
};

// Where a package exchange stopped: the request did not go out, the body did not move,
// or the reply did not come.
enum class PackageStage { none, request, body, reply };

// Ties a Blowfish-mode transfer connection to the logged-in session: sent under the
// connection key, no reply.
struct AttachTransferRequest : SessionRequest {
    AttachTransferRequest() : SessionRequest(kCommandAttachTransfer) {}
    std::int32_t loginId = 0;
    UserKey userKey{};
};

// What both package exchanges share: the body's form and where it lives meanwhile.
struct PackageRequest : SessionRequest {
    explicit PackageRequest(std::uint8_t command) : SessionRequest(command) {}
    bool compression = false;
    bool delta = false;
    std::int32_t loginId = 0;
    // The package file, and the folder of the transfer's own temporary files.
    std::string packagePath;
    std::string tempFolder;
    ITransferProgressSink* progress = nullptr;
    // Out.
    PackageStage failedAt = PackageStage::none;
};

// Request 65: the server sends the members' bodies as one package file, then their times.
struct GetPackageRequest : PackageRequest {
    GetPackageRequest() : PackageRequest(kCommandGetPackage) {}
    struct Member {
        std::int32_t index = 0;
        std::string serverName;
    };
    std::vector<Member> members;
    // The members' sizes together: a body that holds or expands to more is refused.
    std::uint64_t announcedSize = 0;
    // The local copy a delta is built against; empty without delta.
    std::string deltaBase;
    // Out: one last-write time per member, in server time.
    std::vector<platform::COleDateTime> times;
};

// Request 64: the client delivers the members' bodies as one package file.
struct DeliverPackageRequest : PackageRequest {
    DeliverPackageRequest() : PackageRequest(kCommandDeliverPackage) {}
    struct Member {
        std::int32_t index = 0;
        std::uint32_t size = 0;
        // Last-write time in server time.
        platform::COleDateTime time;
    };
    std::vector<Member> members;
    // Out: the server's verdict per member.
    struct Outcome {
        bool accepted = false;
        std::string text;
    };
    std::vector<Outcome> outcomes;
};

}  // namespace qst
