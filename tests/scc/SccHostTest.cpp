// The provider's binding, login, project and command exports, driven by a host program
// against the test server (the host fixture is in SccHost.h).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/foundation/Blowfish.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/UserKeyStore.h"
#include "tests/scc/SccHost.h"

namespace qst::test {
namespace {

// What SccPopulateDirList reported; the callback answers 5 (stop) at the given count.
struct Populated {
    // One entry for each callback call, in the order the calls came, with "D " before a folder and
    // "F " before a file, so a test can compare the whole walk with one list.
    std::vector<std::string> lines;
    // Zero never stops the walk: the count is compared after an entry is added, so it is at least
    // 1 by then.
    std::size_t stopAt = 0;
};

// The callerData pointer must be the address of a Populated that outlives the export call. The
// entry is stored before the count is compared, so the one that triggers the stop is still in the
// list: with stopAt 3 the third call stores its line and answers 5.
int Populate(void* callerData, int folder, const char* path) {
    auto& populated = *static_cast<Populated*>(callerData);
    populated.lines.push_back(std::string(folder != 0 ? "D " : "F ") + path);
    return populated.lines.size() == populated.stopAt ? 5 : 1;
}

// The tests depend on these exact names. Child and Child_0 are taken under $/Parent, so the next
// free number is 1. Under $/Full the plain name and all ten suffixes from _0 to _9 are taken,
// which leaves no number to find. $/Proj holds one file, its Sub project holds another, and Deep
// is empty, which fixes the expected order and length of the directory lists.
constexpr char kFixture[] = R"({
  "databases": {"Main": {
    "projects": ["$/Proj/Sub/Deep", "$/Parent/Child", "$/Parent/Child_0", "$/Full",
                 "$/Full/Name", "$/Full/Name_0", "$/Full/Name_1", "$/Full/Name_2",
                 "$/Full/Name_3", "$/Full/Name_4", "$/Full/Name_5", "$/Full/Name_6",
                 "$/Full/Name_7", "$/Full/Name_8", "$/Full/Name_9"],
    "files": {"$/Proj/a.txt": "alpha\n", "$/Proj/Sub/s.txt": "sub\n"}}}})";

// The first half opens a second context beside the fixture's own and checks what initialize
// reports through its output pointers. The second half asks the fixture's context for fixed
// answers; no server is started and no project is opened here.
TEST_F(SccHostTest, InitializeVersionOptionsAndCapabilities) {
    ASSERT_NO_FATAL_FAILURE(Load());
    void* second = nullptr;
    char name[QSTVSCC_NAME_SIZE] = {};
    std::int32_t caps = 0;
    std::int32_t checkoutComment = 0;
    std::int32_t comment = 0;
    ASSERT_EQ(exports.initialize(&second, nullptr, "Other IDE", name, &caps, nullptr,
                                 &checkoutComment, &comment),
              SCC_OK);
    EXPECT_NE(second, context);
    EXPECT_STREQ(name, "Quillstone for VSS");
    // The top bit of this mask is set, so the signed value is negative. Without the cast to 32
    // unsigned bits it would be sign-extended where long has 64 bits, and the comparison would
    // fail.
    EXPECT_EQ(static_cast<std::uint32_t>(caps), 0xDFA0FEFFUL);
    EXPECT_EQ(checkoutComment, 2048);
    EXPECT_EQ(comment, 2048);
    EXPECT_EQ(exports.uninitialize(second), SCC_OK);
    // Releasing a null context is accepted as a success, unlike the exports in the next test,
    // which refuse one.
    EXPECT_EQ(exports.uninitialize(nullptr), SCC_OK);

    EXPECT_EQ(exports.getVersion(), 0x00010003L);
    EXPECT_EQ(exports.getEvents(context, nullptr, nullptr, nullptr), SCC_E_OPNOTSUPPORTED);
    int multi = 0;
    EXPECT_EQ(exports.isMultiCheckoutEnabled(context, &multi), SCC_OK);
    EXPECT_EQ(multi, 1);
    struct OptionCase {
        std::int32_t option;
        SCCRTN result;
    };
    // An option the provider knows can answer with plain success or, as option 6 does, with an
    // informational code of its own. The rest are refused as unsupported, and the option number is
    // printed when a case fails.
    for (const OptionCase c :
         {OptionCase{1, SCC_OK}, OptionCase{3, SCC_OK}, OptionCase{6, SCC_I_SHARESUBPROJOK},
          OptionCase{2, SCC_E_OPNOTSUPPORTED}, OptionCase{4, SCC_E_OPNOTSUPPORTED},
          OptionCase{5, SCC_E_OPNOTSUPPORTED}}) {
        EXPECT_EQ(exports.setOption(context, c.option, 1), c.result) << c.option;
    }
    struct CapabilityCase {
        std::int32_t capability;
        int supported;
    };
    for (const CapabilityCase c :
         {CapabilityCase{4, 1}, CapabilityCase{8, 0}, CapabilityCase{1, 0}, CapabilityCase{0, 0}}) {
        // Starting at -1 shows that the export really wrote its answer: an untouched variable
        // would match neither 0 nor 1. An unsupported capability is still a successful call, with
        // the refusal given only in the output value.
        int supported = -1;
        EXPECT_EQ(exports.getExtendedCapabilities(context, c.capability, &supported), SCC_OK);
        EXPECT_EQ(supported, c.supported) << c.capability;
    }
    // Closing succeeds although this test never opened a project.
    EXPECT_EQ(exports.closeProject(context), SCC_OK);
}

