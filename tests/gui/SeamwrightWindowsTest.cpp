// Seamwright's main window in this process, driven through its commands: a folder
// comparison of two fixture trees listed, counted, sorted and opened; a comparison whose
// merged result is unsaved is offered for saving before an option change or a drop closes
// it.

#include <gtest/gtest.h>
#include <wx/aui/aui.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "difftool/app/ChildFrame.h"
#include "difftool/app/DirFrame.h"
#include "difftool/app/MainFrame.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/SelectDialogs.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SeamwrightMenuChoice.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using namespace std::chrono_literals;

const std::string kFixtures = std::string(QST_SOURCE_DIR) + "/tests/data/difftool/folders";

// The message boxes a test's windows showed, each answered as the test says.
struct MessageLog {
    explicit MessageLog(int answer)
        : answerer([this, answer](wxDialog& dialog) {
              if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) {
                  messages.push_back(box->GetMessage().utf8_string());
              }
              return answer;
          }) {}
    std::vector<std::string> messages;
    test::CModalAnswerer answerer;
};

CMainFrame* ShowMainFrame(CSeamwrightApp& app) {
    auto* frame = new CMainFrame(app);
    frame->SetSize(1100, 700);
    frame->Show();
    frame->OpenCommandLineResult(app.Title());
    EXPECT_TRUE(test::WaitUntilReady(*frame));
    return frame;
}

void CloseMainFrame(CMainFrame* frame) {
    frame->Destroy();
    test::RunPendingEvents();
}

class CRecordingLauncher final : public platform::IProcessLauncher {
public:
    int Launch(const std::string& program, const std::vector<std::string>& arguments) override {
        launches.push_back({program, arguments});
        return 0;
    }
    std::vector<LaunchPlan> launches;
};

TEST(SeamwrightWindows, AFolderComparisonOfTwoTreesIsListedCountedSortedAndOpened) {
    const std::string left = kFixtures + "/left";
    const std::string right = kFixtures + "/right";
    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance({left, right, "-R"}));
    MessageLog log(wxID_OK);
    CMainFrame* frame = ShowMainFrame(app);
    CDirFrame* folders = frame->FolderWindow();
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(frame->GetTitle(), kTextFolderCaption);
    // The summary of a new comparison comes up by itself.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], folders->SummaryText());

    CDirView* view = folders->View();
    view->ClickColumn(kColumnName);
    struct Row {
        std::string name, directory, result;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (long item = 0; item < view->GetItemCount(); ++item) {
        rows.push_back({view->GetItemText(item, kColumnName).utf8_string(),
                        view->GetItemText(item, kColumnDirectory).utf8_string(),
                        view->GetItemText(item, kColumnResult).utf8_string()});
    }
    // Identical files are listed too: a comparison from the command line shows them.
    const std::vector<Row> expected = {
        {"docs", "", kTextRowRightOnly},       {"main.c", "src", kTextRowIdentical},
        {"notes.txt", "", kTextRowDifferent},  {"old.txt", "", kTextRowLeftOnly},
        {"README.txt", "", kTextRowIdentical}, {"util.c", "src", kTextRowDifferent},
    };
    EXPECT_EQ(rows.size(), expected.size());
    for (const Row& row : expected) {
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end())
            << row.name << " " << row.directory << " " << row.result;
    }
    EXPECT_EQ(folders->Counters().differentFiles, 2);
    EXPECT_EQ(folders->Counters().identicalFiles, 2);
    EXPECT_EQ(frame->ColorStatusBar()->PaneText(kStatusPaneState), "Different files: 2");
    EXPECT_EQ(frame->ColorStatusBar()->PaneText(kStatusPaneMerged), "Identical files: 2");

    // The Show options filter the list without a new summary.
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdShowIdentical));
    EXPECT_EQ(view->GetItemCount(), static_cast<int>(expected.size()) - 2);
    EXPECT_EQ(log.messages.size(), 1u);
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdShowIdentical));
    view->ClickColumn(kColumnName);
    ASSERT_EQ(view->GetItemCount(), static_cast<int>(expected.size()));

    // Two different files open in a new Seamwright, given both paths as arguments.
    CRecordingLauncher launcher;
    folders->SetLauncher(&launcher);
    long utilRow = -1;
    for (long item = 0; item < view->GetItemCount(); ++item) {
        if (view->GetItemText(item, kColumnName) == "util.c") {
            utilRow = item;
        }
    }
    ASSERT_GE(utilRow, 0);
    folders->OpenRow(utilRow);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, OwnProgramPath());
    const std::vector<std::string>& arguments = launcher.launches[0].arguments;
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), left + "/src/util.c"), arguments.end());
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), right + "/src/util.c"),
              arguments.end());
    CloseMainFrame(frame);
}

