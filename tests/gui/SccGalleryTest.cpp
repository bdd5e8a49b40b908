// The gallery of the IDE provider's windows: each dialog and property page with sample
// data, saved as a PNG under build/gallery (scc-*.png) for people to judge the layout, each
// checked by the layout check as it opens and again after each control that shows or hides
// rows.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ProjectTreeCache.h"
#include "plugin/scc/SccEngine.h"
#include "plugin/scc/ui/SccHistoryDialogs.h"
#include "plugin/scc/ui/SccLoginDialogs.h"
#include "plugin/scc/ui/SccProjectDialogs.h"
#include "plugin/scc/ui/SccPromptDialogs.h"
#include "plugin/scc/ui/SccShareDialogs.h"
#include "plugin/scc/ui/SccSheets.h"
#include "plugin/scc/ui/SccWxUi.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// The window is shown modelessly, pictured under its name with "scc-" in front ("login" becomes
// "scc-login"), and hidden again so that it does not stand beside the next one. A test that goes
// on working with the same window has to call Show again first, as the connect dialog's test does.
// Names must differ within this suite, since each names one picture.
void ExpectPicture(wxWindow* window, const std::string& name,
                   test::GalleryShot shot = test::GalleryShot::asOpened) {
    window->Show();
    test::ExpectGalleryPicture(*window, "scc-" + name, shot);
    window->Hide();
}

// Each page of a property sheet in turn, as many as the sheet has.
void ExpectPages(wxPropertySheetDialog& sheet, const std::string& name,
                 std::initializer_list<const char*> pages) {
    // A wrong page count ends this helper before the first picture, but not the test that called
    // it: an ASSERT returns only from the function it stands in.
    ASSERT_EQ(sheet.GetBookCtrl()->GetPageCount(), pages.size()) << name;
    int index = 0;
    for (const char* page : pages) {
        // Names are matched to pages by position alone, so the list must follow the sheet's own
        // order. For "options" the first name selects page 0 and gives "scc-options-general".
        sheet.GetBookCtrl()->SetSelection(index++);
        ExpectPicture(&sheet, name + "-" + page);
    }
}

// A provider with its windows and a cache of a few projects and files.
class SccGallery : public testing::Test {
protected:
    void SetUp() override {
        // The provider's windows are registered through a plain pointer to a member of this
        // fixture, so the registration must not outlast the fixture; TearDown takes it back.
        SetSccUi(&m_ui);
        CProjectTreeCache& cache = engine.GetProjectTreeCache();
        // Parents come before their children, so "$/Orders" is there when "Client" is added under
        // it. Only the first element spells out std::pair: the list's element type is deduced from
        // it, and the bare braces after it could not give one.
        for (const auto& [parent, name] : {std::pair{"$/", "Orders"},
                                           {"$/Orders", "Client"},
                                           {"$/Orders", "Server"},
                                           {"$/Orders/Client", "Forms"},
                                           {"$/", "Shared"},
                                           {"$/Shared", "Lib"},
                                           {"$/", "Website"}}) {
            cache.AddProject(parent, name);
        }
        // Only some of the projects are marked as loaded: "$/Orders/Server" and
        // "$/Orders/Client/Forms", for example, are not. "$/Shared/Lib" gets its mark below, after
        // its files are in.
        for (const char* path : {"$/", "$/Orders", "$/Shared", "$/Orders/Client"}) {
            cache.SetProjectTreeLoaded(path);
        }
        cache.CloakProject("$/Website");
        for (const char* name : {"main.cpp", "orders.h", "build.xml", "README.txt"}) {
            cache.AddItem("$/Shared/Lib", name);
        }
        cache.SetProjectTreeLoaded("$/Shared/Lib");
        // The local paths in the tests below agree with this folder: "$/Orders/Client/main.cpp" is
        // shown with Client/main.cpp under it.
        cache.SetWorkingFolder("$/Orders", "/home/mara/work/orders");
    }
    // Runs before the fixture's members are destroyed, so the registered pointer is cleared while
    // m_ui still exists.
    void TearDown() override { SetSccUi(nullptr); }

    // Declared before the engine and therefore destroyed after it, so the windows' object is there
    // for the engine's whole life.
    scc::CWxSccUi m_ui;
    CQSTSccEngine engine;
};

