// The common exchange of the request routines and the dispatcher with the command table.
// The routines of the individual commands live beside this file, one file per group.

#include "client/net/ServerRequest.h"

#include <algorithm>
#include <cstddef>

#include "client/net/Handshake.h"
#include "client/net/MessageBuffer.h"
#include "client/net/SocketChannel.h"

namespace qst {

// Carries one request record through its exchange with the server. DispatchRequest binds a fresh
// CServerRequest to the record's channel and buffers, finds the command code in a table and runs
// its handler, which casts the record to the type it needs and hands its fields to a routine. The
// shared steps are Begin, the writes checked by Put, then sending and receiving. Bind must come
// first, because they use the three stored pointers without a null test. The channel's exchange
// flag is the state shared between requests: it stays set while a request or its reply is
// unfinished.
void CServerRequest::Bind(CSocketChannel* socket, CMessageBuffer* receiveBuffer,
                          CMessageBuffer* sendBuffer) {
    m_socket = socket;
    m_receive = receiveBuffer;
    m_send = sendBuffer;
}

// Starts a new request: the write status and the send buffer are cleared together, so neither a
// failure nor bytes left by an earlier request can reach this one. Whatever was put into the
// buffer before this call is lost, so the fields of a request are written after it.
void CServerRequest::Begin(std::uint8_t code) {
    m_writeStatus = kStatusSuccess;
    m_send->Reset();
    // The code byte goes through Put like any field, so a buffer that fails on the very first byte
    // already stops the request in SendRequest.
    Put(m_send->PutByte(code));
}

// Keeps the first failure of a series of writes, so a routine can write its fields in a row and
// leave the test to SendRequest. Statuses of success, 2, success leave 2 behind: a later write
// that works does not hide the gap before it. The argument is evaluated before the call, so writes
// after a failure still run; their status is just not recorded.
void CServerRequest::Put(int status) {
    if (m_writeStatus == kStatusSuccess) {
        m_writeStatus = status;
    }
}

// Returns true when the whole request went out. On false the result holds the reason: either the
// stored write status, or the socket's status and text. Pass replyFollows as true when the server
// answers, since the exchange is then left open for ReceiveReply to close.
bool CServerRequest::SendRequest(RequestResult& result, bool replyFollows) {
    // A request that could not be written whole is not sent: the server would read a
    // truncated one.
    if (m_writeStatus != kStatusSuccess) {
        // This return comes before the exchange flag is touched: no byte has left, so the
        // connection is still in step and can serve the next request.
        result = {m_writeStatus, kTextOutOfMemoryIncompatible};
        return false;
    }
    // A send broken off half-way, or a reply left unread (a cancel while the server still
    // works on it), would make the next request read bytes that are not its own; the
    // session closes a connection left out of step.
    m_socket->SetExchangeOpen(true);
    // On failure the flag stays set, since part of the request may already be with the server.
    if (!CheckIoStatus(m_send->Send(*m_socket, false), *m_socket, result)) {
        return false;
    }
    // With no reply to come, the exchange ends here and the flag is cleared at once. With one to
    // come, it stays set until ReceiveReply has read the message.
    m_socket->SetExchangeOpen(replyFollows);
    return true;
}

// Reads the reply message into the receive buffer without interpreting it. A failed receive leaves
// the exchange flag set, as SendRequest put it.
bool CServerRequest::ReceiveReply(RequestResult& result) {
    if (!CheckIoStatus(m_receive->Receive(*m_socket), *m_socket, result)) {
        return false;
    }
    // Cleared as soon as the message is in, before its content is looked at: an error status
    // reported by the server is a complete exchange and does not put the connection out of step.
    m_socket->SetExchangeOpen(false);
    return true;
}

// For routines whose callers need not know whether the request went out before a failure.
bool CServerRequest::SendAndReceive(RequestResult& result) {
    bool requestDone = false;
    return SendAndReceive(result, requestDone);
}

// Sends the request, waits for the reply and reads its opening status and message. True means the
// server reported success, and the read position then stands behind the message, where the routine
// goes on with the command's own fields. On false the result holds the write's, the socket's or
// the server's failure, and nothing more of the reply should be read.
bool CServerRequest::SendAndReceive(RequestResult& result, bool& requestDone) {
    if (!SendRequest(result, true)) {
        return false;
    }
    // Set between sending and receiving, so that a lost reply can be told from a request that
    // never left: after a failure with true, the server may have carried out the command. The
    // function does not set it to false, so the caller has to start it at false.
    requestDone = true;
    if (!ReceiveReply(result)) {
        return false;
    }
    // Status first, then message: the two reads follow the order on the wire and cannot be
    // swapped. They replace the socket's status and text that ReceiveReply left in the result.
    result.status = m_receive->GetInt32();
    result.message = m_receive->GetString();
    return result.status == kStatusSuccess;
}

// Reads a list count and accepts it when that many elements can fit in the rest of the message.
// elementSize is the fewest bytes one element can take; too large a value would refuse valid
// lists. With 40 bytes left and an element size of 4, a count of 10 passes and 11 throws; a count
// of 0 passes even at the end of the message.
std::size_t CServerRequest::ReadCount(std::size_t elementSize) {
    const std::int32_t count = m_receive->GetInt32();
    // Taken after the count is read, so its own four bytes are not part of the rest. The
    // subtraction is unsigned and relies on the read position not lying beyond the end of the
    // body.
    const std::size_t left = m_receive->Body().size() - m_receive->GetPosition();
    // Checked before anything is allocated for the elements: a hostile count must not
    // reserve gigabytes.
    if (count < 0 ||
        static_cast<std::size_t>(count) > left / std::max<std::size_t>(elementSize, 1)) {
        // Thrown rather than returned, because the result is a bare count with no room for a
        // failure. Neither the handlers nor DispatchRequest catch it, so unless a routine does, it
        // passes on to the caller of DispatchRequest.
        throw CCancelableSocketBufferException(
            "Malformed reply: a list count does not fit in the message.");
    }
    return static_cast<std::size_t>(count);
}

std::vector<std::string> CServerRequest::ReadNames() {
    // Every name takes at least its four length bytes.
    return ReadList<std::string>(4, [this] { return m_receive->GetName(); });
}

// Turns a channel status into a result and a yes or no. Both fields are overwritten on success
// too, so whatever the result held before the call is gone.
bool CheckIoStatus(int status, const CSocketChannel& socket, RequestResult& result) {
    result.status = status;
    result.message = socket.GetResultText(status);
    return status == kStatusSuccess;
}

namespace {

using Handler = void (*)(CServerRequest&, SessionRequest&);

// One row of the dispatch table. Handlers take the base record so that one function type fits
// every command; each then recovers the type it needs through As.
struct CommandEntry {
    std::uint8_t code;
    // Points to a string literal, so the name GetCommandRoutineName hands out stays valid for the
    // whole run.
    const char* routine;
    // Null for a routine that this build does not have yet.
    Handler handler;
};

// The record of the request as the type its command needs; null, with the failure
// written into the record, when the caller built another kind.
template <typename Record>
Record* As(SessionRequest& request) {
    // The pointer form of the cast gives null for a wrong type instead of throwing. It works on
    // the base record because SessionRequest has a virtual destructor, and it yields the caller's
    // own object, so what a handler writes there is seen by the caller.
    auto* record = dynamic_cast<Record*>(&request);
    if (record == nullptr) {
        // A LoginRequest whose code was set to 5 would read "The request record does not fit
        // command 5." The code is a byte, but to_string takes it as an integer and prints digits,
        // not a character.
        request.result = {kStatusGeneralError, "The request record does not fit command " +
                                                   std::to_string(request.commandCode) + "."};
    }
    return record;
}

// The pattern of most handlers: when the record does not fit, the routine is not called and the
// failure written by As stands. Otherwise the routine's result replaces the status and message the
// record came with.
void RunLogin(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<LoginRequest>(request)) {
        r->result = server.Login(r->user, r->password, r->database, r->mustChangePassword,
                                 r->passwordDaysLeft, r->loginId);
    }
}

void RunLoginEncrypted(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<EncryptedLoginRequest>(request)) {
        r->result = server.LoginEncrypted(r->user, r->password, r->database, r->host,
                                          r->encryptionMode, r->userKey, r->mustChangePassword,
                                          r->passwordDaysLeft, r->loginId);
    }
}

