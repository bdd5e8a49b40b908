#pragma once

// One request and its reply on the session's main connection, and the switch that the
// request's worker thread runs.
//
// Every routine has the same shape: reset the send buffer, write the command byte and the
// arguments, send one framed message, receive one, read the int32 status and the string
// message that open every reply, and only on status 0 read the results into the caller's
// slots. A nonzero status is returned unchanged with the server's message; a failed send
// or receive returns the socket's status and text; a reply shorter than its fields (or a
// count that cannot fit in it) throws CCancelableSocketBufferException, which the thread
// entry turns into a status.
//
// The dispatcher knows every command code of the protocol. Codes whose routines are not
// part of this build answer status 1 with a text that says so, and send nothing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/net/ItemRecords.h"
#include "client/net/ListingRecords.h"
#include "client/net/RequestRecords.h"
#include "client/net/TransferItemRecords.h"

namespace qst {

class CMessageBuffer;
class CSocketChannel;

// The text of status 2 when a reply or a request does not fit in memory: most often a
// client and a server that do not speak the same version.
inline constexpr char kTextOutOfMemoryIncompatible[] =
    "Out of memory: the possible cause could be that the versions of Client and Server are not "
    "compatible.";

class CServerRequest {
public:
    CServerRequest() = default;
    virtual ~CServerRequest() = default;
    CServerRequest(const CServerRequest&) = delete;
    CServerRequest& operator=(const CServerRequest&) = delete;

    void Bind(CSocketChannel* socket, CMessageBuffer* receiveBuffer, CMessageBuffer* sendBuffer);
    void SetServerExtension(bool extension) { m_serverExtension = extension; }

    // Login and session requests.
    RequestResult Login(const std::string& user, const std::string& password,
                        const std::string& database, bool& mustChangePassword,
                        std::int32_t& passwordDaysLeft, std::int32_t& loginId);
    // The password travels enciphered with the user's key, never in the clear.
    RequestResult LoginEncrypted(const std::string& user, const std::string& password,
                                 const std::string& database, const std::string& host,
                                 std::int32_t encryptionMode, const UserKey& userKey,
                                 bool& mustChangePassword, std::int32_t& passwordDaysLeft,
                                 std::int32_t& loginId);
    RequestResult ChangePassword(const std::string& newPassword);
    // The list is emptied first, so a failed request leaves it empty.
    RequestResult GetDatabaseAliases(std::vector<std::string>& aliases);
    // Sends the code byte and reads one reply without looking at it.
    RequestResult PreOperation();
    // No exchange: status 1 with an empty message.
    RequestResult Unsupported42();

    // Requests of the plug-in clients.
    RequestResult Command2(const std::string& text, std::vector<std::string>& texts);
    RequestResult Command51(const std::string& text, bool& flag);
    // The byte list is emptied first.
    RequestResult Command53(const std::vector<std::string>& texts,
                            std::vector<std::uint8_t>& bytes);
    RequestResult Command54(const std::string& path, std::int32_t& value);
    RequestResult Command55(const std::string& path, std::vector<CCommand55Item>& items);
    // The item list is emptied first.
    RequestResult Command56(const std::string& text, bool flag, const platform::COleDateTime& date,
                            std::vector<CCommand56Item>& items);
    RequestResult Command60(const std::string& path, const std::string& label,
                            std::int32_t& version);
    RequestResult Command112(const std::string& path, const std::string& label,
                             platform::COleDateTime& date);

    // Item management and history requests. The per-item lists (4, 5, 7, 32) are filled
    // in place, one reply element per item sent; results are handed over only once the
    // whole reply has been read.
    RequestResult CreateProject(COperationResultItemArray& items, const std::string& comment);
    RequestResult Delete(CItemResultArray& items, bool destroyPermanently);
    RequestResult Rename(const std::string& itemPath, const std::string& newName);
    RequestResult Recover(CRecoverItemArray& items);
    RequestResult Share(const std::string& sourcePath, const std::string& targetProject,
                        bool branchAfterShare, const std::string& comment);
    RequestResult ShareProject(const std::string& sourceProject, const std::string& targetProject,
                               bool flag1, bool flag2, const std::string& comment);
    RequestResult ShareProjectByVersion(const std::string& sourceProject,
                                        const std::string& targetProject, bool byVersion,
                                        std::int32_t version, const platform::COleDateTime& date,
                                        bool flag1, bool flag2, const std::string& comment);
    RequestResult Pin(const std::string& itemPath, std::int32_t version,
                      platform::COleDateTime& date);
    RequestResult Unpin(const std::string& itemPath, platform::COleDateTime& date,
                        std::int32_t& value);
    // The reply's date is a little-endian double, not the two-int32 form.
    RequestResult Branch(const std::string& itemPath, const std::string& comment,
                         platform::COleDateTime& date, std::int32_t& value);
    RequestResult Move(const std::string& itemPath, const std::string& newParent);
    RequestResult Purge(CItemResultArray& items);
    RequestResult Label(const std::string& itemPath, const std::string& label,
                        const std::string& comment, platform::COleDateTime& date);
    RequestResult DeployWebProject(const std::string& projectPath, bool flag);
    // The history lists are replaced only on status 0.
    RequestResult GetFileHistory(const std::string& filePath, const std::string& userFilter,
                                 const platform::COleDateTime& dateFrom,
                                 const platform::COleDateTime& dateTo, bool& flag,
                                 CFileHistoryEntryArray& entries);
    RequestResult GetProjectHistory(const std::string& projectPath, bool includeFileHistory,
                                    bool recursive, const std::string& userFilter,
                                    const platform::COleDateTime& dateFrom,
                                    const platform::COleDateTime& dateTo,
                                    CProjectHistoryEntryArray& entries);