// Some cases pass a null context with otherwise usable arguments, the others a live context with
// one required pointer missing. Both kinds must give the same general error code.
TEST_F(SccHostTest, ExportsRefuseAMissingContextOrArgument) {
    ASSERT_NO_FATAL_FAILURE(Load());
    const char* files[] = {"/work/a.txt"};
    char path[QSTVSCC_PROJECT_PATH_SIZE] = {};
    std::int32_t status = 0;
    char name[QSTVSCC_NAME_SIZE] = {};
    std::int32_t caps = 0;
    struct Case {
        const char* name;
        SCCRTN result;
    };
    // The exports run while this list is being built, in the order written, before the loop body
    // checks the first result. A failing check therefore does not keep the later calls from
    // running.
    for (const Case c : {
             // Nowhere to hand a context to: refused, with no message box.
             Case{"initialize", exports.initialize(nullptr, nullptr, "TestHost", name, &caps,
                                                   nullptr, nullptr, nullptr)},
             Case{"get", exports.get(nullptr, nullptr, 1, files, 0, nullptr)},
             Case{"checkout", exports.checkout(nullptr, nullptr, 1, files, "", 0, nullptr)},
             Case{"uncheckout", exports.uncheckout(nullptr, nullptr, 1, files, 0, nullptr)},
             Case{"checkin", exports.checkin(nullptr, nullptr, 1, files, "", 0, nullptr)},
             Case{"add", exports.add(nullptr, nullptr, 1, files, "", nullptr, nullptr)},
             Case{"remove", exports.remove(nullptr, nullptr, 1, files, "", 0, nullptr)},
             Case{"rename", exports.rename(context, nullptr, nullptr, "/work/b.txt")},
             Case{"rename to", exports.rename(context, nullptr, files[0], nullptr)},
             Case{"diff", exports.diff(context, nullptr, nullptr, 0, nullptr)},
             Case{"enum changed", exports.enumChangedFiles(context, nullptr, 1, files, nullptr)},
             Case{"query info", exports.queryInfo(context, 1, files, nullptr)},
             Case{"query info context", exports.queryInfo(nullptr, 1, files, &status)},
             Case{"create sub-project",
                  exports.createSubProject(context, nullptr, nullptr, nullptr, "Sub", path, path)},
             Case{"parent path",
                  exports.getParentProjectPath(context, nullptr, nullptr, nullptr, path, path)},
         }) {
        EXPECT_EQ(c.result, SCC_E_NONSPECIFICERROR) << c.name;
    }
    // This covers all the calls above at once, since they have finished by now: a refusal for a
    // bad argument is reported through the return code only.
    EXPECT_TRUE(RecordLines("box: ").empty());
}

// A list of names that is not there while its count says one is: every export that takes a
// list refuses the call as SccRename and SccDiff refuse a missing name, with the project open
// and logged in, before anything is shown or asked of the server.
TEST_F(SccHostTest, ANullListWithACountIsRefusedByEveryExportThatTakesOne) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    // Counts the request events in the server's log at the moment of the call, so calling it again
    // later shows whether anything new reached the server.
    const auto requests = [&] { return server->FindLogLines({"\"event\": \"request\""}).size(); };
    // The three baselines are taken after the open, because logging in and opening the project
    // produce requests and output of their own. Only what is added after this point counts against
    // the refused calls.
    const std::size_t before = requests();
    const std::size_t recorded = Record().size();
    const std::size_t output = g_output.size();
    // The -1 values are markers that no export should overwrite. They are checked after the calls
    // to show that a refused call leaves the caller's arrays alone.
    std::int32_t statuses[1] = {-1};
    std::int32_t options[1] = {0};
    int answers[1] = {-1};
    Populated populated;
    const auto listed = [](void*, int, std::int32_t, const char*) { return 1; };
    struct Case {
        const char* call;
        SCCRTN result;
    };
    // The first two cases are the reference behaviour for a missing single name; the others pass a
    // count of 1 with a null list. SccGet appears twice because SCC_GET_ALL gives the list another
    // meaning, and that flag must not bypass the check.
    for (const Case c : {
             Case{"SccRename(NULL name)", exports.rename(context, nullptr, nullptr, "/work/ide/b")},
             Case{"SccDiff(NULL name)", exports.diff(context, nullptr, nullptr, 0, nullptr)},
             Case{"SccGet", exports.get(context, nullptr, 1, nullptr, 0, nullptr)},
             Case{"SccGet(SCC_GET_ALL)",
                  exports.get(context, nullptr, 1, nullptr, SCC_GET_ALL, nullptr)},
             Case{"SccCheckout", exports.checkout(context, nullptr, 1, nullptr, "c", 0, nullptr)},
             Case{"SccUncheckout", exports.uncheckout(context, nullptr, 1, nullptr, 0, nullptr)},
             Case{"SccCheckin", exports.checkin(context, nullptr, 1, nullptr, "c", 0, nullptr)},
             Case{"SccAdd", exports.add(context, nullptr, 1, nullptr, "c", options, nullptr)},
             Case{"SccRemove", exports.remove(context, nullptr, 1, nullptr, "c", 0, nullptr)},
             Case{"SccHistory", exports.history(context, nullptr, 1, nullptr, 0, nullptr)},
             Case{"SccEnumChangedFiles",
                  exports.enumChangedFiles(context, nullptr, 1, nullptr, statuses)},
             Case{"SccQueryInfo", exports.queryInfo(context, 1, nullptr, statuses)},
             Case{"SccPopulateList",
                  exports.populateList(context, 0, 1, nullptr, listed, nullptr, statuses, 0)},
             Case{"SccPopulateDirList",
                  exports.populateDirList(context, 1, nullptr, &Populate, &populated, 0)},
             Case{"SccWillCreateSccFile", exports.willCreateSccFile(context, 1, nullptr, answers)},
             Case{"SccRunScc", exports.runScc(context, nullptr, 1, nullptr)},
         }) {
        EXPECT_EQ(c.result, SCC_E_NONSPECIFICERROR) << c.call;
    }
    EXPECT_EQ(requests(), before);
    const std::vector<std::string> after = Record();
    // Comparing the tail of the record with an empty list, instead of comparing two sizes, makes a
    // failure print the lines that were added.
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(recorded),
                                       after.end()),
              std::vector<std::string>{});
    EXPECT_EQ(g_output.size(), output);
    EXPECT_EQ(statuses[0], -1);
    EXPECT_EQ(answers[0], -1);
    EXPECT_TRUE(populated.lines.empty());
}

