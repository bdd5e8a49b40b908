#include "client/net/ClientSession.h"

#include <unistd.h>

#include <climits>
#include <new>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/RegistryKey.h"
#include "client/net/ParallelTransfer.h"
#include "client/net/ServerRequest.h"
#include "client/net/SslInterface.h"
#include "client/net/UserAction.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

std::atomic<int> g_preOperation{0};

// The longest computer name the requests carry.
constexpr std::size_t kMaxComputerName = 15;

// The commands whose replies grow with the server's extension flag.
bool UsesServerExtension(std::uint8_t code) {
    switch (code) {
        case kCommandGetCheckOutStatus:
        case kCommandGetProjectTree:
        case kCommandGetFilesInfo:
        case kCommandGetFilesInfoExtended:
        case kCommandGetFilesStatus:
        case kCommandCheckOutFile:
        case kCommandCompleteCheckIn:
        case kCommandGetCheckedOutItems:
            return true;
        default:
            return false;
    }
}

bool IsBrokenConnection(int status) {
    return status == kStatusSocketError || status == kStatusSocketCanceled ||
           status == kStatusSocketTextTooLong || status == kStatusTransferConnectFailed;
}

}  // namespace

SessionOptions ReadSessionOptions() {
    SessionOptions options;
    const platform::CRegistryReadScope readScope;
    CRegistryKey registry;
    const auto hive = RegistryHive::currentUser;
    std::uint32_t number = 0;
    if (registry.ReadDword(hive, kZipMessageKeyPath, kZipMessageValueName, number, 1)) {
        options.compressMessages = number != 0;
    }
    if (registry.ReadDword(hive, kZipMessageKeyPath, kMinPackageSizeValueName, number, 0)) {
        options.minimumCompressedSize = number > INT_MAX ? INT_MAX : static_cast<int>(number);
    }
    if (registry.ReadDword(hive, kZipMessageKeyPath, kClientTimeOutValueName, number,
                           kDefaultClientTimeOutMs)) {
        options.clientTimeOutMs = number;
    }
    std::string key;
    if (registry.ReadString(hive, kSettingsKeyPath, kConnectionKeyValueName, key,
                            kDefaultConnectionKey) &&
        !key.empty()) {
        options.connectionKey = key;
    }
    return options;
}

bool GetTransferProfileFor(int connectionType, TransferProfile& profile) {
    switch (connectionType) {
        case kConnectionLocal:
            profile = {5, 1048576, 0, 0};
            return true;
        case kConnectionBroadband:
            profile = {5, 1048576, 524288, 1};
            return true;
        case kConnectionNarrowband:
            profile = {5, 262144, 131072, 1};
            return true;
        default:
            return false;
    }
}

bool IsCacheServer(const ServerValue& value) {
    return value == ServerValue{};
}

int GetProcessPreOperation() {
    return g_preOperation.load();
}

int RequestThreadProc(SessionRequest& request) {
    try {
        return DispatchRequest(&request);
    } catch (const CCancelableSocketBufferException& e) {
        request.result = {kStatusThreadOrBufferError,
                          e.GetMessage().empty() ? "Socket buffer error." : e.GetMessage()};
    } catch (const std::bad_alloc&) {
        request.result = {kStatusOutOfMemory, kTextOutOfMemoryIncompatible};
    } catch (...) {
        request.result = {kStatusThreadOrBufferError, "Unspecified error occured."};
    }
    return -1;
}

