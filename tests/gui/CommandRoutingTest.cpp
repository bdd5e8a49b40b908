// Every command of the explorer's main window reaches its handler from each place a user
// gives it: its menu item (found by its text in the menu bar), its "Standard" toolbar tool,
// its ribbon button and its shortcut key pressed on the keyboard, in both presentations. The
// frame's command recorder stands where the handlers would run, so each case shows exactly
// which command a click or a key reached. The enabling shows on the menus, the tools and the
// ribbon for a few rows of the enabling table. Keys go through the X server (XTest), which
// hands them to the window under the pointer: this program runs on a display of its own.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/aui/framemanager.h>
// After the manager, which it needs declared.
#include <wx/aui/dockart.h>
#include <wx/checklst.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/panel.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/ui/UiThread.h"
#include "explorer/shell/CustomizeSheet.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ContextMenuChoice.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst {
namespace {

using namespace cmd;

constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/P", "$/Q"],
                         "files": {"$/P/a.txt": "alpha\n", "$/Q/s.txt": "shared\n"},
                         "shares": {"$/P/s.txt": "$/Q/s.txt"},
                         "web_projects": {"$/P": "/srv/www/p"}}}})";

// The "Standard" toolbar's buttons, left to right, from the layout the frame builds it from.
std::vector<int> ToolbarButtons() {
    std::vector<int> buttons;
    for (const int id : StandardToolbar()) {
        if (id != kSeparator) {
            buttons.push_back(id);
        }
    }
    return buttons;
}

// The ribbon's tabs and their buttons in order, groups one after another, from the layout the
// frame builds it from.
std::vector<std::pair<std::string, std::vector<int>>> RibbonButtonsByTab() {
    std::vector<std::pair<std::string, std::vector<int>>> tabs;
    for (const RibbonTabInfo& tab : RibbonTabs()) {
        tabs.push_back({tab.caption, {}});
        for (const RibbonGroupInfo& group : tab.groups) {
            for (const int id : group.entries) {
                if (id != kSeparator) {
                    tabs.back().second.push_back(id);
                }
            }
        }
    }
    return tabs;
}

// The shortcut keys as the user presses them.
struct Shortcut {
    const char* name;
    int key;
    int modifiers;
    int command;
};
const std::vector<Shortcut> kShortcuts = {
    {"Ctrl+O", 'o', wxMOD_CONTROL, kConnectToServer},
    {"Ctrl+A", 'a', wxMOD_CONTROL, kAddFiles},
    {"Del", WXK_DELETE, wxMOD_NONE, kDelete},
    {"F2", WXK_F2, wxMOD_NONE, kRename},
    {"Ctrl+D", 'd', wxMOD_CONTROL, kSetWorkingFolder},
    {"Ctrl+G", 'g', wxMOD_CONTROL, kGetLatestVersion},
    {"Ctrl+K", 'k', wxMOD_CONTROL, kCheckOut},
    {"Ctrl+U", 'u', wxMOD_CONTROL, kCheckIn},
    {"Ctrl+F", 'f', wxMOD_CONTROL, kShowDifferences},
    {"Ctrl+H", 'h', wxMOD_CONTROL, kShowHistory},
    {"Ctrl+S", 's', wxMOD_CONTROL, kStatusSearch},
    {"Ctrl+W", 'w', wxMOD_CONTROL, kWildcardSearch},
    {"Ctrl+L", 'l', wxMOD_CONTROL, kSelectAll},
    {"Ctrl+Shift+L", 'l', wxMOD_CONTROL | wxMOD_SHIFT, kInvertSelection},
    // Shift with an option dialog's key: the same command, its dialog shown.
    {"Ctrl+Shift+G", 'g', wxMOD_CONTROL | wxMOD_SHIFT, kGetLatestVersion},
    {"Ctrl+Shift+K", 'k', wxMOD_CONTROL | wxMOD_SHIFT, kCheckOut},
    {"Ctrl+Shift+U", 'u', wxMOD_CONTROL | wxMOD_SHIFT, kCheckIn},
    {"F1", WXK_F1, wxMOD_NONE, kHelpContents},
    {"F5", WXK_F5, wxMOD_NONE, kRefresh},
};

// Skins no menu or ribbon offers (their numbers stay known to the saved style).
const std::set<int> kOffNoMenu = {kStyleWinXPRoyale, kStyleOffice2007, kStyleLe5};

// The command whose button caption the text is; 0 for none.
int CommandOfCaption(const std::string& caption) {
    for (const CommandRow& command : AllCommands()) {
        if (CommandCaption(command.id) == caption) {
            return command.id;
        }
    }
    return 0;
}

// Where a command is enabled: the project $/P chosen in the tree, the shared file chosen in
// the list, or while an operation runs.
enum class Where { tree, list, running };

Where WhereEnabled(int command) {
    switch (command) {
        case kViewFile:
        case kEditFile:
        case kBranch:
            return Where::list;
        case kStopOperation:
            return Where::running;
        default:
            return Where::tree;
    }
}

