// Tests of the listing and status requests (3, 59, 101, 70, 71, 21-25, 37, 52, 66, 67/100,
// 68), their session wrappers, and the walks over tree replies.
//
// Against the test server, one row per command sends through the real client and checks
// both the request bytes the server logged and what the client decoded, with and without
// the server's extension and with the session 8 hours ahead of the server. A scripted peer
// on a socket pair stands in where a reply must be shaped by hand: lists a reply cannot
// hold or holds only in part, and what a refused request does to its record's lists.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "client/net/ListingRecords.h"
#include "client/net/MessageBuffer.h"
#include "client/net/ServerRequest.h"
#include "client/net/ServerTreeWalk.h"
#include "client/net/SocketChannel.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace qst {
namespace {

using test::Bytes;
using test::FromHex;
using test::ToHex;

// ---- Walks over tree links ----

struct Link {
    // A link is a position in the same vector, so the order of the rows in a test is the numbering
    // of its items. -1 ends a chain; the cases below treat other negative values as malformed.
    const char* name;
    std::int32_t firstFile;
    std::int32_t firstSubProject;
    std::int32_t nextSibling;
};

// Sets only the name and the three links. Whether an item is a file or a project can thus be told
// only from the link that reaches it, which is how the walks have to tell it.
CServerItemInfoArray ServerItems(const std::vector<Link>& links) {
    CServerItemInfoArray items;
    for (const Link& link : links) {
        CServerItemInfo item;
        item.name = link.name;
        item.firstFile = link.firstFile;
        item.firstSubProject = link.firstSubProject;
        item.nextSibling = link.nextSibling;
        items.push_back(item);
    }
    return items;
}

// Builds the other reply's record from the same links, so that one table of cases can run through
// both sets of walk functions.
CSubItemInfoArray SubItems(const std::vector<Link>& links) {
    CSubItemInfoArray items;
    for (const Link& link : links) {
        CSubItemInfo item;
        item.name = link.name;
        item.firstFile = link.firstFile;
        item.firstSubProject = link.firstSubProject;
        item.nextSibling = link.nextSibling;
        items.push_back(item);
    }
    return items;
}

// A walk takes the first-file or first-sub-project link of its start item and then follows
// nextSibling until -1. From item 0 of the tree below, files give 1, then 2, and projects give 3,
// then 4. Item 5 hangs below item 3, so it is found only with 3 as the start.
TEST(ServerTreeWalk, OneLevelFollowsCheckedLinks) {
    // A project with two files and two sub-projects, the first of which has a file.
    const std::vector<Link> tree = {
        {"Proj", 1, 3, -1}, {"a", -1, -1, 2},     {"b", -1, -1, -1},
        {"Sub", 5, -1, 4},  {"Sub2", -1, -1, -1}, {"c", -1, -1, -1},
    };
    struct Case {
        const char* name;
        std::vector<Link> links;
        // Passed on as it is, also when it is no valid index: the last case starts at 6 in a list
        // whose last item is 5.
        std::int32_t start;
        bool projects;  // else files
        // What the walk adds, in chain order, without the element that is in the vector
        // beforehand. Left empty in the failing cases, where nothing may be added.
        std::vector<std::int32_t> expected;
        const char* error;  // empty when the walk succeeds
    };
    // The messages name the item whose link is wrong first and its target second. With 1 -> 2 -> 1
    // the wrong link is the one item 2 holds, so the text says that item 2 leads back to item 1.
    // The start counts as visited too, so a sibling link to 0 is caught in the same way.
    const Case cases[] = {
        {"sub-projects in chain order", tree, 0, true, {3, 4}, ""},
        {"files in chain order", tree, 0, false, {1, 2}, ""},
        {"a file chain below a sub-project", tree, 3, false, {5}, ""},
        {"no children adds nothing", tree, 4, true, {}, ""},
        {"a link past the list",
         {{"Proj", 1, -1, -1}, {"a", -1, -1, 9}},
         0,
         false,
         {},
         "Malformed reply: item 1 links to item 9, outside the list of 2 items."},
        {"a negative link other than the end",
         {{"Proj", -2, -1, -1}},
         0,
         false,
         {},
         "Malformed reply: item 0 links to item -2, outside the list of 1 items."},
        {"siblings that loop",
         {{"Proj", 1, -1, -1}, {"a", -1, -1, 2}, {"b", -1, -1, 1}},
         0,
         false,
         {},
         "Malformed reply: the links of item 2 lead back to item 1."},
        {"a sibling of itself",
         {{"Proj", -1, 1, -1}, {"Sub", -1, -1, 1}},
         0,
         true,
         {},
         "Malformed reply: the links of item 1 lead back to item 1."},
        {"a chain back to the start",
         {{"Proj", -1, 1, -1}, {"Sub", -1, -1, 0}},
         0,
         true,
         {},
         "Malformed reply: the links of item 1 lead back to item 0."},
        {"a start outside the list",
         tree,
         6,
         true,
         {},
         "Malformed reply: the walk starts at item 6, outside the list of 6 items."},
    };
    for (const Case& c : cases) {
        const CServerItemInfoArray serverItems = ServerItems(c.links);
        const CSubItemInfoArray subItems = SubItems(c.links);
        // The same links through the walks of both kinds of reply.
        for (const bool sub : {false, true}) {
            const std::string label = std::string(c.name) + (sub ? " (sub-items)" : "");
            // One element is there before the call, so the final comparison shows both that a walk
            // appends instead of replacing and that a failed walk leaves the vector as it was.
            std::vector<std::int32_t> indices = {42};
            std::string message = "untouched";
            int status = 0;
            if (sub) {
                status = c.projects
                             ? CollectSubItemProjectIndices(c.start, indices, subItems, message)
                             : CollectSubItemFileIndices(c.start, indices, subItems, message);
            } else {
                status = c.projects
                             ? CollectTreeProjectIndices(c.start, indices, serverItems, message)
                             : CollectTreeFileIndices(c.start, indices, serverItems, message);
            }
            std::vector<std::int32_t> expected = {42};
            if (*c.error == '\0') {
                EXPECT_EQ(status, 0) << label << ": " << message;
                // A walk writes the message only when it fails. A caller can therefore keep an
                // earlier text, such as the server's "Completed", across a walk that succeeds.
                EXPECT_EQ(message, "untouched") << label;
                expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            } else {
                // Broken links are reported with the same status as a reply that cannot be
                // decoded, so callers have one failure to handle for a malformed reply.
                EXPECT_EQ(status, kStatusThreadOrBufferError) << label;
                EXPECT_EQ(message, c.error) << label;
            }
            // In the case of the looping siblings, items 1 and 2 are passed before the bad link is
            // seen. Their indices must still not show up here, so a walk may hand over its result
            // only once the whole chain has been checked.
            EXPECT_EQ(indices, expected) << label << ": nothing appended on a failure";
        }
    }
}

// Unlike the walks, CheckTreeLinks looks at the whole list, including items that cannot be reached
// from item 0. An item that nothing links to is accepted as a further root, as the case with two
// roots shows.
TEST(ServerTreeWalk, WholeListMustFormATree) {
    struct Case {
        const char* name;
        std::vector<Link> links;
        const char* error;
    };
    // Counting the links to an item is not enough. In the loop away from the root, item 1 links to
    // 2 and 2 back to 1, so each is linked to exactly once and only following the links reveals
    // the loop. In the case before it, both links of item 0 point to item 1, which the count does
    // find.
    const Case cases[] = {
        {"a tree", {{"P", 1, 2, -1}, {"a", -1, -1, -1}, {"S", -1, -1, -1}}, ""},
        {"two roots", {{"P", 1, -1, -1}, {"a", -1, -1, -1}, {"Q", -1, -1, -1}}, ""},
        {"an empty list", {}, ""},
        {"one item linked twice",
         {{"P", 1, 1, -1}, {"a", -1, -1, -1}},
         "Malformed reply: item 1 is linked to more than once."},
        {"a loop away from the root",
         {{"P", -1, -1, -1}, {"S", -1, 2, -1}, {"T", -1, -1, 1}},
         "Malformed reply: the links of item 1 loop."},
        {"an item its own child",
         {{"P", -1, -1, -1}, {"S", -1, 1, -1}},
         "Malformed reply: the links of item 1 loop."},
        {"a link past the list",
         {{"P", 3, -1, -1}},
         "Malformed reply: item 0 links to item 3, outside the list of 1 items."},
    };
    for (const Case& c : cases) {
        for (const bool sub : {false, true}) {
            std::string message = "untouched";
            // The overload is chosen by the type of the array, so both kinds of reply get the same
            // check with the same texts.
            const int status = sub ? CheckTreeLinks(SubItems(c.links), message)
                                   : CheckTreeLinks(ServerItems(c.links), message);
            if (*c.error == '\0') {
                EXPECT_EQ(status, 0) << c.name << ": " << message;
            } else {
                EXPECT_EQ(status, kStatusThreadOrBufferError) << c.name;
                EXPECT_EQ(message, c.error) << c.name;
            }
        }
    }
}

// JoinLocalItemPath turns one name from the server into one path component below a local folder.
// The name has to stay a single component: separators, "." and "..", control characters and the
// empty name are refused, while spaces and longer runs of dots are kept as they are.
TEST(ServerTreeWalk, ServerNamesBecomeLocalNamesOnlyWhenSafe) {
    struct Case {
        const char* label;
        std::string folder;
        // A std::string and not a plain pointer, because one case holds a NUL in the middle; a
        // const char* would end the name there and the case would test just "a".
        std::string name;
        std::string path;  // empty: refused
    };
    // The conversion goes byte by byte from Windows-1252. The byte E9 is U+00E9 and becomes C3 A9
    // on disk. A name that already holds C3 A9 is read as two characters, U+00C3 and U+00A9, and
    // becomes C3 83 C2 A9; it is not recognised as UTF-8 and passed through.
    const Case cases[] = {
        {"plain", "/work/r", "a.txt", "/work/r/a.txt"},
        {"folder with a slash", "/work/r/", "a.txt", "/work/r/a.txt"},
        {"the root folder", "/", "a.txt", "/a.txt"},
        {"dots in a longer name", "/r", "...", "/r/..."},
        // The server's names are Windows-1252; on disk they are UTF-8.
        {"spaces and non-ASCII", "/r", " caf\xE9 .txt", "/r/ caf\xC3\xA9 .txt"},
        {"UTF-8 bytes are two characters", "/r", "caf\xC3\xA9", "/r/caf\xC3\x83\xC2\xA9"},

        {"empty", "/r", "", ""},
        {"dot", "/r", ".", ""},
        {"parent", "/r", "..", ""},
        {"a slash", "/r", "../../etc/passwd", ""},
        {"a backslash", "/r", "..\\x", ""},
        {"a newline", "/r", "a\nb", ""},
        {"a NUL", "/r", std::string("a\0b", 3), ""},
        {"DEL", "/r", "a\x7F", ""},
        {"no folder", "", "a.txt", ""},
    };
    for (const Case& c : cases) {
        // A value no case expects, so that a refused name can be seen to leave the output path
        // alone.
        std::string path = "kept";
        std::string message;
        const int status = JoinLocalItemPath(c.folder, c.name, path, message);
        if (c.path.empty()) {
            EXPECT_EQ(status, kStatusPathNotFound) << c.label;
            EXPECT_EQ(path, "kept") << c.label;
            EXPECT_FALSE(message.empty()) << c.label;
            // Holds for the name with a newline as well: the message quotes the name, so it has to
            // escape such bytes to stay on one line.
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.label << ": one line";
        } else {
            EXPECT_EQ(status, 0) << c.label << ": " << message;
            EXPECT_EQ(path, c.path) << c.label;
        }
        // A host is handed the same names a local folder would take.
        if (!c.folder.empty()) {
            // The case without a folder is left out because it fails for the folder's sake; its
            // name, "a.txt", is a good one and would pass this check.
            EXPECT_EQ(CheckServerItemName(c.name, message), !c.path.empty()) << c.label;
        }
    }
    std::string path;
    std::string message;
    // The system's limit holds for the name on disk, where a euro sign takes three bytes.
    EXPECT_EQ(JoinLocalItemPath("/r", std::string(85, '\x80'), path, message), 0) << message;
    // "/r/" takes 3 bytes, and each 0x80, the euro sign in Windows-1252, becomes three bytes in
    // UTF-8: 85 * 3 = 255, just at the limit. One more sign makes 258 and is refused, although the
    // name as sent has only 86 bytes.
    EXPECT_EQ(path.size(), 3 + 255u);
    EXPECT_EQ(JoinLocalItemPath("/r", std::string(86, '\x80'), path, message), kStatusPathNotFound);
    // The newline byte must appear in the message as the four characters \x0A, so that a user can
    // see what was wrong with the name.
    EXPECT_NE(JoinLocalItemPath("/r", "a\nb", path, message), 0);
    EXPECT_EQ(message,
              "The name \"a\\x0Ab\" from the server cannot be a local file or folder name.");
}

// The walk lists a project's files first, then each sub-project followed by all that lies below
// it, before going on to the next sibling. That gives 1, 2, 3, 5, 6, 4 for this list. A name that
// cannot be used locally spoils only its own entry, and a refused project is not entered, so item
// 7 does not appear at all.
TEST(ServerTreeWalk, LocalItemsOfATreeFailItemByItem) {
    const CServerItemInfoArray items = ServerItems({
        {"Proj", 1, 3, -1},          // 0
        {"a.txt", -1, -1, 2},        // 1
        {"..", -1, -1, -1},          // 2: a file that would climb out
        {"Sub", 5, 6, 4},            // 3
        {"bad\nname", 7, -1, -1},    // 4: a project that cannot be a folder
        {"b.txt", -1, -1, -1},       // 5
        {"Deep", -1, -1, -1},        // 6
        {"hidden.txt", -1, -1, -1},  // 7: below the refused project
    });
    std::vector<CTreeLocalItem> out;
    std::string message;
    // The call as a whole succeeds although two of the items cannot be made locally; their failure
    // is in their entries. The start project is not listed itself: its paths are the two given by
    // the caller.
    ASSERT_EQ(CollectTreeLocalItems(items, 0, "$/Proj", "/w", out, message), 0) << message;
    struct Expected {
        std::int32_t index;
        bool project;
        const char* serverPath;
        // Empty for a refused item, while its server path is still filled in, so that the caller
        // can say which item it was.
        const char* localPath;
        int status;
    };
    const Expected expected[] = {
        {1, false, "$/Proj/a.txt", "/w/a.txt", 0},
        {2, false, "$/Proj/..", "", kStatusPathNotFound},
        {3, true, "$/Proj/Sub", "/w/Sub", 0},
        {5, false, "$/Proj/Sub/b.txt", "/w/Sub/b.txt", 0},
        {6, true, "$/Proj/Sub/Deep", "/w/Sub/Deep", 0},
        {4, true, "$/Proj/bad\nname", "", kStatusPathNotFound},
    };
    // Has to stop the test when the sizes differ, since the loop below indexes the expected array
    // with positions of the result.
    ASSERT_EQ(out.size(), std::size(expected));
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].index, expected[i].index) << i;
        EXPECT_EQ(out[i].project, expected[i].project) << i;
        EXPECT_EQ(out[i].serverPath, expected[i].serverPath) << i;
        EXPECT_EQ(out[i].localPath, expected[i].localPath) << i;
        EXPECT_EQ(out[i].status, expected[i].status) << i;
        // An entry has a text exactly when its status is not 0.
        EXPECT_EQ(out[i].message.empty(), expected[i].status == 0) << i;
    }

    // From the root project "$/" the server paths do not double the slash.
    out.clear();
    // Item 3 now stands for the root project. Its first entry is its file, item 5, and both "$/"
    // and "/" already end in a slash, so no second one may be put before "b.txt".
    ASSERT_EQ(CollectTreeLocalItems(items, 3, "$/", "/", out, message), 0) << message;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].serverPath, "$/b.txt");
    EXPECT_EQ(out[0].localPath, "/b.txt");

    // A loop anywhere on the way appends nothing.
    CServerItemInfoArray looped = items;
    // Item 6 now names its own parent as its sub-project, which makes the way 0 -> 3 -> 6 -> 3.
    // The loop runs down through levels and not along siblings, so checking each sibling chain by
    // itself would not find it.
    looped[6].firstSubProject = 3;
    out.clear();
    // In the order of the walk, items 1, 2, 3, 5 and 6 come before the bad link. The output must
    // stay empty all the same, so that a caller does not start on a tree that turns out to be
    // malformed.
    EXPECT_EQ(CollectTreeLocalItems(looped, 0, "$/Proj", "/w", out, message),
              kStatusThreadOrBufferError);
    EXPECT_EQ(message, "Malformed reply: the links of item 6 lead back to item 3.");
    EXPECT_TRUE(out.empty());
}

