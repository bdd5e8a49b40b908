// The explorer's connect, login, password, option, question and choice dialogs as real
// windows: each driven through its controls while it runs modally, the connect and login
// against the test server (a TLS server whose CA changed is refused in the dialog), a
// worker thread's question answered in its dialog on the window thread, and a gallery
// picture of every dialog.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/UiThread.h"
#include "client/net/CaPins.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/EngineCalls.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/Folders.h"
#include "tests/engine/ServerFixture.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/DialogMargins.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/LayoutCheck.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// One user and two databases, so the login dialog has a real choice to make: the tests pick "Main"
// by name, and Archive is there to be passed over.
constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/P"], "files": {"$/P/a.txt": "a\n"}},
                "Archive": {"projects": ["$/Old"]}}})";

// A control's own event, as a click on it sends it.
void Send(wxWindow* control, wxEventType type) {
    // The event carries the control's id and the control itself, so handlers bound by either find
    // it. It is needed beside SetValue on check boxes and radio buttons and SetSelection on
    // choices, because wxWidgets sends no event when code sets those.
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    // ProcessEvent runs the handlers before it returns, so a caller can check their effect on its
    // next line.
    control->GetEventHandler()->ProcessEvent(event);
}

// The key goes straight to the dialog's handler as a char hook event, so the test depends neither
// on keyboard focus nor on the window being shown.
void PressF1(wxDialog& dialog) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_F1;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
}

// Whatever the dialog does on Escape has run by the time this returns. The question test uses it
// to leave a dialog without touching one of its answer buttons.
void PressEscape(wxDialog& dialog) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
}

// Runs the dialog modally; the driver works its controls once it is up. Any other modal
// window (a message box) is answered with OK and its texts recorded.
class CModalRun {
public:
    // The hook sees each modal dialog as it is about to open, for as long as this object lives.
    // Enter's result decides: wxID_NONE lets the dialog open, another value becomes ShowModal's
    // result with no window shown.
    CModalRun() : m_hook([this](wxDialog& dialog) { return Enter(dialog); }) {}
    // The dialog and driver are stored before ShowModal because Enter is called from inside it and
    // compares against them. The driver must end the dialog itself, usually by pressing a button,
    // since nothing here does so and ShowModal would not return.
    int Run(wxDialog& dialog, std::function<void()> driver) {
        m_dialog = &dialog;
        m_driver = std::move(driver);
        return dialog.ShowModal();
    }
    // One entry for each modal window other than the driven dialog, in the order they opened.
    // Tests check the count as well as the words, and clear the list before reusing the same
    // object for another dialog.
    std::vector<std::string> messages;
    // The answer to the next message box (wxID_OK by default).
    int messageAnswer = wxID_OK;

private:
    // Called for the driven dialog and, nested inside its driver, for the message boxes that
    // dialog raises. The address tells them apart: the first gets the driver and opens, the others
    // are recorded and answered at once.
    int Enter(wxDialog& dialog) {
        if (&dialog == m_dialog) {
            // At this point the modal loop has not started, so the driver is queued and runs once
            // the loop handles events. Called directly, it would press buttons on a dialog that is
            // not yet modal.
            dialog.CallAfter([this] {
                // Taken out of the member before the call so that it runs once. The explicit reset
                // is needed because a moved-from std::function is left in an unspecified state,
                // not surely empty.
                auto driver = std::move(m_driver);
                m_driver = nullptr;
                if (driver) {
                    driver();
                }
            });
            return wxID_NONE;
        }
        // Labels are wrapped to the box's width: the words are what counts.
        std::string text = test::StaticTextsOf(dialog, " ");
        // Line breaks become spaces so that a test can search for a whole phrase wherever the box
        // happened to wrap it.
        std::replace(text.begin(), text.end(), '\n', ' ');
        messages.push_back(text);
        return messageAnswer;
    }

    test::CModalAnswerer m_hook;
    // Used for its address alone, to recognise the driven dialog; it is not dereferenced here, and
    // the caller keeps ownership.
    wxDialog* m_dialog = nullptr;
    std::function<void()> m_driver;
};

// The explorer's side of the login dialogs over a bare engine, recording what the dialogs
// told it: their requests run with the engine on the window's thread, which waits through
// the wait hook. The login commands' half is not used here.
class CTestLoginHost final : public test::CExplorerHostDouble, public ILoginHost {
public:
    IExplorerHost& Explorer() override { return *this; }
    // Keeps a reference to the engine, so the engine must outlive this host. The explorer side
    // starts out unconnected, as it is when Connect to Server first opens.
    explicit CTestLoginHost(CQSTOperationEngine& engine) : m_engine(engine) { connected = false; }
    // The steps run to their end on the calling thread and their status is returned as it is. A
    // button press that starts a request therefore returns only when the request is over, which is
    // why the tests can check the outcome on the next line.
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        ++runs;
        CEngineCalls engineCalls(m_engine);
        return steps(engineCalls);
    }
    // Asks the engine to stop and returns at once. The Run under way still ends along its own
    // path, when its steps come back with a status.
    void CancelOperation() override { m_engine.RequestCancel(); }
    ConnectionTexts& Connection() override { return texts; }
    // This and SetLoggedIn do nothing: the tests read the outcome of a login from the dialog and
    // from the saved state instead.
    void SyncCacheFile() override {}
    void SetLoggedIn(const ConnectionTexts&) override {}
    // Counted, not acted on, so a test can tell how often the connect dialog reported the old
    // session as gone.
    void SetLoggedOut() override { ++loggedOut; }

    int loggedOut = 0;
    // The dialogs reach these texts through Connection(). The password dialog leaves the new
    // password here, so a test must put the current one in first.
    ConnectionTexts texts;

private:
    CQSTOperationEngine& m_engine;
};