class CommandRouting : public ::testing::Test {
protected:
    void TearDown() override {
        if (frame != nullptr) {
            frame->TestSeams().commandRecorder = {};
            frame->Close();
            test::RunPendingEvents();
            wxTheApp->SetTopWindow(nullptr);
        }
    }

    // The window in the presentation, not logged in yet.
    void OpenWindow(bool ribbon) {
        std::string error;
        ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(
            ribbon ? kRibbonBarsSection : kClassicBarsSection, "", error))
            << error;
        CClientSettings settings = CClientSettings::Loaded();
        settings.SetUseRibbon(ribbon ? 1 : 0);
        EXPECT_EQ(settings.SaveToRegistry(error), 1) << error;
        frame = test::NewExplorerFrame();
        wxTheApp->SetTopWindow(frame);
        frame->SetSize(1100, 760);
        frame->Show();
        ASSERT_TRUE(test::WaitUntilReady(*frame));
    }

    // Logged in through Connect to Server, $/P chosen with a working folder.
    void LogIn() {
        server = test::StartFixtureServer(data, kFixture);
        ASSERT_NO_FATAL_FAILURE(test::ConnectAndLogInAsAdmin(*frame, *server));
        ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
        test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
        ASSERT_NO_FATAL_FAILURE(ChooseProject("$/P"));
        RefreshCurrentProject(test::ControllerOf(frame), test::ViewsOf(frame));
    }

    // Both, and the recorder standing in for the handlers.
    void Open(bool ribbon) {
        ASSERT_NO_FATAL_FAILURE(OpenWindow(ribbon));
        ASSERT_NO_FATAL_FAILURE(LogIn());
        frame->TestSeams().commandRecorder = [this](int command) { ran.push_back(command); };
    }

    CProjectTreeCtrl& Tree() { return *frame->GetProjectTreeView()->GetTreeCtrl(); }
    CFileListCtrl& List() { return *frame->GetFileListCtrl(); }

    void ChooseProject(const std::string& path) {
        const wxTreeItemId item = Tree().ItemOfPath(path);
        ASSERT_TRUE(item.IsOk()) << path;
        Tree().SelectItem(item);
        test::RunPendingEvents();
    }

    // The state in which the command is enabled, the focus in the pane it works on.
    void Prepare(Where where) {
        if (where == Where::list) {
            int found = -1;
            for (int row = 0; row < List().GetItemCount(); ++row) {
                List().SelectRow(row, false);
                if (List().CellText(row, kFileListNameColumn) == "s.txt") {
                    found = row;
                }
            }
            ASSERT_GE(found, 0) << "the shared file is not listed";
            List().SelectRow(found, true);
            List().SetFocus();
            frame->SetFileListActive(true);
        } else {
            Tree().SetFocus();
            frame->SetFileListActive(false);
        }
        test::RunPendingEvents();
    }

    // Runs send in the state and returns the commands that reached the recorder; send says
    // whether it could click (false: not found, or grey).
    std::vector<int> Through(Where where, const std::function<bool()>& send, bool& clicked) {
        Prepare(where);
        ran.clear();
        if (where == Where::running) {
            EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
                clicked = CallOnUiThread([&] { return send(); });
                return 0;
            }),
                      0);
        } else {
            clicked = send();
        }
        return ran;
    }

    test::TempDir data;
    test::TempDir work;
    std::unique_ptr<test::TestServer> server;
    CMainFrame* frame = nullptr;
    std::vector<int> ran;
};

TEST_F(CommandRouting, EveryMenuItemAndToolReachesItsCommand) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    for (const CommandRow& command : AllCommands()) {
        SCOPED_TRACE(command.menuText);
        const bool inMenus = test::FindMenuItemOf(*frame, command.id) != nullptr;
        EXPECT_EQ(inMenus, kOffNoMenu.count(command.id) == 0);
        if (!inMenus) {
            continue;
        }
        bool clicked = false;
        const std::vector<int> reached = Through(
            WhereEnabled(command.id), [&] { return test::ChooseMenuItem(*frame, command.id); },
            clicked);
        EXPECT_TRUE(clicked) << "the menu item is grey";
        EXPECT_EQ(reached, std::vector<int>{command.id});
    }

    std::vector<int> toolCommands;
    for (const wxToolBarToolBase* tool : test::ToolbarTools(*frame->GetStandardToolbar())) {
        toolCommands.push_back(CommandOfCaption(tool->GetLabel().utf8_string()));
    }
    const std::vector<int> toolbar = ToolbarButtons();
    ASSERT_EQ(toolCommands, toolbar) << "the toolbar's buttons by their captions";
    const std::vector<const wxToolBarToolBase*> tools =
        test::ToolbarTools(*frame->GetStandardToolbar());
    for (std::size_t index = 0; index < tools.size(); ++index) {
        SCOPED_TRACE(CommandCaption(toolbar[index]));
        bool clicked = false;
        const std::vector<int> reached = Through(
            WhereEnabled(toolbar[index]),
            [&] { return test::ClickTool(*frame->GetStandardToolbar(), *tools[index]); }, clicked);
        EXPECT_TRUE(clicked) << "the tool is grey";
        EXPECT_EQ(reached, std::vector<int>{toolbar[index]});
    }
}

