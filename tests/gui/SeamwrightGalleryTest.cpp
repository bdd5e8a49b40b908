// Gallery pictures of Seamwright's own windows: the main window with a three-way merge, a
// diff, a folder comparison and nothing compared, its dialogs and its message boxes (each
// reached as a user reaches it), each with sample data, saved under build/gallery for people
// to judge the layout; the main window's layout checked again as its bars are hidden and shown
// and its options change what it shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "difftool/app/ChildFrame.h"
#include "difftool/app/DirFrame.h"
#include "difftool/app/MainFrame.h"
#include "difftool/app/SelectDialogs.h"
#include "difftool/app/WindowFrontEnd.h"
#include "difftool/app/rules/ComparisonFrame.h"
#include "difftool/app/rules/SelectionDialogs.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/LayoutCheck.h"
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

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A message box is GTK's own dialog, which wx neither lays out nor shows itself: the layout
// check reads its GTK widgets instead of controls of ours. Its picture waits until GTK has
// mapped and painted it (two pictures alike) and is checked for being one, for being whole on
// the screen and centred over the window it belongs to (once the window manager has placed
// that window: a window shown a moment before may not be yet), and by that check.
void ExpectBoxPicture(wxMessageDialog& box, const std::string& name) {
    GtkWidget* widget = box.GetHandle();
    ASSERT_NE(widget, nullptr) << name;
    GtkSettings* settings = gtk_settings_get_default();
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    const std::string path = test::GalleryFolder() + "/" + name + ".png";
    std::string previous;
    const bool settled = test::RunEventsUntil([&] {
        GdkWindow* window = gtk_widget_get_window(widget);
        if (!gtk_widget_get_mapped(widget) || window == nullptr ||
            !gdk_window_is_viewable(window) || !test::SaveWindowPicture(&box, path)) {
            previous.clear();
            return false;
        }
        std::string current = FileBytes(path);
        const bool alike = !previous.empty() && current == previous;
        previous = std::move(current);
        return alike;
    });
    g_object_set(settings, "gtk-enable-animations", animations, nullptr);
    ASSERT_TRUE(settled) << name << ": the box was not shown and painted";
    const test::PictureFacts facts = test::ReadPictureFacts(path);
    EXPECT_GT(facts.width, 150) << name;
    EXPECT_GT(facts.height, 80) << name;
    EXPECT_GT(facts.distinctColours, 8) << name << ": the picture is nearly blank";

    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    const wxRect placed(x, y, gtk_widget_get_allocated_width(widget),
                        gtk_widget_get_allocated_height(widget));
    const wxRect screen = wxDisplay(static_cast<unsigned>(0)).GetClientArea();
    EXPECT_TRUE(screen.Contains(placed)) << name << ": off the screen at " << placed.x << ","
                                         << placed.y << " " << placed.width << "x" << placed.height;
    wxWindow* owner = box.GetParent() != nullptr ? wxGetTopLevelParent(box.GetParent()) : nullptr;
    std::string offCentre;
    test::RunEventsUntil([&] {
        offCentre =
            test::OffCentre(test::XWindowOf(box), owner != nullptr ? test::XWindowOf(*owner) : 0);
        return offCentre.empty();
    });
    EXPECT_EQ(offCentre, "") << name << ": not centred";
    EXPECT_THAT(test::FindMessageBoxFaults(widget), testing::IsEmpty()) << name;
}