TEST_F(SccHostTest, OpensAProjectSilentlyWithTheLoginRememberedForItsServer) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());

    // The project name arrives in quotes with extra text after a comma. Only the quoted part is
    // used as the project, as the output line about $/Proj confirms further down.
    EXPECT_EQ(Open("\"$/Proj\",ide data", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    // The user name was not supplied by the test's call: the provider filled the buffer from the
    // remembered login.
    EXPECT_STREQ(user, "admin");
    EXPECT_EQ(std::string(auxPath), AuxOf(*server));
    EXPECT_EQ(Requests(*server, 1), 1U);
    // No dialog was needed, and the password never reached the record.
    for (const std::string& line : Record()) {
        EXPECT_EQ(line.find("dialog:"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    // The text is built at run time because the test server's port differs from run to run.
    EXPECT_NE(std::find(g_output.begin(), g_output.end(),
                        "1 Connecting to 127.0.0.1:" + std::to_string(server->Port()) + "..."),
              g_output.end());
    EXPECT_NE(std::find(g_output.begin(), g_output.end(),
                        "1 Checking if the project $/Proj exists on server..."),
              g_output.end());

    // The project and its ancestors are known now; a project below it is asked about.
    const std::size_t checks = Requests(*server, 52);
    // Request 52 is the existence check. If the count so far is n, opening $/Proj and $/ again
    // leaves it at n, $/Proj/Sub raises it to n + 1, and $/Proj after the close raises it to n +
    // 2.
    EXPECT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Open("$/", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Requests(*server, 52), checks);
    EXPECT_EQ(Open("$/Proj/Sub", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Requests(*server, 52), checks + 1);
    // Closing the project forgets what is known.
    EXPECT_EQ(exports.closeProject(context), SCC_OK);
    // The close drops the known projects but not the connection's login, so this open costs one
    // new existence check and no new login.
    EXPECT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Requests(*server, 52), checks + 2);
    // Only one login for the whole process.
    EXPECT_EQ(Requests(*server, 1), 1U);
}

// One missing project is tried silently and then with a question, and another is created through
// the flag. The last two opens fail on the form of their arguments, not on what the server holds.
TEST_F(SccHostTest, MissingProjectsFailSilentlyOrAreCreatedOnRequest) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(Open("$/Nowhere", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_E_UNKNOWNPROJECT);
    // Without the silent flag the user is asked; "no" leaves the project unknown.
    Answers("no\n");
    // The answer has to be queued before the call that asks for it. Declining gives the same code
    // as the silent failure, so the record is what proves that the question was shown.
    EXPECT_EQ(Open("$/Nowhere", AuxOf(*server), 0), SCC_E_UNKNOWNPROJECT);
    EXPECT_TRUE(RecordHas("answer: no"));
    EXPECT_EQ(Open("$/New/Deep", AuxOf(*server), SCC_OP_CREATEIFNEW), SCC_OK);
    // Neither $/New nor $/New/Deep existed, so each level takes one create request, which makes
    // two. The declined $/Nowhere added none.
    EXPECT_EQ(Requests(*server, 4), 2U);
    // Now it exists for a fresh context too.
    void* other = nullptr;
    // The name, capability and comment-length outputs are optional: null is accepted for all of
    // them, as long as there is somewhere to put the context.
    ASSERT_EQ(exports.initialize(&other, nullptr, "TestHost", nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              SCC_OK);
    // Open works on the fixture's context member, so the fresh context is swapped in for one call.
    // Swapping back before uninitialize matters: otherwise the fixture's own context would be
    // released and the fresh one left in its place.
    std::swap(context, other);
    EXPECT_EQ(Open("$/New/Deep", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    std::swap(context, other);
    exports.uninitialize(other);
    // A name the IDE gives without "$" is refused; the local path must be given.
    EXPECT_EQ(Open("Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_E_PROJSYNTAXERR);
    EXPECT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN, ""), SCC_E_PROJSYNTAXERR);
}

// Both servers use the same fixture and would accept the same password, so a failed login at the
// second one can only mean that the password was not offered there. Just the address tells them
// apart.
TEST_F(SccHostTest, TheRememberedPasswordNeverGoesToAnotherServer) {
    const auto first = StartServer(kFixture);
    const auto second = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*first, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());

    EXPECT_EQ(Open("$/Proj", AuxOf(*first), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Requests(*first, 1), 1U);

    // A project bound to another server: the provider connects there, and the Login
    // dialog (closed here) is the only way to log in.
    Answers("close\n");
    EXPECT_EQ(Open("$/Proj", AuxOf(*second), SCC_OP_SILENTOPEN), SCC_E_INVALIDUSER);
    EXPECT_TRUE(RecordHas("dialog: Login"));
    // Request 44 shows that the second server was really contacted. Requests 1 and 49 are the two
    // forms of login, and both must be absent, or the remembered password would have left for the
    // wrong server.
    EXPECT_GE(Requests(*second, 44), 1U);
    EXPECT_EQ(Requests(*second, 1), 0U);
    EXPECT_EQ(Requests(*second, 49), 0U);

    // Back to the first server: connected again, and logged in silently again.
    EXPECT_EQ(Open("$/Proj", AuxOf(*first), SCC_OP_SILENTOPEN), SCC_OK);
    // The count goes from 1 to 2 because moving to the other server ended the first session. The
    // failed attempt in between did not damage the remembered login, which is used here without a
    // dialog.
    EXPECT_EQ(Requests(*first, 1), 2U);
    EXPECT_EQ(Requests(*second, 1), 0U);

    // A login typed into the dialog for the second server works there.
    Answers("login admin secret Main\n");
    EXPECT_EQ(Open("$/Proj", AuxOf(*second), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Requests(*second, 1), 1U);
}

// The project is bound to /work/ide, and the walk turns server paths into local ones below that
// folder. None of these local folders is created by the test.
TEST_F(SccHostTest, PopulateDirListReportsTheTreeBelowEachFolderOfTheProject) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN, "/work/ide"), SCC_OK);

    // A folder outside the project reports nothing and does not end the list.
    const char* folders[] = {"/work/ide//", "/elsewhere/x", "/work/ide/Sub"};
    Populated all;
    EXPECT_EQ(exports.populateDirList(context, 3, folders, &Populate, &all,
                                      SCC_PDL_RECURSIVE | SCC_PDL_INCLUDEFILES),
              SCC_OK);
    // Within each folder files come before sub-projects, and a sub-project is followed at once by
    // its contents. The named folder itself is not listed, and its trailing slashes are dropped.
    // Sub's contents appear twice because Sub is reached from the root and is also named on its
    // own; duplicates are kept.
    EXPECT_EQ(all.lines,
              (std::vector<std::string>{"F /work/ide/a.txt", "D /work/ide/Sub",
                                        "F /work/ide/Sub/s.txt", "D /work/ide/Sub/Deep",
                                        "F /work/ide/Sub/s.txt", "D /work/ide/Sub/Deep"}));
    // A stop inside a sub-project ends the whole walk with the callback's result.
    Populated stopped;
    // The third entry is the file inside Sub, so the stop has to travel out of the nested level
    // and also prevent the remaining folders from being visited.
    stopped.stopAt = 3;
    EXPECT_EQ(exports.populateDirList(context, 3, folders, &Populate, &stopped,
                                      SCC_PDL_RECURSIVE | SCC_PDL_INCLUDEFILES),
              5);
    EXPECT_EQ(stopped.lines.size(), 3U);
    Populated none;
    // A count of zero is a valid empty request: it succeeds and never reaches the callback.
    EXPECT_EQ(exports.populateDirList(context, 0, folders, &Populate, &none, 0), SCC_OK);
    EXPECT_TRUE(none.lines.empty());
}

// The host calls back into the provider while Open is still reporting output. The provider must
// answer the inner call with an error at once and let the outer one finish undisturbed.
TEST_F(SccHostTest, ANestedCallFromTheIdesCallbackIsRefused) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    // A value that no expected result uses, so a hook that never ran cannot be mistaken for a
    // refusal.
    SCCRTN nested = 12345;
    char parent[QSTVSCC_PROJECT_PATH_SIZE] = {};
    char nestedAux[QSTVSCC_PROJECT_PATH_SIZE] = {};
    // The lambda captures by reference, so the variables above must stay alive for as long as the
    // hook can run.
    g_insideOutput = [&] {
        nested =
            exports.getParentProjectPath(context, nullptr, user, "$/Proj/Sub", nestedAux, parent);
    };
    EXPECT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(nested, SCC_E_ACCESSFAILURE);
    // The refused call left the output buffer as it was. The same arguments succeed below, so the
    // nesting was the only cause of the refusal.
    EXPECT_STREQ(parent, "");
    // The next call runs normally.
    EXPECT_EQ(exports.getParentProjectPath(context, nullptr, user, "$/Proj/Sub", nestedAux, parent),
              SCC_OK);
    EXPECT_STREQ(parent, "$/Proj");
}

// The paths $/a and $/a/b are not in the fixture, yet they have parents: the result comes from the
// text of the path, without the project having to exist.
TEST_F(SccHostTest, ParentProjectPaths) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        const char* project;
        SCCRTN result;
        const char* parent;
    };
    // The text is cut at the last slash. So $/a gives $ without a slash, and $/a/b/ gives $/a/b,
    // losing only its trailing slash. The two spellings of the root come back unchanged, and a
    // name without $ is refused with the output left empty.
    for (const Case c : {Case{"$/", SCC_OK, "$/"}, Case{"$", SCC_OK, "$"}, Case{"$/a", SCC_OK, "$"},
                         Case{"$/a/b", SCC_OK, "$/a"}, Case{"$/a/b/", SCC_OK, "$/a/b"},
                         Case{"abc", SCC_E_PROJSYNTAXERR, ""}}) {
        char parent[QSTVSCC_PROJECT_PATH_SIZE] = {};
        // The buffer is writable and handed to the export, so it is filled again for each case and
        // no case depends on what the previous one left in it.
        std::snprintf(auxPath, sizeof auxPath, "%s", AuxOf(*server).c_str());
        EXPECT_EQ(exports.getParentProjectPath(context, nullptr, user, c.project, auxPath, parent),
                  c.result)
            << c.project;
        EXPECT_STREQ(parent, c.parent) << c.project;
    }
    EXPECT_STREQ(user, "admin");
    // The first call logs in with the remembered password, and the later cases reuse that login.
    EXPECT_EQ(Requests(*server, 1), 1U);
}

TEST_F(SccHostTest, SubProjectNamesTakeTheFirstFreeNumber) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        const char* parent;
        const char* name;
        SCCRTN result;
        const char* path;
    };
    // Child and Child_0 are taken, so Child becomes Child_1. A trailing slash on the parent is not
    // doubled. Child_0 gets a suffix of its own, giving Child_0_0, and is not counted up to
    // Child_1. For Name all ten numbers are used, so the search ends with an error and an empty
    // path.
    for (const Case c : {Case{"$/Parent", "Child", SCC_OK, "$/Parent/Child_1"},
                         Case{"$/Parent/", "Fresh", SCC_OK, "$/Parent/Fresh"},
                         Case{"$/Parent", "Child_0", SCC_OK, "$/Parent/Child_0_0"},
                         Case{"$/Full", "Name", SCC_E_NONSPECIFICERROR, ""}}) {
        char path[QSTVSCC_PROJECT_PATH_SIZE] = {};
        std::snprintf(auxPath, sizeof auxPath, "%s", AuxOf(*server).c_str());
        EXPECT_EQ(exports.createSubProject(context, nullptr, user, c.parent, c.name, auxPath, path),
                  c.result)
            << c.name;
        EXPECT_STREQ(path, c.path) << c.name;
    }
    // Nothing is created on the server.
    EXPECT_EQ(Requests(*server, 4), 0U);
}