TEST_F(SccGallery, ProgressAndQuestions) {
    scc::CSccProgressDialog progress(nullptr);
    // A status text without a percent leaves the bar hidden, which is the state the first picture
    // shows.
    progress.OnStatus("Getting $/Orders/Client/Forms/OrderEntry.frm...", 1);
    // It ends with its operation, which only Cancel stops.
    progress.Show();
    // Called directly and not through ExpectPicture, which has no way to pass on the rule for
    // Escape.
    test::ExpectGalleryPicture(progress, "scc-progress", test::GalleryShot::asOpened,
                               test::GalleryEscape::ownRule);
    progress.Hide();
    // The first percent shows the bar in the room kept for it: the dialog keeps its size and
    // place.
    progress.Show();
    // The rectangle is taken only once the window is ready, so that its settling after Show is not
    // mistaken for a change made by the bar.
    ASSERT_TRUE(test::WaitUntilReady(progress));
    const wxRect before = progress.GetScreenRect();
    progress.OnPercent(45);
    ASSERT_TRUE(progress.Bar()->IsShown());
    // Compares the whole screen rectangle, so a dialog that moved fails here just as one that grew
    // does.
    EXPECT_EQ(progress.GetScreenRect(), before);
    test::ExpectGalleryPicture(progress, "scc-progress-bar", test::GalleryShot::asOpened,
                               test::GalleryEscape::ownRule);
    progress.Hide();

    const std::string file = "/home/mara/work/orders/Client/main.cpp";
    scc::CDialogSccWritableFile writable(
        nullptr, "A writable copy of " + file + " is in the way of the version from the server.");
    ExpectPicture(&writable, "writable-file");
    scc::CDialogHandleThreeWayMerge merge(
        nullptr, "A writable copy of " + file + " differs from the server's; it can be merged.");
    ExpectPicture(&merge, "three-way-merge");
    scc::CDialogSccYesNoAll unchanged(nullptr, file + " has not changed. Check it in anyway?", 0);
    ExpectPicture(&unchanged, "yes-no-all");
    scc::CDialogHandlingUndoCheckoutChangedFile changed(
        nullptr, file + " has changed since it was checked out. Undo the check-out anyway?");
    ExpectPicture(&changed, "undo-changed-file");
    scc::CDialogRecoverOrPurgeDeletedCopy deleted(
        nullptr, "A deleted copy of main.cpp is in $/Orders/Client.");
    ExpectPicture(&deleted, "recover-or-purge");
    scc::CDialogFAQMessage faq(nullptr);
    faq.SetMessage(
        "The server cannot open the database Main. Ask your administrator to check "
        "the database's folder on the server.");
    ExpectPicture(&faq, "faq-message");
}

TEST_F(SccGallery, ConnectLoginAndPassword) {
    CExplorerState history;
    history.LoadServerHistory();
    history.AddRecentServer("vss.example.com", "8877");
    // The rules and the dialog below are not handed this history object, so the added server has
    // to be saved before they are built. A result of 1 means that it was saved.
    EXPECT_EQ(history.SaveServerHistory(), 1);
    CSccConnectToServerRules connectRules(engine, nullptr);
    scc::CDialogConnectToServer connect(nullptr, connectRules);
    ExpectPicture(&connect, "connect");
    // Option >> shows the proxy rows; each type enables its own fields.
    connect.Show();
    // ExpectPicture left the dialog hidden, hence the Show before this. The proxy rows are then
    // toggled in a visible window, where the layout check can judge them.
    connect.ToggleProxyPart();
    ASSERT_TRUE(connect.IsProxyPartShown());
    // The same open dialog goes through types 0 to 3 in turn, so each check also covers the switch
    // from the type before it.
    for (int type = 0; type < 4; ++type) {
        connect.ChooseProxyType(type);
        test::ExpectLayoutHoldsWhenReady(connect, "scc-connect proxy type " + std::to_string(type));
    }
    // The loop ended on type 3, so the type is chosen anew before the fields are filled for the
    // picture.
    connect.ChooseProxyType(2);
    connect.ProxyHostEdit()->SetValue("proxy.example.com");
    connect.ProxyPortEdit()->SetValue("1080");
    connect.ProxyUserEdit()->SetValue("mara");
    connect.ProxyPasswordEdit()->SetValue("secret");
    // The dialog is already on the screen with its rows changed, so the picture is asked for as
    // one after a change, not as opened.
    ExpectPicture(&connect, "connect-proxy", test::GalleryShot::afterChange);
    // Option << hides them again.
    connect.Show();
    connect.ToggleProxyPart();
    ASSERT_FALSE(connect.IsProxyPartShown());
    test::ExpectLayoutHoldsWhenReady(connect, "scc-connect without the proxy rows");
    connect.Hide();

    CQSTSccProviderState state;
    state.m_databases = {"Main", "Archive", "Web"};
    state.m_encryptionMode = kEncryptionSsl;
    CSccLoginRules loginRules(state, "Main", nullptr);
    scc::CDialogSccLogin login(nullptr, loginRules);
    login.UserEdit()->SetValue("mara");
    ExpectPicture(&login, "login");

    CSccChangePasswordRules passwordRules(engine, nullptr);
    scc::CDialogSccChangePassword password(nullptr, passwordRules);
    ExpectPicture(&password, "change-password");

    scc::CDialogCheckOutOptions options(nullptr, 0, 1, 0);
    ExpectPicture(&options, "check-out-options");
}

