#pragma once

// One server connection as the clients use it. The session owns the main connection
// with its two message buffers, the idle timer and the pool of transfer connections, and
// keeps what it needs to reconnect and log in again on its own.
//
// Every request runs the same way: the calling thread marks the session busy, reconnects
// (and logs in) when the connection has died, fills a request record, runs it on a worker
// thread while it keeps its front end alive through the wait hook, and maps the result.
// A second request while one runs, whether from another thread or re-entered from the
// wait hook, is refused at once with 12006 and touches nothing. The busy mark is taken
// under the session's lock before any worker starts, the connect, the reconnect and the
// pre-operation request included, and the idle timer closes the connection only under
// the same lock when the session is not busy: the timer can never close or replace a
// socket that a worker uses. A cancel raised on any thread ends the running request
// within one 300 ms wait slice with 11003. A request that ends before its reply was read
// whole leaves the connection closed, never out of step: the server may still answer it,
// and the next request reconnects rather than read that answer as its own. Not so when the
// connection itself was lost under the request (11002: the server vanished or reset it):
// the rest of the user's action then ends with that loss, and only the user's next action
// reconnects (UserAction.h).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/net/ConnectionOptions.h"
#include "client/net/IdleTimer.h"
#include "client/net/ItemRecords.h"
#include "client/net/ListingRecords.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ProgressSubRange.h"
#include "client/net/ProtocolConstants.h"
#include "client/net/RequestRecords.h"
#include "client/net/SocketChannel.h"
#include "client/net/TransferItemRecords.h"
#include "client/net/TransferPool.h"
#include "client/net/WorkerThread.h"
#include "platform/OleDateTime.h"

namespace qst {

class CSslContext;

inline constexpr char kTextBusy[] = "The system is busy. Please try later.";

// Where the session's own options live in the user's registry store: the profile section
// of message compression and the idle time-out, and the connection key beside the other
// built-in keys of the client settings.
inline constexpr char kZipMessageKeyPath[] = "SOFTWARE\\Orvanta\\Quillstone for VSS\\ZipMessage";
inline constexpr char kZipMessageValueName[] = "ZipMsg";
inline constexpr char kMinPackageSizeValueName[] = "MinPackageSize";
inline constexpr char kClientTimeOutValueName[] = "ClientTimeOut";
inline constexpr char kConnectionKeyValueName[] = "Connection Key";

struct SessionOptions {
    // The Blowfish key of a connection before login; servers expect the built-in value.
    std::string connectionKey = kDefaultConnectionKey;
    // Message compression: on or off, and the smallest body compressed (0: the default).
    bool compressMessages = true;
    int minimumCompressedSize = 0;
    // Idle time after which the connection is closed.
    std::uint32_t clientTimeOutMs = kDefaultClientTimeOutMs;
};

// The options as the user's registry store holds them; a missing or unreadable value
// keeps its default, and an empty connection key means the built-in one.
SessionOptions ReadSessionOptions();

// A server as a session connects to it, directly or through a proxy.
struct ServerAddress {
    std::string host;
    int port = 0;
    int proxyType = kProxyNone;
    std::string proxyHost;
    int proxyPort = 0;
    int proxyAuthentication = 0;
    std::string proxyUser;
    std::string proxyPassword;
    bool operator==(const ServerAddress&) const = default;
};

// The four bytes the handshake hands to the caller of a connect.
using ServerValue = std::array<std::uint8_t, 4>;

// A cache server answers the handshake with a server value of zero, a server with any
// other value.
bool IsCacheServer(const ServerValue& value);

// Connections, package size and delta rules of one connection type.
struct TransferProfile {
    int connections = 0;
    int packageSize = 0;
    int deltaThreshold = 0;
    int deltaAllowed = 0;
};

// The profile of a connection type; false (and profile untouched) for another type.
[[nodiscard]] bool GetTransferProfileFor(int connectionType, TransferProfile& profile);

class CQSTClientSession : public CCancelFlag, public CMessagePumpWait {
public:
    explicit CQSTClientSession(SessionOptions options = ReadSessionOptions());
    // Stops the idle timer first, so that no timer callback reaches a session being torn
    // down, then closes every connection and deletes the downloaded CA file.
    ~CQSTClientSession() override;
    CQSTClientSession(const CQSTClientSession&) = delete;
    CQSTClientSession& operator=(const CQSTClientSession&) = delete;

