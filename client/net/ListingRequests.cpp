// The wire of the listing and status requests: 3, 59, 101, 70, 71, 21, 22, 23, 24, 25, 37,
// 52, 66, 67 (100) and 68.
//
// Replies of 21, 59, 101, 68 and 100 carry extra texts when the server has the extension;
// the session's flag says so and the routine reads them only then. 67 never reads them,
// not even with the flag: only its extended form 100 grows.
//
// Lists that the reply counts (3, 59, 101, 70, 71, 21, 22, 25, 37) are checked against
// the bytes left in the reply before anything is allocated for them. 3, 59, 101, 70, 71,
// 21, 22 and 37 empty the caller's list before the exchange, so a refusal leaves it empty;
// 25 leaves its lists alone unless the reply succeeds. 66, 67/100 and 68 read one reply
// item per request item, no count, and fill the caller's items in place. Every reply list
// is decoded apart and handed over only when it was read whole.
//
// The reply items of 59 and 101 carry the check-out folder before the project; those of 21
// carry the first extension text first, those of 100 and 68 the second.
//
// Names and paths of items are read as names (CMessageBuffer::GetName): one holding a NUL
// byte makes the reply malformed (12008) rather than stand, cut, for another item.

#include <cstddef>
#include <utility>

#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"

namespace qst {
namespace {

// Smallest wire size of a reply element: each string takes at least its length.
constexpr std::size_t kStringMin = 4;
constexpr std::size_t kIntSize = 4;
constexpr std::size_t kDateSize = 8;
// These sums count a bool as a full four-byte integer. An empty name, the kind and three links
// make 4 + 4 + 12 = 20 bytes.
constexpr std::size_t kSubItemMin = kStringMin + kIntSize + 3 * kIntSize;
// Empty name, kind, date, empty user list, two integers and three links: 4 + 4 + 8 + 4 + 8 + 12 =
// 40 bytes. The two extension texts are not counted here; the callers add 8 for them, giving 48,
// when the session's flag is set.
constexpr std::size_t kServerItemMin =
    kStringMin + kIntSize + kDateSize + kStringMin + 2 * kIntSize + 3 * kIntSize;
// Without the digest this comes to 4 + 8 + 4 + 12 = 28 bytes. The two integers ahead of the digest
// stand for the flag and the version, the three at the end for the number and the last two flags.
constexpr std::size_t kProjectVersionItemMin =
    kStringMin + 2 * kIntSize + kDigestSize + kStringMin + 3 * kIntSize;
// Name, project, user, date, version and comment make 12 + 8 + 4 + 4 = 28 bytes, in the order
// ReadCheckOutEntry takes them. A minimum above the shortest real entry would turn good replies
// down, so it has to follow any change to that reader.
constexpr std::size_t kCheckOutEntryMin = 3 * kStringMin + kDateSize + kIntSize + kStringMin;
// The kind is a single byte here, not a four-byte bool. With 12 bytes left in the reply, at most
// two entries of 5 bytes can follow.
constexpr std::size_t kDeletedItemMin = kStringMin + 1;

// Fields are told apart by position alone, so the order of the statements is the format. Swapping
// two of the links would still decode, but would join the tree wrongly.
CSubItemInfo ReadSubItem(CMessageBuffer& reply) {
    CSubItemInfo item;
    item.name = reply.GetName();
    item.kind = reply.GetBool();
    item.firstFile = reply.GetInt32();
    item.firstSubProject = reply.GetInt32();
    item.nextSibling = reply.GetInt32();
    return item;
}

// The extension argument has to match what the server really sends. With the wrong value the two
// texts would be read as links, or the links as texts, and the items after this one would start at
// the wrong byte.
CServerItemInfo ReadServerItem(CMessageBuffer& reply, bool extension) {
    CServerItemInfo item;
    item.name = reply.GetName();
    item.kind = reply.GetBool();
    item.date = reply.GetDate();
    item.checkedOutUsers = reply.GetString();
    item.checkOutState = reply.GetInt32();
    item.version = reply.GetInt32();
    if (extension) {
        // Two strings in a row: exchanging these lines would not fail to decode, only fill the
        // wrong fields. Only the project goes through the name check.
        item.checkOutFolder = reply.GetString();
        item.checkOutProject = reply.GetName();
    }
    item.firstFile = reply.GetInt32();
    item.firstSubProject = reply.GetInt32();
    item.nextSibling = reply.GetInt32();
    return item;
}

CProjectVersionItem ReadProjectVersionItem(CMessageBuffer& reply) {
    CProjectVersionItem item;
    item.name = reply.GetName();
    item.flag = reply.GetBool();
    item.version = reply.GetInt32();
    // The digest has a fixed size and no length ahead of it, so the size of the array alone
    // decides where the text after it starts.
    reply.ReadBytes(item.digest.data(), item.digest.size());
    item.text = reply.GetString();
    item.number = reply.GetInt32();
    item.flag2 = reply.GetBool();
    item.flag3 = reply.GetBool();
    return item;
}

CCheckOutStatusEntry ReadCheckOutEntry(CMessageBuffer& reply, bool extension) {
    CCheckOutStatusEntry entry;
    entry.name = reply.GetName();
    entry.project = reply.GetName();
    entry.user = reply.GetString();
    entry.date = reply.GetDate();
    entry.version = reply.GetInt32();
    entry.comment = reply.GetString();
    // Here the extension texts end the entry, whereas in ReadServerItem they stand in the middle,
    // before the links.
    if (extension) {
        entry.extensionText1 = reply.GetString();
        entry.extensionText2 = reply.GetString();
    }
    return entry;
}

}  // namespace

// The exchanges below follow this pattern: Begin starts the command, the Put calls add the
// arguments in wire order, and the reply is read only if SendAndReceive returns true. They share
// m_send and m_receive, so one has to be finished before the next begins. The result, not the
// empty list, tells a refusal from a project without sub-items.
RequestResult CServerRequest::ListSubItems(const std::string& projectPath, bool flag,
                                           CSubItemInfoArray& items) {
    RequestResult result;
    items.clear();
    Begin(kCommandListSubItems);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutBool(flag));
    if (SendAndReceive(result)) {
        items = ReadList<CSubItemInfo>(kSubItemMin, [this] { return ReadSubItem(*m_receive); });
    }
    return result;
}

