// The gallery: every window built so far opened with sample data and saved as a PNG under
// build/gallery, for people to judge the layout. Each picture is taken once the window is
// ready, checked for a sane size, for more than a blank fill and by the layout check; fonts
// differ between machines, so there are no golden images. Each test sets up its own state
// and sample data that looks the same on every machine. A later window adds itself here.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/ribbon/bar.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <filesystem>

#include <gtk/gtk.h>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/CustomizeSheet.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/ShellControls.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/ComparisonTestWindow.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ViewFixtures.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

void ExpectPicture(wxWindow* window, const std::string& name) {
    test::ExpectGalleryPicture(*window, name);
}

void ExpectDialogPicture(wxDialog& dialog, const std::string& name) {
    dialog.Show();
    ExpectPicture(&dialog, name);
    dialog.Hide();
}

// Pictures a modal box while it runs, then closes it.
void ExpectModalPicture(const std::function<void()>& show, const std::string& name) {
    wxDialog* shown = nullptr;
    test::CModalAnswerer hook([&](wxDialog& dialog) {
        shown = &dialog;
        dialog.CallAfter([&dialog, name] {
            ExpectPicture(&dialog, name);
            dialog.EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    });
    show();
    EXPECT_NE(shown, nullptr) << name;
}

// Answers the first-run style question with the given style and counts how often it came.
class CStyleChoice {
public:
    explicit CStyleChoice(int style)
        : m_hook([this, style](wxDialog& dialog) {
              if (auto* choice = dynamic_cast<CDlgDefaultStyle*>(&dialog)) {
                  ++asked;
                  // The dialog runs; a queued call makes the choice and presses OK.
                  choice->CallAfter([choice, style] {
                      (style == kDefaultStyleClassic ? choice->ClassicRadio()
                                                     : choice->RibbonRadio())
                          ->SetValue(true);
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      choice->GetEventHandler()->ProcessEvent(ok);
                  });
              }
              return wxID_NONE;
          }) {}

    int asked = 0;

private:
    test::CModalAnswerer m_hook;
};

// The main frame of a first run in settings of its own, so that no picture taken before in
// the process decides its style; nothing loaded, as the frame shows itself then.
void ExpectFramePicture(int style, const std::string& name) {
    test::CPrivateDataFolders folders;
    CStyleChoice choice(style);
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    EXPECT_EQ(choice.asked, 1) << name << ": the first run asks for the style";
    // The client area's size, which the window manager's frame, learnt late, leaves alone.
    frame->SetClientSize(1000, 640);
    frame->Show();
    if (style == kDefaultStyleRibbon) {
        EXPECT_TRUE(frame->IsRibbonMode()) << name;
        EXPECT_TRUE(frame->GetRibbon() != nullptr && frame->GetRibbon()->IsShown()) << name;
        EXPECT_EQ(frame->GetMenuBar(), nullptr) << name;
        EXPECT_EQ(frame->GetStandardToolbar(), nullptr) << name;
    } else {
        EXPECT_FALSE(frame->IsRibbonMode()) << name;
        EXPECT_EQ(frame->GetRibbon(), nullptr) << name;
        EXPECT_TRUE(frame->GetMenuBar() != nullptr && frame->GetMenuBar()->IsShown()) << name;
        EXPECT_TRUE(frame->GetStandardToolbar() != nullptr &&
                    frame->GetStandardToolbar()->IsShown())
            << name;
    }
    ExpectPicture(frame, name);
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

// The display has one selection: a field's selected text is unselected when another program
// (another test on the display) selects something. A picture shows the field as its window
// selected it, whenever the other program's selection comes.
TEST(Gallery, AFieldsSelectionTakenElsewhereDoesNotChangeItsPicture) {
    test::TempDir work;
    wxDialog dialog(nullptr, wxID_ANY, "Pattern");
    auto* field = new wxTextCtrl(&dialog, wxID_ANY, "*.cpp");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(field, 0, wxEXPAND | wxALL, 12);
    dialog.SetSizerAndFit(column);
    // As the gallery takes its pictures: no focus frame still fading in.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    dialog.Show();
    field->SetFocus();
    field->SelectAll();
    const std::string alone = work / "alone.png";
    test::ExpectWindowPicture(&dialog, alone, "alone");
    ASSERT_EQ(field->GetStringSelection(), "*.cpp");
    // Another owner of the selection, which comes while the picture is being taken.
    wxTheApp->CallAfter(
        [] { gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), "elsewhere", -1); });
    const std::string taken = work / "taken.png";
    test::ExpectWindowPicture(&dialog, taken, "taken");
    g_object_set(settings, "gtk-enable-animations", animations, nullptr);
    EXPECT_TRUE(test::ReadFile(alone) == test::ReadFile(taken))
        << "the picture shows the field unselected";
}

TEST(Gallery, MainFrameWithMenusAndToolbar) {
    ExpectFramePicture(kDefaultStyleClassic, "main-frame-classic");
}

TEST(Gallery, MainFrameWithRibbon) {
    ExpectFramePicture(kDefaultStyleRibbon, "main-frame-ribbon");
}

// The explorer as a user sees it after a login: the sample tree down to the current
// project, whose files show every state.
TEST(Gallery, ProjectTreeAndFileList) {
    test::CPrivateDataFolders folders;
    CStyleChoice choice(kDefaultStyleClassic);
    test::TempDir work;
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    // Wide enough for every column at its first width: a narrower window gives way in the
    // columns after the names, down to their headings.
    frame->SetClientSize(1400, 660);
    frame->Show();
    // The copies lie in the test's own folder; where a path shows, the picture shows a fixed
    // one, so that it looks the same on every machine.
    const std::string shownFolder = "/srv/work/orders/client";
    test::FillSampleCache(test::EngineOf(frame).GetProjectTreeCache(), work / "client",
                          shownFolder);
    test::ControllerOf(frame).SetConnected(true);
    frame->FillViewsAfterLogin();
    frame->GetListFormView()->SetLocationText(shownFolder);
    frame->GetProjectTreeView()->GetTreeCtrl()->ExpandAll();
    CFileListCtrl* list = frame->GetFileListCtrl();
    list->SelectRow(2, true);
    list->SelectRow(3, true);
    frame->AppendOutput("Getting $/Orders/Client...", 1);
    frame->AppendOutput("Completed", 1);
    ExpectPicture(frame, "explorer-tree-and-list");

    // The same window while an operation shows its progress.
    frame->GetListFormView()->ShowProgress(true);
    frame->GetListFormView()->SetProgress(40);
    ExpectPicture(frame, "explorer-list-progress");
    frame->GetListFormView()->ShowProgress(false);

    // The Output pane floated off the frame, in a frame of its own.
    wxAuiPaneInfo& output = frame->PaneManager().GetPane(kOutputPaneName);
    ASSERT_TRUE(output.IsOk());
    output.FloatingPosition(frame->GetScreenPosition() + wxPoint(120, 160))
        .FloatingSize(640, 220)
        .Float();
    frame->PaneManager().Update();
    ASSERT_NE(output.frame, nullptr);
    ExpectPicture(output.frame, "explorer-floating-output");
    output.Dock();
    frame->PaneManager().Update();

    test::ControllerOf(frame).SetConnected(false);
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

TEST(Gallery, SortableListAndAddFileList) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Lists", wxDefaultPosition, wxSize(720, 300));
    auto* sorted = new CSortListCtrl(frame, wxID_ANY);
    sorted->InsertColumn(0, "Name", kSortTypeText, wxLIST_FORMAT_LEFT, 150);
    sorted->InsertColumn(1, "Size", kSortTypeInteger64, wxLIST_FORMAT_RIGHT, 110);
    sorted->InsertColumn(2, "Date", kSortTypeDate, wxLIST_FORMAT_LEFT, 150);
    const char* rows[][3] = {{"main.cpp", "5368709120", "2024-03-01 09:30:00"},
                             {"build.xml", "1024", "2023-12-24 18:00:00"},
                             {"logo.png", "4294967296", "2024-01-15 07:45:10"},
                             {"notes.txt", "9", "2024-02-29 23:59:59"}};
    sorted->SetItemCount(4);
    for (int row = 0; row < 4; ++row) {
        sorted->SetRowSortKey(row, rows[row][0], -1);
        sorted->SetCellSortKey(row, 1, rows[row][1]);
        sorted->SetCellSortKey(row, 2, rows[row][2]);
    }
    sorted->SortByColumn(1, false);

    test::TempDir folder;
    for (const char* name : {"main.cpp", "util.h", "notes.txt", "vssver.scc", "app.cpp"}) {
        folder.WriteFile(name, "x");
    }
    // Without its folder tree (which would show the machine's whole file system) the list
    // leaves out only folders.
    std::filesystem::create_directories(folder / "sub");
    auto* files = new CAddFileListCtrl(frame, wxID_ANY);
    files->SetFilterText("Sources (*.cpp;*.h)");
    files->ShowFolder(folder.Path());
    auto* tip = new CTipStatic(frame, wxID_ANY, "$/Orders/Client/a/very/long/path/main.cpp");
    tip->SetTextWithTip("$/Orders/Client/a/very/long/path/main.cpp");

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(sorted, 3, wxEXPAND | wxALL, 4);
    lists->Add(files, 2, wxEXPAND | wxALL, 4);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lists, 1, wxEXPAND);
    column->Add(tip, 0, wxEXPAND | wxALL, 4);
    frame->SetSizer(column);
    wxSize client = frame->GetClientSize();
    client.IncTo(column->GetMinSize());
    frame->SetClientSize(client);
    frame->Show();
    ExpectPicture(frame, "sortable-and-add-file-lists");
    frame->Destroy();
}