    // Slots of the operation engine; empty here. ShowStatusMessages may be called on a
    // transfer thread, always through ShowStatusMessagesLocked.
    virtual void SetProgress(int /*percent*/) {}
    virtual void ShowStatusMessages(const CRequestResultArray& /*lines*/) {}

    // Options the front end gives before it connects.
    void SetTransferOptions(int compression, int delta);
    void SetConnectionType(int type) { m_connectionType = type; }
    // Also the process-wide copy that transfer connections read.
    void SetPreOperation(int flag);
    void SetTimeZoneOffset(float hours) { m_timeZoneOffset = hours; }
    int GetCompressionOption() const { return m_compression; }
    int GetDeltaOption() const { return m_delta; }
    int GetConnectionType() const { return m_connectionType; }
    float GetTimeZoneOffset() const { return m_timeZoneOffset; }

    // The transfer profile of the session's connection type; false for an unknown type.
    [[nodiscard]] bool GetTransferProfile(TransferProfile& profile) const;
    // The snapshot that transfer threads connect with.
    void GetConnectionInfo(CConnectionInfo& info) const;

    // Dates between the server's time and the local time, by the time-zone offset.
    platform::COleDateTime ToServerTime(const platform::COleDateTime& local) const;
    platform::COleDateTime ToLocalTime(const platform::COleDateTime& server) const;

    // Connects and runs the handshake. haveCertificates false asks a TLS server for its
    // CA certificates; reconnects pass true and use the file kept from the first time.
    // A connect to another server (host or port) than the kept one drops the kept login,
    // so that a later reconnect never logs in there with it.
    [[nodiscard]] int Connect(const ServerAddress& server, bool haveCertificates,
                              int& encryptionMode, ServerValue& serverValue, bool& cancelled,
                              std::string& message);
    [[nodiscard]] int ConnectRequestingCertificates(const ServerAddress& server,
                                                    int& encryptionMode, ServerValue& serverValue,
                                                    bool& cancelled, std::string& message);
    // Logs in (connecting first with the kept server when the connection is down): with
    // command 1 in the plain and TLS modes, with command 49 in the Blowfish mode, after
    // which every body goes under the user's key. The settings are kept for reconnects.
    [[nodiscard]] int ConnectAndLogin(const std::string& user, const std::string& password,
                                      const std::string& database, const UserKey& userKey,
                                      bool& mustChangePassword, int& passwordDaysLeft,
                                      bool& cancelled, std::string& message);
    // Reconnects and logs in again with the kept settings when the connection is dead;
    // within the user's action that lost it under a request, gives the loss's status and
    // text instead, and connects nothing.
    [[nodiscard]] int EnsureConnected(bool& cancelled, std::string& message);

    // The databases the server offers; connects (without a login) when needed.
    [[nodiscard]] int GetDatabaseAliases(std::vector<std::string>& aliases, bool& cancelled,
                                         std::string& message);
    // On success, later reconnects log in with the new password.
    [[nodiscard]] int ChangePassword(const std::string& newPassword, bool& cancelled,
                                     std::string& message);