// The busy mark of one call. Taken under the session's lock, so that the idle timer sees
// either an idle session and closes its connection before the call goes on, or a busy one
// and leaves it alone.
class CQSTClientSession::CBusyScope {
public:
    explicit CBusyScope(CQSTClientSession& session) : m_session(session) {
        std::lock_guard guard(session.m_lock);
        m_owns = !session.m_busy.exchange(true);
    }
    ~CBusyScope() {
        if (m_owns) {
            std::lock_guard guard(m_session.m_lock);
            m_session.m_busy.store(false);
        }
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

    explicit operator bool() const { return m_owns; }

private:
    CQSTClientSession& m_session;
    bool m_owns = false;
};

CQSTClientSession::CQSTClientSession(SessionOptions options)
    : m_options(std::move(options)), m_channel(this) {
    ReadComputerName();
    m_transferPool = std::make_unique<CParallelTransfer>();
    m_idleTimer = std::make_unique<CIdleTimerWnd>(this, m_options.clientTimeOutMs);
}

CQSTClientSession::~CQSTClientSession() {
    m_idleTimer->Stop();
    CloseConnections();
    m_transferPool.reset();
    m_receive.reset();
    m_send.reset();
    CSSLInterface::DestroyCtx(m_sslContext);
    m_sslContext = nullptr;
    if (!m_caFilePath.empty()) {
        TryStoreDeleteFile(m_caFilePath);
    }
}

void CQSTClientSession::ReadComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
        m_computerName = std::string(name).substr(0, kMaxComputerName);
    }
}

void CQSTClientSession::SetTransferOptions(int compression, int delta) {
    m_compression = compression;
    m_delta = delta;
}

void CQSTClientSession::SetPreOperation(int flag) {
    m_preOperation = flag;
    g_preOperation.store(flag);
}

bool CQSTClientSession::GetTransferProfile(TransferProfile& profile) const {
    return GetTransferProfileFor(m_connectionType, profile);
}

void CQSTClientSession::GetConnectionInfo(CConnectionInfo& info) const {
    info.host = m_server.host;
    info.port = m_server.port;
    info.proxyType = m_server.proxyType;
    info.proxyHost = m_server.proxyHost;
    info.proxyPort = m_server.proxyPort;
    info.proxyAuthentication = m_server.proxyAuthentication;
    info.proxyUser = m_server.proxyUser;
    info.proxyPassword = m_server.proxyPassword;
    info.encryptionMode = m_encryptionMode;
    info.userKey = m_userKey;
    info.caFilePath = m_caFilePath;
    info.connectionKey = m_options.connectionKey;
}

platform::COleDateTime CQSTClientSession::ToServerTime(const platform::COleDateTime& local) const {
    return local - static_cast<double>(m_timeZoneOffset) / 24.0;
}

platform::COleDateTime CQSTClientSession::ToLocalTime(const platform::COleDateTime& server) const {
    return server + static_cast<double>(m_timeZoneOffset) / 24.0;
}

void CQSTClientSession::SetTransferPool(std::unique_ptr<ITransferPool> pool) {
    std::lock_guard guard(m_lock);
    m_transferPool = std::move(pool);
}

void CQSTClientSession::CloseConnections() {
    std::lock_guard guard(m_lock);
    CloseConnectionsLocked();
}

void CQSTClientSession::CloseConnectionsLocked() {
    m_channel.Close();
    if (m_transferPool) {
        m_transferPool->CloseAll();
    }
}

bool CQSTClientSession::IsConnected() const {
    std::lock_guard guard(m_lock);
    // A running request's worker owns the connection; looking at its socket (or its TLS
    // state) from here would race with it.
    if (m_busy.load()) {
        return true;
    }
    return m_channel.IsConnected();
}

void CQSTClientSession::FillHead(SessionRequest& request) {
    request.channel = &m_channel;
    request.receiveBuffer = m_receive.get();
    request.sendBuffer = m_send.get();
    request.serverExtension = UsesServerExtension(request.commandCode) && m_serverExtension;
}

void CQSTClientSession::RunRecord(SessionRequest& request) {
    const int outcome =
        RunThreadWithMessagePump([&request] { RequestThreadProc(request); }, request.result, this);
    if (outcome != 0 && request.result.status == kStatusSuccess) {
        request.result = {kStatusThreadOrBufferError,
                          "System error. A thread terminated abnormally."};
    }
}

int CQSTClientSession::FinishRequest(int status, const std::string& requestMessage,
                                     std::string& message) {
    message = requestMessage;
    CloseIfOutOfStep({status, requestMessage});
    ClearCancel();
    return status;
}