TEST(Gallery, SmallDialogs) {
    CDialogAbout about(nullptr);
    ExpectDialogPicture(about, "about");

    CDialogAddFileGroup group(nullptr, true);
    group.NameEdit()->SetValue("Sources");
    ExpectDialogPicture(group, "add-file-group");

    CDialogAddFileGroup type(nullptr, false);
    type.NameEdit()->SetValue("cpp");
    ExpectDialogPicture(type, "add-file-type");

    CDialogFAQMessage message(nullptr, "Orvanta Quillstone for VSS", 1124);
    message.SetMessage("Cannot connect to the server at 127.0.0.1:8877: connection refused.", 523);
    ExpectDialogPicture(message, "faq-message");

    CDialogSetSleepTime sleep(nullptr);
    ExpectDialogPicture(sleep, "set-sleep-time");

    CDlgDefaultStyle style(nullptr);
    ExpectDialogPicture(style, "default-style");
}

TEST(Gallery, CustomizeSheet) {
    CCustomizeSheet commands(nullptr, 0, true, [](bool) {});
    ExpectDialogPicture(commands, "customize-commands");
    CCustomizeSheet keys(nullptr, 1, true, {});
    ExpectDialogPicture(keys, "customize-keyboard");
    // The page the classic presentation adds, where the toolbar is shown or hidden.
    CCustomizeSheet toolbars(nullptr, 1, true, [](bool) {});
    ASSERT_EQ(toolbars.Pages()->GetPageText(1), "Toolbars");
    ASSERT_EQ(toolbars.Pages()->GetSelection(), 1);
    ExpectDialogPicture(toolbars, "customize-toolbars");
}