// Unlike most tests here, no login is remembered, so each case types one into the dialogs. The
// cases run in order on one context, and the checks after the loop add up their combined effects.
TEST_F(SccHostTest, GetProjPathPicksOrCreatesAProjectThroughItsDialogs) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(Load());
    const std::string port = std::to_string(server->Port());
    const TempDir work;
    const std::string folder = work / "new/place";

    struct Case {
        const char* name;
        std::string answers;
        int isNew;
        SCCRTN result;
        std::string projectName;
        std::string localPath;
        int isNewAfter;
    };
    const std::string connectAndLogin = "connect 127.0.0.1 " + port + "\nlogin admin secret Main\n";
    // With isNew 0 no server address is passed in, so the script starts with the connect dialog;
    // with isNew 1 the address is known and the login dialog comes first. Existing projects come
    // back as plain names with a local path, while the isNew 1 cases return the name in quotes and
    // no path.
    const std::vector<Case> cases = {
        // An existing project into a folder that is made on request.
        {"pick", connectAndLogin + "ok $/Proj/ \"" + folder + "/\"\nyes\n", 0, SCC_OK, "$/Proj",
         folder, 0},
        // The folder refused: nothing is handed back.
        {"folder refused", connectAndLogin + "ok $/Proj \"" + work / "other" + "\"\nno\n", 0,
         SCC_E_NONSPECIFICERROR, "", "", 0},
        {"closed", connectAndLogin + "close\n", 0, SCC_E_NONSPECIFICERROR, "", "", 0},
        // A new project named in the dialog and created after the question.
        {"new", "login admin secret Main\nok $/Proj NewOne\nyes\n", 1, SCC_OK, "\"$/Proj/NewOne\"",
         "", 1},
        // The selected project itself.
        {"new, no name", "login admin secret Main\nok $/Parent\n", 1, SCC_OK, "\"$/Parent\"", "",
         0},
        {"login closed", "close\n", 1, SCC_E_INVALIDUSER, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers(c.answers);
        char name[QSTVSCC_PROJECT_PATH_SIZE] = "";
        char local[QSTVSCC_LOCAL_PATH_SIZE] = "";
        std::snprintf(auxPath, sizeof auxPath, "%s", c.isNew == 1 ? AuxOf(*server).c_str() : "");
        // The export reads this flag and may write it, so each case works on a copy. It stays 1
        // after a project is created and drops to 0 when the user settles for the existing
        // $/Parent. A closed login leaves it unchanged.
        int isNew = c.isNew;
        EXPECT_EQ(exports.getProjPath(context, nullptr, user, name, local, auxPath, 1, &isNew),
                  c.result);
        EXPECT_EQ(std::string(name), c.projectName);
        EXPECT_EQ(std::string(local), c.localPath);
        EXPECT_EQ(isNew, c.isNewAfter);
    }
    // Both levels of new/place were missing, so the folder was made together with its parent.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(RecordHas("box: Folder " + work / "other" + " not exist."));
    // Of all the cases, only the one that names NewOne creates a project on the server.
    EXPECT_EQ(Requests(*server, 4), 1U);
    // The login typed in the dialog was not remembered: no password was asked to be kept.
    CExplorerState state;
    std::string message;
    // The settings are read back through a separate object, so the checks see what was stored, not
    // what the provider holds in memory. The name and server are kept even when the password is
    // not.
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_lastUserName, "admin");
    EXPECT_EQ(state.m_rememberPassword, 0);
    EXPECT_EQ(state.m_lastLoginServer, "127.0.0.1:" + port);
}