// The server object is left unnamed because DispatchRequest does not bind it for this command. The
// record goes over whole: the buffer slots and the CA file path to be replaced are pointers inside
// it.
void RunConnect(CServerRequest& /*server*/, SessionRequest& request) {
    if (auto* r = As<ConnectRequest>(request)) {
        ConnectToServer(*r);
    }
}

void RunChangePassword(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ChangePasswordRequest>(request)) {
        r->result = server.ChangePassword(r->newPassword);
    }
}

void RunGetDatabaseAliases(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<DatabaseAliasesRequest>(request)) {
        r->result = server.GetDatabaseAliases(r->aliases);
    }
}

void RunPreOperation(CServerRequest& server, SessionRequest& request) {
    // The record keeps the status and message its sender put there; a notice's own record
    // learns how the exchange went.
    const RequestResult exchange = server.PreOperation();
    // A plain cast instead of As, since As would write a failure into the result of a record of
    // another type, and that result has to stay as the sender left it. For such a record the
    // notice still goes out, but the outcome of the exchange is dropped.
    if (auto* notice = dynamic_cast<PreOperationRequest*>(&request)) {
        notice->exchange = exchange;
    }
}

void RunUnsupported42(CServerRequest& server, SessionRequest& request) {
    // Needs nothing beyond the common head, so a record of any type will do.
    request.result = server.Unsupported42();
}