// The members depend on their order. The private data folders come first, so they are set up
// before the engine and removed after it; the engine precedes the host, which holds a reference to
// it.
class CDialogsTest : public ::testing::Test {
protected:
    // Runs after the members are built and before each test body. Emptying the application's data
    // folder keeps files saved by one test, such as a CA pin, from reaching the next.
    void SetUp() override { std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta"); }

    test::CPrivateDataFolders folders;
    test::TempDir data;
    CWaitHookScope waitHook;
    test::CEngineWithCore engine;
    CTestLoginHost host{engine};
};

// Three dialogs share one server and one engine, each building on the one before: the connect's
// encryption mode and server value make the login target, and the login's password is the old one
// for the change. The ASSERTs stop the chain where a later part would have nothing to stand on.
TEST_F(CDialogsTest, ConnectLoginAndChangePasswordThroughTheirControls) {
    const auto server = test::StartFixtureServer(data, kFixture);
    CModalRun run;
    CDialogConnectServer connect(nullptr, host);
    int result = run.Run(connect, [&] {
        // The proxy part starts folded. Proxy type 1 enables field 0 but not field 3, and going
        // back to type 0 disables field 0 again, so both directions of the switch are covered
        // before the part is folded away.
        EXPECT_FALSE(connect.ProxyShown());
        test::PressButton(connect.OptionButton());
        EXPECT_TRUE(connect.ProxyShown());
        EXPECT_EQ(connect.OptionButton()->GetLabel(), "Option <<");
        connect.ProxyTypeBox()->SetSelection(1);
        // Selecting in code sends no choice event, so the handler is called by hand.
        connect.OnProxyTypeChanged();
        EXPECT_TRUE(connect.ProxyEdit(0)->IsEnabled());
        EXPECT_FALSE(connect.ProxyEdit(3)->IsEnabled());
        connect.ProxyTypeBox()->SetSelection(0);
        connect.OnProxyTypeChanged();
        EXPECT_FALSE(connect.ProxyEdit(0)->IsEnabled());
        test::PressButton(connect.OptionButton());
        // A refused port first: the message, and the dialog stays.
        connect.ServerBox()->SetValue(" 127.0.0.1 ");
        // 70000 lies above 65535, the highest TCP port, so the dialog must refuse it before any
        // connect. The host name typed with a space on both sides is checked further down to come
        // back trimmed.
        connect.PortBox()->SetValue("70000");
        test::PressButton(connect.ConnectButton());
        // The press has already returned, and with it the message box, so a dialog that is still
        // modal has taken the refusal and stayed for another try.
        EXPECT_TRUE(connect.IsModal());
        connect.PortBox()->SetValue(std::to_string(server->Port()));
        test::PressButton(connect.ConnectButton());
    });
    // If the dialog did not end with OK, the last recorded message box usually gives the reason,
    // so it goes into the failure text.
    ASSERT_EQ(result, wxID_OK) << (run.messages.empty() ? "" : run.messages.back());
    // The one message belongs to the refused port; the connect that follows must show none.
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("The port must be between 1 and 65535"), std::string::npos);
    EXPECT_EQ(connect.GetServerText(), "127.0.0.1");
    EXPECT_EQ(connect.GetEncryptionMode(), 0);
    // The host is told once over both tries, so the try with the refused port must leave the
    // current session alone.
    EXPECT_EQ(host.loggedOut, 1);
    // A main server: the login target takes its kind from the handshake's value.
    EXPECT_FALSE(IsCacheServer(connect.GetServerValue()));
    CExplorerState state;
    std::string message;
    // Loaded from disk into a fresh object, so this checks what the dialog saved. The server used
    // last sits at the end of the recent list.
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.GetRecentServer(state.GetRecentServerCount() - 1), "127.0.0.1");

    LoginTarget target;
    target.encryptionStatus = GetEncryptionModeName(connect.GetEncryptionMode());
    target.host = connect.GetServerText();
    target.port = server->Port();
    target.serverValue = connect.GetServerValue();
    bool cancelled = false;
    // The database names are asked of the server the connect dialog has just left the engine
    // connected to, so this cannot move ahead of that run.
    ASSERT_EQ(engine.GetDatabaseAlias(target.databaseAliases, cancelled, message), 0) << message;
    run.messages.clear();
    CDialogLogin login(nullptr, host, target);
    result = run.Run(login, [&] {
        EXPECT_EQ(login.EncryptionLabel()->GetLabel(), "Unencrypted");
        // Setting a text control's value sends its text event, so OK follows the user name without
        // a further call: disabled when it is empty, enabled again for "admin".
        login.UserEdit()->SetValue("");
        EXPECT_FALSE(login.OkButton()->IsEnabled());
        login.UserEdit()->SetValue("admin");
        EXPECT_TRUE(login.OkButton()->IsEnabled());
        login.DatabaseBox()->SetStringSelection("Main");
        // With Remember ticked, a successful login saves the password too, which the check of
        // m_lastPassword below relies on.
        login.RememberBox()->SetValue(true);
        login.PasswordEdit()->SetValue("wrong");
        test::PressButton(login.OkButton());
        // Refused: the message shown, the password box emptied, the dialog still up.
        EXPECT_TRUE(login.IsModal());
        EXPECT_EQ(login.PasswordEdit()->GetValue(), "");
        login.PasswordEdit()->SetValue("admin");
        test::PressButton(login.OkButton());
    });
    ASSERT_EQ(result, wxID_OK);
    // The wrong password's refusal is the one message; the login that succeeds adds none.
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(login.GetUserName(), "admin");
    EXPECT_EQ(login.GetDatabase(), "Main");
    // This host does not record logins, so the test hands the password over itself. The change
    // password dialog below works from it.
    host.texts.password = login.TakePassword();
    EXPECT_EQ(host.texts.password, "admin");
    // Read again from disk: the same object was loaded before the login and would still hold the
    // old values. The server is stored as host and port joined by a colon.
    state.LoadKeepingDefaults();
    EXPECT_EQ(state.m_lastUserName, "admin");
    EXPECT_EQ(state.m_lastPassword, "admin");
    EXPECT_EQ(state.m_lastLoginServer, "127.0.0.1:" + std::to_string(server->Port()));

    run.messages.clear();
    CDialogChangePassword change(nullptr, host);
    result = run.Run(change, [&] {
        // Differs from "admin" in case alone, so a comparison that ignored case would let it
        // through. The three OnOk calls are refused for the old password, refused because "n3x" is
        // not "n3w", and accepted, which gives two messages in that order.
        change.OldEdit()->SetValue("ADMIN");
        change.NewEdit()->SetValue("n3w");
        change.VerifyEdit()->SetValue("n3w");
        change.OnOk();
        change.OldEdit()->SetValue("admin");
        change.VerifyEdit()->SetValue("n3x");
        change.OnOk();
        change.VerifyEdit()->SetValue("n3w");
        change.OnOk();
    });
    EXPECT_EQ(result, wxID_OK);
    ASSERT_EQ(run.messages.size(), 2u);
    EXPECT_NE(run.messages[0].find("Invalid old password"), std::string::npos);
    EXPECT_NE(run.messages[1].find("The passwords don't match"), std::string::npos);
    // The dialog writes the new password back through the host once the change has succeeded, so
    // later requests use the right one.
    EXPECT_EQ(host.texts.password, "n3w");
}

// Connect to Server keeps no size or place of its own: whatever became of it the first time
// (shrunk, dragged into the screen's corner) and with the server history a first connect
// stores, it opens again whole and centred on the main window.
TEST_F(CDialogsTest, ConnectToServerOpensAgainWholeAndCentredOnItsWindow) {
    wxFrame parent(nullptr, wxID_ANY, "Orvanta Quillstone for VSS", wxPoint(140, 90),
                   wxSize(900, 640));
    parent.Show();
    // Wait for the parent to be really on screen before a dialog is placed in relation to it.
    ASSERT_TRUE(test::WaitUntilReady(parent));
    for (const char* opening : {"first", "second"}) {
        SCOPED_TRACE(std::string(opening) + " opening");
        // Built anew in each round and destroyed at its end. Anything carried over to the second
        // opening must therefore have been stored somewhere outside the dialog.
        CDialogConnectServer connect(&parent, host);
        connect.Show();
        ASSERT_TRUE(test::WaitUntilReady(connect));
        // Each fault becomes a failure of its own, so one run names them all together with the
        // opening they belong to.
        for (const std::string& fault : test::FindLayoutFaults(connect)) {
            ADD_FAILURE() << fault;
        }
        // The worst case for a remembered geometry: the top left corner of the screen and a size
        // far too small for the controls. The wait lets the window really take it before it is
        // hidden.
        connect.SetSize(0, 0, 100, 60);
        ASSERT_TRUE(test::WaitUntilReady(connect));
        connect.Hide();
        // What a first successful connect stores.
        CExplorerState state;
        std::string message;
        // Load before adding, so that the save keeps the other settings. Save returns 1 on
        // success. The first round opens with no history from this loop, the second with this
        // server in it.
        state.LoadKeepingDefaults();
        state.AddRecentServer("buildsrv.example", "8877");
        EXPECT_EQ(state.Save(message), 1) << message;
    }
    parent.Hide();
}