TEST(SeamwrightWindows, AnUnsavedResultIsOfferedBeforeAnOptionChangeOrADropClosesIt) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge);
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app);
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    for (std::size_t index = 0; index < sample.app.Blocks().size(); ++index) {
        if (sample.app.Blocks()[index].IsTwoSided()) {
            comparison->Rules().OnApplyChange(static_cast<int>(index),
                                              comparison->LeftWindow()->DiffView());
            break;
        }
    }
    ASSERT_TRUE(sample.app.Buffer(kPaneMerged).IsModified());
    const std::vector<std::string> dropped = {sample.app.Paths()[0], sample.app.Paths()[1]};

    {
        // Cancelled: the comparison stays as it is, and so does the option.
        MessageLog log(wxID_CANCEL);
        ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdIgnoreCase));
        EXPECT_EQ(log.messages, std::vector<std::string>{kTextSaveTheChanges});
        EXPECT_FALSE(sample.app.Options().ignoreCase);
        frame->DropFiles(dropped);
        EXPECT_EQ(log.messages.size(), 2u);
        EXPECT_EQ(frame->Comparison(), comparison);
        EXPECT_TRUE(sample.app.Buffer(kPaneMerged).IsModified());
    }
    {
        // Not saved: the dropped files are compared in its place.
        MessageLog log(wxID_NO);
        frame->DropFiles(dropped);
        EXPECT_EQ(log.messages, std::vector<std::string>{kTextSaveTheChanges});
        ASSERT_NE(frame->Comparison(), nullptr);
        EXPECT_EQ(sample.app.Paths(), dropped);
        EXPECT_FALSE(sample.app.Buffer(kPaneMerged).IsReady());
    }
    CloseMainFrame(frame);
}