TEST_F(CommandRouting, EveryRibbonButtonReachesItsCommand) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_NE(frame->GetRibbon(), nullptr);
    const std::vector<test::RibbonButtonRef> buttons = test::RibbonButtons(*frame->GetRibbon());
    std::vector<std::pair<std::string, std::vector<int>>> reached;
    for (const test::RibbonButtonRef& button : buttons) {
        const std::string tab = button.page->GetLabel().utf8_string();
        if (reached.empty() || reached.back().first != tab) {
            reached.push_back({tab, {}});
        }
        const int expected = CommandOfWxId(button.id);
        SCOPED_TRACE(tab + " " + CommandCaption(expected));
        bool clicked = false;
        const std::vector<int> handled = Through(
            WhereEnabled(expected),
            [&] { return test::ClickRibbonButton(*frame->GetRibbon(), button); }, clicked);
        EXPECT_TRUE(clicked) << "the button is grey";
        ASSERT_EQ(handled.size(), 1u);
        reached.back().second.push_back(handled.front());
    }
    EXPECT_EQ(reached, RibbonButtonsByTab());
}

// The label a context-menu entry shows: its text without the mnemonic marks.
std::string LabelOf(const char* text) {
    std::string label;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '&') {
            label += *at;
        }
    }
    return label;
}

// Every command a context menu offers, chosen there as the user chooses it, reaches that
// command: the file list's menu over the shared file, the project tree's over $/P. Over the
// shared file, which nobody has checked out, only Check In and Undo Check Out are grey.
TEST_F(CommandRouting, EveryContextMenuEntryReachesItsCommand) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const std::set<int> greyOverTheSharedFile = {kCheckIn, kUndoCheckOut};
    int entries = 0;
    for (const CommandRow& row : AllCommands()) {
        for (const bool inList : {true, false}) {
            const ContextPlacement& place = inList ? row.fileListMenu : row.treeMenu;
            if (place.id == 0) {
                continue;
            }
            ++entries;
            const std::string label = LabelOf(place.text);
            SCOPED_TRACE(label + (inList ? " in the file list's menu" : " in the tree's menu"));
            bool clicked = false;
            const std::vector<int> reached = Through(
                inList ? Where::list : Where::tree,
                [&] {
                    return inList ? test::ChooseFromFileListMenu(*frame, label)
                                  : test::ChooseFromProjectTreeMenu(*frame, label);
                },
                clicked);
            const bool grey = inList && greyOverTheSharedFile.count(row.id) != 0;
            EXPECT_EQ(clicked, !grey) << "found and enabled";
            EXPECT_EQ(reached, grey ? std::vector<int>{} : std::vector<int>{row.id});
        }
    }
    EXPECT_EQ(entries, 12 + 13);
}

// In a window 1000 px wide the Home tab's groups shrink rather than scroll: the last one,
// Server, is in view and its Connect to Server button takes a click of the pointer.
TEST_F(CommandRouting, TheRibbonsServerGroupIsInViewInANarrowWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    frame->TestSeams().commandRecorder = [this](int command) { ran.push_back(command); };
    frame->SetSize(1000, 760);
    ASSERT_TRUE(test::RunEventsUntil([&] { return frame->GetSize().GetWidth() == 1000; }));
    wxRibbonBar& ribbon = *frame->GetRibbon();
    wxRibbonPage* home = ribbon.GetPage(1);
    ASSERT_EQ(home->GetLabel(), "Home");
    ribbon.SetActivePage(home);
    test::RunPendingEvents();
    wxRibbonButtonBar* serverBar = nullptr;
    for (wxWindow* child : home->GetChildren()) {
        auto* panel = dynamic_cast<wxRibbonPanel*>(child);
        if (panel != nullptr && panel->GetLabel() == "Server") {
            EXPECT_FALSE(panel->IsMinimised());
            for (wxWindow* inner : panel->GetChildren()) {
                if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(inner)) {
                    serverBar = bar;
                }
            }
        }
    }
    ASSERT_NE(serverBar, nullptr) << "no Server group";
    ASSERT_TRUE(test::RunEventsUntil([&] { return serverBar->IsShownOnScreen(); }));
    const wxRect button = serverBar->GetItemRect(WxIdOfCommand(kConnectToServer));
    ASSERT_FALSE(button.IsEmpty());
    const wxRect onScreen(serverBar->ClientToScreen(button.GetTopLeft()), button.GetSize());
    // Wholly inside the page's visible part, not under a scroll arrow.
    EXPECT_TRUE(home->GetScreenRect().Contains(onScreen))
        << "button at " << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x"
        << onScreen.height;
    for (wxWindow* child : home->GetChildren()) {
        if (dynamic_cast<wxRibbonPanel*>(child) == nullptr && child->IsShown()) {
            EXPECT_FALSE(child->GetScreenRect().Intersects(onScreen))
                << "covered by a scroll arrow";
        }
    }
    const wxPoint centre(onScreen.x + onScreen.width / 2, onScreen.y + onScreen.height / 2);
    wxUIActionSimulator mouse;
    mouse.MouseMove(centre);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == centre; }));
    ran.clear();
    mouse.MouseClick();
    EXPECT_TRUE(test::RunEventsUntil([&] { return !ran.empty(); })) << "the click reached nothing";
    EXPECT_EQ(ran, std::vector<int>{kConnectToServer});
}

