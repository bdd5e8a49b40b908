// The project difference window's rules without a display: the row colours and images, and
// the command flags for two folders, two projects and a project with a folder, with the
// single-item check-out rule and the report rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/foundation/ClientUiTools.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// Checks the difference window's decisions as plain function calls on hand-built rows. Item and
// Selection build the input, and Letters turns a set of flags into a short string, so most tests
// are tables of cases run through one loop. Rows come in pairs: an item on the active side and its
// partner at the same index on the other side. The report tests compare whole texts with stored
// files, and the last test follows dialog choices and settings into the call made for each
// command.
constexpr auto kSame = CompareStatus::CompareSame;
constexpr auto kOnlyLeft = CompareStatus::CompareOnlyInCompareLocation;
constexpr auto kOnlyRight = CompareStatus::CompareOnlyInToLocation;
constexpr auto kDifferent = CompareStatus::CompareDifferent;

// Fills only the fields the rules commonly look at. An empty path makes the row of a side that
// lacks the file; tests that need a key text or a parent path set it afterwards.
CCompareResultItem Item(CompareStatus status, const std::string& path = "/w/a.txt",
                        bool folder = false, const std::string& users = "", int image = 0) {
    CCompareResultItem item;
    item.status = status;
    item.fullPath = path;
    item.kind = folder ? kCompareKindFolder : kCompareKindFile;
    item.checkedOutUsers = users;
    item.imageCode = image;
    return item;
}

TEST(ProjectDiffRows, ColourStatesAndImages) {
    EXPECT_EQ(DiffRowColourState(kSame), kDiffRowDefault);
    EXPECT_EQ(DiffRowColourState(kDifferent), kDiffRowChanged);
    EXPECT_EQ(DiffRowColourState(kOnlyLeft), kDiffRowOnlyInCompare);
    EXPECT_EQ(DiffRowColourState(kOnlyRight), kDiffRowOnlyInTo);
    // Pairs of image code and expected image: 0 to 3 and 6 keep their number, 7 shows image 1 and
    // 8 shows image 0.
    const std::pair<int, int> codes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 6}, {7, 1}, {8, 0}};
    for (const auto& [code, image] : codes) {
        EXPECT_EQ(ProjectSideImage(Item(kSame, "$/P/a", false, "", code)), image) << code;
    }
    // A folder gets image 7 whatever its code; here the code is 0.
    EXPECT_EQ(ProjectSideImage(Item(kSame, "$/P/S", true)), 7);
    CCompareItem partner = Item(kSame, "$/P/a.txt", false, "bob,Alice");
    // Upper case on purpose, like Alice in the user list: both must match /w and alice without
    // regard to case.
    partner.checkOutFolder = "/W";
    // Image 1 needs the user among the partner's users, the local file in the check-out folder and
    // the last argument true. The next three lines break one condition each and get 0.
    EXPECT_EQ(FolderSideImage(Item(kSame, "/w/a.txt"), partner, "alice", true), 1);
    EXPECT_EQ(FolderSideImage(Item(kSame, "/w/a.txt"), partner, "alice", false), 0);
    EXPECT_EQ(FolderSideImage(Item(kSame, "/x/a.txt"), partner, "alice", true), 0);
    EXPECT_EQ(FolderSideImage(Item(kSame, "/w/a.txt"), partner, "carol", true), 0);
    // A folder row gets image 2 even though its partner is checked out by the user.
    EXPECT_EQ(FolderSideImage(Item(kSame, "/w/S", true), partner, "alice", true), 2);
    EXPECT_EQ(DifferenceCountText(3), "3 differences");
    EXPECT_EQ(CompareLegendText(true), "In Compare Project");
    EXPECT_EQ(ToLegendText(false), "In To Folder");
}