TEST(SeamwrightWindows, TheBarsDockOnTheirOwnSidesAndComeBackFromTheViewMenu) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge);
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app);
    CChildFrame* comparison = frame->Comparison();
    ASSERT_NE(comparison, nullptr);
    const wxAuiPaneInfo& location = comparison->Panes().GetPane(kLocationBarPane);
    const wxAuiPaneInfo& merged = comparison->Panes().GetPane(kMergeViewBarPane);
    EXPECT_TRUE(location.IsLeftDockable() && location.IsRightDockable());
    EXPECT_FALSE(location.IsTopDockable() || location.IsBottomDockable());
    EXPECT_TRUE(merged.IsTopDockable() && merged.IsBottomDockable());
    EXPECT_FALSE(merged.IsLeftDockable() || merged.IsRightDockable());
    EXPECT_EQ(location.min_size, wxSize(kBarMinWidth, kBarMinHeight));
    EXPECT_EQ(merged.min_size, wxSize(kBarMinWidth, kBarMinHeight));
    // The merged result starts at its own height, not squeezed by the window's first size.
    EXPECT_TRUE(test::RunEventsUntil([comparison] {
        return comparison->MergedWindow()->GetSize().GetHeight() >= 120;
    })) << "the merged view stayed "
        << comparison->MergedWindow()->GetSize().GetHeight() << " high";
    // The location strip needs little width, but its pane is as wide as the pane's caption
    // and close button, so the caption is read whole.
    wxAuiDockArt* art = comparison->Panes().GetArtProvider();
    const wxFont captionFont = art->GetFont(wxAUI_DOCKART_CAPTION_FONT);
    int captionWidth = 0;
    int captionHeight = 0;
    comparison->GetTextExtent(location.caption, &captionWidth, &captionHeight, nullptr, nullptr,
                              &captionFont);
    EXPECT_GE(comparison->StripWindow()->GetSize().GetWidth(),
              captionWidth + art->GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE) + 5)
        << "the caption \"" << location.caption.utf8_string() << "\" is cut";

    for (const auto& [command, pane] : {std::pair{kCmdMergeViewBar, kMergeViewBarPane},
                                        std::pair{kCmdLocationBar, kLocationBarPane}}) {
        SCOPED_TRACE(pane);
        EXPECT_TRUE(frame->QueryCommand(command).checked);
        ASSERT_TRUE(test::ChooseMenuCommand(*frame, command));
        EXPECT_FALSE(comparison->IsBarShown(pane));
        EXPECT_FALSE(frame->QueryCommand(command).checked);
        ASSERT_TRUE(test::ChooseMenuCommand(*frame, command));
        EXPECT_TRUE(comparison->IsBarShown(pane));
    }
    CloseMainFrame(frame);

    // A diff has no merged result: its bar stays hidden and cannot be shown.
    test::CSampleComparison diff(test::SampleKind::diff);
    ASSERT_TRUE(diff.ok);
    frame = ShowMainFrame(diff.app);
    ASSERT_NE(frame->Comparison(), nullptr);
    EXPECT_FALSE(frame->Comparison()->IsBarShown(kMergeViewBarPane));
    EXPECT_FALSE(frame->QueryCommand(kCmdMergeViewBar).enabled);
    EXPECT_FALSE(test::ChooseMenuCommand(*frame, kCmdMergeViewBar)) << "the item is grey";
    EXPECT_FALSE(frame->Comparison()->IsBarShown(kMergeViewBarPane));
    CloseMainFrame(frame);
}

TEST(SeamwrightWindows, IgnoreOptionsCompareTheFirstTwoFilesAgainAndShowOptionsOnlyFilter) {
    test::CSampleComparison sample(test::SampleKind::threeWayMerge);
    ASSERT_TRUE(sample.ok);
    const std::vector<std::string> paths = sample.app.Paths();
    CMainFrame* frame = ShowMainFrame(sample.app);
    ASSERT_NE(frame->Comparison(), nullptr);

    // Show options change only their flag while files are compared.
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdShowIdentical));
    EXPECT_TRUE(sample.app.Options().showIdenticalFiles);
    EXPECT_TRUE(frame->QueryCommand(kCmdShowIdentical).checked);
    EXPECT_TRUE(sample.app.Buffer(kPaneMerged).IsReady());

    // Ignore Case on a three-way merge: a plain diff of the base and their file, after the
    // unsaved result was offered (and declined).
    MessageLog log(wxID_NO);
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdIgnoreCase));
    EXPECT_EQ(log.messages, std::vector<std::string>{kTextSaveTheChanges});
    EXPECT_TRUE(sample.app.Options().ignoreCase);
    ASSERT_NE(frame->Comparison(), nullptr);
    EXPECT_EQ(sample.app.Paths(), (std::vector<std::string>{paths[0], paths[1]}));
    EXPECT_EQ(sample.app.ModeBits(), 0);
    EXPECT_FALSE(sample.app.Buffer(kPaneMerged).IsReady());
    EXPECT_EQ(frame->GetTitle(), "Seamwright -- Files Diff Only");
    EXPECT_FALSE(frame->Comparison()->IsBarShown(kMergeViewBarPane));

    // The legend keeps at least 80 pixels a pane and shows its texts whole, the comparison's
    // panes an eighth of the width each.
    frame->ColorStatusBar()->FitPanes(800);
    for (const LegendPane& legend : LegendPanes()) {
        SCOPED_TRACE(legend.text);
        EXPECT_GE(frame->ColorStatusBar()->GetStatusWidth(legend.pane), 80);
        const wxWindowList& labels = frame->ColorStatusBar()->GetChildren();
        const auto label = std::find_if(labels.begin(), labels.end(), [&](wxWindow* child) {
            return child->GetLabel() == legend.text;
        });
        ASSERT_NE(label, labels.end()) << "the legend does not say it";
        wxRect field;
        ASSERT_TRUE(frame->ColorStatusBar()->GetFieldRect(legend.pane, field));
        EXPECT_GE((*label)->GetSize().GetWidth(), (*label)->GetBestSize().GetWidth())
            << "the text is cut";
        EXPECT_TRUE(field.Contains((*label)->GetRect())) << "the text stands out of its pane";
    }
    for (const int pane : {kStatusPaneLine, kStatusPaneState, kStatusPaneMerged}) {
        EXPECT_EQ(frame->ColorStatusBar()->GetStatusWidth(pane), 100);
    }
    CloseMainFrame(frame);
}