// Presses every shortcut over the project tree, which has the focus.
void PressEveryShortcut(CMainFrame& frame, CProjectTreeCtrl& tree, std::vector<int>& ran) {
    wxUIActionSimulator keyboard;
    const wxPoint over = tree.GetScreenRect().GetPosition() + wxPoint(40, 40);
    keyboard.MouseMove(over);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == over; }))
        << "the pointer never came over the tree";
    for (const Shortcut& shortcut : kShortcuts) {
        SCOPED_TRACE(shortcut.name);
        tree.SetFocus();
        frame.SetFileListActive(false);
        test::RunPendingEvents();
        ran.clear();
        keyboard.Char(shortcut.key, shortcut.modifiers);
        EXPECT_TRUE(test::RunEventsUntil([&] { return !ran.empty(); }))
            << "the key reached no command";
        EXPECT_EQ(ran, std::vector<int>{shortcut.command});
    }
}

TEST_F(CommandRouting, EveryShortcutReachesItsCommandWithMenus) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    PressEveryShortcut(*frame, Tree(), ran);
}

TEST_F(CommandRouting, EveryShortcutReachesItsCommandWithTheRibbon) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    PressEveryShortcut(*frame, Tree(), ran);
}

// With "Only show this dialog when the Shift key is down" ticked, an option dialog's key runs
// the command without its dialog; with Shift held too it shows the dialog.
TEST_F(CommandRouting, ShiftWithAnOptionDialogsKeyShowsTheSkippedDialog) {
    CClientSettings settings = CClientSettings::Loaded();
    TreeCommandDialogFlags flags;
    flags.getLatest = 0;
    flags.checkOut = 0;
    settings.SetTreeCommandDialogFlags(flags);
    std::string error;
    ASSERT_TRUE(settings.SaveToRegistry(error)) << error;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    test::CModalAnswerer answer([](wxDialog&) { return wxID_CANCEL; });
    wxUIActionSimulator keyboard;
    const wxPoint over = Tree().GetScreenRect().GetPosition() + wxPoint(40, 40);
    keyboard.MouseMove(over);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == over; }));
    const std::string fetched = work.Path() + "/a.txt";
    struct Case {
        const char* name;
        int key;
        int modifiers;
        // The option dialog that shows; none: the command ran at once.
        std::vector<std::string> dialogs;
    };
    const Case cases[] = {
        {"Ctrl+Shift+G", 'g', wxMOD_CONTROL | wxMOD_SHIFT, {"Get P"}},
        {"Ctrl+G", 'g', wxMOD_CONTROL, {}},
        {"Ctrl+Shift+K", 'k', wxMOD_CONTROL | wxMOD_SHIFT, {"Check Out P"}},
        // Check In always asks.
        {"Ctrl+Shift+U", 'u', wxMOD_CONTROL | wxMOD_SHIFT, {"Check in $/P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree().SetFocus();
        frame->SetFileListActive(false);
        test::RunPendingEvents();
        answer.titles.clear();
        keyboard.Char(c.key, c.modifiers);
        if (c.dialogs.empty()) {
            // Get Latest ran with its defaults: the project's file arrived.
            EXPECT_TRUE(test::RunEventsUntil([&] { return std::filesystem::exists(fetched); }))
                << "the command did not run";
        } else {
            EXPECT_TRUE(test::RunEventsUntil([&] { return !answer.titles.empty(); }))
                << "no dialog";
            EXPECT_FALSE(std::filesystem::exists(fetched) && c.key == 'g')
                << "Get ran without its dialog";
        }
        test::RunPendingEvents();
        EXPECT_EQ(answer.titles, c.dialogs);
    }
}

// The entries of a menu as shown: text, "-" when grey, "*" when checked; separators left out.
std::vector<std::string> EntriesOf(wxMenu& menu) {
    std::vector<std::string> shown;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (!item->IsSeparator()) {
            shown.push_back(item->GetItemLabel().utf8_string() + (item->IsEnabled() ? "" : "-") +
                            (item->IsChecked() ? "*" : ""));
        }
    }
    return shown;
}