TEST_F(SccGallery, ProjectDialogs) {
    CAddToServerProjectRules addRules(engine, "OrderEntry", nullptr);
    scc::CDialogAddToServerProject add(nullptr, engine, addRules);
    // The projects selected in this test are ones that SetUp put in the cache, so the trees can
    // show them without a server.
    add.SelectProject("$/Orders/Client");
    ExpectPicture(&add, "add-to-server-project");

    scc::CDialogSccSelectProject select(nullptr, engine);
    select.SelectProject("$/Shared/Lib");
    ExpectPicture(&select, "select-project");

    CGetProjectToLocalRules getRules("/home/mara/work/orders", true);
    scc::CDialogGetProjectToLocal get(nullptr, engine, getRules);
    get.SelectProject("$/Orders");
    ExpectPicture(&get, "get-project-to-local");
}

TEST_F(SccGallery, HistoryWindows) {
    CSccHistoryOptionsRules optionsRules(platform::COleDateTime(2024, 7, 2, 15, 30, 0));
    scc::CDialogSccHistoryOptions options(nullptr, optionsRules);
    ExpectPicture(&options, "history-options");

    using platform::COleDateTime;
    // Newest first, with versions 4, 4, 3, 2 and 1: the label stands as an entry of its own and
    // carries the version of the check-in below it. A version number therefore does not identify a
    // row.
    CFileHistoryEntryArray entries(5);
    entries[0] = {4,
                  "mara",
                  COleDateTime(2024, 7, 2, 9, 5, 0),
                  "Labeled",
                  "Release 2.1",
                  "",
                  "Shipped to the customer",
                  false,
                  true};
    entries[1] = {4,
                  "mara",
                  COleDateTime(2024, 7, 1, 17, 0, 0),
                  "Checked in",
                  "",
                  "Orders keep their currency",
                  "",
                  false,
                  false};
    entries[2] = {
        3,    "ben", COleDateTime(2024, 6, 30, 8, 12, 0), "Checked in", "", "Faster totals", "",
        true, false};
    entries[3] = {
        2,     "ben", COleDateTime(2024, 6, 21, 11, 40, 0), "Checked in", "", "Totals with tax", "",
        false, false};
    entries[4] = {1,     "mara", COleDateTime(2024, 6, 20, 10, 0, 0), "Created", "", "", "",
                  false, false};
    // The placement is kept outside the dialog, by the class, and would carry over from one
    // history window to the next. Forgetting it first makes the picture independent of windows
    // opened earlier in the same run.
    CSccFileHistoryRules::ForgetPlacement();
    CSccFileHistoryRules historyRules(engine, "/home/mara/work/orders/Client/main.cpp",
                                      "$/Orders/Client/main.cpp", entries, false);
    {
        // The inner block destroys the dialog before the placement is forgotten a second time, so
        // nothing it stored up to its end is left for later tests.
        scc::CDialogSccFileHistory history(nullptr, historyRules);
        history.SelectRows({1});
        ExpectPicture(&history, "file-history");
    }
    CSccFileHistoryRules::ForgetPlacement();

    CFileDetailsRules detailsRules(entries, 1, "$/Orders/Client/main.cpp");
    scc::CDialogFileDetails details(nullptr, detailsRules, nullptr);
    ExpectPicture(&details, "file-details");

    CViewEditChoiceRules choiceRules("main.cpp", true, "%FILE%");
    scc::CDialogViewEditChoice choice(nullptr, choiceRules, true);
    ExpectPicture(&choice, "view-edit-choice");
}