// Help and F1 ask the main window for the connect dialog's help, the proxy variant once the
// proxy part shows.
TEST_F(CDialogsTest, ConnectToServerHelpFollowsTheProxyPart) {
    wxFrame main(nullptr, wxID_ANY, "Orvanta Quillstone for VSS");
    // Help requests go to the application's top window, so the test's frame is made that window
    // and collects them.
    wxTheApp->SetTopWindow(&main);
    std::vector<std::pair<int, long>> asked;
    // The event's int is the help id and its extra long the variant: 1 with the proxy part folded,
    // 2 with it showing.
    main.Bind(EVT_QST_HELP_REQUEST, [&](wxCommandEvent& event) {
        asked.emplace_back(event.GetInt(), event.GetExtraLong());
    });
    // The dialog is neither shown nor run modally; its handlers work on a built window, and
    // nothing in this test needs it on screen.
    CDialogConnectServer connect(&main, host);
    test::PressButton(connect.FindWindow(wxID_HELP));
    PressF1(connect);
    test::PressButton(connect.OptionButton());
    test::PressButton(connect.FindWindow(wxID_HELP));
    PressF1(connect);
    // The frame lives on this function's stack, so the application must let go of it before it is
    // destroyed.
    wxTheApp->SetTopWindow(nullptr);
    // Button and F1 before the proxy part shows, then button and F1 after it: four requests, and
    // the order counts.
    EXPECT_EQ(
        asked,
        (std::vector<std::pair<int, long>>{
            {kConnectHelpId, 1}, {kConnectHelpId, 1}, {kConnectHelpId, 2}, {kConnectHelpId, 2}}));
}

TEST_F(CDialogsTest, ATlsServerWhoseCaChangedIsRefusedInTheConnectDialog) {
    test::TestServerOptions options;
    options.mode = 2;
    test::TestServer server(options);
    // The pin must be on disk before the connect. Its folder may not exist, since SetUp clears the
    // data folder, and opening a file for writing does not create directories.
    std::filesystem::create_directories(std::filesystem::path(CaPinFilePath()).parent_path());
    // A pin line holds host:port, a space and 64 characters. The host must be written as it is
    // typed into the dialog below, "localhost". The stream is a temporary, so the file is flushed
    // and closed at the end of this statement.
    std::ofstream(CaPinFilePath(), std::ios::trunc)
        << "localhost:" << server.Port() << " " << std::string(64, '0') << "\n";
    CModalRun run;
    CDialogConnectServer connect(nullptr, host);
    const int result = run.Run(connect, [&] {
        connect.ServerBox()->SetValue("localhost");
        connect.PortBox()->SetValue(std::to_string(server.Port()));
        test::PressButton(connect.ConnectButton());
        // A refusal must leave the dialog usable: still modal, no longer busy, and closed by its
        // own button, which gives wxID_CANCEL.
        EXPECT_TRUE(connect.IsModal());
        EXPECT_FALSE(connect.IsBusy());
        test::PressButton(connect.CloseButton());
    });
    EXPECT_EQ(result, wxID_CANCEL);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("other than those trusted at the first connection"),
              std::string::npos)
        << run.messages[0];
}

// The connect runs while the window stays up and locked; its Close button, reading "Cancel"
// meanwhile, stops it and the window stays for another try.
TEST_F(CDialogsTest, AConnectUnderWayIsLockedAndCancelledWithItsCloseButton) {
    // A port that takes the connection and never answers it.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only, with the port left at 0 so that the system picks a free one; getsockname
    // reads it back further down.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    // A listening socket is enough: the system completes the TCP connection from the backlog
    // without an accept. The client gets through and then waits for an answer that does not come,
    // which keeps it busy until it is cancelled.
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    CModalRun run;
    CDialogConnectServer connect(nullptr, host);
    // Looked up by id once. The same button reads "Close" when idle and "Cancel" while busy, so
    // its label would not identify it.
    wxWindow* close = connect.FindWindow(wxID_CANCEL);
    bool sawBusy = false;
    const int result = run.Run(connect, [&] {
        connect.ServerBox()->SetValue("127.0.0.1");
        connect.PortBox()->SetValue(std::to_string(ntohs(address.sin_port)));
        // Queued before Connect is pressed, because that press does not return until the connect
        // is over. The events handled while it waits run this block in the middle of it.
        connect.CallAfter([&] {
            sawBusy = connect.IsBusy();
            EXPECT_EQ(close->GetLabel(), "Cancel");
            EXPECT_FALSE(connect.ServerBox()->IsEnabled());
            EXPECT_FALSE(connect.ConnectButton()->IsEnabled());
            EXPECT_FALSE(connect.OptionButton()->IsEnabled());
            EXPECT_FALSE(connect.Close());  // the close box is refused while busy
            test::PressButton(close);
        });
        // Returns after the queued block above has cancelled the connect. The checks that follow
        // are the mirror image of those made while busy: unlocked, label back, still modal.
        test::PressButton(connect.ConnectButton());
        EXPECT_TRUE(connect.IsModal());
        EXPECT_FALSE(connect.IsBusy());
        EXPECT_EQ(close->GetLabel(), "Close");
        EXPECT_TRUE(connect.ServerBox()->IsEnabled());
        EXPECT_TRUE(connect.ConnectButton()->IsEnabled());
        // The same button now ends the dialog, since nothing is under way any more.
        test::PressButton(close);
    });
    ::close(silent);
    // The checks inside the queued block mean something only if it ran during the connect; a block
    // that ran too late would leave this false.
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(result, wxID_CANCEL);
    // A cancel the user asked for is not reported as an error. The text after << is evaluated only
    // when the check fails, and the list then has a first element.
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
}

