// Gallery pictures of Seamwright's own windows: the main window with a three-way merge, a
// diff, a folder comparison and nothing compared, and its dialogs, each with sample data,
// saved under build/gallery for people to judge the layout; the main window's layout checked
// again as its bars are hidden and shown and its options change what it shows.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "difftool/app/ChildFrame.h"
#include "difftool/app/DirFrame.h"
#include "difftool/app/MainFrame.h"
#include "difftool/app/SelectDialogs.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SeamwrightMenuChoice.h"

namespace qst::difftool {
namespace {

void ExpectPicture(wxWindow* window, const std::string& name) {
    test::ExpectGalleryPicture(*window, name);
}

// The main window as the command line leaves it, at a fixed size.
CMainFrame* ShowMainFrame(CSeamwrightApp& app, const std::string& title) {
    auto* frame = new CMainFrame(app);
    // The client area's size, which the window manager's frame, learnt late, leaves alone.
    frame->SetClientSize(1200, 720);
    frame->Show();
    frame->OpenCommandLineResult(title);
    EXPECT_TRUE(test::RunEventsUntil([frame] {
        return frame->Comparison() == nullptr ||
               frame->Comparison()->LeftWindow()->View().GetScreenLines() > 5;
    })) << "the comparison's views did not get their size";
    return frame;
}

void CloseMainFrame(CMainFrame* frame) {
    frame->Destroy();
    test::RunPendingEvents();
}

// An item of the main window's menu, its enabled and checked state brought up to date as
// opening the menu does.
wxMenuItem* MenuItem(CMainFrame& frame, const std::string& menuName, const std::string& label) {
    wxMenuBar* bar = frame.GetMenuBar();
    const int menuIndex = bar != nullptr ? bar->FindMenu(menuName) : wxNOT_FOUND;
    if (menuIndex == wxNOT_FOUND) {
        ADD_FAILURE() << "no menu " << menuName;
        return nullptr;
    }
    wxMenu* menu = bar->GetMenu(static_cast<std::size_t>(menuIndex));
    const int id = menu->FindItem(label);
    if (id == wxNOT_FOUND) {
        ADD_FAILURE() << "no item " << label << " in the menu " << menuName;
        return nullptr;
    }
    frame.DoMenuUpdates(menu);
    return menu->FindItem(id);
}

// Chooses a check item of the main window's menu as a click does: the event of the id the
// item carries, with its check flipped; the window's own state must follow.
void ToggleMenuItem(CMainFrame& frame, const std::string& menuName, const std::string& label) {
    wxMenuItem* item = MenuItem(frame, menuName, label);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsEnabled()) << label << " is disabled";
    const bool checked = item->IsChecked();
    item->GetMenu()->SendEvent(item->GetId(), checked ? 0 : 1);
    EXPECT_NE(MenuItem(frame, menuName, label)->IsChecked(), checked) << label << " did not change";
}

// Each of the View menu's bars hidden and shown again: the layout holds every time.
void ExpectLayoutWithBarsToggled(CMainFrame& frame, const std::string& name,
                                 const std::vector<std::string>& bars) {
    for (const std::string& bar : bars) {
        for (const char* state : {" hidden", " shown again"}) {
            ToggleMenuItem(frame, "View", bar);
            test::ExpectLayoutHoldsWhenReady(frame, name + ", " + bar + state);
        }
    }
}

TEST(SeamwrightGallery, MainWindowWithAThreeWayMerge) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge, "orders");
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff and Merge");
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    // Their side of the first conflict taken in, and the second difference current.
    for (std::size_t index = 0; index < sample.app.Blocks().size(); ++index) {
        if (sample.app.Blocks()[index].IsTwoSided()) {
            comparison->Rules().OnApplyChange(static_cast<int>(index),
                                              comparison->LeftWindow()->DiffView());
            break;
        }
    }
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdNextDiff));
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdNextDiff));
    ExpectPicture(frame, "seamwright-three-way-merge");
    ExpectLayoutWithBarsToggled(*frame, "seamwright-three-way-merge",
                                {"Toolbar", "Status Bar", "Location Bar", "Merge View Bar"});
    // An ignore option compares the first two files again, as a diff without the merged view.
    test::CModalAnswerer dropResult([](wxDialog&) { return wxID_NO; });
    ToggleMenuItem(*frame, "Options", "Ignore Case");
    ASSERT_NE(frame->Comparison(), nullptr);
    EXPECT_FALSE(frame->Comparison()->IsBarShown(kMergeViewBarPane));
    test::ExpectLayoutHoldsWhenReady(*frame, "seamwright-three-way-merge compared again as a diff");
    CloseMainFrame(frame);
}

TEST(SeamwrightGallery, MainWindowWithADiff) {
    test::CSampleComparison sample(test::SampleKind::diff, "orders");
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff Only");
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdNextDiff));
    ExpectPicture(frame, "seamwright-diff");
    ExpectLayoutWithBarsToggled(*frame, "seamwright-diff",
                                {"Toolbar", "Status Bar", "Location Bar"});
    CloseMainFrame(frame);
}