TEST(ProjectDiffRows, WhatEachRowShows) {
    // Checked out by alice into /w, so it serves both as a row of its own and as the partner that
    // marks the local copy as checked out here.
    CCompareResultItem server = Item(kDifferent, "$/P/a.txt", false, "alice", 2);
    server.keyText = "a.txt";
    server.dateText = "2026-01-02 03:04";
    server.checkOutFolder = "/w";
    CCompareResultItem local = Item(kDifferent, "/w/a.txt");
    local.keyText = "a.txt";
    // Has a key text but exists only on the compare side, so the same row can be tried on the side
    // that has it and on the side that lacks it.
    CCompareResultItem absent = Item(kOnlyLeft, "");
    absent.keyText = "ghost";
    // Built with the client's own formatter, so this test depends on the column using that text
    // and not on its wording.
    const std::string users = CClientUiTools::FormatCheckedOutUsers("alice", "alice");
    struct Case {
        const char* what;
        CCompareResultItem item;
        CCompareResultItem partner;
        bool left;
        bool projectSide;
        ProjectDiffRowView view;
    };
    // The project side shows four columns and the folder side one. On the side that lacks the row
    // the text is blank and the image is -1, although the key text is ghost. The colour still
    // follows the status, so both sides of the pair are coloured alike.
    const Case cases[] = {
        {"a project's file: four columns and its state's image",
         server,
         local,
         true,
         true,
         {{"a.txt", users, "2026-01-02 03:04", "/w"}, 2, kDiffRowChanged}},
        {"the folder's copy checked out here by the user",
         local,
         server,
         false,
         false,
         {{"a.txt"}, 1, kDiffRowChanged}},
        {"a row the to side lacks is blank there",
         absent,
         server,
         false,
         false,
         {{""}, -1, kDiffRowOnlyInCompare}},
        {"the compare side has it",
         absent,
         server,
         true,
         true,
         {{"ghost", "", "", ""}, 0, kDiffRowOnlyInCompare}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectDiffRowViewOf(c.item, c.partner, c.left, c.projectSide, true, "alice"),
                  c.view)
            << c.what;
    }
}

// Flags written as a string: V view, D difference, A add, X delete, G get, O check out,
// I check in, U undo, P properties, R report and reconcile all.
std::string Letters(const ProjectDiffFlags& f) {
    std::string text;
    // The order here fixes the order of letters in every expected string. R needs both report and
    // reconcileAll, so one without the other reads the same as neither.
    const std::pair<bool, char> all[] = {{f.viewFile, 'V'},   {f.showDifference, 'D'},
                                         {f.addFiles, 'A'},   {f.deleteItems, 'X'},
                                         {f.get, 'G'},        {f.checkOut, 'O'},
                                         {f.checkIn, 'I'},    {f.undoCheckOut, 'U'},
                                         {f.properties, 'P'}, {f.report && f.reconcileAll, 'R'}};
    for (const auto& [on, letter] : all) {
        if (on) {
            text += letter;
        }
    }
    return text;
}

ProjectDiffSelection Selection(bool compareProject, bool toProject, bool leftActive,
                               std::vector<CCompareResultItem> items,
                               std::vector<CCompareResultItem> partners = {}) {
    ProjectDiffSelection s;
    s.compareIsProject = compareProject;
    s.toIsProject = toProject;
    s.leftActive = leftActive;
    // Without partners of its own a selection pairs each row with itself, which keeps both lists
    // the same length. The copy must be taken before items is moved from below.
    if (partners.empty()) {
        partners = items;
    }
    s.items = std::move(items);
    s.partners = std::move(partners);
    // Rows on both sides keep the report rule satisfied wherever one side is a project; the report
    // test lowers these counts itself.
    s.leftRows = s.rightRows = 4;
    // Lower case, while some rows name the user as Alice, so the flag tests also cover matching
    // without regard to case.
    s.loggedInUser = "alice";
    return s;
}