void RunCommand2(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command2Request>(request)) {
        r->result = server.Command2(r->text, r->texts);
    }
}

void RunCommand51(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command51Request>(request)) {
        r->result = server.Command51(r->text, r->flag);
    }
}

void RunCommand53(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command53Request>(request)) {
        r->result = server.Command53(r->texts, r->bytes);
    }
}

void RunCommand54(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command54Request>(request)) {
        r->result = server.Command54(r->path, r->value);
    }
}

void RunCommand55(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command55Request>(request)) {
        r->result = server.Command55(r->path, r->items);
    }
}

void RunCommand56(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command56Request>(request)) {
        r->result = server.Command56(r->text, r->flag, r->date, r->items);
    }
}

void RunCommand60(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command60Request>(request)) {
        r->result = server.Command60(r->path, r->label, r->version);
    }
}

void RunCommand112(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<Command112Request>(request)) {
        r->result = server.Command112(r->path, r->label, r->date);
    }
}

void RunAttachTransfer(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<AttachTransferRequest>(request)) {
        r->result = server.AttachTransfer(r->loginId, r->userKey);
    }
}

void RunGetPackage(CServerRequest& server, SessionRequest& request) {
    // The get and deliver records are siblings under PackageRequest, so this cast refuses a
    // deliver record that carries the get code. The whole record is passed because the routine's
    // outputs, such as failedAt and the times, are fields of it.
    if (auto* r = As<GetPackageRequest>(request)) {
        r->result = server.GetPackage(*r);
    }
}

void RunDeliverPackage(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<DeliverPackageRequest>(request)) {
        r->result = server.DeliverPackage(*r);
    }
}

// Item management and history requests.
void RunCreateProject(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CreateProjectRequest>(request)) {
        r->result = server.CreateProject(r->items, r->comment);
    }
}

void RunDelete(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<DeleteRequest>(request)) {
        r->result = server.Delete(r->items, r->destroyPermanently);
    }
}

// 6 and 19 share their record; the code picks the routine.
void RunRenameOrMove(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<RenameOrMoveRequest>(request)) {
        // 19 is tested for and anything else becomes a rename, which holds because the table leads
        // just 6 and 19 here. Another code sent to this handler would need its own case.
        r->result = r->commandCode == kCommandMove ? server.Move(r->itemPath, r->target)
                                                   : server.Rename(r->itemPath, r->target);
    }
}

void RunRecover(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<RecoverRequest>(request)) {
        r->result = server.Recover(r->items);
    }
}

void RunShare(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ShareRequest>(request)) {
        r->result = server.Share(r->sourcePath, r->targetProject, r->branchAfterShare, r->comment);
    }
}

void RunShareProject(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ShareProjectRequest>(request)) {
        r->result =
            server.ShareProject(r->sourceProject, r->targetProject, r->flag1, r->flag2, r->comment);
    }
}

void RunShareProjectByVersion(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ShareProjectByVersionRequest>(request)) {
        r->result =
            server.ShareProjectByVersion(r->sourceProject, r->targetProject, r->byVersion,
                                         r->version, r->date, r->flag1, r->flag2, r->comment);
    }
}

void RunPin(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<PinRequest>(request)) {
        r->result = server.Pin(r->itemPath, r->version, r->date);
    }
}

void RunUnpin(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<UnpinRequest>(request)) {
        r->result = server.Unpin(r->itemPath, r->date, r->value);
    }
}

void RunBranch(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<BranchRequest>(request)) {
        r->result = server.Branch(r->itemPath, r->comment, r->date, r->value);
    }
}