// The message boxes the steps bring up, each pictured as it stands over its window and then
// answered as the test says; their texts in the order they came. A box is GTK's own dialog,
// run by GTK: the answer is its response.
class CBoxPictures {
public:
    struct Box {
        std::string picture;
        GtkResponseType answer;
    };
    // Other dialogs fail the test, unless they are left to a hook of the test's own.
    enum class Others { fail, leave };
    explicit CBoxPictures(std::vector<Box> boxes, Others others = Others::fail)
        : m_boxes(std::move(boxes)), m_hook([this, others](wxDialog& dialog) {
              auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
              if (box == nullptr && others == Others::leave) {
                  return wxID_NONE;
              }
              if (box == nullptr || texts.size() >= m_boxes.size()) {
                  ADD_FAILURE() << "an unexpected dialog: " << dialog.GetTitle().utf8_string();
                  return wxID_CANCEL;
              }
              texts.push_back(box->GetMessage().utf8_string());
              const Box expected = m_boxes[texts.size() - 1];
              box->CallAfter([box, expected] {
                  ExpectBoxPicture(*box, expected.picture);
                  gtk_dialog_response(GTK_DIALOG(box->GetHandle()), expected.answer);
              });
              return wxID_NONE;
          }) {}

    std::vector<std::string> texts;

private:
    std::vector<Box> m_boxes;
    test::CModalAnswerer m_hook;
};

// The index of the first block whose sides both changed, or -1.
int FirstConflict(CSeamwrightApp& app) {
    for (std::size_t index = 0; index < app.Blocks().size(); ++index) {
        if (app.Blocks()[index].IsTwoSided()) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// A merged result whose conflict is left while a change of one side is taken out of it: saved
// through the File menu to the result file, refused for its conflict without a question
// first, then offered for saving when the window closes.
TEST(SeamwrightGallery, SavingAResultWithAConflictLeft) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge, "orders");
    ASSERT_TRUE(sample.ok);
    ASSERT_NE(sample.sampleFolder, nullptr);
    // The result file the starting client named, next to the three it gave.
    sample.app.Paths().push_back(sample.sampleFolder->Path() + "/orders.cpp");
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff and Merge");
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    CDiffTextBuffer& result = sample.app.Buffer(kPaneMerged);
    for (std::size_t index = 0; index < sample.app.Blocks().size() && !result.IsModified();
         ++index) {
        if (!sample.app.Blocks()[index].IsTwoSided()) {
            for (CDiffTextViewWindow* side :
                 {comparison->LeftWindow(), comparison->RightWindow()}) {
                if (!result.IsModified()) {
                    comparison->Rules().OnRemoveChange(static_cast<int>(index), side->DiffView());
                }
            }
        }
    }
    ASSERT_TRUE(result.IsModified()) << "no change of one side could be taken out";
    ASSERT_GE(FirstConflict(sample.app), 0);
    {
        CBoxPictures boxes({{"seamwright-save-refused", GTK_RESPONSE_OK}});
        ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdSave));
        EXPECT_EQ(boxes.texts,
                  std::vector<std::string>{FormatText(kTextConflictsRemaining, {"1"})});
    }
    EXPECT_FALSE(std::filesystem::exists(sample.app.Paths()[3]))
        << "a result with a conflict was written";
    EXPECT_TRUE(result.IsModified());
    {
        CBoxPictures boxes({{"seamwright-save-question", GTK_RESPONSE_CANCEL}});
        // As the window manager's close button asks it.
        EXPECT_FALSE(frame->Close());
        EXPECT_EQ(boxes.texts, std::vector<std::string>{
                                   FormatText(kTextSaveChangesTo, {sample.app.Paths()[3]})});
    }
    frame->Destroy();
    test::RunPendingEvents();
}

// Closing the window with a merged result never saved asks first; Cancel keeps it open.
TEST(SeamwrightGallery, ClosingWithAnUnsavedResult) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge, "orders");
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff and Merge");
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    const int conflict = FirstConflict(sample.app);
    ASSERT_GE(conflict, 0);
    comparison->Rules().OnApplyChange(conflict, comparison->LeftWindow()->DiffView());
    ASSERT_TRUE(sample.app.Buffer(kPaneMerged).IsModified());
    {
        CBoxPictures boxes({{"seamwright-close-unsaved", GTK_RESPONSE_CANCEL}});
        // As the window manager's close button asks it.
        EXPECT_FALSE(frame->Close());
        EXPECT_EQ(boxes.texts, std::vector<std::string>{kTextSaveTheChanges});
    }
    EXPECT_EQ(frame->Comparison(), comparison) << "Cancel closed the comparison";
    EXPECT_TRUE(sample.app.Buffer(kPaneMerged).IsModified());
    CloseMainFrame(frame);
}