// The id of the entry with the label; 0 for none.
int EntryId(wxMenu& menu, const std::string& label) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->GetItemLabel().utf8_string() == label) {
            return item->GetId();
        }
    }
    return 0;
}

// A right click on a pane's caption, docked or floating, opens its menu; the chooser stands in
// for the user's pick and notes the menu as it showed.
TEST_F(CommandRouting, PaneCaptionsOpenThePaneMenu) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    std::vector<std::string> shown;
    std::string pick;
    frame->TestSeams().popupMenuChooser = ([&](wxMenu& menu) {
        shown = EntriesOf(menu);
        return EntryId(menu, pick);
    });
    wxAuiManager& panes = frame->PaneManager();
    wxUIActionSimulator mouse;
    // Right-clicks the caption above the pane's window and answers the menu with choice.
    const auto rightClickCaption = [&](const char* name, const std::string& choice) {
        shown.clear();
        pick = choice;
        const wxRect window = panes.GetPane(name).window->GetScreenRect();
        const int caption = panes.GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
        const wxPoint at(window.GetLeft() + 20, window.GetTop() - caption / 2);
        // The pointer comes onto the caption as a hand brings it, also when the pane came
        // back under a pointer that stayed where it was.
        mouse.MouseMove(at + wxPoint(30, 0));
        EXPECT_TRUE(
            test::RunEventsUntil([&] { return wxGetMousePosition() == at + wxPoint(30, 0); }));
        mouse.MouseMove(at);
        EXPECT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == at; }));
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(test::RunEventsUntil([&] { return !shown.empty(); }))
            << "no menu from the caption of " << name;
        test::RunPendingEvents();
        return shown;
    };
    using V = std::vector<std::string>;
    // The tree stays: neither hidden nor folded away.
    EXPECT_EQ(rightClickCaption(kProjectTreePaneName, ""),
              (V{"&Floating", "Doc&kable*", "&Auto Hide-", "&Hide-"}));
    EXPECT_EQ(rightClickCaption(kOutputPaneName, "&Hide"),
              (V{"&Floating", "Doc&kable*", "&Auto Hide-", "&Hide"}));
    EXPECT_FALSE(panes.GetPane(kOutputPaneName).IsShown());
    // View > Output brings it back.
    ASSERT_TRUE(test::ChooseMenuItem(*frame, kViewOutput));
    ASSERT_TRUE(panes.GetPane(kOutputPaneName).IsShown());
    test::RunPendingEvents();
    const wxRect docked = panes.GetPane(kOutputPaneName).window->GetScreenRect();
    rightClickCaption(kOutputPaneName, "&Floating");
    wxAuiPaneInfo& output = panes.GetPane(kOutputPaneName);
    ASSERT_TRUE(output.IsFloating());
    // Kept floating: a drag over the frame does not dock it.
    EXPECT_FALSE(output.IsDockable());
    ASSERT_NE(output.frame, nullptr);
    ASSERT_TRUE(test::WaitUntilReady(*output.frame));
    // It floats where it was docked, at its size there, not over the menus at the corner.
    const wxRect floating = output.window->GetScreenRect();
    EXPECT_NEAR(floating.GetLeft(), docked.GetLeft(), 12);
    EXPECT_NEAR(floating.GetTop(), docked.GetTop(), 12);
    EXPECT_NEAR(floating.GetWidth(), docked.GetWidth(), 12);
    EXPECT_GT(output.frame->GetScreenRect().GetTop(),
              frame->GetMenuBar()->GetScreenRect().GetBottom());

    // Its caption, which the toolkit draws, opens the same menu and, double-clicked, docks it
    // back where it was.
    const wxPoint caption((floating.GetLeft() + floating.GetRight()) / 2,
                          (output.frame->GetScreenRect().GetTop() + floating.GetTop()) / 2);
    shown.clear();
    pick = "";
    mouse.MouseMove(caption);
    EXPECT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == caption; }));
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !shown.empty(); }))
        << "no menu from the floating caption";
    EXPECT_EQ(shown, (V{"&Floating*", "Doc&kable", "&Auto Hide-", "&Hide"}));
    test::RunPendingEvents();
    // Dockable lets it dock again; it stays floating until docked.
    shown.clear();
    pick = "Doc&kable";
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !shown.empty(); }))
        << "no menu from the floating caption";
    test::RunPendingEvents();
    EXPECT_TRUE(panes.GetPane(kOutputPaneName).IsFloating());
    EXPECT_TRUE(panes.GetPane(kOutputPaneName).IsDockable());
    // Floating again, then the double click docks it even so.
    shown.clear();
    pick = "&Floating";
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !shown.empty(); }));
    test::RunPendingEvents();
    EXPECT_FALSE(panes.GetPane(kOutputPaneName).IsDockable());
    mouse.MouseDblClick();
    EXPECT_TRUE(test::RunEventsUntil([&] {
        return panes.GetPane(kOutputPaneName).IsDocked() &&
               panes.GetPane(kOutputPaneName).frame == nullptr;
    })) << "a double click on the floating caption did not dock the pane";
    EXPECT_EQ(panes.GetPane(kOutputPaneName).dock_direction, wxAUI_DOCK_BOTTOM);
    EXPECT_TRUE(panes.GetPane(kOutputPaneName).IsDockable());
}