TEST(ServerTreeWalk, ADeepTreeStopsWhereLocalPathsEnd) {
    // Each project the only sub-project of the one before, with one file. The paths of
    // such a tree grow with its depth; the walk stops descending where a local path could
    // no longer be made, so neither the paths nor the walk grow without bound.
    constexpr std::int32_t kDepth = 5000;
    // Project i is item 2 * i and its file is the item after it, so the first sub-project of
    // project i is item 2 * i + 2.
    CServerItemInfoArray items(2 * kDepth);
    for (std::int32_t i = 0; i < kDepth; ++i) {
        CServerItemInfo& project = items[static_cast<std::size_t>(2 * i)];
        project.name = "p";
        project.firstFile = 2 * i + 1;
        // The last project, i = 4999, has no next one: its link would be 10000, just past the
        // list, and the walk would then fail as malformed instead of stopping at the path length.
        project.firstSubProject = i + 1 < kDepth ? 2 * i + 2 : kNoItemLink;
        // The links of the file keep their defaults, so this relies on a fresh record having no
        // links.
        items[static_cast<std::size_t>(2 * i + 1)].name = "f";
    }
    std::vector<CTreeLocalItem> out;
    std::string message;
    ASSERT_EQ(CollectTreeLocalItems(items, 0, "$/", "/w", out, message), 0) << message;
    ASSERT_FALSE(out.empty());
    // Each level adds two entries, a file and a project, and two bytes to the path, "/p". The
    // number of entries therefore grows in step with the path length and ends near the same limit.
    // A walk without the stop would give 9999 entries: 5000 files and the 4999 projects below the
    // start.
    EXPECT_LT(out.size(), static_cast<std::size_t>(PATH_MAX));
    for (const CTreeLocalItem& item : out) {
        EXPECT_LT(item.localPath.size(), static_cast<std::size_t>(PATH_MAX));
    }
    // Files come before sub-projects, so the last entry is the project at which the walk gave up.
    // It is reported with its reason instead of being dropped silently, so the caller learns that
    // the tree goes on below it.
    EXPECT_TRUE(out.back().project);
    EXPECT_EQ(out.back().status, kStatusPathNotFound);
    EXPECT_NE(out.back().message.find("would be too long"), std::string::npos);
}