// One scripted line is used for each try: the first password is wrong, the second is right and
// asks to be remembered. Two login requests with a single dialog record show that the dialog was
// not opened anew.
TEST_F(SccHostTest, ARefusedLoginKeepsTheDialogOpenForTheNextTry) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(Load());
    Answers("login admin wrong Main\nlogin admin secret Main remember\n");
    EXPECT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    EXPECT_EQ(Requests(*server, 1), 2U);
    const auto record = Record();
    EXPECT_EQ(std::count(record.begin(), record.end(), "dialog: Login"), 1);
    // Exactly one box is expected: the first try's refusal. The successful second try must add
    // none.
    EXPECT_EQ(std::count_if(record.begin(), record.end(),
                            [](const std::string& line) { return line.rfind("box: ", 0) == 0; }),
              1);
    // Remembered for this server, and stored enciphered.
    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_rememberPassword, 1);
    // The password comes back readable through the settings object, while the scan below finds no
    // plain copy on disk. Together they show that it is stored in a form that can be reversed.
    EXPECT_EQ(state.m_lastPassword, "secret");
    EXPECT_EQ(state.m_lastLoginServer, "127.0.0.1:" + std::to_string(server->Port()));
    // Every regular file below the configuration folder is searched, so the check does not depend
    // on which file holds the settings.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::getenv("XDG_CONFIG_HOME"))) {
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path());
            const std::string bytes((std::istreambuf_iterator<char>(file)), {});
            EXPECT_EQ(bytes.find("secret"), std::string::npos) << entry.path();
        }
    }
}