// Tools > Customize, or its ribbon button, opens the sheet; its Toolbars page hides and shows
// the toolbar, which stays as left at the next start.
TEST_F(CommandRouting, CustomizeSheetAndTheToolbar) {
    for (const bool ribbon : {false, true}) {
        SCOPED_TRACE(ribbon ? "ribbon" : "menus");
        ASSERT_NO_FATAL_FAILURE(OpenWindow(ribbon));
        std::vector<std::string> pages;
        test::CModalAnswerer answer([&](wxDialog& dialog) {
            auto& sheet = dynamic_cast<CCustomizeSheet&>(dialog);
            pages.clear();
            for (std::size_t page = 0; page < sheet.Pages()->GetPageCount(); ++page) {
                pages.push_back(sheet.Pages()->GetPageText(page).utf8_string());
            }
            EXPECT_EQ(sheet.Pages()->GetSelection(), 0);
            EXPECT_EQ(sheet.Categories()->GetString(0), "File");
            EXPECT_EQ(sheet.Commands()->GetString(0), "Connect to Server");
            EXPECT_GT(sheet.Keys()->GetItemCount(), 10);
            if (wxCheckListBox* toolbars = sheet.Toolbars()) {
                // The user flips the toolbar's tick.
                EXPECT_EQ(toolbars->IsChecked(0), frame->GetStandardToolbar()->IsShown());
                toolbars->Check(0, !toolbars->IsChecked(0));
                wxCommandEvent click(wxEVT_CHECKLISTBOX, toolbars->GetId());
                click.SetInt(0);
                click.SetEventObject(toolbars);
                toolbars->GetEventHandler()->ProcessEvent(click);
                EXPECT_EQ(frame->GetStandardToolbar()->IsShown(), toolbars->IsChecked(0));
            }
            return wxID_CLOSE;
        });

        using V = std::vector<std::string>;
        ASSERT_NO_FATAL_FAILURE(test::ChooseCommand(*frame, kCustomize));
        if (ribbon) {
            EXPECT_EQ(pages, (V{"Commands", "Keyboard"}));
            continue;
        }
        EXPECT_EQ(pages, (V{"Commands", "Toolbars", "Keyboard"}));
        EXPECT_FALSE(frame->GetStandardToolbar()->IsShown());
        ASSERT_NO_FATAL_FAILURE(test::ChooseCommand(*frame, kCustomize));
        EXPECT_TRUE(frame->GetStandardToolbar()->IsShown());
        ASSERT_NO_FATAL_FAILURE(test::ChooseCommand(*frame, kCustomize));
        EXPECT_FALSE(frame->GetStandardToolbar()->IsShown());

        // The next start keeps it hidden.
        frame->Close();
        test::RunPendingEvents();
        frame = test::NewExplorerFrame();
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        EXPECT_FALSE(frame->GetStandardToolbar()->IsShown());
        frame->Close();
        test::RunPendingEvents();
        frame = nullptr;
    }
}

// The pane that holds the keyboard focus now.
std::string FocusedPane(CMainFrame& frame) {
    wxWindow* focus = wxWindow::FindFocus();
    const auto within = [focus](wxWindow* pane) {
        return focus != nullptr && (focus == pane || pane->IsDescendant(focus));
    };
    if (within(frame.GetProjectTreeView()->GetTreeCtrl())) {
        return "tree";
    }
    if (within(frame.GetFileListCtrl())) {
        return "list";
    }
    if (within(frame.GetOutputView())) {
        return "output";
    }
    if (within(frame.GetDialogBar())) {
        return "location";
    }
    return "elsewhere";
}

