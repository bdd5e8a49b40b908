// The requests that change the server's project tree without moving file bodies, and the
// two history requests.
//
// The multi-item requests (4, 5, 7, 32) get one reply element per item sent, in order and
// without a count. The branch request (18) is the one reply that carries its date as the
// eight bytes of a little-endian IEEE-754 double instead of the days-and-milliseconds
// form of every other date.
//
// Results are read into local copies and handed to the caller's records only once the
// whole reply has been read: a reply cut short or with a count larger than its frame
// throws, and the caller's items and lists keep what they held.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "client/net/ItemRecords.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"

namespace qst {

namespace {

// The smallest wire size of one history entry: every string takes at least its length,
// every int32 and bool four bytes, a date eight.
constexpr std::size_t kMinFileHistoryEntrySize = 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 4;
// The terms stand in the order ReadProjectHistoryEntry reads the fields: name, bool, version and
// user, the eight-byte date, then four strings, 40 bytes in all. An entry with only empty strings
// still takes that much, so 100 bytes can hold two entries at most. A field added to the reader
// needs its term here, and a sum above the true minimum would refuse valid replies.
constexpr std::size_t kMinProjectHistoryEntrySize = 4 + 4 + 4 + 4 + 8 + 4 + 4 + 4 + 4;

// The per-item replies of create, delete and purge: status first on the wire, though the
// records keep the message first.
template <typename Item>
void ReadItemResults(CMessageBuffer& reply, std::vector<Item>& items) {
    // The lambda writes to the copy, so a throw at the third of five items leaves even the first
    // two of the caller's items untouched. Elements match by position alone: the reply repeats
    // neither count nor path, so the list must keep the order in which it was sent.
    ReadIntoCopy(items, [&reply](Item& item) {
        item.status = reply.GetInt32();
        item.message = reply.GetString();
    });
}

// The fields carry no tags, so swapping two reads or leaving one out shifts everything behind it,
// the following entries included. The order here is also the one in which kMinFileHistoryEntrySize
// adds up its terms.
CFileHistoryEntry ReadFileHistoryEntry(CMessageBuffer& reply) {
    CFileHistoryEntry entry;
    entry.version = reply.GetInt32();
    entry.user = reply.GetString();
    entry.date = reply.GetDate();
    entry.action = reply.GetString();
    entry.label = reply.GetString();
    entry.comment = reply.GetString();
    entry.labelComment = reply.GetString();
    entry.pinned = reply.GetBool();
    entry.noVersion = reply.GetBool();
    return entry;
}

// Not interchangeable with ReadFileHistoryEntry although both have a minimum of 40 bytes: this
// form starts with the path and kind of its item, has the version third instead of first, and ends
// after the label comment without the two trailing flags.
CProjectHistoryEntry ReadProjectHistoryEntry(CMessageBuffer& reply) {
    CProjectHistoryEntry entry;
    entry.itemPath = reply.GetName();
    entry.isProject = reply.GetBool();
    entry.version = reply.GetInt32();
    entry.user = reply.GetString();
    entry.date = reply.GetDate();
    entry.action = reply.GetString();
    // The text that picks the row's icon.
    entry.label = reply.GetString();
    entry.comment = reply.GetString();
    entry.labelComment = reply.GetString();
    return entry;
}

}  // namespace

// The comment goes once, ahead of the count, and applies to the whole list; each item then adds
// only its name. An empty list is not short-cut: it sends a count of 0 and still waits for the
// reply, as the other multi-item requests do.
RequestResult CServerRequest::CreateProject(COperationResultItemArray& items,
                                            const std::string& comment) {
    RequestResult result;
    Begin(kCommandCreateProject);
    Put(m_send->PutString(comment));
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const COperationResultItem& item : items) {
        Put(m_send->PutString(item.itemName));
    }
    // A body is read only when this returns true. Otherwise the items keep their former status and
    // message, so a caller has to look at the returned result before trusting what the items say.
    if (SendAndReceive(result)) {
        ReadItemResults(*m_receive, items);
    }
    return result;
}

// One flag covers every item in the list, so permanent and ordinary deletes cannot be mixed in one
// request. The returned result speaks for the request, while each item's outcome is in its own
// status and message; both need checking.
RequestResult CServerRequest::Delete(CItemResultArray& items, bool destroyPermanently) {
    RequestResult result;
    Begin(kCommandDelete);
    Put(m_send->PutBool(destroyPermanently));
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const CItemResult& item : items) {
        Put(m_send->PutString(item.path));
    }
    if (SendAndReceive(result)) {
        ReadItemResults(*m_receive, items);
    }
    return result;
}