// A server user that must change the password at the login; the server refuses every
// change.
constexpr char kMustChangeFixture[] = R"({
  "users": {"admin": {"password": "secret", "must_change_password": true}},
  "databases": {"Main": {"projects": ["$/Proj"]}}})";

TEST_F(SccHostTest, SixRefusedPasswordChangesInARowCloseTheDialogAndTheLoginFails) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", kMustChangeFixture);
    // Makes the server fail request 20, the password change, with this text. The same text is
    // expected in the message boxes, so the two must be kept alike.
    options.faults = {"status=20:1:The new password is refused"};
    const TestServer server(options);
    ASSERT_NO_FATAL_FAILURE(Load());
    std::string answers = "login admin secret Main\n";
    // A seventh line stays unread: the dialog is gone by then.
    for (int attempt = 0; attempt < 7; ++attempt) {
        // Each line is one try at the change, with the new password and its repetition. There is
        // one more line than the dialog should accept, so a missing limit would show up as a
        // seventh request.
        answers += "change-password next next\n";
    }
    Answers(answers);
    // The password itself was right, but a login that still owes a change does not count, so the
    // open fails as it does for an invalid user.
    EXPECT_EQ(Open("$/Proj", AuxOf(server), SCC_OP_SILENTOPEN), SCC_E_INVALIDUSER);
    EXPECT_EQ(Requests(server, 20), 6U);
    const auto record = Record();
    EXPECT_EQ(std::count(record.begin(), record.end(), "dialog: Change Password"), 1);
    // The host's record shows stars in place of the typed passwords.
    EXPECT_EQ(std::count(record.begin(), record.end(), "answer: change-password *** ***"), 6);
    EXPECT_EQ(std::count(record.begin(), record.end(), "box: The new password is refused"), 6);
}