    // Item management and history. Each runs one request; the outputs (and the per-item
    // fields of the in/out lists) change only on status 0. Dates sent are shifted to
    // server time, dates received to local time, except where said.
    [[nodiscard]] int CreateProject(COperationResultItemArray& items, const std::string& comment,
                                    bool& cancelled, std::string& message);
    [[nodiscard]] int Delete(CItemResultArray& items, bool destroyPermanently, bool& cancelled,
                             std::string& message);
    [[nodiscard]] int Rename(const std::string& itemPath, const std::string& newName,
                             bool& cancelled, std::string& message);
    [[nodiscard]] int Recover(CRecoverItemArray& items, bool& cancelled, std::string& message);
    [[nodiscard]] int Share(const std::string& itemPath, const std::string& targetProject,
                            bool branchAfterShare, const std::string& comment, bool& cancelled,
                            std::string& message);
    [[nodiscard]] int ShareProject(const std::string& sourceProject,
                                   const std::string& targetProject, bool flag1, bool flag2,
                                   const std::string& comment, bool& cancelled,
                                   std::string& message);
    // The date goes to the server as given, without the zone shift.
    [[nodiscard]] int ShareProjectByVersion(const std::string& sourceProject,
                                            const std::string& targetProject, bool byVersion,
                                            int version, const platform::COleDateTime& date,
                                            bool flag1, bool flag2, const std::string& comment,
                                            bool& cancelled, std::string& message);
    [[nodiscard]] int Pin(const std::string& itemPath, int version, platform::COleDateTime& date,
                          bool& cancelled, std::string& message);
    [[nodiscard]] int Unpin(const std::string& itemPath, platform::COleDateTime& date, int& value,
                            bool& cancelled, std::string& message);
    [[nodiscard]] int Branch(const std::string& itemPath, const std::string& comment,
                             platform::COleDateTime& date, int& value, bool& cancelled,
                             std::string& message);
    [[nodiscard]] int Move(const std::string& itemPath, const std::string& newParent,
                           bool& cancelled, std::string& message);
    [[nodiscard]] int Purge(CItemResultArray& items, bool& cancelled, std::string& message);
    [[nodiscard]] int Label(const std::string& itemPath, const std::string& label,
                            const std::string& comment, platform::COleDateTime& date,
                            bool& cancelled, std::string& message);
    [[nodiscard]] int DeployWebProject(const std::string& projectPath, bool flag, bool& cancelled,
                                       std::string& message);
    // The filter and the date range come after the message text.
    [[nodiscard]] int GetFileHistory(const std::string& filePath, bool& flag,
                                     CFileHistoryEntryArray& entries, bool& cancelled,
                                     std::string& message, const std::string& userFilter,
                                     const platform::COleDateTime& dateFrom,
                                     const platform::COleDateTime& dateTo);
    [[nodiscard]] int GetProjectHistory(const std::string& projectPath, bool includeFileHistory,
                                        bool recursive, CProjectHistoryEntryArray& entries,
                                        bool& cancelled, std::string& message,
                                        const std::string& userFilter,
                                        const platform::COleDateTime& dateFrom,
                                        const platform::COleDateTime& dateTo);
    // Listing and status. Each runs one request; outputs change only on status 0, an
    // in/out list (66, 67/100, 68) keeps the caller's items on a failure. Dates come back in
    // local time (101 leaves a zero date zero); the date of ListFilesAtDate goes out in
    // server time.
    [[nodiscard]] int ListSubItems(const std::string& projectPath, bool flag,
                                   CSubItemInfoArray& items, bool& cancelled, std::string& message);
    [[nodiscard]] int GetProjectTree(const std::string& projectPath, int depth, int fileSelector,
                                     CServerItemInfoArray& items, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int GetCheckedOutItems(const std::string& projectPath, bool flag,
                                         CServerItemInfoArray& items, bool& cancelled,
                                         std::string& message);
    // The last int follows the output list.
    [[nodiscard]] int ListFilesAtVersion(const std::string& projectPath, int version, bool flag,
                                         CProjectVersionItemArray& items, int number,
                                         bool& cancelled, std::string& message);
    [[nodiscard]] int ListFilesAtDate(const std::string& projectPath,
                                      const platform::COleDateTime& date, bool flag,
                                      CProjectVersionItemArray& items, int number, bool& cancelled,
                                      std::string& message);
    [[nodiscard]] int GetCheckOutStatus(const std::string& path, CCheckOutStatusEntryArray& entries,
                                        int& number, bool& cancelled, std::string& message);
    [[nodiscard]] int GetSharingProjects(const std::string& path,
                                         std::vector<std::string>& projects, bool& cancelled,
                                         std::string& message);
    [[nodiscard]] int GetFileProperties(const std::string& path, CFileProperties& properties,
                                        bool& cancelled, std::string& message);
    [[nodiscard]] int GetProjectProperties(const std::string& path, CProjectProperties& properties,
                                           bool& cancelled, std::string& message);
    [[nodiscard]] int GetDeletedItems(const std::string& projectPath,
                                      std::vector<std::string>& names,
                                      std::vector<std::uint8_t>& kinds, bool& cancelled,
                                      std::string& message);
    [[nodiscard]] int GetWebProjects(std::vector<std::string>& projects,
                                     std::vector<std::string>& texts, bool& cancelled,
                                     std::string& message);
    [[nodiscard]] int ProjectExists(const std::string& projectPath, bool& exists, bool& cancelled,
                                    std::string& message);
    [[nodiscard]] int CheckItemsExist(CItemExistsEntryArray& items, bool& cancelled,
                                      std::string& message);
    // Goes out as 100 when extended is set, else as 67; extended follows the message text.
    [[nodiscard]] int GetFilesInfo(CServerFileInfoArray& items, int number, bool& cancelled,
                                   std::string& message, bool extended);
    [[nodiscard]] int GetFilesStatus(CServerFileStatusArray& items, bool& cancelled,
                                     std::string& message);

    // The notice before an operation, when the option is on, the session is idle and the
    // connection is up; its outcome is not looked at, except that a notice broken off
    // (cancelled, timed out) closes the connection, one whose connection was lost ends the
    // rest of the user's action with that loss (UserAction.h), and a cancel raised
    // meanwhile stays raised for the operation.
    void SendPreOperation();
    // The folder of the compression's temporary files. The buffers take it now when no
    // request runs, else at the next connect.
    void ApplyCompressionSettings(const std::string& folder);

    // Runs a filled record of a request that has no method of its own (the plug-in
    // clients' requests): busy mark, reconnect and login when needed, the worker, the
    // result. The record's results are valid when the status is 0.
    [[nodiscard]] int ExecuteRequest(SessionRequest& request, bool& cancelled,
                                     std::string& message);

    // Takes the request's message; after a broken connection (11002 to 11005), or a request
    // whose reply was not read whole, closes the main and the transfer connections so the
    // next request reconnects (the next action's, after a connection lost under the
    // request); clears the cancel flag. Returns the status unchanged.
    [[nodiscard]] int FinishRequest(int status, const std::string& requestMessage,
                                    std::string& message);

    // ---- File transfer (TransferWrappers.cpp, GetFileDrivers.cpp, CheckInDrivers.cpp).
    // Undoes check-outs. An empty list returns 1 at once and touches nothing; requestDone
    // tells, whatever the status, whether the request reached the server.
    [[nodiscard]] int UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone,
                                   bool& cancelled, std::string& message);
    // The get drivers: one request for the whole list, the bodies over the transfer pool
    // into each item's local path, then a one-byte 0 message that closes the transaction.
    // Per-file outcomes land on the items (19000 for a body that did not arrive); the
    // status is the opening request's, or 12007 after a cancel during the bodies. An empty
    // list returns 0 (38) or 1 (61, 62) and touches nothing.
    [[nodiscard]] int GetFileWithProgress(CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                          bool& cancelled, std::string& message);
    [[nodiscard]] int GetFileVersion(const std::string& path, int version, bool flag,
                                     CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                     bool& cancelled, std::string& message);
    // The date is local; it goes to the server in server time.
    [[nodiscard]] int GetFileByDate(const std::string& path, const platform::COleDateTime& date,
                                    bool flag, CGetFileItemArray& items, int endOfLine,
                                    int fileTimeMode, bool& cancelled, std::string& message);
    // Uploads every file, then registers those that arrived (command 40). When not one
    // upload succeeded nothing is registered and the status is 19000, never success.
    [[nodiscard]] int AddFiles(std::vector<CAddFileItem>& items, const std::string& projectPath,
                               int option, bool& requestDone, bool& cancelled,
                               std::string& message);
    // Checks out (72), fetches the bodies asked for, and reports each outcome back (73).
    [[nodiscard]] int CheckOutFiles(std::vector<CCheckOutFileItem>& items,
                                    const std::string& comment, int endOfLine, int fileTimeMode,
                                    bool& cancelled, std::string& message);
    // Opens the check-in (80), uploads the bodies, completes the files that arrived (81).
    [[nodiscard]] int CheckInFiles(std::vector<CCheckInFileItem>& items, int checkInOption,
                                   int completeOption, const std::string& comment,
                                   bool& requestDone, bool& cancelled, std::string& message);