void RunPurge(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<PurgeRequest>(request)) {
        r->result = server.Purge(r->items);
    }
}

void RunLabel(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<LabelRequest>(request)) {
        r->result = server.Label(r->itemPath, r->label, r->comment, r->date);
    }
}

void RunDeployWebProject(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<DeployWebProjectRequest>(request)) {
        r->result = server.DeployWebProject(r->projectPath, r->flag);
    }
}

void RunGetFileHistory(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<FileHistoryRequest>(request)) {
        r->result = server.GetFileHistory(r->filePath, r->userFilter, r->dateFrom, r->dateTo,
                                          r->flag, r->entries);
    }
}

void RunGetProjectHistory(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ProjectHistoryRequest>(request)) {
        r->result = server.GetProjectHistory(r->projectPath, r->includeFileHistory, r->recursive,
                                             r->userFilter, r->dateFrom, r->dateTo, r->entries);
    }
}

// Listing and status requests.
void RunListSubItems(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ListSubItemsRequest>(request)) {
        r->result = server.ListSubItems(r->projectPath, r->flag, r->items);
    }
}

void RunGetProjectTree(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ProjectTreeRequest>(request)) {
        r->result = server.GetProjectTree(r->projectPath, r->depth, r->fileSelector, r->items);
    }
}

void RunGetCheckedOutItems(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CheckedOutItemsRequest>(request)) {
        r->result = server.GetCheckedOutItems(r->projectPath, r->flag, r->items);
    }
}

void RunListFilesAtVersion(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<FilesAtVersionRequest>(request)) {
        r->result =
            server.ListFilesAtVersion(r->projectPath, r->version, r->flag, r->number, r->items);
    }
}

void RunListFilesAtDate(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<FilesAtDateRequest>(request)) {
        r->result = server.ListFilesAtDate(r->projectPath, r->date, r->flag, r->number, r->items);
    }
}

void RunGetCheckOutStatus(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CheckOutStatusRequest>(request)) {
        r->result = server.GetCheckOutStatus(r->path, r->entries, r->number);
    }
}

void RunGetSharingProjects(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<SharingProjectsRequest>(request)) {
        r->result = server.GetSharingProjects(r->path, r->projects);
    }
}

void RunGetFileProperties(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<FilePropertiesRequest>(request)) {
        r->result = server.GetFileProperties(r->path, r->properties);
    }
}

void RunGetProjectProperties(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ProjectPropertiesRequest>(request)) {
        r->result = server.GetProjectProperties(r->path, r->properties);
    }
}

void RunGetDeletedItems(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<DeletedItemsRequest>(request)) {
        r->result = server.GetDeletedItems(r->projectPath, r->names, r->kinds);
    }
}

void RunGetWebProjects(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<WebProjectsRequest>(request)) {
        r->result = server.GetWebProjects(r->projects, r->texts);
    }
}

void RunProjectExists(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<ProjectExistsRequest>(request)) {
        r->result = server.ProjectExists(r->projectPath, r->exists);
    }
}

void RunCheckItemsExist(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CheckItemsExistRequest>(request)) {
        r->result = server.CheckItemsExist(r->items);
    }
}

void RunGetFilesInfo(CServerRequest& server, SessionRequest& request) {
    // The extended form is reached through code 67 and this record. A record that carried 100
    // itself would find no table entry and would not be run.
    if (auto* r = As<FilesInfoRequest>(request)) {
        r->result = server.GetFilesInfo(r->items, r->number, r->extended);
    }
}

void RunGetFilesStatus(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<FilesStatusRequest>(request)) {
        r->result = server.GetFilesStatus(r->items);
    }
}

// File transfer requests.
void RunGetFile(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<GetFileRequest>(request)) {
        r->result = server.GetFile(r->items, r->endOfLine, r->fileTimeMode, r->loginId);
    }
}

void RunGetFileVersion(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<GetFileVersionRequest>(request)) {
        r->result = server.GetFileVersion(r->path, r->version, r->flag, r->items, r->endOfLine,
                                          r->fileTimeMode, r->loginId);
    }
}

void RunGetFileByDate(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<GetFileByDateRequest>(request)) {
        r->result = server.GetFileByDate(r->path, r->date, r->flag, r->items, r->endOfLine,
                                         r->fileTimeMode, r->loginId);
    }
}

void RunAddFile(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<AddFileRequest>(request)) {
        // requestDone is a field of the record because the server object lives only as long as the
        // DispatchRequest call, while the caller needs the answer afterwards.
        r->result =
            server.AddFile(r->entries, r->projectPath, r->option, r->loginId, r->requestDone);
    }
}

