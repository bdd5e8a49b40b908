// Gallery pictures of Seamwright's own windows: the main window with a three-way merge, a
// diff and a folder comparison, and its dialogs, each with sample data, saved under
// build/gallery for people to judge the layout.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "difftool/app/ChildFrame.h"
#include "difftool/app/DirFrame.h"
#include "difftool/app/MainFrame.h"
#include "difftool/app/SelectDialogs.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/GuiTestSupport.h"

namespace qst::difftool {
namespace {

using namespace std::chrono_literals;

void ExpectPicture(wxWindow* window, const std::string& name) {
    test::ExpectGalleryPicture(*window, name);
}

// The main window as the command line leaves it, at a fixed size.
CMainFrame* ShowMainFrame(CSeamwrightApp& app, const std::string& title) {
    auto* frame = new CMainFrame(app);
    frame->SetSize(1200, 800);
    frame->Show();
    frame->OpenCommandLineResult(title);
    test::RunEventsUntil(
        [frame] {
            return frame->Comparison() == nullptr ||
                   frame->Comparison()->LeftWindow()->View().GetScreenLines() > 5;
        },
        3000ms);
    return frame;
}

void CloseMainFrame(CMainFrame* frame) {
    frame->Destroy();
    test::RunPendingEvents();
}

TEST(SeamwrightGallery, MainWindowWithAThreeWayMerge) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge);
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
    frame->RunCommand(kCmdNextDiff);
    frame->RunCommand(kCmdNextDiff);
    ExpectPicture(frame, "seamwright-three-way-merge");
    CloseMainFrame(frame);
}

TEST(SeamwrightGallery, MainWindowWithADiff) {
    test::CSampleComparison sample(test::SampleKind::diff);
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff Only");
    frame->RunCommand(kCmdNextDiff);
    ExpectPicture(frame, "seamwright-diff");
    CloseMainFrame(frame);
}

TEST(SeamwrightGallery, FolderWindow) {
    test::TempDir dir;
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

    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance({dir.Path() + "/left", dir.Path() + "/right", "-R"}));
    test::CModalAnswerer summary([](wxDialog&) { return wxID_OK; });
    CMainFrame* frame = ShowMainFrame(app, app.Title());
    ASSERT_NE(frame->FolderWindow(), nullptr);
    frame->FolderWindow()->View()->ClickColumn(kColumnResult);
    ExpectPicture(frame, "seamwright-folders");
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