    // ---- Local files (SessionFileHelpers.cpp), through the in-memory file store so that a
    // file held in memory answers like one on disk. None of them throws: a failure gives
    // the fixed result each one names.
    // 0 on failure.
    static std::uint64_t GetLocalFileSize(const std::string& path);
    // platform::kInvalidAttributes on failure.
    static std::uint32_t GetLocalFileAttributes(const std::string& path);
    static void SetLocalFileAttributes(const std::string& path, std::uint32_t attributes);
    static bool LocalFileExists(const std::string& path);
    static bool IsLocalDirectory(const std::string& path);
    static bool IsLocalFileReadOnly(const std::string& path);
    // Changes only the read-only bit; false when it could not be written. The operations
    // drop it: a file whose mode did not change is still the file the server sent, and its
    // local status shows its mode.
    static bool SetLocalFileReadOnly(const std::string& path, bool readOnly);
    // Read-only exactly when both flags are 0.
    static bool ApplyReadOnlyState(const std::string& path, int first, int second);
    static void ForceDeleteLocalFile(const std::string& path);
    // The last-write time as a local date; the current time on failure.
    static platform::COleDateTime GetLocalFileTime(const std::string& path);
    // The last-write time as GetLocalFileTime gives it, and the size (-1 on failure): what
    // the record of a local copy keeps.
    static CLocalStamp GetLocalFileStamp(const std::string& path);
    static void SetLocalFileTime(const std::string& path, const platform::COleDateTime& time);
    // Drops the memory images of the files without writing them.
    static void DiscardCachedFiles(const std::vector<std::string>& paths);
    // Makes the folder with its missing parents: 0, or 30007. "/" is left alone.
    [[nodiscard]] static int CreateLocalFolder(const std::string& path);
    // Gives a fetched file the time its "Set Local File Time" option asks for (0 now, 1 the
    // first server time, 2 the second, both UTC file times; another value leaves it) and
    // returns that time as a local date.
    static platform::COleDateTime ApplyFileTimeOption(const std::string& path,
                                                      platform::FileTime firstTime,
                                                      platform::FileTime secondTime, int option);