// depth and fileSelector go out unchanged; their range is not checked here.
RequestResult CServerRequest::GetProjectTree(const std::string& projectPath, std::int32_t depth,
                                             std::int32_t fileSelector,
                                             CServerItemInfoArray& items) {
    RequestResult result;
    items.clear();
    Begin(kCommandGetProjectTree);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutInt32(depth));
    Put(m_send->PutInt32(fileSelector));
    if (SendAndReceive(result)) {
        // The minimum and the reader look at the same flag, so that the check fits the layout.
        // With 400 bytes left after the count, a reply may claim at most 10 items of 40 bytes, or
        // 8 of 48 with the extension.
        items = ReadList<CServerItemInfo>(
            kServerItemMin + (m_serverExtension ? 2 * kStringMin : 0),
            [this] { return ReadServerItem(*m_receive, m_serverExtension); });
    }
    return result;
}

RequestResult CServerRequest::GetCheckedOutItems(const std::string& projectPath, bool flag,
                                                 CServerItemInfoArray& items) {
    RequestResult result;
    items.clear();
    Begin(kCommandGetCheckedOutItems);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutBool(flag));
    if (SendAndReceive(result)) {
        // The items have the layout of the project tree; only the request differs, with one bool
        // in place of depth and selector. A change to ReadServerItem or its minimum therefore
        // affects both calls.
        items = ReadList<CServerItemInfo>(
            kServerItemMin + (m_serverExtension ? 2 * kStringMin : 0),
            [this] { return ReadServerItem(*m_receive, m_serverExtension); });
    }
    return result;
}

// Differs from ListFilesAtDate only in the second argument, a version instead of a date. Both
// replies go through ReadProjectVersionItem, so a change there has to fit both.
RequestResult CServerRequest::ListFilesAtVersion(const std::string& projectPath,
                                                 std::int32_t version, bool flag,
                                                 std::int32_t number,
                                                 CProjectVersionItemArray& items) {
    RequestResult result;
    items.clear();
    Begin(kCommandListFilesAtVersion);
    Put(m_send->PutString(projectPath));
    Put(m_send->PutInt32(version));
    Put(m_send->PutBool(flag));
    Put(m_send->PutInt32(number));
    if (SendAndReceive(result)) {
        items = ReadList<CProjectVersionItem>(
            kProjectVersionItemMin, [this] { return ReadProjectVersionItem(*m_receive); });
    }
    return result;
}

RequestResult CServerRequest::ListFilesAtDate(const std::string& projectPath,
                                              const platform::COleDateTime& date, bool flag,
                                              std::int32_t number,
                                              CProjectVersionItemArray& items) {
    RequestResult result;
    items.clear();
    Begin(kCommandListFilesAtDate);
    Put(m_send->PutString(projectPath));
    // The date is sent as it stands. It has to be in server time already, so a caller holding a
    // local time must shift it first.
    Put(m_send->PutDate(date));
    Put(m_send->PutBool(flag));
    Put(m_send->PutInt32(number));
    if (SendAndReceive(result)) {
        items = ReadList<CProjectVersionItem>(
            kProjectVersionItemMin, [this] { return ReadProjectVersionItem(*m_receive); });
    }
    return result;
}