// Imports the user's Blowfish key for a server as the key file of an administrator would
// bring it: the test server's default user key, expiring as given.
void ImportUserKey(const std::string& server, const std::string& expires) {
    // Encrypt is given the length of the stored buffer, not of this text, so the text must supply
    // at least kUserKeyLength bytes.
    constexpr char kKey[] = "QstTestUserKey16";
    std::array<std::uint8_t, kUserKeyLength> stored{};
    CBlowfish cipher;
    // The size is reduced by one to leave out the string's closing zero. With it included the
    // cipher key would differ, and the stored key would not decipher to the expected one.
    cipher.SetKey(reinterpret_cast<const std::uint8_t*>(kDefaultKeyDatabaseKey),
                  sizeof kDefaultKeyDatabaseKey - 1);
    cipher.Encrypt(reinterpret_cast<const std::uint8_t*>(kKey), stored.data(), stored.size());
    const std::string keyText = CUserKeyStore::BytesToHex(stored);
    // The hash is made from the same user, server, type, expiry and key text that are written into
    // the file below. A value changed in one place must be changed in the other as well.
    const std::string hash =
        CUserKeyStore::MakeKeyHash("admin", kUserKeyKindServer, server, "2", expires, keyText);
    TempDir folder;
    const std::string path = folder.WriteFile(
        "admin.sek", "***UserName\nadmin\n***IsCacheServer\nServer\n***ServerName\n" + server +
                         "\n***KeyFileTypeID\n2\n***Expires\n" + expires + "\n***Key\n" + keyText +
                         "\n***Hash\n" + hash + "\n");
    std::string message;
    // A fatal assertion leaves only this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(CUserKeyStore().ReadKeyFile(path, message), 1) << message;
}

TEST_F(SccHostTest, ABlowfishKeyExpiringExactlyNowStopsTheLoginBeforeAnyRequest) {
    TestServerOptions options;
    options.dataPath = seams.WriteFile("fixture.json", kFixture);
    options.users = {"admin:secret"};
    options.mode = 1;
    const TestServer server(options);
    // The key expires at 2024-07-02 00:00:00; the library's clock says exactly that.
    ASSERT_NO_FATAL_FAILURE(ImportUserKey("127.0.0.1", "2024/07/02"));
    // Seconds since 1970 in UTC: 19906 days of 86400 seconds are 1719878400, the first second of
    // 2024-07-02.
    constexpr long long kMidnight = 1719878400;
    SetClock(kMidnight);
    ASSERT_NO_FATAL_FAILURE(Load());
    // The login through the Blowfish port is request 49.
    const auto logins = [&] { return Requests(server, 1) + Requests(server, 49); };
    Answers("login admin secret Main\n");
    // The expiry moment itself already counts as expired. The user name and password are right, so
    // the key alone stops the login, before either login request is sent.
    EXPECT_EQ(Open("$/Proj", AuxOf(server), SCC_OP_SILENTOPEN), SCC_E_INVALIDUSER);
    EXPECT_EQ(logins(), 0U);
    EXPECT_EQ(RecordLines("box: The Blowfish user key has expired").size(), 1U);

    // A second earlier the key still serves, and the login goes through with it.
    SetClock(kMidnight - 1);
    Answers("login admin secret Main\n");
    EXPECT_EQ(Open("$/Proj", AuxOf(server), SCC_OP_SILENTOPEN), SCC_OK);
    // The total is still 1 although this is the second attempt, because the expired one sent
    // nothing.
    EXPECT_EQ(logins(), 1U);
    EXPECT_STREQ(user, "admin");
}

TEST_F(SccHostTest, CommandOptionsAndTheCheckOutRecord) {
    ASSERT_NO_FATAL_FAILURE(Load());
    struct Case {
        std::int32_t command;
        bool withPointer;
        SCCRTN result;
    };
    Answers("ok\n");
    // A null pointer only asks whether the command has options, and a real one asks for them. The
    // two answers can differ: check-in says unsupported to the question but succeeds with a
    // pointer, leaving it null. Only the options command with a pointer uses up the queued answer.
    for (const Case c :
         {Case{SCC_COMMAND_OPTIONS, false, SCC_I_ADV_SUPPORT},
          Case{SCC_COMMAND_OPTIONS, true, SCC_OK},
          Case{SCC_COMMAND_CHECKOUT, false, SCC_I_ADV_SUPPORT},
          Case{SCC_COMMAND_CHECKIN, false, SCC_E_OPNOTSUPPORTED},
          Case{SCC_COMMAND_CHECKIN, true, SCC_OK}, Case{3, true, SCC_E_OPNOTSUPPORTED},
          Case{9, true, SCC_E_OPNOTSUPPORTED}}) {
        void* options = nullptr;
        EXPECT_EQ(exports.getCommandOptions(context, nullptr, c.command,
                                            c.withPointer ? &options : nullptr),
                  c.result)
            << c.command;
        EXPECT_EQ(options, nullptr) << c.command;
    }
    EXPECT_TRUE(RecordHas("dialog: Options"));

    // The check-out options: the dialog's choices, or the settings' values after Cancel.
    struct RecordCase {
        const char* answer;
        std::int32_t words[3];
    };
    // The first word is the dialog's first choice plus one, so 3 becomes 4 and 1 becomes 2. The
    // second word is the second choice as typed, and the third is 1 only with dont-get. Cancel
    // still succeeds and hands back a record, here 1, 0, 0.
    for (const RecordCase c :
         {RecordCase{"ok 3 2 dont-get\n", {4, 2, 1}}, RecordCase{"ok 1 1\n", {2, 1, 0}},
          RecordCase{"cancel\n", {1, 0, 0}}}) {
        Answers(c.answer);
        void* options = nullptr;
        EXPECT_EQ(exports.getCommandOptions(context, nullptr, SCC_COMMAND_CHECKOUT, &options),
                  SCC_OK);
        // Fatal, because the words are read through this pointer next.
        ASSERT_NE(options, nullptr);
        const auto* words = static_cast<const std::int32_t*>(options);
        EXPECT_EQ((std::vector<std::int32_t>{words[0], words[1], words[2]}),
                  (std::vector<std::int32_t>{c.words[0], c.words[1], c.words[2]}))
            << c.answer;
        // The record belongs to the caller and is released with free, so the provider must
        // allocate it in a way that free can take.
        std::free(options);
    }
}