    // Progress of the transfer drivers: SetProgress(base + percent * scale / 100), the
    // sub-range (base, base + scale) of the one progress mapping.
    void SetProgressRange(int scale, int base);
    void SetScaledProgress(int percent);
    // For transfer threads: one report at a time.
    void ShowStatusMessagesLocked(const CRequestResultArray& lines);

    // Closes the main connection and the transfer connections.
    void CloseConnections();
    // How many empty wait slices a connect of the main connection waits (54 seconds' worth
    // by default); tests shorten it. Not while a request runs.
    void SetConnectWaitLimit(int slices) { m_channel.SetConnectWaitLimit(slices); }
    bool IsBusy() const { return m_busy.load(); }
    // Whether the main connection is open and the peer still there. While a request runs
    // its worker owns the connection, and the answer is true.
    bool IsConnected() const;

    int GetEncryptionMode() const { return m_encryptionMode; }
    std::int32_t GetLoginId() const { return m_loginId; }
    bool GetServerExtension() const { return m_serverExtension; }
    const std::string& GetComputerName() const { return m_computerName; }
    const std::string& GetCaFilePath() const { return m_caFilePath; }
    const std::string& GetLoginUser() const { return m_loginUser; }
    const SessionOptions& GetOptions() const { return m_options; }

    CIdleTimerWnd& GetIdleTimer() { return *m_idleTimer; }
    // The session makes its own pool of transfer connections; tests may put another in.
    ITransferPool* GetTransferPool() const { return m_transferPool.get(); }
    void SetTransferPool(std::unique_ptr<ITransferPool> pool);

private:
    friend void IdleTimerProc(CIdleTimerWnd* window, platform::TimerId timerId);
    class CBusyScope;