// The Select Files dialog given one file under both names refuses it with a box over itself.
TEST(SeamwrightGallery, TheSameFileSelectedTwice) {
    test::CSampleFolder dir("orders-select");
    const std::string path = dir.Path() + "/orders.cpp";
    dir.WriteFile("orders.cpp", "int main() { return 0; }\n");
    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    CSelectFilesDlg files(nullptr, app, kCaptionSelectFiles, true);
    files.Show();
    ASSERT_TRUE(test::WaitUntilReady(files));
    files.OriginalEdit()->SetValue(path);
    files.DestinationEdit()->SetValue(dir.Path() + "//orders.cpp");
    ASSERT_TRUE(files.OkButton()->IsEnabled());
    CBoxPictures boxes({{"seamwright-same-file-refused", GTK_RESPONSE_OK}});
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(files.OkButton());
    files.OkButton()->ProcessWindowEvent(click);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kTextSameFileSelected});
    EXPECT_TRUE(files.IsShown()) << "the refused selection closed the dialog";
    files.Hide();
}

// Seamwright started on a file with binary content tells so in a box of its own, before any
// window of it opens, and compares nothing.
TEST(SeamwrightGallery, AFileThatIsNotText) {
    test::CSampleFolder dir("orders-binary");
    const std::string binary = dir.WriteFile("orders.db", std::string("SQLite\0\x01\x02\0", 10));
    const std::string text = dir.WriteFile("orders.txt", "orders\n");
    CWindowFrontEnd frontEnd("Seamwright");
    CSeamwrightApp app(frontEnd);
    CBoxPictures boxes({{"seamwright-not-a-text-file", GTK_RESPONSE_OK}});
    bool conflicts = false;
    if (app.InitInstance({binary, text})) {
        EXPECT_FALSE(app.RunFileCompare(&conflicts));
    }
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"\"" + binary + "\" " + kTextNotText});
    EXPECT_EQ(frontEnd.MainFrame(), nullptr);
}

// Lines typed into the result over a conflict, then a side of that conflict taken in: asked
// first whether the typed lines go.
TEST(SeamwrightGallery, TakingASideOverTypedLines) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge, "orders");
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff and Merge");
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    const int conflict = FirstConflict(sample.app);
    ASSERT_GE(conflict, 0);
    // The caret on the conflict's first line in the result, and a letter typed there through
    // the view's own key handling.
    CMergeTextViewWindow* merged = comparison->MergedWindow();
    CDiffTextBuffer& result = sample.app.Buffer(kPaneMerged);
    const int row =
        result.FindLineOfId(sample.app.Blocks()[static_cast<std::size_t>(conflict)].mergedFirstId);
    ASSERT_GE(row, 0);
    merged->View().SetSelection(TextPosition{0, row}, TextPosition{0, row});
    merged->View().SetCaretPosition(TextPosition{0, row});
    const std::u16string before(result.GetLine(row).Text());
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = 'X';
    key.m_uniChar = 'X';
    key.SetEventObject(merged);
    merged->ProcessWindowEvent(key);
    ASSERT_EQ(std::u16string(result.GetLine(row).Text()), u"X" + before);
    CBoxPictures boxes({{"seamwright-replace-typed", GTK_RESPONSE_NO}});
    comparison->Rules().OnApplyChange(conflict, comparison->LeftWindow()->DiffView());
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kTextReplaceTyped});
    EXPECT_EQ(std::u16string(result.GetLine(row).Text()), u"X" + before)
        << "No replaced the typed line";
    frame->Destroy();
    test::RunPendingEvents();
}

