/*
 * Runs one client request routine against a reply made from the fuzzer's bytes and traps when the
 * routine leaves the caller's records in a broken state. FuzzRequestReplies picks an entry of the
 * requested group from a fixed table, puts the reply into a memory channel, binds a CServerRequest
 * to that channel and two buffers, and calls the entry with them. Entries that fill a caller's
 * list go through MakeItems and InPlace, which build the list and compare it after the call; the
 * others pass empty or preset outputs. A malformed reply surfaces as
 * CCancelableSocketBufferException, which counts as a normal end of the run.
 */
#include "tests/fuzz/RequestReplies.h"

#include <functional>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"
#include "tests/fuzz/FuzzNet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace qst::fuzz {
namespace {

// An OLE date counts days, with the time of day as the fraction, so .5 is noon. A fixed value
// keeps the requests the same on each replay of an input.
const platform::COleDateTime kDate(45000.5);

// What a table entry gets for one call. It refers to the server object in FuzzRequestReplies, so
// it must not outlive that call.
struct Run {
    CServerRequest& server;
    // From 0 to 7; with 0 the in-place routines get an empty list.
    std::size_t items;  // for the routines that fill the caller's items in place
};

using Routine = std::function<void(Run&)>;

// Any status is an acceptable answer to a hostile reply: what a routine checks is that the
// records stay whole.
void AnyStatus(const RequestResult& /*result*/) {}

// Ties a routine to the group whose fuzz target may draw it.
struct Entry {
    ReplyGroup group;
    Routine routine;
};

// The caller's items of an in-place routine; each has a distinct path.
template <typename Item, typename Fill>
std::vector<Item> MakeItems(std::size_t count, Fill fill) {
    // Items are value-initialised first, so fields the fill does not set start out the same in
    // each run.
    std::vector<Item> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A count of 2 gives "$/Fuzz/f0.txt" and "$/Fuzz/f1.txt". The fill decides which member
        // takes the path, since the item types name it differently.
        fill(items[i], "$/Fuzz/f" + std::to_string(i) + ".txt");
    }
    return items;
}

// How an in-place routine treats the caller's items when a reply is cut short: the
// listing and item-management routines leave them as they were; the transfer requests
// fill them as they read, and their callers (the session's drivers and wrappers) hand the
// items of the request record on only when the request succeeded.
enum class Atomic { yes, no };

// Runs an in-place routine and checks its promise: any reply keeps one element per item.
template <typename Item, typename Call>
void InPlace(std::vector<Item> items, Call call, Atomic atomic = Atomic::yes) {
    // The state to compare against, taken before the routine can change anything. The comparison
    // below is compiled for both Atomic values, so an item type needs an equality operator even
    // where Atomic::no is passed.
    const std::vector<Item> before = items;
    try {
        call(items);
    } catch (const CCancelableSocketBufferException&) {
        // The reply broke off or was malformed. With Atomic::yes the list must equal the copy in
        // count and content; a routine that had filled item 0 before failing on item 1 would trap
        // here. With Atomic::no neither is checked on this path.
        if (atomic == Atomic::yes && items != before) {
            __builtin_trap();
        }
        // Passed on so that FuzzRequestReplies ends the run the same way for in-place routines as
        // for the rest.
        throw;
    }
    // Reached when the routine returns, whatever its status and for both Atomic values. Only the
    // count is compared, because a good reply is expected to change the contents.
    if (items.size() != before.size()) {
        __builtin_trap();
    }
}