TEST_F(SccGallery, ShareDialogs) {
    CShareDialogRules shareRules(engine, "$/Orders/Client");
    scc::CDialogShare share(nullptr, shareRules);
    // The one project in the sample cache that has files, so the dialog has something to list for
    // sharing.
    share.SelectProject("$/Shared/Lib");
    ExpectPicture(&share, "share");

    CShareNewNameRules nameRules("Lib");
    scc::CDialogShareNewName name(nullptr, nameRules);
    name.CommentEdit()->SetValue("The shared library, for the client.");
    ExpectPicture(&name, "share-new-name");
}

TEST_F(SccGallery, OptionsSheet) {
    CClientSettings settings;
    std::string message;
    // Starting from the stored settings means that only the values set below change when
    // everything is written back.
    settings = CClientSettings::Loaded();
    settings.SetTempDirectory("/home/mara/.cache/quillstone");
    settings.SetCompareTool("/usr/bin/Seamwright");
    settings.SetProxyType(3);
    settings.SetProxyServer("proxy.example.com");
    settings.SetProxyPort(3128);
    // The sheet's rules receive only the provider state, not these settings, so they must be
    // stored before the rules and the sheet are built. On failure the message filled in by the
    // call is printed.
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    CQSTSccProviderState state;
    COptionsSheetRules rules(state);
    scc::CPropertySheetOptions sheet(nullptr, rules);
    ExpectPages(sheet, "options", {"general", "proxy", "external"});
    // Each proxy type enables its own fields.
    sheet.GetBookCtrl()->SetSelection(1);
    // ExpectPages hid the sheet after its last page, so it is shown again, now on the proxy page,
    // for the layout checks. These take no pictures.
    sheet.Show();
    for (int type = 0; type < 4; ++type) {
        sheet.ProxyPage()->ChooseType(type);
        test::ExpectLayoutHoldsWhenReady(sheet, "scc-options proxy type " + std::to_string(type));
    }
    sheet.Hide();
}

TEST_F(SccGallery, FilePropertySheet) {
    CSccFilePropertySheet data;
    data.caption = "$/Orders/Client/main.cpp";
    data.name = "$/Orders/Client/main.cpp";
    data.type = "Text";
    data.localSize = "2840";
    data.localDate = "2024-07-01";
    data.latestVersion = "4";
    data.latestSize = "2912";
    data.latestDate = "2024-07-01";
    data.comment = "Orders keep their currency";
    // Two users hold the same file at once, so the check-out page is pictured with more than one
    // row to choose from.
    for (const char* user : {"mara", "ben"}) {
        CCheckOutStatusEntry entry;
        entry.name = user;
        entry.user = user;
        entry.project = "$/Orders/Client";
        entry.version = 4;
        entry.date = platform::COleDateTime(2024, 7, 2, 8, 45, 0);
        entry.comment = std::string("Working on it (") + user + ")";
        data.checkOuts.push_back(entry);
    }
    data.linksHeading = "Projects sharing main.cpp";
    data.sharingProjects = {"$/Orders/Client", "$/Website/Orders"};
    scc::CPropertySheetFileProperty sheet(nullptr, data);
    ExpectPages(sheet, "properties", {"general", "check-out-status", "links"});

    // The first sheet has had its pictures by now, so the data can be changed and used again for a
    // second sheet that differs only in having no check-outs.
    data.checkOuts.clear();
    scc::CPropertySheetFileProperty plain(nullptr, data);
    // Pages count from 0, so this is "check-out-status" in the list above, the page on which the
    // missing check-outs show.
    plain.GetBookCtrl()->SetSelection(1);
    ExpectPicture(&plain, "properties-not-checked-out");
}

}  // namespace
}  // namespace qst