void CQSTClientSession::CloseIfOutOfStep(const RequestResult& result) {
    // A connection that failed while a request was out lost the server itself, not only the
    // step: a server that vanished or reset it is not to be asked again in this action.
    if (result.status == kStatusSocketError && m_channel.IsExchangeOpen()) {
        m_actionThatLostConnection = CUserAction::Current();
        m_lostConnection = result;
    }
    // A request broken off after it went out (a cancel while the server was still at
    // work, a time-out, a reply cut off or past every cap) may still have bytes of its
    // reply on the way: they would be read as the reply of the next request. A new
    // connection for the next request is the only sure way back into step.
    if (IsBrokenConnection(result.status) || m_channel.IsExchangeOpen()) {
        CloseConnections();
    }
}

bool CQSTClientSession::IsChannelInStep() const {
    return m_channel.IsConnected() && !m_channel.IsExchangeOpen();
}

int CQSTClientSession::FinishRecord(const SessionRequest& request, bool& cancelled,
                                    std::string& message) {
    if (IsCancelRequested()) {
        cancelled = true;
    }
    return FinishRequest(request.result.status, request.result.message, message);
}

void CQSTClientSession::InitBufferCompression() {
    if (m_receive && m_send) {
        m_receive->TempFiles().Init(m_options.compressMessages, m_options.minimumCompressedSize,
                                    m_compressionFolder);
        m_send->TempFiles().Init(m_options.compressMessages, m_options.minimumCompressedSize,
                                 m_compressionFolder);
    }
}

void CQSTClientSession::ApplyCompressionSettings(const std::string& folder) {
    m_compressionFolder = folder;
    // The buffers belong to a running request's worker; they take the folder at the next
    // connect then.
    if (CBusyScope busy(*this); busy) {
        InitBufferCompression();
    }
}

int CQSTClientSession::Connect(const ServerAddress& server, bool haveCertificates,
                               int& encryptionMode, ServerValue& serverValue, bool& cancelled,
                               std::string& message) {
    cancelled = false;
    CBusyScope busy(*this);
    if (!busy) {
        message = kTextBusy;
        return kStatusBusy;
    }
    return ConnectBusy(server, haveCertificates, encryptionMode, serverValue, cancelled, message);
}

int CQSTClientSession::ConnectRequestingCertificates(const ServerAddress& server,
                                                     int& encryptionMode, ServerValue& serverValue,
                                                     bool& cancelled, std::string& message) {
    return Connect(server, false, encryptionMode, serverValue, cancelled, message);
}

int CQSTClientSession::ConnectBusy(const ServerAddress& server, bool haveCertificates,
                                   int& encryptionMode, ServerValue& serverValue, bool& cancelled,
                                   std::string& message) {
    cancelled = false;
    // The old connection goes first; its TLS connection uses the old context.
    CloseConnections();
    CSSLInterface::DestroyCtx(m_sslContext);
    m_sslContext = nullptr;
    m_loginId = 0;
    m_loggedIn = false;

    if (server.port <= 0 || server.port > 65535 || server.proxyPort < 0 ||
        server.proxyPort > 65535) {
        // Only 16 bits reach the wire; a larger number would name another port.
        return FinishRequest(kStatusSocketError,
                             "Error connecting to: " + server.host + ":" +
                                 std::to_string(server.port) + " (a port number is 1 to 65535)",
                             message);
    }

    ConnectRequest request;
    request.channel = &m_channel;
    request.host = server.host;
    request.port = static_cast<std::uint16_t>(server.port);
    request.proxyType = server.proxyType;
    request.proxyHost = server.proxyHost;
    request.proxyPort = static_cast<std::uint16_t>(server.proxyPort);
    request.proxyAuthentication = server.proxyAuthentication;
    request.proxyUser = server.proxyUser;
    request.proxyPassword = server.proxyPassword;
    request.haveCertificates = haveCertificates;
    request.connectionKey = m_options.connectionKey;
    request.caFilePath = &m_caFilePath;
    request.receiveSlot = &m_receive;
    request.sendSlot = &m_send;
    RunRecord(request);
    const int status = FinishRecord(request, cancelled, message);
    if (status != kStatusSuccess) {
        // A context made before a later step failed; its connection is already closed.
        CSSLInterface::DestroyCtx(request.sslContext);
        return status;
    }
    m_sslContext = request.sslContext;
    m_encryptionMode = request.encryptionMode;
    // A connection made anew is no longer the one the action lost.
    m_actionThatLostConnection = 0;
    if (!platform::EqualsNoCaseAscii(server.host, m_server.host) || server.port != m_server.port) {
        // The kept login belongs to the server it was made on: a reconnect to another
        // server must never send that user's password there.
        ForgetLoginBusy();
    }
    m_server = server;
    m_serverExtension = request.serverExtensionOut;
    encryptionMode = request.encryptionMode;
    serverValue = request.serverValue;
    InitBufferCompression();
    return status;
}