// The table of routines, in an order that matters: the input picks by position within a group, so
// adding, removing or moving an entry can make a stored seed reach another routine.
const std::vector<Entry>& Routines() {
    using G = ReplyGroup;
    // Built on the first call and never changed afterwards, which keeps the pointers
    // FuzzRequestReplies takes into it valid. The entries capture nothing and keep their outputs
    // in locals, so no result carries over from one run to the next.
    static const std::vector<Entry> table = {
        // ---- Listings and status.
        {G::listing,
         [](Run& r) {
             CSubItemInfoArray items;
             AnyStatus(r.server.ListSubItems("$/Fuzz", true, items));
         }},
        {G::listing,
         [](Run& r) {
             CServerItemInfoArray items;
             AnyStatus(r.server.GetProjectTree("$/Fuzz", 2, 1, items));
         }},
        {G::listing,
         [](Run& r) {
             CServerItemInfoArray items;
             AnyStatus(r.server.GetCheckedOutItems("$/Fuzz", true, items));
         }},
        {G::listing,
         [](Run& r) {
             CProjectVersionItemArray items;
             AnyStatus(r.server.ListFilesAtVersion("$/Fuzz", 3, true, 1, items));
         }},
        {G::listing,
         [](Run& r) {
             CProjectVersionItemArray items;
             AnyStatus(r.server.ListFilesAtDate("$/Fuzz", kDate, false, 1, items));
         }},
        {G::listing,
         [](Run& r) {
             CCheckOutStatusEntryArray entries;
             std::int32_t number = 0;
             AnyStatus(r.server.GetCheckOutStatus("$/Fuzz/a.txt", entries, number));
         }},
        {G::listing,
         [](Run& r) {
             std::vector<std::string> projects;
             AnyStatus(r.server.GetSharingProjects("$/Fuzz/a.txt", projects));
         }},
        {G::listing,
         [](Run& r) {
             // Both lists start with one element, so a routine that clears or fills only one of
             // them shows up as a difference in size.
             std::vector<std::string> names = {"kept"};
             std::vector<std::uint8_t> kinds = {1};
             AnyStatus(r.server.GetDeletedItems("$/Fuzz", names, kinds));
             // Names and kinds belong together by index, so they must have equal length whatever
             // status came back. An exception skips this check.
             if (names.size() != kinds.size()) {
                 __builtin_trap();
             }
         }},
        {G::listing,
         [](Run& r) {
             std::vector<std::string> projects;
             std::vector<std::string> texts;
             AnyStatus(r.server.GetWebProjects(projects, texts));
         }},
        {G::listing,
         [](Run& r) {
             bool exists = false;
             AnyStatus(r.server.ProjectExists("$/Fuzz", exists));
         }},
        {G::listing,
         [](Run& r) {
             InPlace(MakeItems<CItemExistsEntry>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.CheckItemsExist(items)); });
         }},
        // ---- History.
        {G::history,
         [](Run& r) {
             bool flag = false;
             CFileHistoryEntryArray entries;
             AnyStatus(r.server.GetFileHistory("$/Fuzz/a.txt", "", kDate, kDate, flag, entries));
         }},
        {G::history,
         [](Run& r) {
             CProjectHistoryEntryArray entries;
             AnyStatus(
                 r.server.GetProjectHistory("$/Fuzz", true, true, "admin", kDate, kDate, entries));
         }},
        // ---- File information.
        {G::fileInformation,
         [](Run& r) {
             CFileProperties properties;
             AnyStatus(r.server.GetFileProperties("$/Fuzz/a.txt", properties));
         }},
        {G::fileInformation,
         [](Run& r) {
             CProjectProperties properties;
             AnyStatus(r.server.GetProjectProperties("$/Fuzz", properties));
         }},
        {G::fileInformation,
         [](Run& r) {
             InPlace(MakeItems<CServerFileInfo>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.GetFilesInfo(items, 1, false)); });
         }},
        {G::fileInformation,
         [](Run& r) {
             // The same request as the entry before with its last argument true, so each setting
             // can be drawn on its own.
             InPlace(MakeItems<CServerFileInfo>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.GetFilesInfo(items, 1, true)); });
         }},
        {G::fileInformation,
         [](Run& r) {
             InPlace(MakeItems<CServerFileStatus>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.GetFilesStatus(items)); });
         }},
        // ---- Login and session.
        {G::other,
         [](Run& r) {
             bool mustChange = false;
             std::int32_t daysLeft = 0;
             std::int32_t loginId = 0;
             AnyStatus(r.server.Login("admin", "secret", "Main", mustChange, daysLeft, loginId));
         }},
        {G::other,
         [](Run& r) {
             bool mustChange = false;
             std::int32_t daysLeft = 0;
             std::int32_t loginId = 0;
             UserKey key{};
             AnyStatus(r.server.LoginEncrypted("admin", "secret", "Main", "host",
                                               kEncryptionBlowfish, key, mustChange, daysLeft,
                                               loginId));
         }},
        {G::other,
         [](Run& r) {
             std::vector<std::string> aliases;
             AnyStatus(r.server.GetDatabaseAliases(aliases));
         }},
        // ---- Requests of the plug-in clients.
        {G::other,
         [](Run& r) {
             std::vector<std::string> texts;
             AnyStatus(r.server.Command2("text", texts));
         }},
        {G::other,
         [](Run& r) {
             std::vector<std::uint8_t> bytes;
             AnyStatus(r.server.Command53({"a", "b"}, bytes));
         }},
        {G::other,
         [](Run& r) {
             std::vector<CCommand55Item> items;
             AnyStatus(r.server.Command55("$/Fuzz", items));
         }},
        {G::other,
         [](Run& r) {
             std::vector<CCommand56Item> items;
             AnyStatus(r.server.Command56("text", true, kDate, items));
         }},
        {G::other,
         [](Run& r) {
             platform::COleDateTime date;
             AnyStatus(r.server.Command112("$/Fuzz", "label", date));
         }},
        // ---- Item management.
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<COperationResultItem>(r.items, [](auto& i, auto p) { i.itemName = p; }),
                 [&](auto& items) { AnyStatus(r.server.CreateProject(items, "comment")); });
         }},
        {G::other,
         [](Run& r) {
             InPlace(MakeItems<CItemResult>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.Delete(items, false)); });
         }},
        {G::other,
         [](Run& r) {
             InPlace(MakeItems<CRecoverItem>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.Recover(items)); });
         }},
        {G::other,
         [](Run& r) {
             platform::COleDateTime date;
             std::int32_t value = 0;
             AnyStatus(r.server.Branch("$/Fuzz/a.txt", "comment", date, value));
         }},
        {G::other,
         [](Run& r) {
             platform::COleDateTime date;
             std::int32_t value = 0;
             AnyStatus(r.server.Unpin("$/Fuzz/a.txt", date, value));
         }},
        {G::other,
         [](Run& r) {
             InPlace(MakeItems<CItemResult>(r.items, [](auto& i, auto p) { i.path = p; }),
                     [&](auto& items) { AnyStatus(r.server.Purge(items)); });
         }},
        // ---- Requests that open or close file transfers.
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<CGetFileItem>(r.items, [](auto& i, auto p) { i.serverPath = p; }),
                 [&](auto& items) { AnyStatus(r.server.GetFile(items, 0, 0, 7)); }, Atomic::no);
         }},
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<CGetFileItem>(r.items, [](auto& i, auto p) { i.serverPath = p; }),
                 [&](auto& items) {
                     AnyStatus(r.server.GetFileVersion("$/Fuzz/a.txt", 2, true, items, 0, 0, 7));
                 },
                 Atomic::no);
         }},
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<CAddFileEntry>(r.items, [](auto& i, auto p) { i.serverPath = p; }),
                 [&](auto& entries) {
                     bool done = false;
                     AnyStatus(r.server.AddFile(entries, "$/Fuzz", 0, 7, done));
                 },
                 Atomic::no);
         }},
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<CCheckOutFileItem>(r.items, [](auto& i, auto p) { i.serverPath = p; }),
                 [&](auto& items) { AnyStatus(r.server.CheckOutFile(items, "c", 0, 0, 7, "pc")); },
                 Atomic::no);
         }},
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<CCheckInFileItem>(r.items,
                                             [](auto& i, auto p) {
                                                 i.serverPath = p;
                                                 // All items share this local path; only the server
                                                 // path tells them apart.
                                                 i.localPath = "/tmp/x";
                                             }),
                 [&](auto& items) {
                     bool done = false;
                     AnyStatus(r.server.CompleteCheckIn(items, true, "comment", done, "pc"));
                 },
                 Atomic::no);
         }},
        {G::other,
         [](Run& r) {
             InPlace(
                 MakeItems<CUndoCheckOutItem>(r.items, [](auto& i, auto p) { i.serverPath = p; }),
                 [&](auto& items) {
                     bool done = false;
                     AnyStatus(r.server.UndoCheckOut(items, done));
                 },
                 Atomic::no);
         }},
    };
    return table;
}