TEST(Gallery, HelpMessageBox) {
    ExpectModalPicture(
        [] {
            CHelpMessageBox::Show(nullptr,
                                  "The server refused the login: the password has expired. "
                                  "Ask your administrator for a new one.",
                                  MessageBoxIcon::error, MessageBoxButtons::okCancel, 60000);
        },
        "help-message-box");
}

TEST(Gallery, OutputWindowAndStatusBar) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Output", wxDefaultPosition, wxSize(640, 260));
    auto* output = new CQSTRichEditView(frame, [] { return 500; });
    for (int line = 1; line <= 6; ++line) {
        output->AppendMessage("Getting $/Orders/Client/file" + std::to_string(line) + ".cpp...", 1);
    }
    // Long enough to wrap, its later rows indented.
    output->AppendMessage(
        "Failed to get $/Orders/Client/Reports/locked.dat: access denied. The file is checked "
        "out exclusively by another user and cannot be replaced in the working folder.",
        0);
    output->AppendMessage("Completed", 1);
    auto* status = new CMyStatusBar(frame, wxID_ANY);
    status->SetFieldsCount(4);
    status->SetStatusText("Compare: $/Orders", 0);
    status->SetStatusText("3 differ", 1);
    status->SetStatusText("12 same", 2);
    status->SetStatusText("other", 3);
    for (int pane = 0; pane < 4; ++pane) {
        status->SetPaneOwnerDrawn(pane);
    }
    frame->SetStatusBar(status);
    ReadyFirstShowing(*frame);
    frame->Show();
    ExpectPicture(frame, "output-window");
    frame->Destroy();
}