    // The steps behind the public calls, run while the caller holds the busy mark.
    [[nodiscard]] int ConnectBusy(const ServerAddress& server, bool haveCertificates,
                                  int& encryptionMode, ServerValue& serverValue, bool& cancelled,
                                  std::string& message);
    [[nodiscard]] int ConnectAndLoginBusy(const std::string& user, const std::string& password,
                                          const std::string& database, const UserKey& userKey,
                                          bool& mustChangePassword, int& passwordDaysLeft,
                                          bool& cancelled, std::string& message);
    [[nodiscard]] int EnsureConnectedBusy(bool& cancelled, std::string& message);
    // Drops the kept login (user, password, database, key), so that no reconnect logs in
    // with it.
    void ForgetLoginBusy();
    // Connects to the kept server, without a login, when the connection is down; in the
    // user's action that lost it under a request, gives that loss instead.
    [[nodiscard]] int ConnectIfDownBusy(bool& cancelled, std::string& message);
    // The session's connection and buffers in the record's head.
    void FillHead(SessionRequest& request);
    // Runs the record on a worker thread; a thread that cannot run leaves a failure in
    // the record, never success.
    void RunRecord(SessionRequest& request);
    // After a record ran: cancelled set when a cancel was raised meanwhile, then the
    // record's result through FinishRequest.
    [[nodiscard]] int FinishRecord(const SessionRequest& request, bool& cancelled,
                                   std::string& message);
    // Runs the record and, only on status 0, moves its result (a member of the record)
    // into the caller's output.
    template <typename Result>
    [[nodiscard]] int ExecuteAndTake(SessionRequest& request, Result& result, Result& output,
                                     bool& cancelled, std::string& message) {
        const int status = ExecuteRequest(request, cancelled, message);
        if (status == kStatusSuccess) {
            output = std::move(result);
        }
        return status;
    }
    // Runs a record whose items go out as the caller's list and come back filled in; the
    // caller's list takes them only on status 0.
    template <typename Record, typename Items>
    [[nodiscard]] int ExecuteInOut(Record& request, Items& items, bool& cancelled,
                                   std::string& message) {
        request.items = items;
        return ExecuteAndTake(request, request.items, items, cancelled, message);
    }
    // The transaction of a transfer driver holds the busy mark from its opening request to
    // its closing one: BeginTransfer clears cancelled, refuses a busy session with 12006,
    // takes the mark and reconnects when needed (dropping the mark again on failure);
    // EndTransfer drops it. RunTransferRecord runs one record of the transaction and tells
    // whether its thread ran at all; the record's result holds the status either way, which
    // is what its caller reads. CancelTransfer ends the transaction after a cancel
    // during the bodies: every connection closed, 12007 "Canceled".
    [[nodiscard]] int BeginTransfer(bool& cancelled, std::string& message);
    void EndTransfer();
    bool RunTransferRecord(SessionRequest& request);
    int CancelTransfer(bool& cancelled, std::string& message);
    // The jobs' bodies through the transfer pool, with the session's transfer options and
    // a fresh snapshot of its connection.
    void ReceiveBodies(CTransferJobArray& jobs);
    void SendBodies(CTransferJobArray& jobs);
    // The steps the three get drivers share, from the opening request on.
    [[nodiscard]] int RunGetFiles(GetFilesRequest& request, CGetFileItemArray& items,
                                  bool& cancelled, std::string& message);
    // Closes every connection after a request that failed on the connection or left its
    // reply (or half a message) unread; a connection lost under the request (11002 while
    // its exchange was open) is noted for the user's action open now.
    void CloseIfOutOfStep(const RequestResult& result);
    // Connected, with no request's reply still owed.
    bool IsChannelInStep() const;
    // The caller holds m_lock.
    void CloseConnectionsLocked();
    void InitBufferCompression();
    void ReadComputerName();

    SessionOptions m_options;

    // Guards the busy mark and the closing of connections against the idle timer.
    mutable std::mutex m_lock;
    std::atomic<bool> m_busy{false};
    // Serialises the status reports of the transfer threads.
    std::mutex m_statusLock;

    std::unique_ptr<ITransferPool> m_transferPool;
    CProgressSubRange m_driverProgress;

    std::string m_compressionFolder;
    int m_encryptionMode = kEncryptionNone;
    UserKey m_userKey{};
    int m_compression = 0;
    int m_delta = 0;
    std::unique_ptr<CMessageBuffer> m_receive;
    std::unique_ptr<CMessageBuffer> m_send;
    CSocketChannel m_channel;
    ServerAddress m_server;
    std::string m_loginPassword;
    std::string m_loginDatabase;
    std::string m_loginUser;
    int m_connectionType = kConnectionLocal;
    std::int32_t m_loginId = 0;
    // A login succeeded on the current connection.
    bool m_loggedIn = false;
    float m_timeZoneOffset = 0.0F;
    // The user's action in which the connection was lost under a request (0: none), and the
    // request's status and text; every later reconnect of that action gives these instead.
    std::uint64_t m_actionThatLostConnection = 0;
    RequestResult m_lostConnection;
    CSslContext* m_sslContext = nullptr;
    int m_preOperation = 0;
    std::string m_computerName;
    bool m_serverExtension = false;
    std::string m_caFilePath;

    // Last: its callback uses the members above, and it is stopped before they go.
    std::unique_ptr<CIdleTimerWnd> m_idleTimer;
};

// The worker thread's entry: dispatches the record and turns every exception into its
// status (2 for memory, 12008 for a malformed reply and anything else). 0, or -1 after an
// exception; the record holds the status either way.
int RequestThreadProc(SessionRequest& request);

// The pre-operation option as the last session set it, for the transfer connections.
int GetProcessPreOperation();

}  // namespace qst