TEST_F(SccHostTest, ProjectFilesAreRecordedAndTheExplorerStartsBesideTheLibrary) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN), SCC_OK);
    const TempDir work;
    // Only the folders are created. The three files never exist on disk, so the export has to work
    // from their names alone.
    std::filesystem::create_directories(work / "one");
    std::filesystem::create_directories(work / "two");
    const std::string first = work / "one/App.vbp";
    const std::string second = work / "two/Tool.csproj";
    const std::string plain = work / "two/readme.txt";
    const char* files[] = {first.c_str(), second.c_str(), plain.c_str()};
    int answers[3] = {0, 0, 0};
    EXPECT_EQ(exports.willCreateSccFile(context, 3, files, answers), SCC_OK);
    // The text file gets the same answer as the two project files. The difference shows only in
    // the files written beside them, where the readme is not listed.
    EXPECT_EQ((std::vector<int>{answers[0], answers[1], answers[2]}), (std::vector<int>{1, 1, 1}));
    for (const char* folder : {"one", "two"}) {
        std::ifstream file(work / folder + "/MSSCCPRJ.SCC");
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        EXPECT_NE(text.find("$/Proj"), std::string::npos) << folder;
        EXPECT_EQ(text.find("readme.txt"), std::string::npos) << folder;
    }
    // With a count of zero both null arrays are accepted, whereas a null list with a count of 1 is
    // refused.
    EXPECT_EQ(exports.willCreateSccFile(context, 0, nullptr, nullptr), SCC_OK);

    // No desktop client is installed beside the library in the build tree.
    EXPECT_EQ(exports.runScc(context, nullptr, 0, nullptr), SCC_E_FILENOTCONTROLLED);
    EXPECT_TRUE(RecordHas("box: Can't open Orvanta Quillstone for VSS Explorer"));
}

TEST_F(SccHostTest, AddFromSccGetsTheChosenItemsAndHandsTheirPathsToTheIde) {
    const auto server = StartServer(kFixture);
    ASSERT_NO_FATAL_FAILURE(RememberLogin(*server, "secret"));
    ASSERT_NO_FATAL_FAILURE(Load());
    const TempDir work;
    ASSERT_EQ(Open("$/Proj", AuxOf(*server), SCC_OP_SILENTOPEN, work.Path()), SCC_OK);

    // One file and one whole project are chosen. The project stands for the files below it, here
    // only s.txt since Deep is empty, so two names are expected.
    Answers("ok file $/Proj/a.txt project $/Proj/Sub\n");
    std::int32_t count = 0;
    const char** names = nullptr;
    EXPECT_EQ(exports.addFromScc(context, nullptr, &count, &names), SCC_OK);
    // Fatal, because the next lines index the returned array.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::string(names[0]), work / "a.txt");
    EXPECT_EQ(std::string(names[1]), work / "Sub/s.txt");
    EXPECT_TRUE(RecordHas("dialog: Share: $/Proj"));
    EXPECT_TRUE(std::filesystem::is_regular_file(work / "Sub/s.txt"));
    // With a null count the export reports how the last selection ended: success here, and
    // cancelled after the closed dialog below. The names are read before this call, so the test
    // does not rely on the array afterwards.
    EXPECT_EQ(exports.addFromScc(context, nullptr, nullptr, &names), SCC_OK);

    // Nothing chosen: both calls say so.
    Answers("close\n");
    count = 0;
    EXPECT_EQ(exports.addFromScc(context, nullptr, &count, &names), SCC_I_OPERATIONCANCELED);
    // The count was reset to zero beforehand, so this shows that a cancelled selection does not
    // report the two names of the earlier one.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(exports.addFromScc(context, nullptr, nullptr, &names), SCC_I_OPERATIONCANCELED);
}

}  // namespace
}  // namespace qst::test