TEST_F(CommandRouting, TabGoesBetweenThePanesAndTextFieldsKeepTheirKeys) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    wxUIActionSimulator keyboard;
    const wxPoint over = Tree().GetScreenRect().GetPosition() + wxPoint(40, 40);
    keyboard.MouseMove(over);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == over; }));
    // Logging in leaves the keyboard in the tree, where the user chooses a project next.
    EXPECT_TRUE(test::RunEventsUntil([&] { return FocusedPane(*frame) == "tree"; }))
        << "after logging in the focus is in the " << FocusedPane(*frame);
    const auto pressTab = [&](const char* to) {
        keyboard.Char(WXK_TAB);
        EXPECT_TRUE(test::RunEventsUntil([&] { return FocusedPane(*frame) == to; }))
            << "Tab took the focus to the " << FocusedPane(*frame) << ", not the " << to;
    };
    Tree().SetFocus();
    pressTab("list");
    EXPECT_TRUE(frame->IsFileListActive());
    pressTab("tree");
    EXPECT_FALSE(frame->IsFileListActive());
    frame->GetOutputView()->GetRichEditCtrl()->SetFocus();
    pressTab("tree");

    // The location bar's field edits with Del and Ctrl+A, which are Delete and Add Files
    // elsewhere; Tab leaves it for the tree.
    wxTextCtrl* location = frame->GetDialogBar()->LocationEdit();
    location->ChangeValue("$/PX");
    location->SetFocus();
    location->SetInsertionPoint(0);
    ASSERT_TRUE(frame->IsCommandEnabled(kDelete));
    ran.clear();
    keyboard.Char(WXK_DELETE);
    EXPECT_TRUE(test::RunEventsUntil([&] { return location->GetValue() == "/PX"; }))
        << "Del left " << location->GetValue();
    keyboard.Char('a', wxMOD_CONTROL);
    EXPECT_TRUE(test::RunEventsUntil([&] { return location->GetStringSelection() == "/PX"; }))
        << "Ctrl+A selected \"" << location->GetStringSelection() << "\"";
    EXPECT_TRUE(ran.empty()) << "the keys ran command " << ran.front();
    pressTab("tree");
    // Elsewhere the keys are the frame's again.
    keyboard.Char(WXK_DELETE);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<int>{kDelete});
}

// The Styles menu offers the styles and the colours as radio items, one chosen in each group:
// choosing another with the keyboard leaves it the only one ticked.
TEST_F(CommandRouting, TheStylesAreRadioItemsOneOfWhichIsChosen) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    wxMenuBar& bar = *frame->GetMenuBar();
    wxMenu& styles = *bar.GetMenu(static_cast<size_t>(bar.FindMenu("Styles")));
    const auto ticked = [&] {
        styles.UpdateUI(frame);
        std::vector<std::string> shown;
        for (const wxMenuItem* item : styles.GetMenuItems()) {
            if (item->IsCheckable() && item->IsChecked()) {
                shown.push_back(item->GetItemLabelText().utf8_string());
            }
        }
        return shown;
    };
    for (const wxMenuItem* item : styles.GetMenuItems()) {
        if (!item->IsSeparator() && CommandOfWxId(item->GetId()) != kRightToLeft) {
            EXPECT_TRUE(item->IsRadio()) << item->GetItemLabelText();
        }
    }
    EXPECT_EQ(ticked(), (std::vector<std::string>{"SourceSafe", "Blue"}));

    // Alt+Y opens the menu, W chooses WinXP; then Alt+Y and Q (Aqua).
    wxUIActionSimulator keyboard;
    const wxPoint over = Tree().GetScreenRect().GetPosition() + wxPoint(40, 40);
    keyboard.MouseMove(over);
    ASSERT_TRUE(test::RunEventsUntil([&] { return wxGetMousePosition() == over; }));
    Tree().SetFocus();
    test::RunPendingEvents();
    keyboard.Char('y', wxMOD_ALT);
    ASSERT_TRUE(test::RunEventsUntil([] { return test::PopupMenuShown(); })) << "no Styles menu";
    keyboard.Char('w');
    EXPECT_TRUE(test::RunEventsUntil([&] { return frame->Style().styleIndex == 1; }))
        << "WinXP was not chosen";
    EXPECT_TRUE(test::RunEventsUntil([] { return !test::PopupMenuShown(); }));
    keyboard.Char('y', wxMOD_ALT);
    ASSERT_TRUE(test::RunEventsUntil([] { return test::PopupMenuShown(); })) << "no Styles menu";
    keyboard.Char('q');
    EXPECT_TRUE(test::RunEventsUntil([&] { return frame->Style().colourCommand == kColourAqua; }))
        << "Aqua was not chosen";
    EXPECT_EQ(ticked(), (std::vector<std::string>{"WinXP", "Aqua"}));
}

// How far a picture stands out from the background: each pixel's distance in brightness from
// it, weighted by how opaque the pixel is, summed.
double InkOf(const wxBitmap& bitmap, const wxColour& background) {
    wxImage image = bitmap.ConvertToImage();
    const auto brightness = [](int red, int green, int blue) {
        return 0.299 * red + 0.587 * green + 0.114 * blue;
    };
    const double ground = brightness(background.Red(), background.Green(), background.Blue());
    double ink = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double opacity = image.HasAlpha() ? image.GetAlpha(x, y) / 255.0 : 1.0;
            const double shade =
                brightness(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            ink += opacity * std::abs(shade - ground);
        }
    }
    return ink;
}

