// The requests that open or close the movement of file bodies on the main connection: get
// (38), get at a version (61), get as of a date (62), add (40), check out (72, then 73 or
// 69), check in (80, then 81) and undo check-out (43). The bodies themselves travel on the
// transfer connections; these requests tell the server which bodies to prepare or expect,
// and report what became of each file.
//
// Replies to a list carry one element per element sent, in the same order and without a
// count, so the reply's length is bounded by what the caller sent: a reply shorter than
// its elements throws and the request ends with 12008. The exception is 81, whose reply
// names each item by its index in the whole list; such an index is checked before it is
// used.
//
// Two requests break the common shape. The second step of a check-out (69 and 73) writes
// no code byte: its body is every item's status as int32, in order, without a count, so the
// server learns the outcome of each file. 73 then waits for one reply, whose content is
// not read; 69 waits for none.

#include <climits>

#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"
#include "client/net/SocketChannel.h"

namespace qst {
namespace {

// A list longer than an int32 can count cannot be sent; it is refused like any request
// that cannot be written whole.
int PutCount(CMessageBuffer& buffer, std::size_t count) {
    if (count > static_cast<std::size_t>(INT32_MAX)) {
        return kStatusOutOfMemory;
    }
    return buffer.PutInt32(static_cast<std::int32_t>(count));
}

// The reply element of 61 and 62.
void ReadVersionedGetItem(CMessageBuffer& reply, CGetFileItem& item) {
    item.transferName = reply.GetString();
    item.replyNumber = reply.GetInt32();
    item.firstDate = reply.GetDate();
    item.secondDate = reply.GetDate();
    item.resultCode = reply.GetInt32();
    item.resultMessage = reply.GetString();
}

}  // namespace

RequestResult CServerRequest::GetFile(CGetFileItemArray& items, std::int32_t endOfLine,
                                      std::int32_t fileTimeMode, std::int32_t loginId) {
    RequestResult result;
    Begin(kCommandGetFile);
    Put(m_send->PutInt32(endOfLine));
    Put(m_send->PutInt32(fileTimeMode));
    Put(m_send->PutInt32(loginId));
    Put(PutCount(*m_send, items.size()));
    for (const CGetFileItem& item : items) {
        Put(m_send->PutString(item.serverPath));
        Put(m_send->PutInt32(item.version));
    }
    if (SendAndReceive(result)) {
        for (CGetFileItem& item : items) {
            item.transferName = m_receive->GetString();
            item.version = m_receive->GetInt32();
            item.replyNumber = m_receive->GetInt32();
            item.replyFlag = m_receive->GetBool();
            item.firstDate = m_receive->GetDate();
            item.secondDate = m_receive->GetDate();
            item.resultCode = m_receive->GetInt32();
            item.resultMessage = m_receive->GetString();
        }
    }
    return result;
}

RequestResult CServerRequest::GetFileVersion(const std::string& path, std::int32_t version,
                                             bool flag, CGetFileItemArray& items,
                                             std::int32_t endOfLine, std::int32_t fileTimeMode,
                                             std::int32_t loginId) {
    Begin(kCommandGetFileVersion);
    Put(m_send->PutString(path));
    Put(m_send->PutInt32(version));
    return FinishVersionedGet(flag, items, endOfLine, fileTimeMode, loginId);
}

RequestResult CServerRequest::GetFileByDate(const std::string& path,
                                            const platform::COleDateTime& date, bool flag,
                                            CGetFileItemArray& items, std::int32_t endOfLine,
                                            std::int32_t fileTimeMode, std::int32_t loginId) {
    Begin(kCommandGetFileByDate);
    Put(m_send->PutString(path));
    Put(m_send->PutDate(date));
    return FinishVersionedGet(flag, items, endOfLine, fileTimeMode, loginId);
}

RequestResult CServerRequest::FinishVersionedGet(bool flag, CGetFileItemArray& items,
                                                 std::int32_t endOfLine, std::int32_t fileTimeMode,
                                                 std::int32_t loginId) {
    RequestResult result;
    Put(m_send->PutBool(flag));
    Put(m_send->PutInt32(endOfLine));
    Put(m_send->PutInt32(fileTimeMode));
    Put(m_send->PutInt32(loginId));
    Put(PutCount(*m_send, items.size()));
    // The version or the date is the request's, not the items'.
    for (const CGetFileItem& item : items) {
        Put(m_send->PutString(item.serverPath));
    }
    if (SendAndReceive(result)) {
        for (CGetFileItem& item : items) {
            ReadVersionedGetItem(*m_receive, item);
        }
    }
    return result;
}

RequestResult CServerRequest::AddFile(std::vector<CAddFileEntry>& entries,
                                      const std::string& projectPath, std::int32_t option,
                                      std::int32_t loginId, bool& requestDone) {
    RequestResult result;
    Begin(kCommandAddFile);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutInt32(option));
    Put(m_send->PutInt32(loginId));
    Put(PutCount(*m_send, entries.size()));
    for (const CAddFileEntry& entry : entries) {
        Put(m_send->PutInt32(entry.itemIndex));
        Put(m_send->PutString(entry.serverPath));
        Put(m_send->PutInt32(entry.option1));
        Put(m_send->PutBool(entry.option2 != 0));
    }
    if (SendAndReceive(result, requestDone)) {
        for (CAddFileEntry& entry : entries) {
            entry.date = m_receive->GetDate();
            entry.status = m_receive->GetInt32();
            entry.message = m_receive->GetString();
        }
    }
    return result;
}