int CQSTClientSession::ConnectAndLogin(const std::string& user, const std::string& password,
                                       const std::string& database, const UserKey& userKey,
                                       bool& mustChangePassword, int& passwordDaysLeft,
                                       bool& cancelled, std::string& message) {
    cancelled = false;
    CBusyScope busy(*this);
    if (!busy) {
        message = kTextBusy;
        return kStatusBusy;
    }
    return ConnectAndLoginBusy(user, password, database, userKey, mustChangePassword,
                               passwordDaysLeft, cancelled, message);
}

int CQSTClientSession::ConnectAndLoginBusy(const std::string& user, const std::string& password,
                                           const std::string& database, const UserKey& userKey,
                                           bool& mustChangePassword, int& passwordDaysLeft,
                                           bool& cancelled, std::string& message) {
    cancelled = false;
    if (const int status = ConnectIfDownBusy(cancelled, message); status != kStatusSuccess) {
        return status;
    }

    if (m_encryptionMode == kEncryptionNone || m_encryptionMode == kEncryptionSsl) {
        LoginRequest request;
        FillHead(request);
        request.user = user;
        request.password = password;
        request.database = database;
        RunRecord(request);
        const int status = FinishRecord(request, cancelled, message);
        if (status == kStatusSuccess) {
            m_loginUser = user;
            m_loginPassword = password;
            m_loginDatabase = database;
            m_loginId = request.loginId;
            m_loggedIn = true;
            mustChangePassword = request.mustChangePassword;
            passwordDaysLeft = request.passwordDaysLeft;
        }
        return status;
    }
    if (m_encryptionMode == kEncryptionBlowfish) {
        EncryptedLoginRequest request;
        FillHead(request);
        request.user = user;
        request.password = password;
        request.database = database;
        request.host = m_server.host;
        request.encryptionMode = m_encryptionMode;
        request.userKey = userKey;
        RunRecord(request);
        const int status = FinishRecord(request, cancelled, message);
        if (status == kStatusSuccess) {
            m_loginId = request.loginId;
            m_loggedIn = true;
            m_loginUser = user;
            m_loginPassword = password;
            m_loginDatabase = database;
            mustChangePassword = request.mustChangePassword;
            passwordDaysLeft = request.passwordDaysLeft;
            // From now on both directions use the user's key instead of the connection's.
            m_userKey = userKey;
            m_receive->SetCipherKey(m_userKey.data());
            m_send->SetCipherKey(m_userKey.data());
        }
        return status;
    }
    return kStatusSuccess;
}

void CQSTClientSession::ForgetLoginBusy() {
    m_loginUser.clear();
    m_loginPassword.clear();
    m_loginDatabase.clear();
    m_userKey = UserKey{};
    m_loggedIn = false;
}