void RunCheckOutFile(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CheckOutFileRequest>(request)) {
        r->result = server.CheckOutFile(r->items, r->comment, r->endOfLine, r->fileTimeMode,
                                        r->loginId, r->computerName);
    }
}

// 69 and 73 share their record; the code picks the routine.
void RunCheckOutItemCodes(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CheckOutItemCodesRequest>(request)) {
        // 73 is tested for and anything else takes the routine of 69, so the two table rows that
        // share this handler must keep their own codes in the record.
        r->result = r->commandCode == kCommandSendCheckOutItemCodesAndWait
                        ? server.SendCheckOutItemCodesAndWait(r->items)
                        : server.SendCheckOutItemCodes(r->items);
    }
}

void RunCheckInFile(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CheckInFileRequest>(request)) {
        r->result = server.CheckInFile(r->entries, r->option, r->loginId);
    }
}

void RunCompleteCheckIn(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<CompleteCheckInRequest>(request)) {
        // As with AddFile, requestDone goes back in the record, so a caller can still read it when
        // the result is a failure.
        r->result = server.CompleteCheckIn(r->items, r->option, r->comment, r->requestDone,
                                           r->computerName);
    }
}

void RunUndoCheckOut(CServerRequest& server, SessionRequest& request) {
    if (auto* r = As<UndoCheckOutRequest>(request)) {
        r->result = server.UndoCheckOut(r->items, r->requestDone);
    }
}

// Every code a client sends on the main connection, and those of the transfer
// connections (64, 65, 96). 100 is missing on purpose: the routine of 67 sends it.
constexpr CommandEntry kCommandTable[] = {
    {kCommandLogin, "Login", RunLogin},
    {kCommand2, "Command2", RunCommand2},
    {kCommandListSubItems, "ListSubItems", RunListSubItems},
    {kCommandCreateProject, "CreateProject", RunCreateProject},
    {kCommandDelete, "Delete", RunDelete},
    {kCommandRename, "Rename", RunRenameOrMove},
    {kCommandRecover, "Recover", RunRecover},
    {kCommandShare, "Share", RunShare},
    {kCommandShareProject, "ShareProject", RunShareProject},
    {kCommandPin, "Pin", RunPin},
    {kCommandUnpin, "Unpin", RunUnpin},
    {kCommandBranch, "Branch", RunBranch},
    {kCommandMove, "Move", RunRenameOrMove},
    {kCommandChangePassword, "ChangePassword", RunChangePassword},
    {kCommandGetCheckOutStatus, "GetCheckOutStatus", RunGetCheckOutStatus},
    {kCommandGetSharingProjects, "GetSharingProjects", RunGetSharingProjects},
    {kCommandGetFileProperties, "GetFileProperties", RunGetFileProperties},
    {kCommandGetProjectProperties, "GetProjectProperties", RunGetProjectProperties},
    {kCommandGetDeletedItems, "GetDeletedItems", RunGetDeletedItems},
    {kCommandPurge, "Purge", RunPurge},
    {kCommandLabel, "Label", RunLabel},
    {kCommandGetFileHistory, "GetFileHistory", RunGetFileHistory},
    {kCommandGetProjectHistory, "GetProjectHistory", RunGetProjectHistory},
    {kCommandGetWebProjects, "GetWebProjects", RunGetWebProjects},
    {kCommandGetFile, "GetFile", RunGetFile},
    {kCommandAddFile, "AddFile", RunAddFile},
    {kCommandUnsupported42, "Unsupported42", RunUnsupported42},
    {kCommandUndoCheckOut, "UndoCheckOut", RunUndoCheckOut},
    {kCommandGetDatabaseAliases, "GetDatabaseAliases", RunGetDatabaseAliases},
    {kCommandDeployWebProject, "DeployWebProject", RunDeployWebProject},
    {kCommandEncryptedLogin, "LoginEncrypted", RunLoginEncrypted},
    {kCommandConnect, "Connect", RunConnect},
    {kCommand51, "Command51", RunCommand51},
    {kCommandProjectExists, "ProjectExists", RunProjectExists},
    {kCommand53, "Command53", RunCommand53},
    {kCommand54, "Command54", RunCommand54},
    {kCommand55, "Command55", RunCommand55},
    {kCommand56, "Command56", RunCommand56},
    {kCommandGetProjectTree, "GetProjectTree", RunGetProjectTree},
    {kCommand60, "Command60", RunCommand60},
    {kCommandGetFileVersion, "GetFileVersion", RunGetFileVersion},
    {kCommandGetFileByDate, "GetFileByDate", RunGetFileByDate},
    {kCommandDeliverPackage, "DeliverPackage", RunDeliverPackage},
    {kCommandGetPackage, "GetPackage", RunGetPackage},
    {kCommandCheckItemsExist, "CheckItemsExist", RunCheckItemsExist},
    {kCommandGetFilesInfo, "GetFilesInfo", RunGetFilesInfo},
    {kCommandGetFilesStatus, "GetFilesStatus", RunGetFilesStatus},
    {kCommandSendCheckOutItemCodes, "SendCheckOutItemCodes", RunCheckOutItemCodes},
    {kCommandListFilesAtVersion, "ListFilesAtVersion", RunListFilesAtVersion},
    {kCommandListFilesAtDate, "ListFilesAtDate", RunListFilesAtDate},
    {kCommandCheckOutFile, "CheckOutFile", RunCheckOutFile},
    {kCommandSendCheckOutItemCodesAndWait, "SendCheckOutItemCodesAndWait", RunCheckOutItemCodes},
    {kCommandCheckInFile, "CheckInFile", RunCheckInFile},
    {kCommandCompleteCheckIn, "CompleteCheckIn", RunCompleteCheckIn},
    {kCommandPreOperation, "PreOperation", RunPreOperation},
    {kCommandAttachTransfer, "AttachTransfer", RunAttachTransfer},
    {kCommandShareProjectByVersion, "ShareProjectByVersion", RunShareProjectByVersion},
    {kCommandGetCheckedOutItems, "GetCheckedOutItems", RunGetCheckedOutItems},
    {kCommand112, "Command112", RunCommand112},
};