// Both locations are of one kind, so no case expects a command that moves files between server and
// folder, nor the report.
TEST(ProjectDiffFlags, TwoFoldersOrTwoProjects) {
    struct Case {
        bool projects;
        bool left;
        std::vector<CCompareResultItem> items;
        const char* flags;
    };
    // For folders, a file must exist on the active side: an only-right row gives nothing from the
    // left and V from the right. Two files allow a difference only if the active side has both, so
    // only-left with different gives D and only-left with only-right gives none. Two projects do
    // not apply that test and give V and D there. Three rows, or a folder among files, give
    // nothing.
    const Case cases[] = {
        {false, true, {}, ""},
        {false, true, {Item(kDifferent)}, "VD"},
        {false, true, {Item(kOnlyLeft)}, "V"},
        {false, true, {Item(kOnlyRight)}, ""},
        {false, false, {Item(kOnlyRight)}, "V"},
        {false, true, {Item(kSame, "/w/S", true)}, ""},
        {false, true, {Item(kOnlyLeft), Item(kDifferent)}, "D"},
        {false, true, {Item(kOnlyLeft), Item(kOnlyRight)}, ""},
        {false, true, {Item(kSame), Item(kSame), Item(kSame)}, ""},
        {true, true, {Item(kSame)}, "VDP"},
        {true, true, {Item(kOnlyRight)}, "VP"},
        {true, true, {Item(kSame, "$/P/S", true)}, "P"},
        {true, true, {Item(kOnlyLeft), Item(kOnlyRight)}, "D"},
        {true, true, {Item(kSame), Item(kSame, "$/P/S", true)}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            Letters(ComputeProjectDiffFlags(Selection(c.projects, c.projects, c.left, c.items))),
            c.flags)
            << c.projects << " " << c.items.size();
    }
}

TEST(ProjectDiffFlags, AProjectAndAFolder) {
    // The compare location is the project (left), the to location the folder (right).
    struct Case {
        const char* what;
        bool left;
        std::vector<CCompareResultItem> items;
        std::vector<CCompareResultItem> partners;
        const char* flags;
    };
    // Users decide between O and IU: a file checked out by the logged-in user can be checked in or
    // undone but not checked out again.
    const auto mine = Item(kDifferent, "$/P/a.txt", false, "Alice");
    const auto others = Item(kDifferent, "$/P/a.txt", false, "bob", 3);
    // Differs from the row above only in its image code, 7 instead of 3, and that alone adds U to
    // the expected flags.
    const auto othersShared = Item(kDifferent, "$/P/a.txt", false, "bob", 7);
    // R appears in each case, even with nothing selected, because it depends on the locations and
    // row counts. P appears only with the project side active. A needs rows found only in the
    // folder. With several files, X also needs one common folder: /w and /W count as one, /w and
    // /v do not. One new file among known ones removes G and O without bringing A.
    const Case cases[] = {
        {"nothing", true, {}, {}, "R"},
        {"a changed file on the project side",
         true,
         {Item(kDifferent, "$/P/a.txt")},
         {},
         "VDXGOPR"},
        {"checked out by me", true, {mine}, {}, "VDXGIUPR"},
        {"checked out by another", true, {others}, {}, "VDXGOPR"},
        {"checked out by another, shared", true, {othersShared}, {}, "VDXGOUPR"},
        {"only in the project, on the project side",
         true,
         {Item(kOnlyLeft, "$/P/a.txt")},
         {},
         "VXGOPR"},
        {"only in the folder, on the folder side",
         false,
         {Item(kOnlyRight, "/w/n.txt")},
         {},
         "VAXR"},
        {"the folder copy of a file checked out by me",
         false,
         {Item(kDifferent, "/w/a.txt")},
         {mine},
         "VDXGIUR"},
        {"a folder", true, {Item(kSame, "$/P/S", true)}, {}, "XGOIUPR"},
        {"a folder only in the folder", false, {Item(kOnlyRight, "/w/S", true)}, {}, "AXR"},
        {"two files of one folder",
         false,
         {Item(kSame, "/w/a.txt"), Item(kDifferent, "/W/b.txt")},
         {},
         "DXGOR"},
        {"two files of two folders",
         false,
         {Item(kSame, "/w/a.txt"), Item(kSame, "/v/b.txt")},
         {},
         "DGOR"},
        {"new files only in the folder",
         false,
         {Item(kOnlyRight, "/w/a.txt"), Item(kOnlyRight, "/w/b.txt"), Item(kOnlyRight, "/w/c.txt")},
         {},
         "AXR"},
        {"a new file turns the server commands off for good",
         false,
         {Item(kOnlyRight, "/w/a.txt"), Item(kSame, "/w/b.txt")},
         {},
         "DXR"},
        {"a folder among files",
         true,
         {Item(kSame, "$/P/a.txt"), Item(kSame, "$/P/S", true)},
         {},
         "R"},
    };
    // Cases with an empty partner list get their own rows as partners, so only the folder copy of
    // the file checked out by the user looks across to a different row.
    for (const Case& c : cases) {
        EXPECT_EQ(
            Letters(ComputeProjectDiffFlags(Selection(true, false, c.left, c.items, c.partners))),
            c.flags)
            << c.what;
    }
}