    // Listing and status requests. 3, 59, 101, 70, 71, 21, 22 and 37 empty their lists
    // first, so a refusal leaves them empty; 25 keeps its lists unless the reply succeeds.
    // 66, 67 (100 when extended) and 68 fill the caller's items in place, one reply item
    // per item sent. Dates stay in server time.
    RequestResult ListSubItems(const std::string& projectPath, bool flag, CSubItemInfoArray& items);
    RequestResult GetProjectTree(const std::string& projectPath, std::int32_t depth,
                                 std::int32_t fileSelector, CServerItemInfoArray& items);
    RequestResult GetCheckedOutItems(const std::string& projectPath, bool flag,
                                     CServerItemInfoArray& items);
    RequestResult ListFilesAtVersion(const std::string& projectPath, std::int32_t version,
                                     bool flag, std::int32_t number,
                                     CProjectVersionItemArray& items);
    RequestResult ListFilesAtDate(const std::string& projectPath,
                                  const platform::COleDateTime& date, bool flag,
                                  std::int32_t number, CProjectVersionItemArray& items);
    RequestResult GetCheckOutStatus(const std::string& path, CCheckOutStatusEntryArray& entries,
                                    std::int32_t& number);
    RequestResult GetSharingProjects(const std::string& path, std::vector<std::string>& projects);
    RequestResult GetFileProperties(const std::string& path, CFileProperties& properties);
    RequestResult GetProjectProperties(const std::string& path, CProjectProperties& properties);
    RequestResult GetDeletedItems(const std::string& projectPath, std::vector<std::string>& names,
                                  std::vector<std::uint8_t>& kinds);
    RequestResult GetWebProjects(std::vector<std::string>& projects,
                                 std::vector<std::string>& texts);
    RequestResult ProjectExists(const std::string& projectPath, bool& exists);
    RequestResult CheckItemsExist(CItemExistsEntryArray& items);
    RequestResult GetFilesInfo(CServerFileInfoArray& items, std::int32_t number, bool extended);
    RequestResult GetFilesStatus(CServerFileStatusArray& items);

    // File transfer requests: they open or close the movement of bodies over the transfer
    // connections. Lists go out whole and come back one reply element per element sent,
    // filled in place. 40, 43 and 81 set requestDone once the request is out: from then on
    // the server may have acted, even if the reply is lost. 69 and 73 carry no code byte:
    // only each item's status, in order; 69 reads no reply, 73 reads one without looking
    // at it. 81 sends only the items whose status is 0, and its reply names each item by
    // index; an index outside the list is a malformed reply.
    RequestResult GetFile(CGetFileItemArray& items, std::int32_t endOfLine,
                          std::int32_t fileTimeMode, std::int32_t loginId);
    RequestResult GetFileVersion(const std::string& path, std::int32_t version, bool flag,
                                 CGetFileItemArray& items, std::int32_t endOfLine,
                                 std::int32_t fileTimeMode, std::int32_t loginId);
    RequestResult GetFileByDate(const std::string& path, const platform::COleDateTime& date,
                                bool flag, CGetFileItemArray& items, std::int32_t endOfLine,
                                std::int32_t fileTimeMode, std::int32_t loginId);
    RequestResult AddFile(std::vector<CAddFileEntry>& entries, const std::string& projectPath,
                          std::int32_t option, std::int32_t loginId, bool& requestDone);
    RequestResult CheckOutFile(std::vector<CCheckOutFileItem>& items, const std::string& comment,
                               std::int32_t endOfLine, std::int32_t fileTimeMode,
                               std::int32_t loginId, const std::string& computerName);
    RequestResult SendCheckOutItemCodes(const std::vector<CCheckOutFileItem>& items);
    RequestResult SendCheckOutItemCodesAndWait(const std::vector<CCheckOutFileItem>& items);
    RequestResult CheckInFile(const std::vector<CCheckInFileEntry>& entries, std::int32_t option,
                              std::int32_t loginId);
    RequestResult CompleteCheckIn(std::vector<CCheckInFileItem>& items, bool option,
                                  const std::string& comment, bool& requestDone,
                                  const std::string& computerName);
    RequestResult UndoCheckOut(std::vector<CUndoCheckOutItem>& items, bool& requestDone);