// Delete's layout without the leading flag. A bool and an int32 both take four bytes, so a flag
// put in front here would be read as the count.
RequestResult CServerRequest::Purge(CItemResultArray& items) {
    RequestResult result;
    Begin(kCommandPurge);
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const CItemResult& item : items) {
        Put(m_send->PutString(item.path));
    }
    if (SendAndReceive(result)) {
        ReadItemResults(*m_receive, items);
    }
    return result;
}

// The message has the same shape as Move's, so only the command number tells a new name from a new
// parent. No reply body is read, which is why SendAndReceive's return value is dropped: the
// outcome is already in result.
RequestResult CServerRequest::Rename(const std::string& itemPath, const std::string& newName) {
    RequestResult result;
    Begin(kCommandRename);
    Put(m_send->PutString(itemPath));
    Put(m_send->PutString(newName));
    SendAndReceive(result);
    return result;
}

RequestResult CServerRequest::Move(const std::string& itemPath, const std::string& newParent) {
    RequestResult result;
    Begin(kCommandMove);
    Put(m_send->PutString(itemPath));
    Put(m_send->PutString(newParent));
    SendAndReceive(result);
    return result;
}

RequestResult CServerRequest::Recover(CRecoverItemArray& items) {
    RequestResult result;
    Begin(kCommandRecover);
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const CRecoverItem& item : items) {
        Put(m_send->PutString(item.path));
    }
    if (SendAndReceive(result)) {
        // The wire order is date, number, text, while the record declares text before number;
        // follow the wire when changing this. The path and callerValue are not written, so both
        // come through the exchange unchanged.
        ReadIntoCopy(items, [this](CRecoverItem& item) {
            item.date = m_receive->GetDate();
            item.number = m_receive->GetInt32();
            item.text = m_receive->GetString();
        });
    }
    return result;
}

RequestResult CServerRequest::Share(const std::string& sourcePath, const std::string& targetProject,
                                    bool branchAfterShare, const std::string& comment) {
    RequestResult result;
    Begin(kCommandShare);
    Put(m_send->PutString(sourcePath));
    Put(m_send->PutString(targetProject));
    Put(m_send->PutBool(branchAfterShare));
    Put(m_send->PutString(comment));
    SendAndReceive(result);
    return result;
}

// Carries two flags where Share has one, so the comment sits four bytes further on and the two
// commands cannot use one common body.
RequestResult CServerRequest::ShareProject(const std::string& sourceProject,
                                           const std::string& targetProject, bool flag1, bool flag2,
                                           const std::string& comment) {
    RequestResult result;
    Begin(kCommandShareProject);
    Put(m_send->PutString(sourceProject));
    Put(m_send->PutString(targetProject));
    Put(m_send->PutBool(flag1));
    Put(m_send->PutBool(flag2));
    Put(m_send->PutString(comment));
    SendAndReceive(result);
    return result;
}

RequestResult CServerRequest::ShareProjectByVersion(const std::string& sourceProject,
                                                    const std::string& targetProject,
                                                    bool byVersion, std::int32_t version,
                                                    const platform::COleDateTime& date, bool flag1,
                                                    bool flag2, const std::string& comment) {
    RequestResult result;
    Begin(kCommandShareProjectByVersion);
    Put(m_send->PutString(sourceProject));
    Put(m_send->PutString(targetProject));
    // The flag says whether the version or the date picks the state to share, but both values are
    // sent in either case. That keeps the layout fixed: leaving out the one not in use would move
    // the flags and the comment.
    Put(m_send->PutBool(byVersion));
    Put(m_send->PutInt32(version));
    Put(m_send->PutDate(date));
    Put(m_send->PutBool(flag1));
    Put(m_send->PutBool(flag2));
    Put(m_send->PutString(comment));
    SendAndReceive(result);
    return result;
}

// The version is the only selector sent; date is purely an output. It is assigned after GetDate
// has returned, so a throw there leaves the caller's value alone.
RequestResult CServerRequest::Pin(const std::string& itemPath, std::int32_t version,
                                  platform::COleDateTime& date) {
    RequestResult result;
    Begin(kCommandPin);
    Put(m_send->PutString(itemPath));
    Put(m_send->PutInt32(version));
    if (SendAndReceive(result)) {
        date = m_receive->GetDate();
    }
    return result;
}