// Two steps are checked in turn: the flags computed from the rows, then the same flags narrowed by
// whether the server path is known.
TEST(ProjectDiffFlags, TheServerCommandsAreOfferedOnlyForWhatTheServerHas) {
    // A project (left) against a folder (right), the folder side active.
    struct Case {
        const char* what;
        CCompareResultItem item;
        CCompareResultItem partner;
        const char* flags;
        const char* enabled;
    };
    const Case cases[] = {
        {"a folder the server has", Item(kSame, "/w/S", true), Item(kSame, "$/P/S", true), "XGOIUR",
         "XGOIUR"},
        {"a folder row without its server path", Item(kSame, "/w/S", true), Item(kSame, "", true),
         "XGOIUR", "XR"},
        {"a file the server has", Item(kDifferent, "/w/a.txt"), Item(kDifferent, "$/P/a.txt"),
         "VDXGOR", "VDXGOR"},
        {"a file row without its server path", Item(kDifferent, "/w/a.txt"), Item(kDifferent, ""),
         "VDXGOR", "VDXR"},
    };
    for (const Case& c : cases) {
        // The partner is passed explicitly. The default would pair the local row with itself, and
        // its path is never empty.
        const ProjectDiffSelection selection = Selection(true, false, false, {c.item}, {c.partner});
        const ProjectDiffFlags flags = ComputeProjectDiffFlags(selection);
        EXPECT_EQ(Letters(flags), c.flags) << c.what;
        EXPECT_EQ(Letters(EnabledProjectDiffCommands(selection, flags)), c.enabled) << c.what;
    }
}

TEST(ProjectDiffServerTarget, OneFolderRowIsItsProjectElseTheServerFiles) {
    // Rows of a project (left) against a folder (right); the partners are the other side's.
    const auto serverFile = Item(kDifferent, "$/P/a.txt");
    const auto localFile = Item(kDifferent, "/w/a.txt");
    const auto serverFolder = Item(kDifferent, "$/P/S", true);
    const auto localFolder = Item(kDifferent, "/w/S", true);
    // An empty path is how a row says that the server has no such folder or file; the target rule
    // must not pass it on.
    auto missingServerFolder = Item(kOnlyRight, "", true);
    auto missingServerFile = Item(kOnlyRight, "");
    struct Case {
        const char* what;
        bool compareProject;
        bool toProject;
        bool left;
        std::vector<CCompareResultItem> items;
        std::vector<CCompareResultItem> partners;
        ProjectDiffServerTarget target;
    };
    // The server path is taken from whichever list belongs to the project side, so the same target
    // results with either side active or with the project on the right. A single folder gives its
    // path, and files give a list without the missing ones: two rows with one unknown to the
    // server leave only $/P/a.txt. A folder among files, or two locations of one kind, gives the
    // empty target.
    const Case cases[] = {
        {"folder on the project side",
         true,
         false,
         true,
         {serverFolder},
         {localFolder},
         {true, "$/P/S", {}}},
        {"folder on the folder side",
         true,
         false,
         false,
         {localFolder},
         {serverFolder},
         {true, "$/P/S", {}}},
        {"project on the right",
         false,
         true,
         true,
         {localFolder},
         {serverFolder},
         {true, "$/P/S", {}}},
        {"folder only local", true, false, false, {localFolder}, {missingServerFolder}, {}},
        {"folder among files",
         true,
         false,
         true,
         {serverFile, serverFolder},
         {localFile, localFolder},
         {}},
        {"one file", true, false, false, {localFile}, {serverFile}, {false, "", {"$/P/a.txt"}}},
        {"files, one only local",
         true,
         false,
         false,
         {localFile, localFile},
         {serverFile, missingServerFile},
         {false, "", {"$/P/a.txt"}}},
        {"two folders", false, false, true, {localFolder}, {localFolder}, {}},
        {"two projects", true, true, true, {serverFolder}, {serverFolder}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectDiffServerTargetOf(
                      Selection(c.compareProject, c.toProject, c.left, c.items, c.partners)),
                  c.target)
            << c.what;
    }
}