    // Requests of the transfer connections. 96 ties the connection to the logged-in
    // session and gets no reply. 65 and 64 move a package: the request, the package file
    // as one file body, then the reply (the members' times, or the server's verdict per
    // member); the record tells at which of the three a failure stopped.
    RequestResult AttachTransfer(std::int32_t loginId, const UserKey& userKey);
    RequestResult GetPackage(GetPackageRequest& request);
    RequestResult DeliverPackage(DeliverPackageRequest& request);

private:
    // Resets the send buffer and writes the code byte.
    void Begin(std::uint8_t code);
    // Collects the result of a write; the first failure is kept for SendAndReceive.
    void Put(int status);
    // The exchange helpers below put their status into result, which is what a request
    // returns; their bool only tells the request whether to read on, so a request that
    // reads nothing more drops it.
    // Sends the request; true when it went out. A request that could not be written whole
    // is not sent. From the send on, the connection counts as out of step until the whole
    // message has gone and, when a reply follows, until ReceiveReply has read it whole.
    bool SendRequest(RequestResult& result, bool replyFollows);
    // Reads one reply frame; true when it was read whole.
    bool ReceiveReply(RequestResult& result);
    // 69 and 73: each item's status, without a code byte.
    RequestResult SendItemCodes(const std::vector<CCheckOutFileItem>& items, bool replyFollows);
    // Sends the request and reads the reply header into result; true when the results may
    // be read (the exchange worked and the server answered 0).
    bool SendAndReceive(RequestResult& result);
    // The same, with requestDone set as soon as the request is out: from then on the
    // server may have acted, even if the reply is lost.
    bool SendAndReceive(RequestResult& result, bool& requestDone);
    // Reads a list count and checks that so many elements of at least elementSize bytes
    // fit in what is left of the reply.
    std::size_t ReadCount(std::size_t elementSize);
    // Reads a counted list: the count, checked by ReadCount against the smallest wire size
    // of one item, then the items, each read by readOne. The list is built apart, so a
    // reply cut short throws before the caller's list is touched.
    template <typename Item, typename ReadOne>
    std::vector<Item> ReadList(std::size_t minimumBytesPerItem, ReadOne readOne) {
        const std::size_t count = ReadCount(minimumBytesPerItem);
        std::vector<Item> items;
        items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            items.push_back(readOne());
        }
        return items;
    }
    // A counted list of names or paths (CMessageBuffer::GetName).
    std::vector<std::string> ReadNames();
    // The rest of 61 and 62 after the version or the date: the options, the items' paths,
    // the exchange, and one reply element per item.
    RequestResult FinishVersionedGet(bool flag, CGetFileItemArray& items, std::int32_t endOfLine,
                                     std::int32_t fileTimeMode, std::int32_t loginId);

    bool m_serverExtension = false;
    CMessageBuffer* m_receive = nullptr;
    CMessageBuffer* m_send = nullptr;
    CSocketChannel* m_socket = nullptr;
    int m_writeStatus = kStatusSuccess;
};

// Sets result to the status and the socket's text for it; true when the status is 0.
bool CheckIoStatus(int status, const CSocketChannel& socket, RequestResult& result);

// Reads one reply element into each of items, in order and without a count. readInto runs
// on a copy that replaces items only once the whole reply has been read, so a reply cut
// short (which throws) leaves the caller's items as they were.
template <typename Item, typename ReadInto>
void ReadIntoCopy(std::vector<Item>& items, ReadInto readInto) {
    std::vector<Item> replied = items;
    for (Item& item : replied) {
        readInto(item);
    }
    items = std::move(replied);
}

// Runs the routine of the record's command code on the record's connection and writes
// the status and message back into the record. A code the protocol does not have leaves
// the record untouched; so does 82, whose reply is not interpreted. Exceptions of the
// routines pass through to the caller. Returns 0.
int DispatchRequest(SessionRequest* request);

// The routine name of a command code, or null for a code the protocol does not have.
const char* GetCommandRoutineName(std::uint8_t code);

}  // namespace qst