// Find, from the Edit menu, for a text the file does not hold: Find Next says so over the
// find dialog, which stays open.
TEST(SeamwrightGallery, TextThatCannotBeFound) {
    test::CSampleComparison sample(test::SampleKind::diff, "orders");
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff Only");
    ASSERT_NE(frame->Comparison(), nullptr);
    CBoxPictures boxes({{"seamwright-cannot-find", GTK_RESPONSE_OK}}, CBoxPictures::Others::leave);
    bool searched = false;
    bool leftOpen = false;
    test::CModalAnswerer find([&](wxDialog& dialog) {
        auto* findDialog = dynamic_cast<CFindTextDlg*>(&dialog);
        if (findDialog == nullptr) {
            return wxID_NONE;
        }
        findDialog->CallAfter([&, findDialog] {
            EXPECT_TRUE(test::WaitUntilReady(*findDialog));
            findDialog->TextBox()->SetValue("discount");
            test::PressButton(findDialog->FindNextButton());
            searched = true;
            leftOpen = findDialog->IsShown();
            findDialog->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    });
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdFind));
    EXPECT_TRUE(searched) << "Find opened no find dialog";
    EXPECT_EQ(boxes.texts, std::vector<std::string>{CannotFindText(u"discount")});
    EXPECT_TRUE(leftOpen) << "the find dialog closed on a text not found";
    frame->Destroy();
    test::RunPendingEvents();
}

// Two folder trees compared from the command line: the summary comes over the folder window
// as it opens.
TEST(SeamwrightGallery, TheFolderSummary) {
    test::CSampleFolder dir("orders-summary");
    for (const char* side : {"left", "right"}) {
        dir.WriteFile(std::string(side) + "/README.md", "# Orders\n");
        dir.WriteFile(std::string(side) + "/orders.cpp", std::string("// ") + side + "\n");
    }
    dir.WriteFile("left/legacy.c", "/* legacy */\n");
    dir.SetTimes();
    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance({dir.Path() + "/left", dir.Path() + "/right", "-R"}));
    CBoxPictures boxes({{"seamwright-folder-summary", GTK_RESPONSE_OK}});
    CMainFrame* frame = ShowMainFrame(app, app.Title());
    ASSERT_NE(frame->FolderWindow(), nullptr);
    EXPECT_TRUE(test::RunEventsUntil([&] { return !boxes.texts.empty(); })) << "no summary";
    test::RunPendingEvents();
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Two files alike, one differing, one on the left only.
    for (const char* count : {"Identical files = 1", "Different files = 1",
                              "only in left folder = 1", "directories = 3"}) {
        EXPECT_NE(boxes.texts[0].find(count), std::string::npos) << boxes.texts[0];
    }
    CloseMainFrame(frame);
}

// A file name dropped on the window that is no longer there is refused in a box, and the
// comparison shown stays.
TEST(SeamwrightGallery, ADropOfAFileThatIsGone) {
    test::CSampleComparison sample(test::SampleKind::diff, "orders");
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app, "Seamwright -- Files Diff Only");
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    auto* drop = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(drop, nullptr) << "the window takes no dropped files";
    const std::string gone = "/var/tmp/qst-samples/orders/orders-gone.cpp";
    ASSERT_FALSE(std::filesystem::exists(gone));
    wxArrayString files;
    files.Add(wxString::FromUTF8(gone));
    files.Add(wxString::FromUTF8(sample.app.Paths()[0]));
    CBoxPictures boxes({{"seamwright-drop-refused", GTK_RESPONSE_OK}});
    EXPECT_TRUE(drop->OnDropFiles(20, 20, files));
    // The frame takes the names once the drag has ended.
    EXPECT_TRUE(test::RunEventsUntil([&] { return !boxes.texts.empty(); })) << "no refusal";
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(gone), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(frame->Comparison(), comparison) << "a refused drop closed the comparison";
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