RequestResult CServerRequest::Unpin(const std::string& itemPath, platform::COleDateTime& date,
                                    std::int32_t& value) {
    RequestResult result;
    Begin(kCommandUnpin);
    Put(m_send->PutString(itemPath));
    if (SendAndReceive(result)) {
        // Held back until the number has been read too. Assigning date directly would leave a new
        // date beside an old value if GetInt32 threw.
        const platform::COleDateTime replied = m_receive->GetDate();
        value = m_receive->GetInt32();
        date = replied;
    }
    return result;
}

RequestResult CServerRequest::Branch(const std::string& itemPath, const std::string& comment,
                                     platform::COleDateTime& date, std::int32_t& value) {
    RequestResult result;
    Begin(kCommandBranch);
    Put(m_send->PutString(itemPath));
    Put(m_send->PutString(comment));
    if (SendAndReceive(result)) {
        // GetDate must not be used here: it would take these eight bytes for days and milliseconds
        // and misread the double.
        std::uint8_t raw[8];
        m_receive->ReadBytes(raw, sizeof raw);
        std::uint64_t bits = 0;
        // Starts at the last byte because the most significant one comes last. For 1.0 the bytes
        // are six zeros, F0, 3F: i = 7 gives 0x3F, i = 6 gives 0x3FF0, and the six zero bytes
        // shift that up to 0x3FF0000000000000. Shifting values instead of copying memory gives the
        // same bits on a host of either byte order.
        for (int i = 7; i >= 0; --i) {
            bits = (bits << 8) | raw[i];
        }
        // A value that is no date at all (not finite, or outside the calendar) comes back
        // marked invalid rather than as a valid date nobody can show.
        const platform::COleDateTime replied(std::bit_cast<double>(bits));
        value = m_receive->GetInt32();
        date = replied;
    }
    return result;
}

// The label's date is not sent but comes back in the reply, so what date held before the call has
// no influence on the request.
RequestResult CServerRequest::Label(const std::string& itemPath, const std::string& label,
                                    const std::string& comment, platform::COleDateTime& date) {
    RequestResult result;
    Begin(kCommandLabel);
    Put(m_send->PutString(itemPath));
    Put(m_send->PutString(label));
    Put(m_send->PutString(comment));
    if (SendAndReceive(result)) {
        date = m_receive->GetDate();
    }
    return result;
}

RequestResult CServerRequest::DeployWebProject(const std::string& projectPath, bool flag) {
    RequestResult result;
    Begin(kCommandDeployWebProject);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutBool(flag));
    SendAndReceive(result);
    return result;
}

RequestResult CServerRequest::GetFileHistory(const std::string& filePath,
                                             const std::string& userFilter,
                                             const platform::COleDateTime& dateFrom,
                                             const platform::COleDateTime& dateTo, bool& flag,
                                             CFileHistoryEntryArray& entries) {
    RequestResult result;
    Begin(kCommandGetFileHistory);
    Put(m_send->PutString(filePath));
    Put(m_send->PutString(userFilter));
    Put(m_send->PutDate(dateFrom));
    Put(m_send->PutDate(dateTo));
    if (SendAndReceive(result)) {
        // The flag comes before the count, also when the list is empty.
        const bool repliedFlag = m_receive->GetBool();
        // Both parts of the reply wait in locals until the last entry is read, so the caller never
        // sees a new flag with an old list. The list is replaced, not added to: a count of 0
        // leaves entries empty.
        CFileHistoryEntryArray replied = ReadList<CFileHistoryEntry>(
            kMinFileHistoryEntrySize, [this] { return ReadFileHistoryEntry(*m_receive); });
        flag = repliedFlag;
        entries = std::move(replied);
    }
    return result;
}

RequestResult CServerRequest::GetProjectHistory(const std::string& projectPath,
                                                bool includeFileHistory, bool recursive,
                                                const std::string& userFilter,
                                                const platform::COleDateTime& dateFrom,
                                                const platform::COleDateTime& dateTo,
                                                CProjectHistoryEntryArray& entries) {
    RequestResult result;
    Begin(kCommandGetProjectHistory);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutBool(includeFileHistory));
    Put(m_send->PutBool(recursive));
    Put(m_send->PutString(userFilter));
    Put(m_send->PutDate(dateFrom));
    Put(m_send->PutDate(dateTo));
    if (SendAndReceive(result)) {
        // No flag precedes the count in this reply, unlike the file history. One output needs no
        // local of its own, because a throw inside ReadList comes before the assignment.
        entries = ReadList<CProjectHistoryEntry>(
            kMinProjectHistoryEntrySize, [this] { return ReadProjectHistoryEntry(*m_receive); });
    }
    return result;
}

}  // namespace qst