// ---- A scripted peer ----

// The big-endian fields of a reply, written by hand.
class Wire {
public:
    // Writes the highest byte first by shifting by 24, 16, 8 and 0 bits: 59 becomes 00 00 00 3B.
    // The value is made unsigned before the shift so that the bits of a negative number are taken
    // as they are; -1 becomes FF FF FF FF.
    Wire& Int(std::int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_bytes.push_back(
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
        }
        return *this;
    }
    // A flag takes four bytes on the wire, not one. Single bytes are written with Byte(), as for a
    // request's code and the kinds in the reply to 25.
    Wire& Bool(bool value) { return Int(value ? 1 : 0); }
    Wire& Byte(std::uint8_t value) {
        m_bytes.push_back(value);
        return *this;
    }
    // The length in bytes goes first and no terminator follows: "$/W" is 00 00 00 03 24 2F 57, and
    // an empty text is four zero bytes.
    Wire& Str(const std::string& text) {
        Int(static_cast<std::int32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Whole days of the OLE date, counted from 30 December 1899, followed by the milliseconds into
    // that day. Noon on 1 February 2024 is 45323 and 43200000.
    Wire& Date(std::int32_t days, std::int32_t milliseconds) { return Int(days).Int(milliseconds); }
    // Adds the bytes without a length, for digests of fixed size and for parts that were encoded
    // before.
    Wire& Raw(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The reply header of every command.
    Wire& Header(std::int32_t status = 0, const std::string& message = "Completed") {
        // With the default arguments this takes 4 + 4 + 9 = 17 bytes. The truncation faults
        // further down count their offsets from the start of the body, so they include these 17.
        return Int(status).Str(message);
    }
    // Returns a reference into this object. After a chain on a temporary Wire, the bytes have to
    // be copied or used within the same statement, as the tests here do.
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// The client's end of a socket pair with its buffers, and the far end answering one
// scripted reply per request.
class ScriptedPeer {
public:
    // The checks are EXPECT and not ASSERT because ASSERT returns from the function, which a
    // constructor does not allow.
    ScriptedPeer() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_near.Attach(fds[0]);
        m_far.Attach(fds[1]);
        m_receive.TempFiles().Init(false, 0, "");
        m_send.TempFiles().Init(false, 0, "");
    }

    // Queues the reply body; the socket holds it until the client reads it.
    void Answer(const Bytes& body) {
        // The frame has three header words before the body: the length twice and a zero. Request()
        // below demands the same zero of a plain frame coming from the client.
        const std::int32_t length = static_cast<std::int32_t>(body.size());
        const std::int32_t words[3] = {length, length, 0};
        // The reply is written before the client has sent or read anything, and on the same
        // thread. It therefore has to fit in the socket's buffer; a body too large for it would
        // block here with nobody reading.
        ASSERT_EQ(m_far.WriteHeader(words), 0);
        if (!body.empty()) {
            ASSERT_EQ(m_far.SendAll(body.data(), body.size()), 0);
        }
    }

    // The body of the request the client sent.
    Bytes Request() {
        std::int32_t words[3] = {};
        // The length is checked for a negative value before it is used as a size; cast to size_t,
        // -1 would ask for an enormous body.
        if (m_far.ReadHeader(words) != 0 || words[2] != 0 || words[0] < 0) {
            // ADD_FAILURE records the failure and lets the function go on to return a value; an
            // ASSERT could not be used in a function that returns Bytes.
            ADD_FAILURE() << "no plain request frame";
            return {};
        }
        Bytes body(static_cast<std::size_t>(words[0]));
        EXPECT_EQ(m_far.RecvAll(body.data(), body.size()), 0);
        return body;
    }

    // Points a record at the client's end, as the session would.
    void Fill(SessionRequest& request, bool extension) {
        // The record gets plain pointers to members of this peer, so the peer has to live as long
        // as the record is run. The tests declare the peer first for that reason.
        request.channel = &m_near;
        request.receiveBuffer = &m_receive;
        request.sendBuffer = &m_send;
        request.serverExtension = extension;
    }

private:
    CSocketChannel m_near;
    CSocketChannel m_far;
    CReceiveBuffer m_receive;
    CSendBuffer m_send;
};

// Counts up from the first value, so that bytes shifted or swapped by a decoder would show:
// Digest16(0) is 00 01 02 up to 0F.
Bytes Digest16(std::uint8_t first) {
    Bytes digest(16);
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<std::uint8_t>(first + i);
    }
    return digest;
}

// A record whose only field of note is its name.
template <typename Item>
Item Named(const char* name) {
    Item item;
    item.name = name;
    return item;
}

// What a request does with its lists when the server refuses, or when the reply cannot
// hold what it announces: 3, 59, 101, 70, 71, 21, 22 and 37 have emptied theirs; 25 and
// the in/out lists of 66, 67 and 68 keep what they held; a list read only in part is never
// handed over.
TEST(ListingRequests, RefusalsAndShortRepliesLoseNothing) {
    struct Case {
        const char* name;
        // A record whose lists hold one stale element each (or, for in/out lists, the items
        // sent), or an empty one.
        std::function<std::unique_ptr<SessionRequest>(bool stale)> make;
        // The record's lists and the outputs beside them, as text.
        std::function<std::string(const SessionRequest&)> lists;
        // True when the request clears its lists before it looks at the reply, so that after any
        // failure the record looks like one made without the stale element. False when a failure
        // has to leave the lists with what they held.
        bool emptiedFirst;
        // One reply element: the reply announces two and holds one. Empty for the in/out
        // lists, whose replies have no count.
        Bytes oneElement;
    };
    // Joins the names with a mark after each, so that an empty list and a list of one empty name
    // give different texts. The lambda is generic because the records have different types that
    // share only the name field.
    auto names = [](const auto& items) {
        std::string text;
        for (const auto& item : items) {
            text += item.name + ";";
        }
        return text;
    };
    auto texts = [](const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) {
            text += item + ";";
        }
        return text;
    };
    // The element is complete, with every field present. A reply that announces two of them thus
    // breaks off only after one was read in full, which is the case in which a half-filled list
    // could slip into the record.
    const Bytes versionItem = Wire()
                                  .Str("a")
                                  .Bool(false)
                                  .Int(1)
                                  .Raw(Digest16(0))
                                  .Str("")
                                  .Int(0)
                                  .Bool(false)
                                  .Bool(false)
                                  .Get();
    // Serves both 59 and 101, whose replies use the same item. It is the form without the
    // extension, matching the false that the loop below passes to Fill().
    const Bytes serverItem =
        Wire().Str("a").Bool(false).Date(1, 0).Str("").Int(0).Int(0).Int(-1).Int(-1).Int(-1).Get();
    const Case cases[] = {
        {"3",
         [](bool stale) {
             auto r = std::make_unique<ListSubItemsRequest>();
             if (stale) {
                 r->items.push_back(Named<CSubItemInfo>("stale"));
             }
             return r;
         },
         [=](const SessionRequest& r) {
             return names(dynamic_cast<const ListSubItemsRequest&>(r).items);
         },
         true, Wire().Str("a").Bool(false).Int(-1).Int(-1).Int(-1).Get()},
        {"59",
         [](bool stale) {
             auto r = std::make_unique<ProjectTreeRequest>();
             if (stale) {
                 r->items.push_back(Named<CServerItemInfo>("stale"));
             }
             return r;
         },
         [=](const SessionRequest& r) {
             return names(dynamic_cast<const ProjectTreeRequest&>(r).items);
         },
         true, serverItem},
        {"101",
         [](bool stale) {
             auto r = std::make_unique<CheckedOutItemsRequest>();
             if (stale) {
                 r->items.push_back(Named<CServerItemInfo>("stale"));
             }
             return r;
         },
         [=](const SessionRequest& r) {
             return names(dynamic_cast<const CheckedOutItemsRequest&>(r).items);
         },
         true, serverItem},
        {"70",
         [](bool stale) {
             auto r = std::make_unique<FilesAtVersionRequest>();
             if (stale) {
                 r->items.push_back(Named<CProjectVersionItem>("stale"));
             }
             return r;
         },
         [=](const SessionRequest& r) {
             return names(dynamic_cast<const FilesAtVersionRequest&>(r).items);
         },
         true, versionItem},
        {"71",
         [](bool stale) {
             auto r = std::make_unique<FilesAtDateRequest>();
             if (stale) {
                 r->items.push_back(Named<CProjectVersionItem>("stale"));
             }
             return r;
         },
         [=](const SessionRequest& r) {
             return names(dynamic_cast<const FilesAtDateRequest&>(r).items);
         },
         true, versionItem},
        {"21",
         [](bool stale) {
             auto r = std::make_unique<CheckOutStatusRequest>();
             // Set in both forms of the record, so the expected text ends in " 5" either way. The
             // entries are emptied on a failure but the number beside them must stay, since the
             // reply never got as far as a new one.
             r->number = 5;
             if (stale) {
                 r->entries.push_back(Named<CCheckOutStatusEntry>("stale"));
             }
             return r;
         },
         [=](const SessionRequest& r) {
             const auto& record = dynamic_cast<const CheckOutStatusRequest&>(r);
             return names(record.entries) + " " + std::to_string(record.number);
         },
         true, Wire().Str("a").Str("$/P").Str("u").Date(1, 0).Int(1).Str("").Get()},
        {"22",
         [](bool stale) {
             auto r = std::make_unique<SharingProjectsRequest>();
             if (stale) {
                 r->projects.push_back("stale");
             }
             return r;
         },
         [=](const SessionRequest& r) {
             return texts(dynamic_cast<const SharingProjectsRequest&>(r).projects);
         },
         true, Wire().Str("$/X").Get()},
        {"25",
         [](bool stale) {
             auto r = std::make_unique<DeletedItemsRequest>();
             if (stale) {
                 r->names.push_back("stale");
                 // The two lists of 25 belong together by position, so both get an element and
                 // both are compared: after a failure the record must still show "stale;" and a
                 // count of 1.
                 r->kinds.push_back(9);
             }
             return r;
         },
         [=](const SessionRequest& r) {
             const auto& record = dynamic_cast<const DeletedItemsRequest&>(r);
             return texts(record.names) + " " + std::to_string(record.kinds.size());
         },
         false, Wire().Str("a").Byte(1).Get()},
        {"37",
         [](bool stale) {
             auto r = std::make_unique<WebProjectsRequest>();
             if (stale) {
                 r->projects.push_back("stale");
                 r->texts.push_back("stale too");
             }
             return r;
         },
         [=](const SessionRequest& r) {
             const auto& record = dynamic_cast<const WebProjectsRequest&>(r);
             return texts(record.projects) + " " + texts(record.texts);
         },
         true, Wire().Str("$/W").Str("w").Get()},
        {"66",
         [](bool) {
             auto r = std::make_unique<CheckItemsExistRequest>();
             // All flags are true and the item is described as changed if one of the four the
             // reply would set is not, so clearing the answers before reading would be noticed.
             r->items.push_back({"$/P/a", true, true, true, true, true});
             return r;
         },
         [](const SessionRequest& r) {
             // at() throws when the list has been emptied, which makes the test fail cleanly where
             // an index would read past the end.
             const CItemExistsEntry& item =
                 dynamic_cast<const CheckItemsExistRequest&>(r).items.at(0);
             return item.path + (item.exists && item.deletedCopy && item.typeExcluded && item.flag4
                                     ? " as sent"
                                     : " changed");
         },
         false,
         {}},
        {"67",
         [](bool) {
             auto r = std::make_unique<FilesInfoRequest>();
             r->items.resize(1);
             // The path is what the request sends; version and itemMessage are values the reply
             // would overwrite. All three are compared afterwards.
             r->items[0].path = "$/P/a";
             r->items[0].version = 4;
             r->items[0].itemMessage = "as sent";
             return r;
         },
         [](const SessionRequest& r) {
             const CServerFileInfo& item = dynamic_cast<const FilesInfoRequest&>(r).items.at(0);
             return item.path + " " + std::to_string(item.version) + " " + item.itemMessage;
         },
         false,
         {}},
        {"68",
         [](bool) {
             auto r = std::make_unique<FilesStatusRequest>();
             r->items.resize(1);
             r->items[0].path = "$/P/a";
             r->items[0].checkOutProject = "as sent";
             return r;
         },
         [](const SessionRequest& r) {
             const CServerFileStatus& item = dynamic_cast<const FilesStatusRequest&>(r).items.at(0);
             return item.path + " " + item.checkOutProject;
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        // The expected texts are taken from fresh records, not written out: a stale one for lists
        // that are kept, an empty one for lists that are cleared. For 21 this gives "stale; 5" and
        // " 5".
        const std::string kept = c.lists(*c.make(true));
        const std::string expected = c.emptiedFirst ? c.lists(*c.make(false)) : kept;
        struct Reply {
            const char* what;
            Bytes body;
            RequestResult result;  // an empty message: any text
        };
        // A refusal consists of the header alone. The request must take over the status 5 and its
        // text without trying to read a list behind them.
        std::vector<Reply> replies = {
            {"a refusal", Wire().Header(5, "Refused").Get(), {5, "Refused"}},
        };
        // The replies to 66, 67 and 68 carry no count, because the client knows how many items it
        // sent. With one item sent, a reply that ends after the header is already one item short.
        if (c.oneElement.empty()) {
            replies.push_back({"a reply without its items",
                               Wire().Header().Get(),
                               {kStatusThreadOrBufferError, "Socket buffer error."}});
        } else {
            // No frame can hold this many elements, and the count has to be refused before memory
            // is set aside for it.
            replies.push_back({"a count past the frame",
                               Wire().Header().Int(0x7FFFFFFF).Get(),
                               {kStatusThreadOrBufferError,
                                "Malformed reply: a list count does not fit in the message."}});
            // The count is small and plausible here, and the data ends after the first element.
            // Only the status is compared; the empty message switches off the check of the text.
            replies.push_back({"two announced, one sent",
                               Wire().Header().Int(2).Raw(c.oneElement).Get(),
                               {kStatusThreadOrBufferError, ""}});
        }
        for (const Reply& reply : replies) {
            const std::string label = std::string(c.name) + ", " + reply.what;
            // A new peer for each reply, because a failed request may leave unread bytes behind,
            // which the next request on the same socket pair would take for its own reply.
            ScriptedPeer peer;
            std::unique_ptr<SessionRequest> request = c.make(true);
            peer.Fill(*request, false);
            // The reply has to be queued first: RequestThreadProc runs on this thread and would
            // otherwise wait for an answer that nobody can send.
            peer.Answer(reply.body);
            RequestThreadProc(*request);
            EXPECT_EQ(request->result.status, reply.result.status) << label;
            if (!reply.result.message.empty()) {
                EXPECT_EQ(request->result.message, reply.result.message) << label;
            }
            // Checked after every kind of failure, so that a request cannot clear its lists on a
            // refusal but leave a partly read list on a short reply, or the other way round.
            EXPECT_EQ(c.lists(*request), expected) << label;
        }
    }
}

TEST(ListingRequests, EdgeFormsOfLists) {
    // 66 with no items sends only the count, and reads nothing after the message.
    {
        ScriptedPeer peer;
        CheckItemsExistRequest request;
        peer.Fill(request, false);
        peer.Answer(Wire().Header().Get());
        EXPECT_EQ(RequestThreadProc(request), 0);
        EXPECT_EQ(request.result.status, 0) << request.result.message;
        // 0x42 is the code 66 in a single byte, and the count of zero follows in four.
        EXPECT_EQ(ToHex(peer.Request()), "4200000000");
    }
    // 21 reads its number after the last entry also when there is none, and a reply that
    // lacks it is malformed.
    for (const bool withNumber : {true, false}) {
        ScriptedPeer peer;
        CheckOutStatusRequest request;
        // Differs from the 8 in the reply, so that the two outcomes, taken from the reply or left
        // alone, can be told apart.
        request.number = 5;
        peer.Fill(request, true);
        Wire reply;
        // An empty list, so the number comes directly after the count. Without it the reply is
        // short by four bytes.
        reply.Header().Int(0);
        if (withNumber) {
            reply.Int(8);
        }
        peer.Answer(reply.Get());
        RequestThreadProc(request);
        EXPECT_EQ(request.result.status, withNumber ? 0 : kStatusThreadOrBufferError);
        // A reply without the number must not touch the record's own: it stays 5.
        EXPECT_EQ(request.number, withNumber ? 8 : 5);
        EXPECT_TRUE(request.entries.empty());
    }
}

// ---- Against the test server ----

// Two projects sharing a file, a file with two versions, a file checked out by the user, a
// deleted file, a web project and an excluded file type. Dates are in server time; the
// session runs 8 hours ahead of the server.
constexpr char kStoreFixture[] = R"({
  "users": {"alice": "pw", "bob": "b"},
  "databases": {"Main": {
    "projects": ["$/Proj/Sub", {"path": "$/Web", "date": "2024-01-01T00:00:00"}],
    "files": {
      "$/Proj/a.txt": {"versions": [
          {"text": "v1", "user": "alice", "date": "2024-01-01T00:00:00", "comment": "first"},
          {"text": "v22", "user": "bob", "date": "2024-03-01T00:00:00", "comment": "fix"}]},
      "$/Proj/b.bin": {"base64": "AAEC", "binary": true, "date": "2024-02-01T00:00:00",
                       "checkouts": [{"user": "alice", "date": "2024-04-01T12:00:00",
                                      "comment": "mine", "folder": "/home/alice/w",
                                      "computer": "ALICEPC"}]},
      "$/Proj/Sub/c.txt": {"versions": [{"text": "c", "date": "2024-02-15T00:00:00"}]},
      "$/Proj/old.txt": {"versions": [{"text": "old", "date": "2024-01-10T00:00:00"}]}},
    "shares": {"$/Web/a.txt": "$/Proj/a.txt"},
    "web_projects": {"$/Web": "/srv/www/site"},
    "deleted": [{"path": "$/Proj/old.txt", "date": "2024-04-15T00:00:00"}],
    "excluded_types": [".obj"]}}})";

// Sign and size as SetTimeZoneOffset() takes them: positive when the session is ahead of the
// server. Local() uses the same constant, so expected dates and session cannot drift apart.
constexpr float kZoneHours = 8.0F;

// Writes the fixture into the folder and points the server at it. The callers declare the folder
// before the server, so that it is destroyed after the server that uses it.
test::TestServerOptions StoreServer(const test::TempDir& folder, bool extension,
                                    std::vector<std::string> faults = {}) {
    test::TestServerOptions options;
    options.dataPath = folder.WriteFile("store.json", kStoreFixture);
    // The server's clock is fixed just after the latest date in the fixture, 15 April 2024, so
    // that nothing depends on the day the tests are run.
    options.extraArgs = {"--now", "2024-05-01T00:00:00", "--server-extension",
                         extension ? "1" : "0"};
    options.faults = std::move(faults);
    return options;
}

// Takes a server time and gives the time the session should show. An OLE date counts in days, so
// the offset is added as 8 / 24 of a day: Local(2024, 4, 1, 12) is 20:00 on 1 April.
platform::COleDateTime Local(int year, int month, int day, int hour = 0) {
    // Server midnight is 08:00 here.
    return platform::COleDateTime(year, month, day, hour, 0, 0) + kZoneHours / 24.0;
}

// The "raw" hex of the one logged request of a code, or a failure text.
std::string LoggedRaw(const test::TestServer& server, int code) {
    const std::vector<std::string> lines = test::RequestLines(server, code);
    // A request that was never sent or was sent twice gives a text in angle brackets. It cannot
    // equal any hex string, so the caller's comparison fails and prints the reason.
    if (lines.size() != 1) {
        return "<" + std::to_string(lines.size()) + " requests of code " + std::to_string(code) +
               ">";
    }
    const std::string key = "\"raw\": \"";
    const std::size_t start = lines[0].find(key);
    if (start == std::string::npos) {
        return "<no raw bytes logged>";
    }
    // The value is plain hex and holds no quote, so the next quote after the key ends it.
    const std::size_t end = lines[0].find('"', start + key.size());
    return lines[0].substr(start + key.size(), end - start - key.size());
}

std::string Hex(const Wire& wire) {
    return ToHex(wire.Get());
}

// What a test compares of a tree item, dates included.
struct ItemView {
    std::string name;
    platform::COleDateTime date;
    std::string users;
    std::int32_t state;
    std::int32_t version;
    std::string folder;
    std::string project;
    // Compares all fields at once, the date included. The stream operator below lets a failed
    // comparison print both lists in readable form instead of raw bytes.
    bool operator==(const ItemView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ItemView& view) {
    return out << view.name << " " << view.date.Format() << " users " << view.users << " state "
               << view.state << " version " << view.version << " folder " << view.folder
               << " project " << view.project;
}

std::vector<ItemView> Views(const CServerItemInfoArray& items) {
    std::vector<ItemView> views;
    for (const CServerItemInfo& item : items) {
        // Filled by position, so the order here has to follow the fields of ItemView. A new field
        // needs a place in the struct, here and in the stream operator.
        views.push_back({item.name, item.date, item.checkedOutUsers, item.checkOutState,
                         item.version, item.checkOutFolder, item.checkOutProject});
    }
    return views;
}

// One row per command: the wrapper's call with its checks of what it decoded, and the
// request bytes the server must have logged (written out field by field from the
// protocol, so the client's encoder is not their source).
TEST(ListingRequests, EveryCommandAgainstTheTestServer) {
    struct Row {
        const char* name;
        // Has to be different in every row, because LoggedRaw() accepts only a single request of a
        // code in the server's log.
        int code;
        // The whole body of the request, code byte included. It is the same for both runs, so the
        // extension must not change what the client sends.
        std::string requestHex;
        std::function<void(CQSTClientSession&, bool extension)> run;
    };
    // Runs a wrapper and insists on success.
    auto ok = [](int status, const std::string& message) {
        // The callers pass the wrapper's result and its message in one call. The message is taken
        // by reference, so it is read here after the wrapper has filled it; taken by value, it
        // might be copied before the wrapper ran.
        EXPECT_EQ(status, 0) << message;
        EXPECT_EQ(message, "Completed");
    };
    // Marks projects with a slash, so that one text shows order, names and kinds together.
    auto names = [](const auto& items) {
        std::string text;
        for (const auto& item : items) {
            text += item.name + (item.kind ? "/" : "") + " ";
        }
        return text;
    };
    // 67 and 100 ask the same about a text file, the user's checked-out binary file and a
    // missing one.
    auto filesInfoItems = [] {
        // The version stays 0 for the first two items and is 4 for the missing file. The binary
        // file has both request flags set, the others none.
        CServerFileInfoArray items(3);
        items[0].path = "$/Proj/a.txt";
        items[1].path = "$/Proj/b.bin";
        items[1].firstRequestFlag = true;
        items[1].secondRequestFlag = true;
        items[2].path = "$/Proj/none.txt";
        items[2].version = 4;
        return items;
    };
    // The two commands differ only in the code byte. After it come a zero, the count of 3, and for
    // each item its path, a flag, the version and the other flag.
    auto filesInfoHex = [](std::uint8_t code) {
        return Hex(Wire()
                       .Byte(code)
                       .Int(0)
                       .Int(3)
                       .Str("$/Proj/a.txt")
                       .Bool(false)
                       .Int(0)
                       .Bool(false)
                       .Str("$/Proj/b.bin")
                       .Bool(true)
                       .Int(0)
                       .Bool(true)
                       .Str("$/Proj/none.txt")
                       .Bool(false)
                       .Int(4)
                       .Bool(false));
    };
    // Starts from the items as sent and changes only what the reply should set. Everything not
    // named here, such as the version 4 of the missing file and the request flags, must therefore
    // come back unchanged.
    auto filesInfoExpected = [&](bool extended, bool extension) {
        CServerFileInfoArray expected = filesInfoItems();
        auto digest = [](const char* hex) {
            // The copy below does not check the length, so the hex text has to have no more than
            // 32 digits, which are 16 bytes.
            Digest value{};
            const Bytes bytes = FromHex(hex);
            std::copy(bytes.begin(), bytes.end(), value.begin());
            return value;
        };
        CServerFileInfo& a = expected[0];
        a.version = 2;
        a.replyNumber = 3;
        a.digest = digest("2783fe87cecc57e454ec164ba4089e69");
        a.secondReplyText = "bob";
        CServerFileInfo& b = expected[1];
        b.version = 1;
        b.checkedOutByUser = true;
        b.secondReplyFlag = true;
        b.replyNumber = 3;
        b.digest = digest("b95f67f61ebb03619622d798f45fc2d3");
        b.itemMessage = "alice";
        b.secondReplyText = "admin";
        CServerFileInfo& none = expected[2];
        // A missing file is a failure of this item alone: the request as a whole still reports 0
        // and "Completed", and the other two items are filled in. Callers have to look at each
        // item's status.
        none.itemStatus = 1;
        none.itemMessage = "No such file or version";
        // The project comes with the extended command alone, whereas folder and computer need both
        // that command and a server with the extension.
        if (extended) {
            b.checkOutProjects = "$/Proj";
            if (extension) {
                // In this record the folder is in extensionText2 and the computer in
                // extensionText1. In the entries of 21 below, it is the other way round.
                b.extensionText2 = "/home/alice/w";
                b.extensionText1 = "ALICEPC";
            }
        }
        return expected;
    };
    const std::vector<Row> rows = {
        {"3 sub-items", 3, Hex(Wire().Byte(3).Str("$/Proj").Bool(false)),
         [&](CQSTClientSession& session, bool) {
             CSubItemInfoArray items;
             // Starts as the opposite of what is expected, so the check after the call shows that
             // the wrapper has set it.
             bool cancelled = true;
             std::string message;
             ok(session.ListSubItems("$/Proj", false, items, cancelled, message), message);
             EXPECT_FALSE(cancelled);
             // The project itself first, then what lies directly in it.
             EXPECT_EQ(names(items), "Proj/ Sub/ a.txt b.bin ");
             std::vector<std::int32_t> projects;
             std::vector<std::int32_t> files;
             // The links in a real reply lead to the positions seen in the text above: Proj is 0,
             // Sub is 1, and the files are 2 and 3.
             EXPECT_EQ(CollectSubItemProjectIndices(0, projects, items, message), 0) << message;
             EXPECT_EQ(CollectSubItemFileIndices(0, files, items, message), 0) << message;
             EXPECT_EQ(projects, (std::vector<std::int32_t>{1}));
             EXPECT_EQ(files, (std::vector<std::int32_t>{2, 3}));
         }},
        {"59 project tree", 59, Hex(Wire().Byte(59).Str("$/Proj").Int(-1).Int(-1)),
         [&](CQSTClientSession& session, bool extension) {
             CServerItemInfoArray items;
             bool cancelled = true;
             std::string message;
             ok(session.GetProjectTree("$/Proj", -1, -1, items, cancelled, message), message);
             // Every date shifted into local time; the shared file shows state 2, the
             // checked-out one the user and state 3, with its folder and project from a
             // server with the extension.
             const std::string folder = extension ? "/home/alice/w" : "";
             const std::string project = extension ? "$/Proj" : "";
             // The server lists each project followed by its sub-projects and then its files. Proj
             // carries 15 April, the day old.txt was deleted in the fixture, and the deleted file
             // itself is not in the list. Sub has the date of its only file.
             const std::vector<ItemView> expected = {
                 {"Proj", Local(2024, 4, 15), "", 0, 6, "", ""},
                 {"Sub", Local(2024, 2, 15), "", 0, 2, "", ""},
                 {"c.txt", Local(2024, 2, 15), "", 0, 1, "", ""},
                 {"a.txt", Local(2024, 3, 1), "", 2, 2, "", ""},
                 {"b.bin", Local(2024, 2, 1), "alice", 3, 1, folder, project},
             };
             EXPECT_EQ(Views(items), expected);
             std::vector<CTreeLocalItem> local;
             // Starts at item 0, which stands for "$/Proj" itself and gets no entry of its own.
             ASSERT_EQ(CollectTreeLocalItems(items, 0, "$/Proj", "/w", local, message), 0)
                 << message;
             std::string paths;
             for (const CTreeLocalItem& item : local) {
                 paths += item.serverPath + " -> " + item.localPath + "; ";
             }
             // The order differs from that of the reply: the walk gives the files of a project
             // before its sub-projects, while c.txt precedes a.txt in the list above.
             EXPECT_EQ(paths,
                       "$/Proj/a.txt -> /w/a.txt; $/Proj/b.bin -> /w/b.bin; $/Proj/Sub -> /w/Sub; "
                       "$/Proj/Sub/c.txt -> /w/Sub/c.txt; ");
         }},
        {"101 checked-out items", 101, Hex(Wire().Byte(101).Str("$/Proj").Bool(true)),
         [&](CQSTClientSession& session, bool extension) {
             CServerItemInfoArray items;
             bool cancelled = true;
             std::string message;
             ok(session.GetCheckedOutItems("$/Proj", true, items, cancelled, message), message);
             // The project's zero date stays zero; the file's date is shifted.
             const std::vector<ItemView> expected = {
                 {"Proj", platform::COleDateTime(), "", 0, 6, "", ""},
                 {"b.bin", Local(2024, 2, 1), "alice", 3, 1, extension ? "/home/alice/w" : "",
                  extension ? "$/Proj" : ""},
             };
             EXPECT_EQ(Views(items), expected);
             // Protects the access to the first item below.
             ASSERT_EQ(items.size(), 2u);
             // A zero date means that there is none. Shifted like the others it would be 8 / 24,
             // about 0.33, and would be shown as a real time on 30 December 1899.
             EXPECT_EQ(items[0].date.GetValue(), 0.0);
         }},
        {"70 files at a version", 70, Hex(Wire().Byte(70).Str("$/Proj").Int(3).Bool(false).Int(0)),
         [&](CQSTClientSession& session, bool) {
             CProjectVersionItemArray items;
             bool cancelled = true;
             std::string message;
             ok(session.ListFilesAtVersion("$/Proj", 3, false, items, 0, cancelled, message),
                message);
             // At the project's third version a.txt was still at its first ("v1").
             CProjectVersionItem a;
             // Compared as a whole record, so fields not set here are expected at their defaults.
             // The digest must be that of the old content, not the one that 67 reports for version
             // 2.
             a.name = "a.txt";
             a.version = 1;
             const Bytes digest = FromHex("6654c734ccab8f440ff0825eb443dc7f");
             std::copy(digest.begin(), digest.end(), a.digest.begin());
             a.text = "alice";
             a.number = 2;
             EXPECT_EQ(items, CProjectVersionItemArray{a});
         }},
        {"71 files at a date", 71,
         // 20:00 here is noon at the server.
         Hex(Wire().Byte(71).Str("$/Proj").Date(45323, 43200000).Bool(false).Int(0)),
         [&](CQSTClientSession& session, bool) {
             CProjectVersionItemArray items;
             bool cancelled = true;
             std::string message;
             // The caller gives local time and the wrapper takes off the 8 hours before sending.
             // At noon on 1 February, a.txt is still at version 1, as its second version dates
             // from March.
             ok(session.ListFilesAtDate("$/Proj", platform::COleDateTime(2024, 2, 1, 20, 0, 0),
                                        false, items, 0, cancelled, message),
                message);
             // b.bin was added at the server's midnight; old.txt was not deleted yet.
             std::string text;
             for (const CProjectVersionItem& item : items) {
                 text += item.name + " " + std::to_string(item.version) + "; ";
             }
             EXPECT_EQ(text, "a.txt 1; b.bin 1; old.txt 1; ");
         }},
        {"21 check-out status", 21, Hex(Wire().Byte(21).Str("$/Proj/b.bin")),
         [&](CQSTClientSession& session, bool extension) {
             CCheckOutStatusEntryArray entries;
             // A value the server would not send, so that the 1 expected below must come from the
             // reply.
             int number = -5;
             bool cancelled = true;
             std::string message;
             ok(session.GetCheckOutStatus("$/Proj/b.bin", entries, number, cancelled, message),
                message);
             ASSERT_EQ(entries.size(), 1u);
             const CCheckOutStatusEntry& entry = entries[0];
             EXPECT_EQ(entry.name, "b.bin");
             EXPECT_EQ(entry.project, "$/Proj");
             EXPECT_EQ(entry.user, "alice");
             // 12:00 at the server, so 20:00 on the same day here.
             EXPECT_EQ(entry.date, Local(2024, 4, 1, 12));
             EXPECT_EQ(entry.version, 1);
             EXPECT_EQ(entry.comment, "mine");
             // Here the first text is the folder and the second the computer. Both stay empty when
             // the server lacks the extension.
             EXPECT_EQ(entry.extensionText1, extension ? "/home/alice/w" : "");
             EXPECT_EQ(entry.extensionText2, extension ? "ALICEPC" : "");
             EXPECT_EQ(number, 1);
         }},
        {"22 sharing projects", 22, Hex(Wire().Byte(22).Str("$/Proj/a.txt")),
         [&](CQSTClientSession& session, bool) {
             std::vector<std::string> projects;
             bool cancelled = true;
             std::string message;
             ok(session.GetSharingProjects("$/Proj/a.txt", projects, cancelled, message), message);
             // The answer includes the project named in the question, not just the others that
             // share the file.
             EXPECT_EQ(projects, (std::vector<std::string>{"$/Proj", "$/Web"}));
         }},
        {"23 file properties", 23, Hex(Wire().Byte(23).Str("$/Proj/a.txt")),
         [&](CQSTClientSession& session, bool) {
             CFileProperties properties;
             bool cancelled = true;
             std::string message;
             ok(session.GetFileProperties("$/Proj/a.txt", properties, cancelled, message), message);
             EXPECT_EQ(properties.fileType, "Text");
             EXPECT_EQ(properties.latestVersion, 2);
             EXPECT_EQ(properties.date, Local(2024, 3, 1));
             // The length in bytes of the latest text, "v22"; the first version had two.
             EXPECT_EQ(properties.size, 3);
             EXPECT_EQ(properties.comment, "fix");
         }},
        {"24 project properties", 24, Hex(Wire().Byte(24).Str("$/Proj")),
         [&](CQSTClientSession& session, bool) {
             CProjectProperties properties;
             bool cancelled = true;
             std::string message;
             ok(session.GetProjectProperties("$/Proj", properties, cancelled, message), message);
             // The counts cover what lies directly in the project: Sub, then a.txt and b.bin, with
             // old.txt as the one deleted file. The file c.txt in Sub is not counted.
             EXPECT_EQ(properties.subProjects, 1);
             EXPECT_EQ(properties.deletedSubProjects, 0);
             EXPECT_EQ(properties.files, 2);
             EXPECT_EQ(properties.deletedFiles, 1);
             EXPECT_EQ(properties.number, 6);
             EXPECT_EQ(properties.date, Local(2024, 4, 15));
             EXPECT_EQ(properties.text, "");
         }},
        {"25 deleted items", 25, Hex(Wire().Byte(25).Str("$/Proj")),
         [&](CQSTClientSession& session, bool) {
             // Both lists hold something beforehand. On success the wrapper replaces it; the test
             // of failures below checks that it stays when the request fails.
             std::vector<std::string> deleted{"stale"};
             std::vector<std::uint8_t> kinds{7};
             bool cancelled = true;
             std::string message;
             ok(session.GetDeletedItems("$/Proj", deleted, kinds, cancelled, message), message);
             EXPECT_EQ(deleted, std::vector<std::string>{"old.txt"});
             EXPECT_EQ(kinds, std::vector<std::uint8_t>{0});
         }},
        {"37 web projects", 37, Hex(Wire().Byte(37)),
         [&](CQSTClientSession& session, bool) {
             std::vector<std::string> projects;
             std::vector<std::string> texts;
             bool cancelled = true;
             std::string message;
             ok(session.GetWebProjects(projects, texts, cancelled, message), message);
             EXPECT_EQ(projects, std::vector<std::string>{"$/Web"});
             EXPECT_EQ(texts, std::vector<std::string>{"/srv/www/site"});
         }},
        {"52 project exists", 52, Hex(Wire().Byte(52).Str("$/Proj/Sub")),
         [&](CQSTClientSession& session, bool) {
             // Starts as false because the expected answer is true.
             bool exists = false;
             bool cancelled = true;
             std::string message;
             ok(session.ProjectExists("$/Proj/Sub", exists, cancelled, message), message);
             EXPECT_TRUE(exists);
         }},
        {"66 items exist", 66,
         Hex(Wire()
                 .Byte(66)
                 .Int(4)
                 .Str("$/Proj/a.txt")
                 .Bool(true)
                 .Str("$/Proj/old.txt")
                 .Bool(false)
                 .Str("$/Proj/new.obj")
                 .Bool(true)
                 .Str("$/Proj/new.txt")
                 .Bool(false)),
         [&](CQSTClientSession& session, bool) {
             // Only the path and the flag that is sent are given; the answers start as false.
             CItemExistsEntryArray items = {{"$/Proj/a.txt", true},
                                            {"$/Proj/old.txt", false},
                                            {"$/Proj/new.obj", true},
                                            {"$/Proj/new.txt", false}};
             bool cancelled = true;
             std::string message;
             ok(session.CheckItemsExist(items, cancelled, message), message);
             // The first flag after the path is the one sent, and it must survive the call. The
             // deleted old.txt sets two answers, new.obj is in no project but its type is
             // excluded, and new.txt gets no answer set at all.
             const CItemExistsEntryArray expected = {
                 {"$/Proj/a.txt", true, true, false, false, false},
                 {"$/Proj/old.txt", false, true, true, false, false},
                 {"$/Proj/new.obj", true, false, false, true, false},
                 {"$/Proj/new.txt", false, false, false, false, false}};
             EXPECT_EQ(items, expected);
         }},
        {"67 files information", 67, filesInfoHex(67),
         [&](CQSTClientSession& session, bool) {
             CServerFileInfoArray items = filesInfoItems();
             bool cancelled = true;
             std::string message;
             // The last argument chooses the command: false sends 67, true sends 100 as in the
             // next row.
             ok(session.GetFilesInfo(items, 0, cancelled, message, false), message);
             EXPECT_EQ(items, filesInfoExpected(false, false));
         }},
        {"100 files information, extended", 100, filesInfoHex(100),
         [&](CQSTClientSession& session, bool extension) {
             CServerFileInfoArray items = filesInfoItems();
             bool cancelled = true;
             std::string message;
             ok(session.GetFilesInfo(items, 0, cancelled, message, true), message);
             EXPECT_EQ(items, filesInfoExpected(true, extension));
         }},
        {"68 files status", 68,
         Hex(Wire()
                 .Byte(68)
                 .Int(3)
                 .Str("$/Proj/a.txt")
                 .Bool(true)
                 .Str("$/Proj/b.bin")
                 .Bool(true)
                 .Str("$/Proj/none.txt")
                 .Bool(true)),
         [&](CQSTClientSession& session, bool extension) {
             // Only the paths are filled in, yet the request has to carry a true after each of
             // them.
             CServerFileStatusArray items(3);
             items[0].path = "$/Proj/a.txt";
             items[1].path = "$/Proj/b.bin";
             items[2].path = "$/Proj/none.txt";
             bool cancelled = true;
             std::string message;
             ok(session.GetFilesStatus(items, cancelled, message), message);
             CServerFileStatusArray expected = items;
             // These rows are filled by position. The last two texts are the computer and then the
             // folder, and they are empty for a file that is not checked out or when the server
             // has no extension.
             expected[0] = {"$/Proj/a.txt", true, true, false, false, "", 0, 2, "", ""};
             expected[1] = {"$/Proj/b.bin",
                            true,
                            true,
                            true,
                            false,
                            "",
                            1,
                            1,
                            extension ? "ALICEPC" : "",
                            extension ? "/home/alice/w" : ""};
             // Unlike 67, this command has no status or text for a missing file here: it shows
             // only by the flags being false and the numbers 0.
             expected[2] = {"$/Proj/none.txt", true, false, false, false, "", 0, 0, "", ""};
             EXPECT_EQ(items, expected);
         }},
    };
    // Each run gets its own server, so its log starts empty and holds one request for each code.
    for (const bool extension : {false, true}) {
        test::TempDir folder;
        test::TestServer server(StoreServer(folder, extension));
        CQSTClientSession session;
        // Set before the first row, since both the decoded dates and the date sent by 71 depend on
        // it.
        session.SetTimeZoneOffset(kZoneHours);
        ASSERT_EQ(test::ConnectAndLogin(session, server, "alice", "pw").status, 0);
        // The rows expect different texts depending on the extension. Going on with a session that
        // has it wrong would make many of them fail for one cause.
        ASSERT_EQ(session.GetServerExtension(), extension);
        for (const Row& row : rows) {
            // The checks inside the rows do not name their command. The trace adds it to each of
            // their failures, along with the kind of server.
            SCOPED_TRACE(std::string(row.name) + (extension ? ", with" : ", without") +
                         " the extension");
            row.run(session, extension);
            // Compared only after the call has returned, when the request must have reached the
            // server's log.
            EXPECT_EQ(LoggedRaw(server, row.code), row.requestHex);
        }
    }
}

// A refusal, a count the reply cannot hold, a per-item list one short and a reply cut
// short: each wrapper returns the status with its text, and every output is as the
// caller left it. The connection stays in step for the next request.
TEST(ListingRequests, FailedRepliesLeaveTheCallersOutputs) {
    struct Row {
        int code;
        // Calls the wrapper with outputs holding sentinels, checks they still hold them
        // afterwards, and returns the status.
        std::function<int(CQSTClientSession&, std::string&)> call;
        // The fault that spoils a successful reply.
        std::string spoil;
        const char* spoiledText;
    };
    // Two ways to fail: a list count is refused before its items are read, or the reading runs out
    // of data before the expected fields are complete.
    constexpr char kCountText[] = "Malformed reply: a list count does not fit in the message.";
    constexpr char kBufferText[] = "Socket buffer error.";
    // Shared by all rows as a place for the output; its value is not checked in this test.
    bool cancelled = false;
    const std::vector<Row> rows = {
        {3,
         [&](CQSTClientSession& session, std::string& message) {
             CSubItemInfoArray items = {Named<CSubItemInfo>("kept")};
             const int status = session.ListSubItems("$/Proj", false, items, cancelled, message);
             // Compares the whole record, so a change to any field of the kept element would show,
             // not just a different number of elements.
             EXPECT_EQ(items, CSubItemInfoArray{Named<CSubItemInfo>("kept")});
             return status;
         },
         "bad-count=3", kCountText},
        {59,
         [&](CQSTClientSession& session, std::string& message) {
             // The bad count of this row is -1. A negative count has to be refused like one that
             // is too large, and not be turned into a huge unsigned size.
             CServerItemInfoArray items = {Named<CServerItemInfo>("kept")};
             const int status = session.GetProjectTree("$/Proj", -1, -1, items, cancelled, message);
             EXPECT_EQ(items, CServerItemInfoArray{Named<CServerItemInfo>("kept")});
             return status;
         },
         "bad-count=59:-1", kCountText},
        {101,
         [&](CQSTClientSession& session, std::string& message) {
             CServerItemInfoArray items = {Named<CServerItemInfo>("kept")};
             const int status =
                 session.GetCheckedOutItems("$/Proj", true, items, cancelled, message);
             EXPECT_EQ(items, CServerItemInfoArray{Named<CServerItemInfo>("kept")});
             return status;
         },
         "bad-count=101", kCountText},
        {70,
         [&](CQSTClientSession& session, std::string& message) {
             CProjectVersionItemArray items = {Named<CProjectVersionItem>("kept")};
             const int status =
                 session.ListFilesAtVersion("$/Proj", 3, false, items, 0, cancelled, message);
             EXPECT_EQ(items, CProjectVersionItemArray{Named<CProjectVersionItem>("kept")});
             return status;
         },
         "bad-count=70", kCountText},
        {71,
         [&](CQSTClientSession& session, std::string& message) {
             CProjectVersionItemArray items = {Named<CProjectVersionItem>("kept")};
             const int status =
                 session.ListFilesAtDate("$/Proj", platform::COleDateTime(2024, 2, 1, 0, 0, 0),
                                         false, items, 0, cancelled, message);
             EXPECT_EQ(items, CProjectVersionItemArray{Named<CProjectVersionItem>("kept")});
             return status;
         },
         "bad-count=71", kCountText},
        {21,
         [&](CQSTClientSession& session, std::string& message) {
             CCheckOutStatusEntryArray entries = {Named<CCheckOutStatusEntry>("kept")};
             // Together with the entries this checks both outputs of the wrapper. The number
             // follows the list in the reply, so a bad count must leave it alone too.
             int number = -5;
             const int status =
                 session.GetCheckOutStatus("$/Proj/b.bin", entries, number, cancelled, message);
             EXPECT_EQ(entries, CCheckOutStatusEntryArray{Named<CCheckOutStatusEntry>("kept")});
             EXPECT_EQ(number, -5);
             return status;
         },
         "bad-count=21", kCountText},
        {22,
         [&](CQSTClientSession& session, std::string& message) {
             std::vector<std::string> projects = {"kept"};
             const int status =
                 session.GetSharingProjects("$/Proj/a.txt", projects, cancelled, message);
             EXPECT_EQ(projects, std::vector<std::string>{"kept"});
             return status;
         },
         "bad-count=22", kCountText},
        {23,
         [&](CQSTClientSession& session, std::string& message) {
             // One field holds a sentinel and the rest their defaults, so the checks catch both an
             // output that was cleared and one that was partly filled.
             CFileProperties properties;
             properties.comment = "kept";
             const int status =
                 session.GetFileProperties("$/Proj/a.txt", properties, cancelled, message);
             EXPECT_EQ(properties.comment, "kept");
             EXPECT_EQ(properties.fileType, "");
             return status;
         },
         // The header ("Completed") and four bytes of the file type's length.
         "truncate=23:21", kBufferText},
        {24,
         [&](CQSTClientSession& session, std::string& message) {
             CProjectProperties properties;
             // This reply is cut 12 bytes after the 17 bytes of the header, so some fields can be
             // read before the data ends. The true number of sub-projects is 1; the 0 expected
             // below shows that nothing read so far was passed on.
             properties.text = "kept";
             const int status =
                 session.GetProjectProperties("$/Proj", properties, cancelled, message);
             EXPECT_EQ(properties.text, "kept");
             EXPECT_EQ(properties.subProjects, 0);
             return status;
         },
         "truncate=24:29", kBufferText},
        {25,
         [&](CQSTClientSession& session, std::string& message) {
             std::vector<std::string> names = {"kept"};
             std::vector<std::uint8_t> kinds = {7};
             const int status = session.GetDeletedItems("$/Proj", names, kinds, cancelled, message);
             EXPECT_EQ(names, std::vector<std::string>{"kept"});
             EXPECT_EQ(kinds, std::vector<std::uint8_t>{7});
             return status;
         },
         "bad-count=25", kCountText},
        {37,
         [&](CQSTClientSession& session, std::string& message) {
             std::vector<std::string> projects = {"kept"};
             std::vector<std::string> texts = {"kept too"};
             const int status = session.GetWebProjects(projects, texts, cancelled, message);
             EXPECT_EQ(projects, std::vector<std::string>{"kept"});
             EXPECT_EQ(texts, std::vector<std::string>{"kept too"});
             return status;
         },
         "bad-count=37", kCountText},
        {52,
         [&](CQSTClientSession& session, std::string& message) {
             // The project does exist, so the server's answer would be true. The reply is cut two
             // bytes into the data after the header, and false shows that the output was not
             // written.
             bool exists = false;
             const int status = session.ProjectExists("$/Proj", exists, cancelled, message);
             EXPECT_FALSE(exists);
             return status;
         },
         "truncate=52:19", kBufferText},
        {66,
         [&](CQSTClientSession& session, std::string& message) {
             // The flags of the first item differ from what the server would answer for it. The
             // reply has one item too few, so the first could be decoded in full; it still must
             // not reach the caller's list.
             const CItemExistsEntryArray sent = {{"$/Proj/a.txt", true, false, true},
                                                 {"$/Proj/b.bin", false, true, false}};
             CItemExistsEntryArray items = sent;
             const int status = session.CheckItemsExist(items, cancelled, message);
             EXPECT_EQ(items, sent);
             return status;
         },
         "short-list=66", kBufferText},
        {67,
         [&](CQSTClientSession& session, std::string& message) {
             // The server would report version 2 for a.txt. The 9 shows whether the answer for the
             // first item was written into the caller's list before the missing second one was
             // noticed.
             CServerFileInfoArray sent(2);
             sent[0].path = "$/Proj/a.txt";
             sent[0].version = 9;
             sent[1].path = "$/Proj/b.bin";
             sent[1].itemMessage = "kept";
             CServerFileInfoArray items = sent;
             const int status = session.GetFilesInfo(items, 0, cancelled, message, false);
             EXPECT_EQ(items, sent);
             return status;
         },
         "short-list=67", kBufferText},
        {100,
         [&](CQSTClientSession& session, std::string& message) {
             CServerFileInfoArray sent(2);
             sent[0].path = "$/Proj/a.txt";
             sent[1].path = "$/Proj/b.bin";
             sent[1].checkOutProjects = "kept";
             CServerFileInfoArray items = sent;
             const int status = session.GetFilesInfo(items, 0, cancelled, message, true);
             EXPECT_EQ(items, sent);
             return status;
         },
         "short-list=100", kBufferText},
        {68,
         [&](CQSTClientSession& session, std::string& message) {
             CServerFileStatusArray sent(2);
             sent[0].path = "$/Proj/a.txt";
             sent[1].path = "$/Proj/b.bin";
             sent[1].checkOutProject = "kept";
             CServerFileStatusArray items = sent;
             const int status = session.GetFilesStatus(items, cancelled, message);
             EXPECT_EQ(items, sent);
             return status;
         },
         "short-list=68", kBufferText},
    };
    // The same calls run twice: first the server refuses each command, then it spoils an otherwise
    // good reply.
    for (const bool refuse : {true, false}) {
        std::vector<std::string> faults;
        for (const Row& row : rows) {
            // One fault for each row, all given to one server, so every command below fails on a
            // single connection. The refusal is written as code, status and text:
            // "status=3:7:Refused here".
            faults.push_back(refuse ? "status=" + std::to_string(row.code) + ":7:Refused here"
                                    : row.spoil);
        }
        test::TempDir folder;
        // The extension is on, but no time offset is set, as no date is compared here.
        test::TestServer server(StoreServer(folder, true, faults));
        CQSTClientSession session;
        ASSERT_EQ(test::ConnectAndLogin(session, server, "alice", "pw").status, 0);
        for (const Row& row : rows) {
            SCOPED_TRACE("code " + std::to_string(row.code) + (refuse ? ", refused" : ", spoilt"));
            std::string message;
            // The row itself checks that its outputs were kept; what is left to check here is the
            // status and the text.
            const int status = row.call(session, message);
            EXPECT_EQ(status, refuse ? 7 : kStatusThreadOrBufferError);
            // A refusal passes on the server's own text; a spoiled reply gets the client's. That
            // each row sees its own text also shows that nothing of the previous reply was left on
            // the connection.
            EXPECT_EQ(message, refuse ? "Refused here" : row.spoiledText);
            // A failure must be returned to the caller at once. Asking again by itself would show
            // here as a second request of the code.
            EXPECT_EQ(test::RequestLines(server, row.code).size(), 1u) << "one request, no retry";
        }
        // None of the failures counts as a lost connection, so a caller can go on with the session
        // after them without logging in again.
        EXPECT_TRUE(session.IsConnected());
    }
}

}  // namespace
}  // namespace qst