// Appends the value with its most significant byte first, as the frame header needs: 0x00000105
// becomes the bytes 00 00 01 05.
void PutWord(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

}  // namespace

// Reads the input in a fixed order: routine index, flags byte, item count byte, then the reply.
// Stored seeds depend on that order. The result is always 0; a broken property ends the process
// through a trap instead.
int FuzzRequestReplies(ReplyGroup group, const std::uint8_t* data, std::size_t size) {
    PrivateFolder();
    std::vector<const Routine*> routines;
    for (const Entry& entry : Routines()) {
        if (entry.group == group) {
            routines.push_back(&entry.routine);
        }
    }
    CFuzzInput input(data, size);
    // The group needs at least one entry in the table: TakeIndex gives 0 for an empty list, and
    // there would be no element 0 to read.
    const Routine& routine = *routines[input.TakeIndex(routines.size())];
    // Bit 0 sets the server extension, bit 1 takes the rest of the input as raw wire bytes; the
    // other bits have no effect.
    const std::uint8_t flags = input.TakeByte();
    // Taken even when the chosen routine has no use for it, so the layout is the same for all
    // routines. A byte of 10 gives 2 items.
    const std::size_t items = input.TakeByte() % 8;
    std::string wire;
    if ((flags & 2) != 0) {
        // The header comes from the input too, so the lengths it announces may disagree with the
        // bytes that follow.
        wire = input.TakeRest();
    } else {
        // A matching header is built here, so the fuzzer's bytes get past the framing and reach
        // the routine's own reads. A body of 5 bytes gives the words 5, 5 and 0, then the body: 17
        // bytes on the wire.
        const std::string body = input.TakeRest();
        PutWord(wire, static_cast<std::uint32_t>(body.size()));
        PutWord(wire, static_cast<std::uint32_t>(body.size()));
        // The flag word: 0 marks the body as not compressed, which is why both length words above
        // are equal.
        PutWord(wire, 0);
        wire += body;
    }

    CMemoryChannel channel(wire);
    CReceiveBuffer receive;
    CSendBuffer send;
    // Requests go out uncompressed: compressing them would only cost time here.
    send.TempFiles().Init(false, 0, "");
    receive.TempFiles().Init(false, 0, "");
    CServerRequest server;
    // The server is given pointers to these locals. They are declared before it, so they are
    // destroyed after it.
    server.Bind(&channel, &receive, &send);
    server.SetServerExtension((flags & 1) != 0);
    Run run{server, items};
    // Only this exception type is an accepted outcome; any other leaves the function and counts as
    // a failure of the run.
    try {
        routine(run);
    } catch (const CCancelableSocketBufferException&) {
        // The request ends with 12008.
    }
    return 0;
}

}  // namespace qst::fuzz