TEST(ProjectDiffAddTarget, RowsOnlyInTheFolderGoWhereTheProjectLacksThem) {
    // A project (left) against a folder (right); placeholders know where they would be.
    const auto placeholder = [](const std::string& parent, bool folder = false) {
        auto item = Item(kOnlyRight, "", folder);
        item.parentPath = parent;
        return item;
    };
    // The folder side's half: a real path and the key text from which the server name is made.
    const auto local = [](const std::string& path, const std::string& key, bool folder = false) {
        auto item = Item(kOnlyRight, path, folder);
        item.keyText = key;
        return item;
    };
    const auto newFile = local("/w/new.txt", "new.txt");
    const auto deepFile = local("/w/S/deep.txt", "deep.txt");
    // A folder's key text here is its whole path, unlike the bare name used for files.
    const auto newFolder = local("/w/T", "/w/T", true);
    const auto serverFile = Item(kDifferent, "$/P/a.txt");
    const auto localFile = Item(kDifferent, "/w/a.txt");
    struct Case {
        const char* what;
        bool left;
        std::vector<CCompareResultItem> items;
        std::vector<CCompareResultItem> partners;
        ProjectDiffAddTarget target;
    };
    // Each server path joins the placeholder's parent and the file's name: $/P and new.txt give
    // $/P/new.txt, while the root $/ gives $/new.txt without a second slash. Local and server
    // paths stay in step by index, so a file left out is missing from both lists. A single folder
    // fills the parent and the local folder instead of the lists, and mixing it with files gives
    // the empty target.
    const Case cases[] = {
        {"one file from the folder side",
         false,
         {newFile},
         {placeholder("$/P")},
         {false, "", "", {"/w/new.txt"}, {"$/P/new.txt"}, {}}},
        {"files of two folders from the project side",
         true,
         {placeholder("$/P"), placeholder("$/P/S")},
         {newFile, deepFile},
         {false, "", "", {"/w/new.txt", "/w/S/deep.txt"}, {"$/P/new.txt", "$/P/S/deep.txt"}, {}}},
        {"a file the project has is left out",
         false,
         {newFile, localFile},
         {placeholder("$/"), serverFile},
         {false, "", "", {"/w/new.txt"}, {"$/new.txt"}, {}}},
        {"one folder",
         false,
         {newFolder},
         {placeholder("$/P", true)},
         {true, "$/P", "/w/T", {}, {}, {}}},
        {"a folder among files",
         false,
         {newFile, newFolder},
         {placeholder("$/P"), placeholder("$/P", true)},
         {}},
    };
    for (const Case& c : cases) {
        // The project is on the left here, so with the left side active the items are the
        // placeholders and the partners the local files; the result must not depend on that.
        EXPECT_EQ(ProjectDiffAddTargetOf(Selection(true, false, c.left, c.items, c.partners)),
                  c.target)
            << c.what;
    }
    // Two folders: nothing goes to a server.
    EXPECT_EQ(ProjectDiffAddTargetOf(Selection(false, false, true, {newFile}, {placeholder("")})),
              ProjectDiffAddTarget{});
}

// A file the folder holds goes to the server under its name in Windows-1252, whatever the
// comparison shows for it; one whose name Windows-1252 cannot hold is left out, named.
TEST(ProjectDiffAddTarget, NamesGoInTheServersFormOrAreLeftOut) {
    const auto local = [](const std::string& path, const std::string& key) {
        auto item = Item(kOnlyRight, path, false);
        item.keyText = key;
        return item;
    };
    auto placeholder = Item(kOnlyRight, "", false);
    placeholder.parentPath = "$/P";
    // Three names take three routes. The UTF-8 bytes C3 A9 become the single byte E9, a name that
    // already holds a lone E9 is not valid UTF-8 and keeps its byte, and a character outside
    // Windows-1252 is refused.
    const ProjectDiffAddTarget target = ProjectDiffAddTargetOf(Selection(
        true, false, false,
        {local("/w/caf\xC3\xA9.txt", "caf\xE9.txt"), local("/w/old\xE9.txt", "old\xE9.txt"),
         local("/w/\xE6\xBC\xA2.txt", "\xE6\xBC\xA2.txt")},
        {placeholder, placeholder, placeholder}));
    // Local paths keep the bytes they have on disk, since that is how the file is opened; only the
    // server path changes form.
    EXPECT_EQ(target.localPaths,
              (std::vector<std::string>{"/w/caf\xC3\xA9.txt", "/w/old\xE9.txt"}));
    EXPECT_EQ(target.serverPaths, (std::vector<std::string>{"$/P/caf\xE9.txt", "$/P/old\xE9.txt"}));
    ASSERT_EQ(target.refused.size(), 1u);
    // The refusal is a text for the user, so the check looks for the full local path inside it and
    // not for exact wording.
    EXPECT_NE(target.refused[0].find("/w/\xE6\xBC\xA2.txt"), std::string::npos)
        << target.refused[0];
}