TEST_F(CDialogsTest, ALoginUnderWayIsCancelledWithItsCloseButtonAndShowsNothing) {
    // The server takes its time over the login (request 1).
    const auto server = test::StartFixtureServer(data, kFixture, {"delay=1:20"});
    int mode = 0;
    ServerValue value{};
    bool cancelled = false;
    std::string message;
    // The connect is made directly on the engine, because this test is about the login dialog. The
    // mode and server value it returns fill in the target as the connect dialog's would.
    ASSERT_EQ(engine.ConnectToServer(test::AddressOf(*server), mode, value, cancelled, message), 0)
        << message;
    LoginTarget target;
    target.encryptionStatus = GetEncryptionModeName(mode);
    target.host = "127.0.0.1";
    target.port = server->Port();
    target.serverValue = value;
    // The list is given, not asked for, so the dialog opens without a further request to the slow
    // server.
    target.databaseAliases = {"Main"};
    CModalRun run;
    CDialogLogin login(nullptr, host, target);
    wxWindow* close = login.CloseButton();
    bool sawBusy = false;
    const int result = run.Run(login, [&] {
        login.UserEdit()->SetValue("admin");
        login.PasswordEdit()->SetValue("admin");
        // Runs while the login waits for the server: the window stays live and locked.
        login.CallAfter([&] {
            sawBusy = login.IsBusy();
            EXPECT_EQ(close->GetLabel(), "Cancel");
            EXPECT_FALSE(login.UserEdit()->IsEnabled());
            EXPECT_FALSE(login.OkButton()->IsEnabled());
            EXPECT_FALSE(login.Close());  // the close box is refused while busy
            test::PressButton(close);
        });
        // Returns once the login has been cancelled from the block queued above; the dialog must
        // then be unlocked, still open and labelled "Close" again.
        test::PressButton(login.OkButton());
        EXPECT_TRUE(login.IsModal());
        EXPECT_FALSE(login.IsBusy());
        EXPECT_EQ(close->GetLabel(), "Close");
        test::PressButton(close);
    });
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(result, wxID_CANCEL);
    // Cancelling must not raise the message box that a failed login shows.
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
}

// A Blowfish port without the user's key: OK shows the explorer's reason, sends nothing,
// and the dialog stays for another try.
TEST_F(CDialogsTest, LoginWithoutAUserKeyOnABlowfishPortSaysWhyAndStays) {
    // The first number of the server value selects the wording: 1 stands for a main server, 0 for
    // a cache server. Everything else in the target is the same for both cases.
    struct Case {
        const char* name;
        ServerValue server;
        const char* text;
    };
    const Case cases[] = {
        {"server",
         {1, 0, 0, 0},
         "A key file is needed to login into the server through an encrypted port. The "
         "Blowfish user key can be issued on server side with Server Manager and imported into "
         "client side in \"File|Import Blowfish User Key\" menu."},
        {"cache server",
         {0, 0, 0, 0},
         "A key file is needed to login into the cache server through an encrypted port. The "
         "Blowfish user key can be issued on cache server side with Cache Server Manager and "
         "imported into client side in \"File|Import Blowfish User Key\" menu."},
    };
    // Each case has its own CModalRun, so the count of one message starts from zero. No server is
    // started for the host in the target: the refusal has to come before anything is sent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginTarget target;
        target.encryptionStatus = "Blowfish Encrypted";
        target.host = "buildsrv";
        target.port = 8877;
        target.serverValue = c.server;
        target.databaseAliases = {"Main"};
        CModalRun run;
        CDialogLogin login(nullptr, host, target);
        bool stayed = false;
        const int result = run.Run(login, [&] {
            login.UserEdit()->SetValue("dave");
            login.PasswordEdit()->SetValue("secret");
            test::PressButton(login.OkButton());
            // Noted inside the driver, before Close is pressed, because the dialog is no longer
            // modal once Run has returned.
            stayed = login.IsModal() && login.OkButton()->IsEnabled();
            test::PressButton(login.CloseButton());
        });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(run.messages.size(), 1u);
        // The box wraps its label: words count, not where the lines break.
        std::string words;
        // Copies the text with runs of spaces reduced to one and leading spaces dropped. A label
        // wrapped as "login \ninto" arrives here as "login  into" and becomes "login into", which
        // matches the expected sentence.
        for (const char ch : run.messages[0]) {
            if (ch != ' ' || (!words.empty() && words.back() != ' ')) {
                words += ch;
            }
        }
        EXPECT_NE(words.find(c.text), std::string::npos) << words;
    }
}