// entries is emptied up front but number is not: after a refusal number still holds the caller's
// old value.
RequestResult CServerRequest::GetCheckOutStatus(const std::string& path,
                                                CCheckOutStatusEntryArray& entries,
                                                std::int32_t& number) {
    RequestResult result;
    entries.clear();
    Begin(kCommandGetCheckOutStatus);
    Put(m_send->PutString(path));
    if (SendAndReceive(result)) {
        // Kept in a local list because the trailing number is still to be read. Assigning to
        // entries here would hand out a list before the reply is known to be complete.
        CCheckOutStatusEntryArray read = ReadList<CCheckOutStatusEntry>(
            kCheckOutEntryMin + (m_serverExtension ? 2 * kStringMin : 0),
            [this] { return ReadCheckOutEntry(*m_receive, m_serverExtension); });
        // After the last entry, also when there is none.
        const std::int32_t trailing = m_receive->GetInt32();
        entries = std::move(read);
        number = trailing;
    }
    return result;
}

// An empty projects list is what a refusal leaves and also what a reply without names gives, so
// the result has to be looked at first.
RequestResult CServerRequest::GetSharingProjects(const std::string& path,
                                                 std::vector<std::string>& projects) {
    RequestResult result;
    projects.clear();
    Begin(kCommandGetSharingProjects);
    Put(m_send->PutString(path));
    if (SendAndReceive(result)) {
        projects = ReadNames();
    }
    return result;
}

// Unlike the list calls this does not reset its output. After a refusal properties still holds the
// caller's earlier values, which are no answer to this request.
RequestResult CServerRequest::GetFileProperties(const std::string& path,
                                                CFileProperties& properties) {
    RequestResult result;
    Begin(kCommandGetFileProperties);
    Put(m_send->PutString(path));
    if (SendAndReceive(result)) {
        // Gathered in a local record and moved over in one step, so that a reply that breaks off
        // cannot leave a new version beside an old date.
        CFileProperties read;
        read.fileType = m_receive->GetString();
        read.latestVersion = m_receive->GetInt32();
        read.date = m_receive->GetDate();
        read.size = m_receive->GetInt32();
        read.comment = m_receive->GetString();
        properties = std::move(read);
    }
    return result;
}

// The four counts are plain integers in a row, each live count followed by its deleted one. A
// swapped pair would decode without complaint and give wrong numbers.
RequestResult CServerRequest::GetProjectProperties(const std::string& path,
                                                   CProjectProperties& properties) {
    RequestResult result;
    Begin(kCommandGetProjectProperties);
    Put(m_send->PutString(path));
    if (SendAndReceive(result)) {
        CProjectProperties read;
        read.subProjects = m_receive->GetInt32();
        read.deletedSubProjects = m_receive->GetInt32();
        read.files = m_receive->GetInt32();
        read.deletedFiles = m_receive->GetInt32();
        read.number = m_receive->GetInt32();
        read.date = m_receive->GetDate();
        read.text = m_receive->GetString();
        properties = std::move(read);
    }
    return result;
}

// names[i] and kinds[i] describe the same item. Both lists are replaced together after the loop,
// so a successful call always leaves them equally long.
RequestResult CServerRequest::GetDeletedItems(const std::string& projectPath,
                                              std::vector<std::string>& names,
                                              std::vector<std::uint8_t>& kinds) {
    RequestResult result;
    Begin(kCommandGetDeletedItems);
    Put(m_send->PutString(projectPath));
    if (SendAndReceive(result)) {
        // The count has to be checked before the two vectors are sized by it; otherwise an
        // impossible count would ask for the memory first and fail only in the loop.
        const std::size_t count = ReadCount(kDeletedItemMin);
        std::vector<std::string> readNames(count);
        std::vector<std::uint8_t> readKinds(count);
        for (std::size_t i = 0; i < count; ++i) {
            readNames[i] = m_receive->GetName();
            readKinds[i] = m_receive->GetByte();
        }
        names = std::move(readNames);
        kinds = std::move(readKinds);
    }
    return result;
}

// The command takes no arguments, so Begin alone makes up the request. Both lists are emptied
// together and stay parallel even after a refusal.
RequestResult CServerRequest::GetWebProjects(std::vector<std::string>& projects,
                                             std::vector<std::string>& texts) {
    RequestResult result;
    projects.clear();
    texts.clear();
    Begin(kCommandGetWebProjects);
    if (SendAndReceive(result)) {
        // Each entry is a project followed by its text, at least 8 bytes, and not one list after
        // the other.
        const std::size_t count = ReadCount(2 * kStringMin);
        std::vector<std::string> readProjects(count);
        std::vector<std::string> readTexts(count);
        for (std::size_t i = 0; i < count; ++i) {
            readProjects[i] = m_receive->GetName();
            readTexts[i] = m_receive->GetString();
        }
        projects = std::move(readProjects);
        texts = std::move(readTexts);
    }
    return result;
}