TEST(SeamwrightGallery, FolderWindow) {
    test::CSampleFolder dir("orders");
    for (const char* side : {"left", "right"}) {
        const std::string root = dir.Path() + "/" + side;
        std::filesystem::create_directories(root + "/src");
        std::filesystem::create_directories(root + "/docs");
        dir.WriteFile(std::string(side) + "/src/main.cpp", "int main() { return 0; }\n");
        dir.WriteFile(std::string(side) + "/README.md", std::string("# Orders ") + side + "\n");
        dir.WriteFile(std::string(side) + "/docs/guide.txt", "The guide.\n");
    }
    std::filesystem::create_directories(dir.Path() + "/left/old");
    dir.WriteFile("left/old/legacy.c", "/* legacy */\n");
    dir.WriteFile("left/build.xml", "<project/>\n");
    dir.WriteFile("right/CHANGES", "1.1: totals\n");
    std::filesystem::create_directories(dir.Path() + "/right/tests");
    std::filesystem::create_symlink("nowhere", dir.Path() + "/left/broken-link");
    std::filesystem::create_symlink("nowhere", dir.Path() + "/right/broken-link");
    dir.SetTimes();

    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance({dir.Path() + "/left", dir.Path() + "/right", "-R"}));
    test::CModalAnswerer summary([](wxDialog&) { return wxID_OK; });
    CMainFrame* frame = ShowMainFrame(app, app.Title());
    ASSERT_NE(frame->FolderWindow(), nullptr);
    frame->FolderWindow()->View()->ClickColumn(kColumnResult);
    ExpectPicture(frame, "seamwright-folders");
    ExpectLayoutWithBarsToggled(*frame, "seamwright-folders", {"Toolbar", "Status Bar"});
    // A Show option takes rows out of the list and puts them back.
    const int rows = frame->FolderWindow()->View()->GetItemCount();
    ToggleMenuItem(*frame, "Options", "Show Identical Files");
    EXPECT_LT(frame->FolderWindow()->View()->GetItemCount(), rows);
    test::ExpectLayoutHoldsWhenReady(*frame, "seamwright-folders without identical files");
    ToggleMenuItem(*frame, "Options", "Show Identical Files");
    EXPECT_EQ(frame->FolderWindow()->View()->GetItemCount(), rows);
    test::ExpectLayoutHoldsWhenReady(*frame, "seamwright-folders with identical files again");
    CloseMainFrame(frame);
}

TEST(SeamwrightGallery, MainWindowStartedAlone) {
    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_FALSE(app.ShowResult());
    // As the program opens it with nothing to compare: no comparison inside.
    auto* frame = new CMainFrame(app);
    // The client area's size, which the window manager's frame, learnt late, leaves alone.
    frame->SetClientSize(1200, 720);
    frame->Show();
    ExpectPicture(frame, "seamwright-started-alone");
    EXPECT_EQ(frame->Comparison(), nullptr);
    EXPECT_EQ(frame->FolderWindow(), nullptr);
    ExpectLayoutWithBarsToggled(*frame, "seamwright-started-alone", {"Toolbar", "Status Bar"});
    CloseMainFrame(frame);
}

void ExpectDialogPicture(wxDialog& dialog, const std::string& name) {
    dialog.Show();
    ExpectPicture(&dialog, name);
    dialog.Hide();
}

TEST(SeamwrightGallery, Dialogs) {
    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    CSelectFilesDlg files(nullptr, app, kCaptionMergeFiles, true);
    files.OriginalEdit()->SetValue("/home/mara/orders/orders.cpp");
    files.DestinationEdit()->SetValue("/home/mara/orders-1.1/orders.cpp");
    ExpectDialogPicture(files, "seamwright-select-files");

    CThreeWayMergeDlg three(nullptr, app);
    three.Edit(0)->SetValue("/tmp/~_~merge1/orders.cpp.base");
    three.Edit(1)->SetValue("/tmp/~_~merge1/orders.cpp.theirs");
    ExpectDialogPicture(three, "seamwright-three-way-merge-files");

    CSelectFoldersDlg folders(nullptr, app, "/home/mara/orders", "/home/mara/orders-1.1");
    ExpectDialogPicture(folders, "seamwright-select-folders");

    CGhostTextBuffer buffer;
    buffer.InitNew(kLineEndUnix);
    CEditTextView view;
    FindSetup setup;
    setup.text = u"price";
    setup.flags = kFindMatchCase;
    CFindTextDlg find(nullptr, view, setup);
    ExpectDialogPicture(find, "seamwright-find");

    CAboutBoxDlg about(nullptr);
    ExpectDialogPicture(about, "seamwright-about");
}

}  // namespace
}  // namespace qst::difftool