// Drives each kind of question dialog by button id, by option and by Escape, and turns its outcome
// into the answer the engine would get. A second part checks how a long text is wrapped.
TEST_F(CDialogsTest, EachQuestionDialogThroughItsButtonsAndEscape) {
    struct Case {
        QuestionDialog dialog;
        int button;  // a control id; 0 for Escape
        bool option1;
        bool applyToAll;
        int choice;
        int applyToAllAfter;  // the caller's value was 7
    };
    // The same option can mean different answers: in the writable file dialog the second option
    // gives 2 and the first 3, in the recover dialog it is the other way round. Escape gives 0 and
    // leaves the caller's 7 alone, even with the box ticked.
    const Case cases[] = {
        {QuestionDialog::yesNoAll, 1144, false, false, 2, 0},
        {QuestionDialog::yesNoAll, 1147, false, false, 3, 1},
        {QuestionDialog::yesNoAllCompact, 1145, false, false, 2, 1},
        {QuestionDialog::yesNoAllWithTopic, 1146, false, false, 3, 0},
        {QuestionDialog::yesNoAllWithTopic, 0, false, false, 0, 7},
        {QuestionDialog::writableFile, wxID_OK, false, true, 3, 1},
        {QuestionDialog::writableFile, wxID_OK, true, false, 2, 0},
        {QuestionDialog::writableFile, 0, true, true, 0, 7},
        {QuestionDialog::recoverPurge, wxID_OK, true, true, 3, 1},
        {QuestionDialog::recoverPurge, wxID_OK, false, false, 2, 0},
        {QuestionDialog::threeWayMerge, 1202, false, true, 4, 1},
        {QuestionDialog::threeWayMerge, 1201, false, false, 2, 0},
        {QuestionDialog::threeWayMerge, 1141, false, false, 3, 0},
        {QuestionDialog::threeWayMerge, 0, false, true, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.dialog)) + " " + std::to_string(c.button));
        CModalRun run;
        // The dialog is built from the question alone, with no engine behind it, so each case
        // tests just the window and the mapping of its outcome.
        CQuestion question;
        question.dialog = c.dialog;
        // An "&" in a name shows as itself.
        question.text = "Replace the writable file /work/R&D.txt?";
        CDialogQuestion dialog(nullptr, question);
        run.Run(dialog, [&] {
            // GetLabelText strips mnemonic marks, so "R&D" comes back whole only if the dialog
            // escaped the ampersand when it set the label.
            EXPECT_EQ(dialog.TextLabel()->GetLabelText().utf8_string(), question.text);
            // Kinds answered by buttons alone have no options and return null here. A dialog that
            // has options has the box as well, so the box is used without a check of its own
            // inside this block.
            if (dialog.Option(0) != nullptr) {
                // Every opening starts on the first option with the box clear.
                EXPECT_TRUE(dialog.Option(0)->GetValue());
                EXPECT_FALSE(dialog.ApplyToAllBox()->GetValue());
                dialog.Option(c.option1 ? 1 : 0)->SetValue(true);
            }
            if (dialog.ApplyToAllBox() != nullptr) {
                dialog.ApplyToAllBox()->SetValue(c.applyToAll);
            }
            // Button id 0 in the table stands for Escape; other values are looked up as child
            // windows of this dialog.
            if (c.button == 0) {
                PressEscape(dialog);
            } else {
                test::PressButton(dialog.FindWindow(c.button));
            }
        });
        // After Run the dialog has normally ended and its outcome is read; were it still modal, an
        // empty outcome would be used instead.
        const CQuestionAnswer answer =
            AnswerOfQuestion(c.dialog, dialog.IsModal() ? CQuestionOutcome{} : dialog.Outcome());
        // The answer's applyToAll is optional. Left unset it means that the caller's own value
        // stands, and 7 can be told apart from the 0 and 1 of a real answer.
        int applyToAll = 7;
        if (answer.applyToAll) {
            applyToAll = *answer.applyToAll ? 1 : 0;
        }
        EXPECT_EQ(answer.choice, c.choice);
        EXPECT_EQ(applyToAll, c.applyToAllAfter);
    }
    // A long text shows whole, as a plain label wrapped at spaces: a path breaks only after a
    // '/', and a name wider than any line wherever it must.
    const std::string path = "/home/alice/projects/orders/client/" + std::string(120, 'x');
    const std::string longText = "Your working folder contains a writable copy of " + path + ".";
    // Built but not shown: the label is already wrapped by the constructor, so its text and
    // extents can be measured straight away.
    CDialogHandleThreeWayMerge merge(nullptr, longText);
    EXPECT_NE(merge.FindWindow(1202), nullptr);
    const std::string shown = merge.TextLabel()->GetLabelText().utf8_string();
    // The loop walks two texts in step: "line" is where the current line starts in the wrapped
    // text, "at" the matching place in the original. With a first line "Your working", "at" goes
    // to 12, where the original has a space, and then to 13, the start of "folder".
    std::size_t at = 0;
    for (std::size_t line = 0; line < shown.size();) {
        // On the last line find gives npos, which min turns into the end of the text.
        const std::size_t end = std::min(shown.find('\n', line), shown.size());
        const std::string text = shown.substr(line, end - line);
        // The width is measured with the label's own font, and the limit is scaled with the
        // display's resolution.
        EXPECT_LE(merge.TextLabel()->GetTextExtent(wxString::FromUTF8(text)).GetWidth(),
                  merge.FromDIP(380))
            << text;
        // An ASSERT, because after one mismatch the two positions no longer correspond and each
        // later line would fail as well.
        ASSERT_EQ(longText.compare(at, text.size(), text), 0) << "lost text at " << text;
        at += text.size();
        if (end < shown.size()) {
            // "at" now stands just after the line, so the characters on both sides of the break
            // show why it was made: a space next, a '/' before, or the inside of the long run of
            // x.
            const bool atSpace = longText[at] == ' ';
            const bool afterSlash = longText[at - 1] == '/';
            const bool insideName = longText[at - 1] == 'x' && longText[at] == 'x';
            EXPECT_TRUE(atSpace || afterSlash || insideName) << "a break after " << text;
            // A break at a space replaces that space, so it is skipped in the original. Breaks
            // after a '/' or inside the name take nothing away, and the next line goes on at the
            // very next character.
            at += atSpace ? 1 : 0;
        }
        // Steps over the line break. On the last line it moves past the end of the text, which
        // ends the loop.
        line = end + 1;
    }
    // Each line matched where it stood; this adds that nothing is missing after the last one.
    EXPECT_EQ(at, longText.size());
    EXPECT_LE(merge.TextLabel()->GetBestSize().GetWidth(), merge.FromDIP(380) + 2);
}