// exists is written only when the exchange succeeds. A caller that set it to false beforehand must
// check the result before taking that for a missing project.
RequestResult CServerRequest::ProjectExists(const std::string& projectPath, bool& exists) {
    RequestResult result;
    Begin(kCommandProjectExists);
    Put(m_send->PutString(projectPath));
    if (SendAndReceive(result)) {
        exists = m_receive->GetBool();
    }
    return result;
}

// Answers are matched to questions by position: the first four flags of the reply belong to
// items[0]. An empty list is still sent, as a count of 0.
RequestResult CServerRequest::CheckItemsExist(CItemExistsEntryArray& items) {
    RequestResult result;
    Begin(kCommandCheckItemsExist);
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const CItemExistsEntry& item : items) {
        Put(m_send->PutString(item.path));
        Put(m_send->PutBool(item.requestFlag));
    }
    if (SendAndReceive(result)) {
        // Only the four reply flags are assigned, so path and requestFlag come back as the caller
        // set them.
        ReadIntoCopy(items, [this](CItemExistsEntry& item) {
            item.exists = m_receive->GetBool();
            item.deletedCopy = m_receive->GetBool();
            item.typeExcluded = m_receive->GetBool();
            item.flag4 = m_receive->GetBool();
        });
    }
    return result;
}

// extended picks both the command code and the reply layout, so the two uses of it must agree. As
// in CheckItemsExist, the reply is matched to the request by position.
RequestResult CServerRequest::GetFilesInfo(CServerFileInfoArray& items, std::int32_t number,
                                           bool extended) {
    RequestResult result;
    Begin(extended ? kCommandGetFilesInfoExtended : kCommandGetFilesInfo);
    Put(m_send->PutInt32(number));
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const CServerFileInfo& item : items) {
        Put(m_send->PutString(item.path));
        Put(m_send->PutBool(item.firstRequestFlag));
        Put(m_send->PutInt32(item.version));
        Put(m_send->PutBool(item.secondRequestFlag));
    }
    if (SendAndReceive(result)) {
        ReadIntoCopy(items, [this, extended](CServerFileInfo& item) {
            item.itemStatus = m_receive->GetInt32();
            // version is a request field too, and the reply overwrites it. This is why the copy
            // matters: a reply that fails halfway must not leave some items with the server's
            // version in place of the one asked for.
            item.version = m_receive->GetInt32();
            item.checkedOutByUser = m_receive->GetBool();
            item.secondReplyFlag = m_receive->GetBool();
            item.replyNumber = m_receive->GetInt32();
            m_receive->ReadBytes(item.digest.data(), item.digest.size());
            item.itemMessage = m_receive->GetString();
            item.secondReplyText = m_receive->GetString();
            // A plain item ends after secondReplyText. The extended form adds one string, or three
            // with the server extension. Fields that are not read keep what the caller had in
            // them.
            if (extended) {
                item.checkOutProjects = m_receive->GetName();
                if (m_serverExtension) {
                    item.extensionText2 = m_receive->GetString();
                    item.extensionText1 = m_receive->GetString();
                }
            }
        });
    }
    return result;
}

RequestResult CServerRequest::GetFilesStatus(CServerFileStatusArray& items) {
    RequestResult result;
    Begin(kCommandGetFilesStatus);
    Put(m_send->PutInt32(static_cast<std::int32_t>(items.size())));
    for (const CServerFileStatus& item : items) {
        Put(m_send->PutString(item.path));
        Put(m_send->PutBool(item.requestFlag));
    }
    if (SendAndReceive(result)) {
        ReadIntoCopy(items, [this](CServerFileStatus& item) {
            item.exists = m_receive->GetBool();
            item.checkedOutByMe = m_receive->GetBool();
            item.flag3 = m_receive->GetBool();
            item.checkOutProject = m_receive->GetName();
            item.value1 = m_receive->GetInt32();
            item.value2 = m_receive->GetInt32();
            // There is no extended form to ask for here: the session's flag alone lengthens each
            // item, from six values to eight. Reading by a wrong flag would shift the items that
            // follow.
            if (m_serverExtension) {
                item.extensionText2 = m_receive->GetString();
                item.extensionText1 = m_receive->GetString();
            }
        });
    }
    return result;
}

}  // namespace qst