// Presses a dialog's OK button as a click does.
void ClickOk(wxButton* ok) {
    wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
    click.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(click);
}

TEST(SeamwrightWindows, SelectionDialogsEnableOkForFullRowsAndRefuseMissingOrRepeatedPaths) {
    test::TempDir dir;
    dir.WriteFile("orders.cpp", "int main() {}\n");
    dir.WriteFile("other.cpp", "int other() {}\n");
    const std::string file = dir.Path() + "/orders.cpp";
    const std::string other = dir.Path() + "/other.cpp";
    // One file under a second name.
    std::filesystem::create_symlink(file, dir.Path() + "/alias.cpp");
    const std::string alias = dir.Path() + "/alias.cpp";
    const std::string missing = dir.Path() + "/missing.cpp";
    test::CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    MessageLog log(wxID_OK);

    CSelectFilesDlg files(nullptr, app, kCaptionDiffFiles, true);
    files.Show();
    EXPECT_FALSE(files.OkButton()->IsEnabled());
    files.OriginalEdit()->SetValue(file);
    EXPECT_FALSE(files.OkButton()->IsEnabled());
    files.DestinationEdit()->SetValue("  " + alias + " ");
    EXPECT_TRUE(files.OkButton()->IsEnabled());
    ClickOk(files.OkButton());
    files.DestinationEdit()->SetValue(missing);
    ClickOk(files.OkButton());
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0], kTextSameFileSelected);
    EXPECT_EQ(log.messages[1].rfind("\"" + missing + "\" ", 0), 0u) << log.messages[1];
    EXPECT_TRUE(files.IsShown());
    files.Hide();

    // Base and your file the same refuses, whatever their file is.
    CThreeWayMergeDlg three(nullptr, app);
    three.Show();
    three.Edit(0)->SetValue(file);
    three.Edit(1)->SetValue(other);
    EXPECT_FALSE(three.OkButton()->IsEnabled());
    three.Edit(2)->SetValue(file);
    EXPECT_TRUE(three.OkButton()->IsEnabled());
    ClickOk(three.OkButton());
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[2], kTextSameFileSelected);
    EXPECT_TRUE(three.IsShown());
    three.Hide();

    // The folder dialog starts with the last folders and can take them at once.
    CSelectFoldersDlg folders(nullptr, app, dir.Path(), dir.Path() + "/");
    folders.Show();
    EXPECT_TRUE(folders.OkButton()->IsEnabled());
    ClickOk(folders.OkButton());
    ASSERT_EQ(log.messages.size(), 4u);
    EXPECT_EQ(log.messages[3], kTextSameFolderSelected);
    folders.SecondEdit()->SetValue("");
    EXPECT_FALSE(folders.OkButton()->IsEnabled());
    folders.Hide();
}

}  // namespace
}  // namespace qst::difftool