TEST(Gallery, CustomDrawLists) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Lists", wxDefaultPosition, wxSize(640, 240));
    auto* left = new CListCtrlWithCustomDrawLeft(frame, wxID_ANY);
    auto* right = new CListCtrlWithCustomDraw(frame, wxID_ANY);
    for (auto* list : {static_cast<CListCtrlWithCustomDraw*>(left), right}) {
        list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 150);
        list->InsertColumn(1, "Version", wxLIST_FORMAT_RIGHT, 80);
        const char* names[] = {"main.cpp", "build.xml", "readme.txt", "logo.png", "notes.md"};
        for (long row = 0; row < 5; ++row) {
            list->InsertItem(row, names[row]);
            list->SetItem(row, 1, std::to_string(row + 1));
            list->SetItemData(row, row);
        }
        list->SetRowState(0, kRowStateRed);
        list->SetRowState(1, kRowStateBlue);
        list->SetRowState(2, kRowStateGreen);
        SetSortImage(*list, 0, true);
    }
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(left, 1, wxEXPAND);
    sizer->Add(new CSplitterBar(frame, wxID_ANY, CSplitterBar::vertical), 0, wxEXPAND);
    sizer->Add(right, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ExpectPicture(frame, "custom-draw-lists");
    frame->Destroy();
}

// A comparison window's views: both sides with every line kind, the location strip, the path
// bar, the status texts and, in a merge, the merged view.
void ExpectComparisonPicture(test::SampleKind kind, const std::string& name) {
    test::CSampleComparison sample(kind);
    ASSERT_TRUE(sample.ok);
    auto* window = new test::CComparisonTestWindow(sample.app, "Seamwright");
    window->Show();
    ASSERT_TRUE(test::RunEventsUntil([window] {
        return window->left->View().GetScreenLines() > 5;
    })) << name
        << ": the comparison's views never showed its lines";
    difftool::CDiffTextView& left = window->left->DiffView();
    if (kind == test::SampleKind::threeWayMerge) {
        // Take their side of the first conflict in, so a sunken block shows beside raised ones.
        for (std::size_t index = 0; index < sample.app.Blocks().size(); ++index) {
            if (sample.app.Blocks()[index].IsTwoSided()) {
                window->OnApplyChange(static_cast<int>(index), left);
                break;
            }
        }
    }
    if (window->merged != nullptr) {
        window->merged->View().ScrollToLine(8);
    }
    // A selection and the caret in the right side: "price" in "\tint price = 0;".
    difftool::CTextView& right = window->right->View();
    right.SetAnchor(difftool::TextPosition{5, 6});
    right.SetSelection(difftool::TextPosition{5, 6}, difftool::TextPosition{10, 6});
    right.SetCaretPosition(difftool::TextPosition{10, 6});
    window->right->SetFocus();
    window->strip->View().SetMarkerRow(0);
    // The sample files lie in the test's own folder; the path bar names a fixed one, so that
    // the picture looks the same on every machine.
    for (int side = 0; side < 2; ++side) {
        std::string text = window->pathBar->Field(side)->FullText();
        const std::size_t first = text.find('/');
        const std::size_t last = text.rfind('/');
        if (first != std::string::npos && last > first) {
            text.replace(first, last - first, "/srv/work/orders");
        }
        window->pathBar->SetPathText(side, text);
    }
    window->LayoutPathBar();
    ExpectPicture(window, name);
    window->DetachViews();
    window->Destroy();
    test::RunPendingEvents();
}

TEST(Gallery, TwoFileDiff) {
    ExpectComparisonPicture(test::SampleKind::diff, "diff-two-files");
}

TEST(Gallery, TwoWayMerge) {
    ExpectComparisonPicture(test::SampleKind::twoWayMerge, "diff-two-way-merge");
}

TEST(Gallery, ThreeWayMerge) {
    ExpectComparisonPicture(test::SampleKind::threeWayMerge, "diff-three-way-merge");
}

}  // namespace
}  // namespace qst