TEST(ProjectDiffFlags, TheReportRuleNeedsTheProjectSidesRows) {
    ProjectDiffSelection s = Selection(true, false, true, {});
    // The folder still has four rows, so this shows that only the project side's count matters.
    s.leftRows = 0;
    EXPECT_FALSE(ProjectDiffReportRule(s));
    s.leftRows = 1;
    EXPECT_TRUE(ProjectDiffReportRule(s));
    // The project moves to the right, where the right count decides; the left count is still 1 and
    // does not help.
    s.compareIsProject = false;
    s.toIsProject = true;
    s.rightRows = 0;
    EXPECT_FALSE(ProjectDiffReportRule(s));
    // Two folders have no project side, so the rule fails even with rows on both sides.
    s.toIsProject = false;
    s.rightRows = 3;
    EXPECT_FALSE(ProjectDiffReportRule(s));
}

// ---- Report -----------------------------------------------------------------------------

std::string Golden(const std::string& name) {
    // Read in binary, because the report ends its lines with CR LF and the comparison is byte for
    // byte. A file that cannot be read gives an empty string.
    std::ifstream in(std::string(QST_TEST_DATA_DIR) + "/explorer/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CCompareResultItem At(CompareStatus status, const std::string& path) {
    return Item(status, path);
}

TEST(ProjectDiffReport, TheSameTextWhicheverSideTheProjectIs) {
    // The two lists run in parallel: index 0 is only in the project, 1 only in the folder, 2
    // changed and 3 alike. The side that lacks a file has an empty path at that index.
    CCompareResultList project{"$/web",
                               kLocationProject,
                               {At(kOnlyLeft, "$/web/index.html"), At(kOnlyRight, ""),
                                At(kDifferent, "$/web/css/site.css"), At(kSame, "$/web/a.txt")}};
    CCompareResultList folder{
        "/home/alice/web",
        kLocationFolder,
        {At(kOnlyLeft, ""), At(kOnlyRight, "/home/alice/web/notes/todo.txt"),
         At(kDifferent, "/home/alice/web/css/site.css"), At(kSame, "/home/alice/web/a.txt")}};
    // Indices into both lists at once; row 3 is alike on both sides and stays out of the report.
    const std::vector<std::size_t> differing = {0, 1, 2};
    const std::string golden = Golden("difference-report.txt");
    // A stored file that cannot be read gives an empty text; stopping here reports that directly
    // instead of as a mismatch with the report.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ProjectDiffReportText(BuildProjectDiffReport(project, folder, differing)), golden);

    // The project as the to location: the "only" statuses swap.
    for (auto* list : {&project, &folder}) {
        for (auto& item : list->items) {
            // The second test must be an else branch, or a status just turned to only-right would
            // be turned straight back.
            if (item.status == kOnlyLeft) {
                item.status = kOnlyRight;
            } else if (item.status == kOnlyRight) {
                item.status = kOnlyLeft;
            }
        }
    }
    // The arguments are swapped together with the statuses, so the report has to recognise the
    // project by the kind of its list and not by its position.
    EXPECT_EQ(ProjectDiffReportText(BuildProjectDiffReport(folder, project, differing)), golden);
}

TEST(ProjectDiffReport, RootsAndEmptySections) {
    // Both locations are roots, whose paths already end in a slash, unlike the locations in the
    // test above.
    const CCompareResultList project{"$/", kLocationProject, {At(kOnlyLeft, "$/a.txt")}};
    const CCompareResultList folder{"/", kLocationFolder, {At(kOnlyLeft, "")}};
    // The braces make a list holding the one index 0, not a list of size zero.
    EXPECT_EQ(ProjectDiffReportText(BuildProjectDiffReport(project, folder, {0})),
              Golden("difference-report-roots.txt"));
    // With no rows chosen all three headings are still written, with a blank line between sections
    // and none after the last.
    EXPECT_EQ(ProjectDiffReportText(BuildProjectDiffReport(project, folder, {})),
              "Difference Report\r\nProject: $/\r\nWorking Folder: /\r\n\r\nServer Only:\r\n\r\n"
              "Local Only:\r\n\r\nModified:\r\n");
}

TEST(ProjectDiffReport, SavedWholeOrNotAtAll) {
    test::TempDir dir;
    const CCompareResultList project{"$/", kLocationProject, {At(kOnlyLeft, "$/a.txt")}};
    const CCompareResultList folder{"/", kLocationFolder, {At(kOnlyLeft, "")}};
    const std::string path = dir.Path() + "/report.txt";
    std::string error;
    // The lists match those of the roots test, so the saved bytes can be compared with the same
    // stored text.
    ASSERT_TRUE(SaveProjectDiffReport(path, project, folder, {0}, error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), Golden("difference-report-roots.txt"));
    EXPECT_TRUE(error.empty());
    // A folder that cannot be there: the reason, cut to what a message box takes.
    const std::string missing = dir.Path() + "/" + std::string(300, 'm') + "/report.txt";
    EXPECT_FALSE(SaveProjectDiffReport(missing, project, folder, {0}, error));
    EXPECT_FALSE(error.empty());
    // The limit applies to the whole message, although the path in question is itself longer than
    // that.
    EXPECT_LE(error.size(), 255u);
    std::error_code ignored;
    // The overload with an error code is needed, since the plain one would throw for a name too
    // long to look up.
    EXPECT_FALSE(std::filesystem::exists(missing, ignored));
}

TEST(ProjectDiffEverydayCall, EachFileInItsProjectsFolderWithTheExplorersArguments) {
    // The second folder ends in a slash and the first does not; both must join to a path with a
    // single slash, /w/a/x.txt and /w/b/y.txt.
    const std::vector<ProjectDiffFile> files = {{"$/a/x.txt", "/w/a"}, {"$/b/y.txt", "/w/b/"}};
    // Answers with the folder where a file is checked out, or an empty string if it is not. Only
    // y.txt has one, and it differs from its working folder, so the expected path shows which of
    // the two a command used.
    const auto checkedOut = [](const std::string& path) {
        return path == "$/b/y.txt" ? std::string("/co/b") : std::string();
    };
    CommandSettings settings;
    // Deliberately unlike the windows line ending chosen in the dialogs below, so each expected
    // value shows whether the dialog or the setting won.
    settings.endOfLine = EndOfLine::unixLf;
    settings.makeReadOnly = true;
    settings.unchangedFile = Answer::yes;
    settings.changedFile = Answer::ask;
    // What each command's dialog chose.
    CGetLatestOptions get;
    get.endOfLine = EndOfLine::windows;
    get.fileTime = FileTimeMode::modification;
    get.writableFile = Answer::no;
    CCheckOutOptions checkOut;
    checkOut.comment = "why";
    checkOut.endOfLine = EndOfLine::windows;
    checkOut.fileTime = FileTimeMode::modification;
    checkOut.writableFile = Answer::no;
    CCheckInOptions checkIn;
    checkIn.comment = "why";
    checkIn.keepCheckedOut = true;
    CUndoCheckOutOptions undo;
    undo.localCopy = UndoLocalCopy::leave;
    const auto chosen = [&](EverydayCommand command) {
        OptionDialogResult result;
        // Each branch is wrapped in EverydayOptions, because a conditional expression needs one
        // common type and the four option classes differ.
        result.options = command == EverydayCommand::getLatest  ? EverydayOptions{get}
                         : command == EverydayCommand::checkOut ? EverydayOptions{checkOut}
                         : command == EverydayCommand::checkIn  ? EverydayOptions{checkIn}
                                                                : EverydayOptions{undo};
        return result;
    };
    // Differs from the base settings only in makeReadOnly, which Get must turn round: true there
    // gives makeWritable false, and false here gives true.
    CommandSettings writable = settings;
    writable.makeReadOnly = false;

    struct Case {
        const char* what;
        EverydayCommand command;
        CommandSettings settings;
        std::vector<std::string> localPaths;
        // The fields that differ from one command to the next.
        bool makeWritable;
        bool keepCheckedOut;
        EndOfLine endOfLine;
        UndoLocalCopy localCopy;
        std::string comment;
    };
    const std::vector<std::string> working = {"/w/a/x.txt", "/w/b/y.txt"};
    const EndOfLine windows = EndOfLine::windows;
    const EndOfLine unixLf = EndOfLine::unixLf;
    // Also stands in the rows of commands that have no local copy choice; that field is checked
    // only for Undo.
    const UndoLocalCopy replace = UndoLocalCopy::replace;
    // Get and Check Out take the dialog's windows line ending, while Check In and Undo end up with
    // the setting's unixLf. Only Undo uses the check-out folder, so y.txt becomes /co/b/y.txt
    // there and stays /w/b/y.txt for the other three. x.txt has no check-out folder and keeps its
    // working path in Undo as well.
    const Case cases[] = {
        {"get", EverydayCommand::getLatest, settings, working, false, false, windows, replace, ""},
        {"get, nothing read-only", EverydayCommand::getLatest, writable, working, true, false,
         windows, replace, ""},
        {"check out", EverydayCommand::checkOut, settings, working, false, false, windows, replace,
         "why"},
        // Check In's dialog has no end-of-line choice: the setting's goes.
        {"check in", EverydayCommand::checkIn, settings, working, false, true, unixLf, replace,
         "why"},
        // The Local Copy choice goes as chosen; a file checked out on this computer is undone
        // where it was checked out.
        {"undo",
         EverydayCommand::undoCheckOut,
         settings,
         {"/w/a/x.txt", "/co/b/y.txt"},
         false,
         false,
         unixLf,
         UndoLocalCopy::leave,
         ""},
    };
    for (const Case& c : cases) {
        const EverydayCall call =
            ProjectDiffEverydayCall(c.command, files, chosen(c.command), c.settings, checkedOut);
        EXPECT_EQ(CommandOf(call.options), c.command) << c.what;
        // The call names its files one by one, so no project may be set beside them.
        EXPECT_FALSE(call.project.has_value()) << c.what;
        // Order matters here and in the local paths: the two lists belong together by index.
        EXPECT_EQ(ServerPathsOf(call.options), (std::vector<std::string>{"$/a/x.txt", "$/b/y.txt"}))
            << c.what;
        EXPECT_EQ(LocalPathsOf(call.options), c.localPaths) << c.what;
        // The lambda is compiled once for each option type, and the types do not share all
        // members. The branches must therefore be if constexpr, as an ordinary if would have to
        // compile for each type.
        std::visit(
            [&](const auto& made) {
                using Made = std::decay_t<decltype(made)>;
                // Stands outside the branches, so each option type must have this member.
                EXPECT_EQ(made.endOfLine, c.endOfLine) << c.what;
                if constexpr (std::is_same_v<Made, CGetLatestOptions>) {
                    EXPECT_EQ(made.makeWritable, c.makeWritable) << c.what;
                    EXPECT_EQ(made.writableFile, Answer::no) << c.what;
                } else if constexpr (std::is_same_v<Made, CCheckOutOptions>) {
                    EXPECT_EQ(made.comment, c.comment) << c.what;
                    EXPECT_EQ(made.writableFile, Answer::no) << c.what;
                } else if constexpr (std::is_same_v<Made, CCheckInOptions>) {
                    EXPECT_EQ(made.keepCheckedOut, c.keepCheckedOut) << c.what;
                    EXPECT_EQ(made.comment, c.comment) << c.what;
                    // Taken from the case's settings, as neither the Check In nor the Undo choice
                    // above sets it.
                    EXPECT_EQ(made.makeReadOnly, c.settings.makeReadOnly) << c.what;
                } else {
                    EXPECT_EQ(made.localCopy, c.localCopy) << c.what;
                    EXPECT_EQ(made.makeReadOnly, c.settings.makeReadOnly) << c.what;
                }
            },
            call.options);
    }
}

}  // namespace
}  // namespace qst