RequestResult CServerRequest::CheckOutFile(std::vector<CCheckOutFileItem>& items,
                                           const std::string& comment, std::int32_t endOfLine,
                                           std::int32_t fileTimeMode, std::int32_t loginId,
                                           const std::string& computerName) {
    RequestResult result;
    Begin(kCommandCheckOutFile);
    Put(m_send->PutString(comment));
    Put(m_send->PutInt32(endOfLine));
    Put(m_send->PutInt32(fileTimeMode));
    Put(m_send->PutInt32(loginId));
    Put(PutCount(*m_send, items.size()));
    for (const CCheckOutFileItem& item : items) {
        Put(m_send->PutString(item.serverPath));
        Put(m_send->PutInt32(item.getLocalCopy));
        if (m_serverExtension) {
            Put(m_send->PutString(item.localPath));
        }
    }
    if (m_serverExtension) {
        Put(m_send->PutString(computerName));
    }
    if (SendAndReceive(result)) {
        for (CCheckOutFileItem& item : items) {
            item.transferName = m_receive->GetString();
            item.date1 = m_receive->GetDate();
            item.text1 = m_receive->GetString();
            item.number2 = m_receive->GetInt32();
            item.date2 = m_receive->GetDate();
            item.date3 = m_receive->GetDate();
            item.number1 = m_receive->GetInt32();
            item.size = m_receive->GetInt32();
            item.status = m_receive->GetInt32();
            item.message = m_receive->GetString();
        }
    }
    return result;
}

RequestResult CServerRequest::SendCheckOutItemCodes(const std::vector<CCheckOutFileItem>& items) {
    return SendItemCodes(items, false);
}

RequestResult CServerRequest::SendCheckOutItemCodesAndWait(
    const std::vector<CCheckOutFileItem>& items) {
    // The reply only tells that the server has taken the outcomes.
    return SendItemCodes(items, true);
}

RequestResult CServerRequest::SendItemCodes(const std::vector<CCheckOutFileItem>& items,
                                            bool replyFollows) {
    m_writeStatus = kStatusSuccess;
    m_send->Reset();
    for (const CCheckOutFileItem& item : items) {
        Put(m_send->PutInt32(item.status));
    }
    RequestResult result;
    if (SendRequest(result, replyFollows) && replyFollows) {
        ReceiveReply(result);
    }
    return result;
}

RequestResult CServerRequest::CheckInFile(const std::vector<CCheckInFileEntry>& entries,
                                          std::int32_t option, std::int32_t loginId) {
    RequestResult result;
    Begin(kCommandCheckInFile);
    Put(m_send->PutInt32(option));
    Put(m_send->PutInt32(loginId));
    Put(PutCount(*m_send, entries.size()));
    for (const CCheckInFileEntry& entry : entries) {
        Put(m_send->PutString(entry.serverPath));
        Put(m_send->PutInt32(entry.itemIndex));
    }
    SendAndReceive(result);
    return result;
}

RequestResult CServerRequest::CompleteCheckIn(std::vector<CCheckInFileItem>& items, bool option,
                                              const std::string& comment, bool& requestDone,
                                              const std::string& computerName) {
    RequestResult result;
    const bool withPaths = m_serverExtension && option;
    std::size_t taking = 0;
    for (const CCheckInFileItem& item : items) {
        if (item.status == kStatusSuccess) {
            ++taking;
        }
    }
    Begin(kCommandCompleteCheckIn);
    Put(m_send->PutBool(option));
    Put(m_send->PutString(comment));
    Put(PutCount(*m_send, taking));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CCheckInFileItem& item = items[i];
        if (item.status != kStatusSuccess) {
            continue;
        }
        Put(m_send->PutString(item.serverPath));
        Put(m_send->PutBool(item.noBody != 0));
        Put(PutCount(*m_send, i));
        if (withPaths) {
            Put(m_send->PutString(item.localPath));
        }
    }
    if (withPaths) {
        Put(m_send->PutString(computerName));
    }
    if (!SendAndReceive(result, requestDone)) {
        return result;
    }
    for (std::size_t n = 0; n < taking; ++n) {
        const std::int32_t index = m_receive->GetInt32();
        if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
            throw CCancelableSocketBufferException(
                "Malformed reply: an item index is outside the check-in list.");
        }
        CCheckInFileItem& item = items[static_cast<std::size_t>(index)];
        item.number1 = m_receive->GetInt32();
        item.date = m_receive->GetDate();
        item.text1 = m_receive->GetString();
        item.number2 = m_receive->GetInt32();
        item.status = m_receive->GetInt32();
        item.message = m_receive->GetString();
    }
    return result;
}

RequestResult CServerRequest::UndoCheckOut(std::vector<CUndoCheckOutItem>& items,
                                           bool& requestDone) {
    RequestResult result;
    Begin(kCommandUndoCheckOut);
    Put(PutCount(*m_send, items.size()));
    for (const CUndoCheckOutItem& item : items) {
        Put(m_send->PutString(item.serverPath));
        Put(m_send->PutInt32(item.code));
    }
    if (SendAndReceive(result, requestDone)) {
        for (CUndoCheckOutItem& item : items) {
            item.code = m_receive->GetInt32();
            item.date = m_receive->GetDate();
            item.text1 = m_receive->GetString();
            item.number1 = m_receive->GetInt32();
            item.number2 = m_receive->GetInt32();
            item.text2 = m_receive->GetString();
        }
    }
    return result;
}

}  // namespace qst