// GTK draws a tool's own picture alike whether it can be used or not, and the theme's pictures
// are often grey already: each tool carries a faded picture for when it is grey, and the
// toolbar shows it while the command cannot run.
TEST_F(CommandRouting, AGreyToolShowsAFadedPictureOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    wxToolBar& toolbar = *frame->GetStandardToolbar();
    const wxColour background = toolbar.GetBackgroundColour();
    for (const wxToolBarToolBase* tool : test::ToolbarTools(toolbar)) {
        SCOPED_TRACE(tool->GetLabel().utf8_string());
        ASSERT_TRUE(tool->GetDisabledBitmap().IsOk());
        EXPECT_EQ(tool->GetDisabledBitmap().GetSize(), tool->GetNormalBitmap().GetSize());
        const double shown = InkOf(tool->GetNormalBitmap(), background);
        EXPECT_GT(shown, 0);
        EXPECT_LT(InkOf(tool->GetDisabledBitmap(), background), shown / 2);
    }
    // Logged out, Get cannot run and its tool is grey; Help can.
    const wxToolBarToolBase* get = test::FindToolOf(*frame, kGetLatestVersion);
    const wxToolBarToolBase* help = test::FindToolOf(*frame, kHelpContents);
    ASSERT_NE(get, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !get->IsEnabled() && help->IsEnabled(); }));
}

// What the user sees of a command now: its menu item as the menu opens, its tool and its ribbon
// button as the idle pass leaves them.
struct Shown {
    int command;
    bool enabled;
};

void ExpectMenusAndTools(CMainFrame& frame, const std::vector<Shown>& rows, const char* state) {
    for (const Shown& row : rows) {
        SCOPED_TRACE(std::string(state) + ": " + CommandCaption(row.command));
        wxMenu* menu = nullptr;
        wxMenuItem* item = test::FindMenuItemOf(frame, row.command, &menu);
        ASSERT_NE(item, nullptr);
        menu->UpdateUI(&frame);
        EXPECT_EQ(item->IsEnabled(), row.enabled) << "the menu item";
        if (const wxToolBarToolBase* tool = test::FindToolOf(frame, row.command)) {
            EXPECT_TRUE(test::RunEventsUntil([&] { return tool->IsEnabled() == row.enabled; }))
                << "the tool";
        }
    }
}

void ExpectRibbon(CMainFrame& frame, const std::vector<Shown>& rows, const char* state) {
    for (const Shown& row : rows) {
        SCOPED_TRACE(std::string(state) + ": " + CommandCaption(row.command));
        const std::optional<test::RibbonButtonRef> button =
            test::FindRibbonButtonOf(frame, row.command);
        ASSERT_TRUE(button.has_value());
        frame.GetRibbon()->SetActivePage(button->page);
        EXPECT_TRUE(test::RunEventsUntil([&] {
            return button->bar->IsButtonEnabled(button->id) == row.enabled;
        })) << "the ribbon button";
    }
}

// The rows of the enabling table the tests look at: logged out; the root chosen in the tree
// (Delete grey), another project; and while an operation runs.
const std::vector<Shown> kLoggedOut = {
    {kConnectToServer, true}, {kAbout, true},   {kHelpContents, true},  {kGetLatestVersion, false},
    {kRefresh, false},        {kDelete, false}, {kStopOperation, false}};
const std::vector<Shown> kRootChosen = {
    {kDelete, false}, {kGetLatestVersion, true}, {kCheckIn, true}, {kStopOperation, false}};
const std::vector<Shown> kProjectChosen = {{kDelete, true}, {kGetLatestVersion, true}};
const std::vector<Shown> kRunning = {{kStopOperation, true},
                                     {kConnectToServer, false},
                                     {kGetLatestVersion, false},
                                     {kDelete, false},
                                     {kAbout, false}};

TEST_F(CommandRouting, TheEnablingShowsOnTheMenusAndTools) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    ExpectMenusAndTools(*frame, kLoggedOut, "logged out");
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Tree().SetFocus();
    ASSERT_NO_FATAL_FAILURE(ChooseProject("$/"));
    ExpectMenusAndTools(*frame, kRootChosen, "$/ chosen");
    ASSERT_NO_FATAL_FAILURE(ChooseProject("$/P"));
    ExpectMenusAndTools(*frame, kProjectChosen, "$/P chosen");
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        CallOnUiThread([&] { ExpectMenusAndTools(*frame, kRunning, "running"); });
        return 0;
    }),
              0);
    ExpectMenusAndTools(*frame, kProjectChosen, "after the operation");
}

TEST_F(CommandRouting, TheEnablingShowsOnTheRibbon) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    ExpectRibbon(*frame, kLoggedOut, "logged out");
    ASSERT_NO_FATAL_FAILURE(LogIn());
    Tree().SetFocus();
    ASSERT_NO_FATAL_FAILURE(ChooseProject("$/"));
    ExpectRibbon(*frame, kRootChosen, "$/ chosen");
    ASSERT_NO_FATAL_FAILURE(ChooseProject("$/P"));
    ExpectRibbon(*frame, kProjectChosen, "$/P chosen");
    EXPECT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        CallOnUiThread([&] { ExpectRibbon(*frame, kRunning, "running"); });
        return 0;
    }),
              0);
}

}  // namespace
}  // namespace qst