// Searches the table from the top, so the first row with a code wins and a second row for the same
// code would never be reached. 19 finds the "Move" row; 100 has no row and gives null. The pointer
// stays valid because the table is static.
const CommandEntry* FindCommand(std::uint8_t code) {
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Gives null for a code without a row, so test the answer before using it as text: 72 gives
// "CheckOutFile", 10 gives null. The names are those of the routines and can differ from the
// constants, as 49 gives "LoginEncrypted".
const char* GetCommandRoutineName(std::uint8_t code) {
    const CommandEntry* entry = FindCommand(code);
    return entry != nullptr ? entry->routine : nullptr;
}

// Runs one request to its end on the calling thread. The return value is 0 on every path and says
// nothing about success; the outcome is in the record. The request must not be null. The server
// object is new for each call, so requests share no state through it, only through the channel and
// the buffers.
int DispatchRequest(SessionRequest* request) {
    CServerRequest server;
    if (request->commandCode != kCommandConnect) {
        // The connect makes the connection itself.
        server.Bind(request->channel, request->receiveBuffer, request->sendBuffer);
    }
    server.SetServerExtension(request->serverExtension);
    const CommandEntry* entry = FindCommand(request->commandCode);
    // The record is left as it came, its result included, and nothing is sent.
    if (entry == nullptr) {
        return 0;
    }
    if (entry->handler == nullptr) {
        request->result = {kStatusGeneralError, std::string("The request ") + entry->routine +
                                                    " (command " + std::to_string(entry->code) +
                                                    ") is not available yet."};
        return 0;
    }
    // These two codes run without a connection: 50 has yet to make one, and 42 is let through even
    // with null pointers, so its routine may find the server bound to nothing.
    const bool exchanges = entry->code != kCommandConnect && entry->code != kCommandUnsupported42;
    // One missing pointer of the three is enough to stop here, since Begin and the send and
    // receive steps would use it untested.
    if (exchanges && (request->channel == nullptr || request->receiveBuffer == nullptr ||
                      request->sendBuffer == nullptr)) {
        // A record that never met a connection: the socket's words for a closed one (82
        // keeps what its sender put in the record, whatever happens).
        if (entry->code != kCommandPreOperation) {
            // The temporary channel serves just to supply the text for the status and is gone
            // after this statement. The returned false is not needed, as the failure is already in
            // the record.
            CheckIoStatus(kStatusSocketClosed, CSocketChannel(), request->result);
        }
        return 0;
    }
    // At this point the row and its handler exist and, except for 50 and 42, all three connection
    // pointers are set. Whether the record has the right type is left to the handler.
    entry->handler(server, *request);
    return 0;
}

}  // namespace qst