// The question starts on a worker thread, is shown on the window thread and its answer goes back
// to the worker, which waits for it. This is the path of an operation that runs outside the window
// thread.
TEST_F(CDialogsTest, AWorkerAsksAQuestionAndResumesWithTheAnswer) {
    CWxQuestionDialogs windows;
    CUiThreadQuestionDialogs onUiThread;
    // Two layers: the inner one opens the windows, the outer one carries a question from the
    // worker over to the window thread. The engine is given just the outer one.
    onUiThread.SetDialogs(&windows);
    engine.SetQuestionDialogs(&onUiThread);
    bool shownOnUiThread = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) {
        shownOnUiThread = wxThread::IsMain();
        auto* question = dynamic_cast<CDialogQuestion*>(&dialog);
        // A dialog of another kind is cancelled at once, so that an unexpected window fails the
        // test instead of leaving it waiting.
        if (question == nullptr) {
            return wxID_CANCEL;
        }
        // Button 1147 is pressed once the dialog's own loop runs. In this kind of dialog it means
        // no for this and all further files, as the checks on the reply show.
        question->CallAfter([question] { test::PressButton(question->FindWindow(1147)); });
        return wxID_NONE;
    });
    CPromptReply reply;
    std::thread::id worker;
    // The function runs on another thread while this one keeps handling events. Without that the
    // question could not be shown here and the worker would wait for good.
    const int result = RunWithEventLoop([&] {
        worker = std::this_thread::get_id();
        // Blocks the worker until the dialog is answered, so the reply is complete when the next
        // line reads it.
        reply = engine.Core().Prompts().AskContinueCheckedOutFile(
            ContinueQuestion::undoCheckOut, "a.txt is checked out by bob. Continue?");
        return reply.choice == Answer::no ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(shownOnUiThread);
    EXPECT_EQ(reply.choice, Answer::no);
    EXPECT_TRUE(reply.applyToAll);
    // The engine belongs to the fixture and outlives these two local objects, so it must drop its
    // pointer before they are destroyed.
    engine.SetQuestionDialogs(nullptr);
}

TEST_F(CDialogsTest, OptionDialogsThroughTheirControls) {
    test::TempDir work;
    // The dialogs work out their default path from this cache: the project's working folder plus
    // the file name. Both must be entered before SetOptions.
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    cache.AddProject("$/", "P");
    cache.SetWorkingFolder("$/P", work.Path());
    cache.AddItem("$/P", "a.txt");

    CModalRun run;
    CDialogCheckIn checkIn(nullptr, cache);
    OptionDialogInput input;
    input.itemPath = "$/P";
    input.listMode = true;
    input.singleFile = true;
    input.fileName = "a.txt";
    input.selectedNames = {"a.txt"};
    checkIn.SetOptions(input);
    EXPECT_EQ(checkIn.GetTitle(), "Check in a.txt");
    // Check In is left with Cancel; the other three with Close.
    EXPECT_EQ(checkIn.FindWindow(wxID_CANCEL)->GetLabel(), "Cancel");
    int result = run.Run(checkIn, [&] {
        // Filled in from the working folder of $/P and the selected name. Recursive makes no sense
        // for a single file, so its box stays hidden.
        EXPECT_EQ(checkIn.PathEdit()->GetValue().utf8_string(), work.Path() + "/a.txt");
        EXPECT_FALSE(checkIn.RecursiveBox()->IsShown());
        // Removing the local copy and keeping the file checked out exclude each other: ticking the
        // second clears the first. Both ticks need Send, because SetValue alone would not run the
        // handler.
        checkIn.RemoveLocalBox()->SetValue(true);
        Send(checkIn.RemoveLocalBox(), wxEVT_CHECKBOX);
        checkIn.KeepCheckedOutBox()->SetValue(true);
        Send(checkIn.KeepCheckedOutBox(), wxEVT_CHECKBOX);
        EXPECT_FALSE(checkIn.RemoveLocalBox()->GetValue());
        checkIn.CommentEdit()->SetValue("fixed");
        // A path with a '|' is refused with a message and the dialog stays. An empty path is
        // accepted and falls back to the default, which is why the result below is again the
        // working folder's a.txt.
        checkIn.PathEdit()->SetValue("/no|pipes");
        test::PressButton(checkIn.FindWindow(wxID_OK));
        EXPECT_TRUE(checkIn.IsModal());
        checkIn.PathEdit()->SetValue("");
        test::PressButton(checkIn.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("Invalid file path /no|pipes"), std::string::npos);
    EXPECT_EQ(checkIn.Result().path, work.Path() + "/a.txt");
    // The result's options are a variant; std::get throws if the dialog filled in another
    // operation's type, so this line checks the type as well.
    const auto& checkedIn = std::get<CCheckInOptions>(checkIn.Result().options);
    EXPECT_TRUE(checkedIn.keepCheckedOut);
    EXPECT_FALSE(checkedIn.removeLocalCopy);
    EXPECT_EQ(checkedIn.comment, "fixed");

    CDialogGetLatest get(nullptr, cache);
    // Without list mode and a file name the dialog is about the project itself, so the title names
    // "P" and the Recursive box is available.
    OptionDialogInput tree;
    tree.itemPath = "$/P";
    get.SetOptions(tree);
    EXPECT_EQ(get.GetTitle(), "Get P");
    EXPECT_EQ(get.FindWindow(wxID_CANCEL)->GetLabel(), "Close");
    result = run.Run(get, [&] {
        get.RecursiveBox()->SetValue(true);
        Send(get.RecursiveBox(), wxEVT_CHECKBOX);
        // The second box depends on Recursive and appears only after its event has been handled.
        EXPECT_TRUE(get.SecondBox()->IsShown());
        // Index 3 of the list is the merge answer, checked on the result below; the order of the
        // entries is part of what the dialog promises.
        get.ReplaceWritableBox()->SetSelection(3);
        get.ShiftOnlyBox()->SetValue(true);
        // A relative path is taken from the project's working folder, so "sub" comes back as that
        // folder plus "/sub".
        get.PathEdit()->SetValue("sub");
        test::PressButton(get.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(get.Result().path, work.Path() + "/sub");
    EXPECT_TRUE(get.Result().recursive);
    EXPECT_EQ(std::get<CGetLatestOptions>(get.Result().options).writableFile, Answer::merge);

    CDialogUndoCheckOut undo(nullptr, cache);
    undo.SetOptions(input);
    EXPECT_EQ(undo.FindWindow(wxID_CANCEL)->GetLabel(), "Close");
    result = run.Run(undo, [&] {
        // The first entry is preselected. Choosing the second must come back as leave, which ties
        // the list's order to the enum.
        EXPECT_EQ(undo.LocalCopyBox()->GetSelection(), 0);
        undo.LocalCopyBox()->SetSelection(1);
        test::PressButton(undo.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(std::get<CUndoCheckOutOptions>(undo.Result().options).localCopy,
              UndoLocalCopy::leave);
}

TEST_F(CDialogsTest, NewFolderDeployAndViewEditThroughTheirControls) {
    CModalRun run;
    CDialogNewFolder folder(nullptr);
    int result = run.Run(folder, [&] {
        EXPECT_EQ(folder.NameEdit()->GetValue(), "New Folder");
        // Blanks alone do not make a name, so OK is disabled. " docs" is accepted and returned
        // with its leading space: the dialog tests for emptiness but does not trim.
        folder.NameEdit()->SetValue("   ");
        EXPECT_FALSE(folder.OkButton()->IsEnabled());
        folder.NameEdit()->SetValue(" docs");
        EXPECT_TRUE(folder.OkButton()->IsEnabled());
        test::PressButton(folder.OkButton());
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(folder.GetFolderName(), " docs");

    CDialogDeployWebProject deploy(nullptr, "$/Web", "/srv/www");
    EXPECT_EQ(deploy.GetTitle(), "Deploy Web Project $/Web");
    result = run.Run(deploy, [&] {
        deploy.MakeWritableBox()->SetValue(true);
        deploy.ShiftOnlyBox()->SetValue(true);
        test::PressButton(deploy.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(deploy.GetMakeWritable(), 1);
    // The Shift-only choice is kept outside the dialog, to be asked before the next one opens, so
    // it is read through a free function and not from the dialog.
    EXPECT_TRUE(DeployShiftOnlyAtOpen());

    CDialogViewEditChoice viewEdit(nullptr);
    viewEdit.SetOptions("a.txt", true, "", true);
    EXPECT_EQ(viewEdit.GetTitle(), "File a.txt");
    result = run.Run(viewEdit, [&] {
        // With these options editing is not on offer, and the application field stays disabled
        // until its radio button is chosen.
        EXPECT_FALSE(viewEdit.EditRadio()->IsEnabled());
        EXPECT_FALSE(viewEdit.ApplicationEdit()->IsEnabled());
        viewEdit.ApplicationRadio()->SetValue(true);
        // Setting a radio button in code sends no event, so the handler that enables the field has
        // to be triggered.
        Send(viewEdit.ApplicationRadio(), wxEVT_RADIOBUTTON);
        EXPECT_TRUE(viewEdit.ApplicationEdit()->IsEnabled());
        viewEdit.ApplicationEdit()->SetValue("/usr/bin/less");
        test::PressButton(viewEdit.FindWindow(wxID_OK));
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(viewEdit.GetOptions().application, "/usr/bin/less");
    EXPECT_EQ(viewEdit.GetOptions().viewChosen, 1);
}

// The main window's Connect to Server runs its connect as an operation of the explorer, on
// its worker: meanwhile the dialog is painted and locked, the explorer counts as busy (its
// commands disabled, a window beside it refused), and the dialog's Cancel stops the connect,
// which leaves the dialog for another try and the explorer idle.
TEST_F(CDialogsTest, TheMainFramesConnectRunsAsAnOperationWhileItsDialogStaysLive) {
    // A port that takes the connection and never answers it.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    std::string error;
    // Saved before the frame is created, so that the frame finds this layout when it starts. The
    // same holds for the next test.
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    CExplorerController& explorer = test::ControllerOf(frame);

    std::vector<std::string> shown;
    bool sawBusy = false;
    bool sawRunning = false;
    // These start at the opposite of what is expected, as do "beside" and "runningAfter" below, so
    // a callback that never ran shows up as a failure.
    bool connectEnabled = true;
    int beside = -1;
    bool besideRan = false;
    int paintsWhileBusy = 0;
    bool stayed = false;
    bool runningAfter = true;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        // Titles are noted before any decision, so an unexpected dialog appears in the list
        // checked at the end, although it is cancelled right away.
        shown.push_back(dialog.GetTitle().utf8_string());
        auto* connect = dynamic_cast<CDialogConnectServer*>(&dialog);
        if (connect == nullptr) {
            return wxID_CANCEL;
        }
        // Counts only the paints that come while the connect is under way. Skip passes the event
        // on, so the dialog still draws itself.
        connect->Bind(wxEVT_PAINT, [&, connect](wxPaintEvent& event) {
            paintsWhileBusy += connect->IsBusy() ? 1 : 0;
            event.Skip();
        });
        // Two levels of queued calls: this one fills in the form once the dialog is up, and queues
        // the inner one before pressing Connect, because that press returns only when the connect
        // has ended.
        connect->CallAfter([&, connect] {
            connect->ServerBox()->SetValue("127.0.0.1");
            connect->PortBox()->SetValue(port);
            // Handled while the connect waits for the silent server.
            connect->CallAfter([&, connect] {
                sawBusy = connect->IsBusy();
                sawRunning = explorer.IsOperationRunning();
                connectEnabled = frame->IsCommandEnabled(cmd::kConnectToServer);
                // A second operation must be turned away with kStatusBusy without its steps being
                // called. Both are checked, as a status alone would not prove that nothing ran.
                beside = explorer.Run([&](IEngineCalls&) {
                    besideRan = true;
                    return 0;
                });
                // Asks for a repaint and then handles events until one arrives. If the connect
                // held up the window thread, no paint would be counted and the wait would fail.
                connect->Refresh();
                EXPECT_TRUE(test::RunEventsUntil([&] { return paintsWhileBusy > 0; }))
                    << "the dialog was not painted while it connected";
                test::PressButton(connect->FindWindow(wxID_CANCEL));
            });
            test::PressButton(connect->ConnectButton());
            // The connect has been cancelled by now: the dialog must be open and idle, and the
            // explorer must have given up its operation before the dialog is closed.
            stayed = connect->IsModal() && !connect->IsBusy();
            runningAfter = explorer.IsOperationRunning();
            test::PressButton(connect->FindWindow(wxID_CANCEL));
        });
        return wxID_NONE;
    });
    // Does not return until the modal dialog has closed, so everything queued above is over before
    // the results are checked.
    test::ChooseCommand(*frame, cmd::kConnectToServer);
    ::close(silent);
    EXPECT_EQ(shown, std::vector<std::string>{"Connect to Server"});
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(connectEnabled);
    EXPECT_EQ(beside, kStatusBusy);
    EXPECT_FALSE(besideRan);
    EXPECT_GT(paintsWhileBusy, 0);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(runningAfter);
    EXPECT_FALSE(explorer.IsOperationRunning());
    EXPECT_FALSE(explorer.IsConnected());
    // Closing the frame leaves its destruction to the event loop, so pending events are run before
    // the application is told that it has no top window.
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

TEST_F(CDialogsTest, TheMainFramesConnectCommandConnectsAndLogsInThroughTheDialogs) {
    const auto server = test::StartFixtureServer(data, kFixture);
    std::string error;
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));

    std::vector<std::string> shown;
    const std::string port = std::to_string(server->Port());
    // One hook serves both commands of this test: it fills in whichever dialog opens and lets it
    // run, and cancels a kind it does not know.
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        shown.push_back(dialog.GetTitle().utf8_string());
        if (auto* connect = dynamic_cast<CDialogConnectServer*>(&dialog)) {
            connect->CallAfter([connect, port] {
                connect->ServerBox()->SetValue("127.0.0.1");
                connect->PortBox()->SetValue(port);
                test::PressButton(connect->ConnectButton());
            });
            return wxID_NONE;
        }
        if (auto* login = dynamic_cast<CDialogLogin*>(&dialog)) {
            login->CallAfter([login] {
                login->UserEdit()->SetValue("admin");
                login->PasswordEdit()->SetValue("admin");
                login->DatabaseBox()->SetStringSelection("Main");
                test::PressButton(login->OkButton());
            });
            return wxID_NONE;
        }
        if (auto* change = dynamic_cast<CDialogChangePassword*>(&dialog)) {
            change->CallAfter([change] {
                change->OldEdit()->SetValue("admin");
                change->NewEdit()->SetValue("s3cond");
                change->VerifyEdit()->SetValue("s3cond");
                change->OnOk();
            });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    });
    // A single command opens two dialogs: a successful connect goes on to the login by itself,
    // which the order of the titles proves.
    test::ChooseCommand(*frame, cmd::kConnectToServer);
    EXPECT_EQ(shown, (std::vector<std::string>{"Connect to Server", "Login"}));
    EXPECT_TRUE(test::ControllerOf(frame).IsConnected());
    EXPECT_EQ(test::ControllerOf(frame).Connection().userName, "admin");
    EXPECT_EQ(test::ControllerOf(frame).Connection().password, "admin");
    EXPECT_EQ(test::ControllerOf(frame).Connection().database, "Main");
    // The title shows that the login reached the frame as well as the controller: server with
    // port, then the database.
    EXPECT_EQ(frame->GetTitle().utf8_string(),
              "Orvanta Quillstone for VSS - 127.0.0.1:" + port + " -- Main");

    // Emptied so that the next check sees just the password dialog. The change relies on the
    // session opened above.
    shown.clear();
    test::ChooseCommand(*frame, cmd::kChangePassword);
    EXPECT_EQ(shown, std::vector<std::string>{"Change Password"});
    // The controller must take over the new password, or its next login would use the old one.
    EXPECT_EQ(test::ControllerOf(frame).Connection().password, "s3cond");
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

// ---- Gallery ------------------------------------------------------------------------------

void ExpectPicture(wxDialog& dialog, const std::string& name) {
    // Shown without a modal loop, so the picture and the margin check follow directly and no
    // driver is needed. The dialog is hidden again before the next one is pictured.
    dialog.Show();
    test::ExpectGalleryPicture(dialog, name);
    test::ExpectDialogMargins(dialog, name);
    dialog.Hide();
}

// A check box clicked: its value and its event.
void Tick(wxCheckBox* box, bool value) {
    box->SetValue(value);
    Send(box, wxEVT_CHECKBOX);
}

// An option dialog's Recursive box ticked, then the row it shows ticked too, then Recursive
// cleared again, with the layout checked after each click.
void ExpectRecursiveTogglesKeepTheLayout(COperationOptionsDialog& dialog, const std::string& name) {
    // An ASSERT in a helper leaves the helper alone and not the calling test, so the remaining
    // dialogs of the gallery are still checked.
    ASSERT_TRUE(dialog.RecursiveBox()->IsShown()) << name;
    dialog.Show();
    ASSERT_TRUE(test::WaitUntilReady(dialog)) << name;
    // Remembered so that the dialog is left as it was found; a dialog may open with Recursive
    // already ticked.
    const bool before = dialog.RecursiveBox()->GetValue();
    Tick(dialog.RecursiveBox(), true);
    EXPECT_TRUE(dialog.SecondBox()->IsShown()) << name;
    test::ExpectLayoutHoldsWhenReady(dialog, name + " with Recursive ticked");
    // The second box is ticked while it shows, so the layout is checked with all the rows that
    // this combination brings up. Clearing Recursive must then hide it although it is ticked.
    Tick(dialog.SecondBox(), true);
    test::ExpectLayoutHoldsWhenReady(dialog, name + " with its second box ticked");
    Tick(dialog.RecursiveBox(), false);
    EXPECT_FALSE(dialog.SecondBox()->IsShown()) << name;
    test::ExpectLayoutHoldsWhenReady(dialog, name + " with Recursive cleared");
    Tick(dialog.SecondBox(), false);
    Tick(dialog.RecursiveBox(), before);
    dialog.Hide();
}

TEST_F(CDialogsTest, GalleryOfTheDialogs) {
    CExplorerState state;
    std::string message;
    // Saved before any dialog is built, so that the pictures show a known server and user name
    // instead of empty fields.
    state.LoadKeepingDefaults();
    state.AddRecentServer("buildsrv.example", "8877");
    state.m_lastUserName = "alice";
    EXPECT_EQ(state.Save(message), 1) << message;
    {
        CDialogConnectServer connect(nullptr, host);
        connect.Show();
        test::ExpectGalleryPicture(connect, "ConnectToServer");
        test::ExpectDialogMargins(connect, "ConnectToServer");
        // Option >> shows the proxy part; each proxy type enables its own fields.
        test::PressButton(connect.OptionButton());
        ASSERT_TRUE(connect.ProxyShown());
        test::ExpectLayoutHoldsWhenReady(connect, "Connect to Server with its proxy part");
        // Goes through all types and ends on 0, so the layout is checked while fields become
        // enabled and when they are disabled again.
        for (const int type : {1, 2, 3, 0}) {
            connect.ProxyTypeBox()->SetSelection(type);
            Send(connect.ProxyTypeBox(), wxEVT_CHOICE);
            test::ExpectLayoutHoldsWhenReady(
                connect, "Connect to Server with proxy type " +
                             connect.ProxyTypeBox()->GetString(type).utf8_string());
        }
        // Type 2 is selected again for the picture, since the loop above ended on 0.
        connect.ProxyTypeBox()->SetSelection(2);
        Send(connect.ProxyTypeBox(), wxEVT_CHOICE);
        // The window is already up and has changed since its first picture, so this shot is taken
        // as one after a change.
        test::ExpectGalleryPicture(connect, "ConnectToServerProxy", test::GalleryShot::afterChange);
        test::PressButton(connect.OptionButton());
        ASSERT_FALSE(connect.ProxyShown());
        test::ExpectLayoutHoldsWhenReady(connect, "Connect to Server with its proxy part hidden");
        connect.Hide();
    }
    {
        LoginTarget target;
        target.encryptionStatus = "SSL Encrypted";
        target.databaseAliases = {"Main", "Archive"};
        CDialogLogin login(nullptr, host, target);
        ExpectPicture(login, "Login");
        CDialogChangePassword change(nullptr, host);
        ExpectPicture(change, "ChangePassword");
    }
    CProjectTreeCache& cache = engine.GetProjectTreeCache();
    cache.AddProject("$/", "Web");
    cache.SetWorkingFolder("$/Web", "/home/alice/web");
    OptionDialogInput tree;
    tree.itemPath = "$/Web";
    // The line end a user's settings give, as the commands hand it over.
    tree.defaultEndOfLine = static_cast<EndOfLine>(CClientSettings::Loaded().GetEndOfLine());
    // A copy of the project input, so both share the path and the line end setting; the fields
    // below turn it into a single selected file.
    OptionDialogInput list = tree;
    list.listMode = true;
    list.singleFile = true;
    list.fileName = "index.html";
    list.selectedNames = {"index.html"};
    {
        CDialogGetLatest get(nullptr, cache);
        get.SetOptions(tree);
        ExpectPicture(get, "GetLatestVersion");
        ExpectRecursiveTogglesKeepTheLayout(get, "Get Latest Version");
        CDialogCheckOut checkOut(nullptr, cache);
        checkOut.SetOptions(list);
        ExpectPicture(checkOut, "CheckOut");
        // The dialog pictured above is about one file, where Recursive is not offered. A second
        // one for the project is built for the toggles, as with Check In below.
        CDialogCheckOut checkOutTree(nullptr, cache);
        checkOutTree.SetOptions(tree);
        ExpectRecursiveTogglesKeepTheLayout(checkOutTree, "Check Out of a project");
        CDialogCheckIn checkIn(nullptr, cache);
        checkIn.SetOptions(list);
        ExpectPicture(checkIn, "CheckIn");
        CDialogCheckIn checkInTree(nullptr, cache);
        checkInTree.SetOptions(tree);
        ExpectRecursiveTogglesKeepTheLayout(checkInTree, "Check In of a project");
        CDialogUndoCheckOut undo(nullptr, cache);
        undo.SetOptions(tree);
        ExpectPicture(undo, "UndoCheckOut");
        ExpectRecursiveTogglesKeepTheLayout(undo, "Undo Check Out");
    }
    // Each question as the engine words it for its kind.
    const struct {
        QuestionDialog kind;
        const char* name;
        const char* text;
    } questions[] = {
        {QuestionDialog::yesNoAll, "QuestionYesNoAll",
         "File /home/alice/web/index.html has not been changed.\nDo you want to create a new "
         "version of the file on server?"},
        {QuestionDialog::yesNoAllCompact, "QuestionYesNoAllCompact",
         "/home/alice/web/index.html has changed.\r\nUndo check out and lose changes?"},
        {QuestionDialog::yesNoAllWithTopic, "QuestionContinueCheckedOut",
         "File index.html is checked out to project $/Site, and you are in $/Web, continue?"},
        {QuestionDialog::writableFile, "QuestionWritableFile",
         "Your working folder contains a writable copy of /home/alice/web/index.html."},
        {QuestionDialog::recoverPurge, "QuestionRecoverPurge",
         "A deleted copy of this $/Web/about.html file already exists in this project.\r\nDo "
         "you want to recover the existing file?"},
        {QuestionDialog::threeWayMerge, "ThreeWayMergeChoice",
         "/home/alice/web/index.html is checked out, replace?"},
    };
    for (const auto& question : questions) {
        // The dialog is built and destroyed in each round, so a question's picture owes nothing to
        // the one before it.
        CDialogQuestion dialog(nullptr, CQuestion{question.kind, question.text, 0});
        ExpectPicture(dialog, question.name);
    }
    {
        CDialogNewFolder folder(nullptr);
        ExpectPicture(folder, "NewFolder");
        CDialogDeployWebProject deploy(nullptr, "$/Web", "/srv/www/web");
        ExpectPicture(deploy, "DeployWebProject");
        CDialogViewEditChoice viewEdit(nullptr);
        // Unlike the earlier view and edit test, the last argument is left at its default here.
        viewEdit.SetOptions("index.html", true, "");
        ExpectPicture(viewEdit, "ViewEditChoice");
    }
}

}  // namespace
}  // namespace qst