int CQSTClientSession::ConnectIfDownBusy(bool& cancelled, std::string& message) {
    if (IsChannelInStep()) {
        return kStatusSuccess;
    }
    if (const std::uint64_t action = CUserAction::Current();
        action != 0 && action == m_actionThatLostConnection) {
        // The user learns of the lost server now, not after a connect's own wait for a
        // server that answers nothing.
        message = m_lostConnection.message;
        return m_lostConnection.status;
    }
    int mode = 0;
    ServerValue value{};
    // Copied: the connect replaces the kept server with what it was given.
    const ServerAddress server = m_server;
    return ConnectBusy(server, true, mode, value, cancelled, message);
}

int CQSTClientSession::EnsureConnected(bool& cancelled, std::string& message) {
    cancelled = false;
    CBusyScope busy(*this);
    if (!busy) {
        message = kTextBusy;
        return kStatusBusy;
    }
    return EnsureConnectedBusy(cancelled, message);
}

int CQSTClientSession::EnsureConnectedBusy(bool& cancelled, std::string& message) {
    // A connection made only to ask for the aliases is up but not logged in; with kept
    // credentials it logs in before the request instead of failing it.
    if (IsChannelInStep() && (m_loggedIn || m_loginUser.empty())) {
        return kStatusSuccess;
    }
    bool mustChange = false;
    int daysLeft = 0;
    // Copied: the login keeps what it is given.
    const std::string user = m_loginUser;
    const std::string password = m_loginPassword;
    const std::string database = m_loginDatabase;
    const UserKey key = m_userKey;
    const int status = ConnectAndLoginBusy(user, password, database, key, mustChange, daysLeft,
                                           cancelled, message);
    if (status != kStatusSuccess) {
        CloseConnections();
    }
    return status;
}

int CQSTClientSession::GetDatabaseAliases(std::vector<std::string>& aliases, bool& cancelled,
                                          std::string& message) {
    cancelled = false;
    CBusyScope busy(*this);
    if (!busy) {
        message = kTextBusy;
        return kStatusBusy;
    }
    // The aliases are asked before a login: a connect is enough.
    if (const int status = ConnectIfDownBusy(cancelled, message); status != kStatusSuccess) {
        return status;
    }
    DatabaseAliasesRequest request;
    FillHead(request);
    RunRecord(request);
    const int status = FinishRecord(request, cancelled, message);
    if (status == kStatusSuccess) {
        aliases = std::move(request.aliases);
    }
    return status;
}

int CQSTClientSession::ExecuteRequest(SessionRequest& request, bool& cancelled,
                                      std::string& message) {
    cancelled = false;
    CBusyScope busy(*this);
    if (!busy) {
        message = kTextBusy;
        return kStatusBusy;
    }
    if (const int status = EnsureConnectedBusy(cancelled, message); status != kStatusSuccess) {
        return status;
    }
    FillHead(request);
    RunRecord(request);
    return FinishRecord(request, cancelled, message);
}

int CQSTClientSession::ChangePassword(const std::string& newPassword, bool& cancelled,
                                      std::string& message) {
    ChangePasswordRequest request;
    request.newPassword = newPassword;
    const int status = ExecuteRequest(request, cancelled, message);
    if (status == kStatusSuccess) {
        m_loginPassword = newPassword;
    }
    return status;
}

void CQSTClientSession::SendPreOperation() {
    if (m_preOperation == 0) {
        return;
    }
    CBusyScope busy(*this);
    if (!busy || !IsChannelInStep()) {
        return;
    }
    PreOperationRequest request;
    FillHead(request);
    RunRecord(request);
    // What the notice got back does not matter, but a connection it left out of step
    // does, and one lost under it is lost to the operation too; the cancel flag stays as
    // it is, so that a Stop pressed while the notice waited ends the operation it belongs
    // to.
    CloseIfOutOfStep(request.exchange);
}

void CQSTClientSession::SetProgressRange(int scale, int base) {
    m_driverProgress.Set(base, base + scale);
}

void CQSTClientSession::SetScaledProgress(int percent) {
    SetProgress(m_driverProgress.Map(percent));
}

void CQSTClientSession::ShowStatusMessagesLocked(const CRequestResultArray& lines) {
    std::lock_guard guard(m_statusLock);
    ShowStatusMessages(lines);
}

}  // namespace qst
