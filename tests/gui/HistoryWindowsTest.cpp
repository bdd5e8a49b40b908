// The explorer's history windows as real windows against the test server: Show History of a
// file through its History Options, the File History window with its label filter, Get,
// View, Diff of two versions and of one against the working copy (the File Difference
// dialog), Pin, Details stepping the list, Export; the windows closed with the main window,
// a window under a running operation cancelled rather than deleted; and a gallery picture
// of every window; files fetched while their project's list cannot be read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/DateField.h"
#include "client/foundation/ui/ListSelection.h"
#include "client/records/FileItem.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/LoginDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/PropertyDialogs.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/CommandArt.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectDiffWindows.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ReconcileRules.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/Folders.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ContextMenuChoice.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ListWindowClosing.h"
#include "tests/net/SessionTestHelpers.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/P"],
    "files": {"$/P/a.txt": {"versions": [{"text": "one\n", "comment": "first"},
                                          {"text": "two\n", "comment": "second"},
                                          {"text": "three\n", "comment": "third"}]},
              "$/P/b.txt": "beta\n", "$/P/d.txt": "same\n"},
    "labels": {"$/P/a.txt": [{"label": "release", "comment": "shipped"}]}}}})";

using test::ReadFile;

// A gallery picture of a shown window.
void ExpectPictureOf(wxWindow& window, const std::string& name) {
    test::ExpectGalleryPicture(window, name);
}

class CRecordingLauncher final : public platform::IProcessLauncher {
public:
    int Launch(const std::string& program, const std::vector<std::string>& arguments) override {
        programs.push_back(program);
        files.push_back(arguments.empty() ? std::string() : arguments.back());
        return 0;
    }
    std::vector<std::string> programs;
    std::vector<std::string> files;
};

class CHistoryWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(platform::AppDataFolder() + "/Orvanta");
        std::string error;
        ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
        // The compare tool records its arguments.
        tool = data.Path() + "/tool.sh";
        {
            std::ofstream out(tool);
            // Written whole, then renamed: the test sees all of it or nothing.
            out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << data.Path()
                << "/tool-args.new\"\nmv \"" << data.Path() << "/tool-args.new\" \"" << data.Path()
                << "/tool-args\"\n";
        }
        fs::permissions(tool, fs::perms::owner_all);
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        settings.SetCompareTool(tool);
        settings.SetDiffFileArguments("%FIRST_FILE% %SECOND_FILE%");
        settings.SetEditorAndViewer("/usr/bin/less");
        settings.SetViewFileArguments("");
        ListCommandDialogFlags flags = settings.GetListCommandDialogFlags();
        flags.getLatest = 0;
        flags.editAndView = 0;
        flags.checkOut = 0;
        flags.undoCheckOut = 0;
        settings.SetListCommandDialogFlags(flags);
        TreeCommandDialogFlags treeFlags = settings.GetTreeCommandDialogFlags();
        treeFlags.getLatest = 0;
        settings.SetTreeCommandDialogFlags(treeFlags);
        settings.SetEndOfLine(1);
        settings.SetShowFilesOnlyInCompareLocation(1);
        settings.SetShowFilesOnlyInToLocation(1);
        settings.SetShowFilesDiffInBothPlaces(1);
        settings.SetShowFilesSameInBothPlaces(0);
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    }
    void TearDown() override {
        if (frame != nullptr) {
            frame->Close();
            test::RunPendingEvents();
            wxTheApp->SetTopWindow(nullptr);
        }
    }

    // Show Differences of the current project against its working folder: the set-up
    // compares at once, look runs in the result window, answer takes every other modal
    // window. Whether the result window showed.
    bool ShowProjectDifference(const std::function<void(CDialogShowProjectDiff&)>& look,
                               const std::function<int(wxDialog&)>& answer) {
        bool looked = false;
        CDialogProjectDifference::SetResultWindowHook([&](CDialogShowProjectDiff& window) {
            looked = true;
            look(window);
        });
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* setup = dynamic_cast<CDialogProjectDifference*>(&dialog)) {
                setup->CallAfter([setup] { setup->OnOk(); });
                return wxID_NONE;
            }
            if (dynamic_cast<CDialogShowProjectDiff*>(&dialog) != nullptr) {
                return wxID_NONE;
            }
            return answer(dialog);
        });
        test::ChooseCommand(*frame, cmd::kShowDifferences);
        CDialogProjectDifference::SetResultWindowHook({});
        return looked;
    }

    void OpenAndLogIn(const test::TestServer& server) {
        frame = test::NewExplorerFrame();
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        // The windows opened from it are placed over it: it is on screen at its size first.
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        test::ConnectAndLogInAsAdmin(*frame, server);
        ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
        test::ControllerOf(frame).SetProcessLauncher(&launcher);
        frame->GetDialogBar()->SetLocationText("$/P");
        wxCommandEvent enter(wxEVT_TEXT_ENTER, frame->GetDialogBar()->LocationEdit()->GetId());
        frame->GetDialogBar()->LocationEdit()->GetEventHandler()->ProcessEvent(enter);
        test::RunPendingEvents();
        test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());
        test::ChooseCommand(*frame, cmd::kRefresh);
    }

    void SelectFile(const std::string& name) {
        CFileListCtrl* list = frame->GetFileListCtrl();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            list->SelectRow(row, list->CellText(row, 0) == name);
        }
        test::WorkIn(*frame, true);
    }

    std::string OutputText() const {
        return frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    }

    // Show History of the file, its options dialog set by fill and confirmed.
    CDialogFileHistory* ShowHistory(const std::string& name,
                                    std::function<void(CDialogHistoryOptions&)> fill = {}) {
        SelectFile(name);
        EXPECT_TRUE(frame->IsCommandEnabled(cmd::kShowHistory)) << name;
        const std::vector<CDialogFileHistory*> before = CDialogFileHistory::ShownWindows();
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* options = dynamic_cast<CDialogHistoryOptions*>(&dialog)) {
                options->CallAfter([options, fill] {
                    if (fill) {
                        fill(*options);
                    }
                    options->OnOk(platform::COleDateTime::GetCurrentTime());
                });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        test::ChooseCommand(*frame, cmd::kShowHistory);
        // The window that was not there before.
        for (CDialogFileHistory* window : CDialogFileHistory::ShownWindows()) {
            if (std::find(before.begin(), before.end(), window) == before.end()) {
                return window;
            }
        }
        return nullptr;
    }

    static std::vector<std::string> Column(CListWindow& window, int column) {
        return test::ListColumnTexts(*window.List(), column);
    }

    test::CPrivateDataFolders folders;
    test::TempDir data;
    test::TempDir work;
    std::string tool;
    CRecordingLauncher launcher;
    CMainFrame* frame = nullptr;
};

TEST_F(CHistoryWindowsTest, AFilesHistoryWithGetViewDiffPinAndExport) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);

    // Without labels: the three versions, newest first.
    CDialogFileHistory* window = ShowHistory("a.txt", [](CDialogHistoryOptions& options) {
        options.IncludeLabelsBox()->SetValue(false);
        options.DateRadio(0)->SetValue(true);
    });
    ASSERT_NE(window, nullptr) << OutputText();
    EXPECT_NE(OutputText().find("Getting file $/P/a.txt history..."), std::string::npos);
    EXPECT_EQ(window->GetTitle().utf8_string(), "History of $/P/a.txt");
    EXPECT_EQ(Column(*window, 0), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(Column(*window, 4), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(window->Label()->FullText(), "History: 3 items");
    EXPECT_FALSE(test::ControllerOf(frame).HistoryOptions().fileIncludeLabels);

    // One row: everything; two: Diff and Export; three: Export.
    EXPECT_TRUE(window->GetButton()->IsEnabled());
    EXPECT_TRUE(window->PinButton()->IsEnabled());
    window->SelectRows({0, 2});
    window->UpdateButtons();
    EXPECT_TRUE(window->DiffButton()->IsEnabled());
    EXPECT_FALSE(window->ViewButton()->IsEnabled());
    window->SelectRows({0, 1, 2});
    window->UpdateButtons();
    EXPECT_FALSE(window->DiffButton()->IsEnabled());
    EXPECT_TRUE(window->ExportButton()->IsEnabled());

    // Get version 1 into the working folder.
    window->SelectRows({2});
    window->OnGet();
    EXPECT_EQ(ReadFile(work.Path() + "/a.txt"), "one\n") << OutputText();
    EXPECT_EQ(window->CloseButton()->GetLabel(), "Close");

    // View version 2: a copy in the private temporary folder only.
    window->SelectRows({1});
    window->OnView();
    ASSERT_EQ(launcher.files.size(), 1u) << OutputText();
    const std::string temp = test::EngineOf(frame).GetTempFolder();
    EXPECT_EQ(launcher.files[0].rfind(temp + "/", 0), 0u) << launcher.files[0];
    EXPECT_EQ(ReadFile(launcher.files[0]), "two\n");
    EXPECT_EQ(launcher.programs[0], "/usr/bin/less");

    // Diff of versions 3 and 1: the tool gets both, the lower on the left.
    window->SelectRows({0, 2});
    window->OnDiff();
    ASSERT_TRUE(test::RunEventsUntil([&] { return fs::exists(data.Path() + "/tool-args"); }))
        << "the compare tool was not started: " << OutputText();
    test::RunPendingEvents();
    {
        std::istringstream args(ReadFile(data.Path() + "/tool-args"));
        std::vector<std::string> files;
        for (std::string line; std::getline(args, line);) {
            if (fs::exists(line)) {
                files.push_back(line);
            }
        }
        ASSERT_GE(files.size(), 2u) << ReadFile(data.Path() + "/tool-args");
        EXPECT_EQ(ReadFile(files[0]), "one\n");
        EXPECT_EQ(ReadFile(files[1]), "three\n");
    }

    // One version against the working copy: the File Difference dialog, OK runs the tool.
    fs::remove(data.Path() + "/tool-args");
    std::vector<std::string> dialogs;
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            dialogs.push_back(dialog.GetTitle().utf8_string());
            if (auto* difference = dynamic_cast<CDialogFileDifference*>(&dialog)) {
                difference->CallAfter([difference] { difference->OnOk(); });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        window->SelectRows({0});
        window->OnDiff();
        EXPECT_TRUE(test::RunEventsUntil([&] { return fs::exists(data.Path() + "/tool-args"); }))
            << "File Difference's OK did not start the compare tool: " << OutputText();
    }
    EXPECT_EQ(dialogs, std::vector<std::string>{"File Difference"}) << OutputText();

    // Pin version 2: the mark moves to its row and the button reads Unpin; Unpin clears it.
    window->SelectRows({1});
    window->OnPin();
    EXPECT_TRUE(window->IsFilePinned()) << OutputText();
    EXPECT_EQ(window->PinButton()->GetLabel(), "&Unpin");
    EXPECT_TRUE(window->ShownEntries()[1].pinned);
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    window->List()->GetItem(item);
    EXPECT_EQ(item.GetImage(), kHistoryImagePinned);
    window->OnPin();
    EXPECT_FALSE(window->IsFilePinned());
    EXPECT_EQ(window->PinButton()->GetLabel(), "&Pin");

    // Details steps through the entries and the list follows.
    {
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* details = dynamic_cast<CDialogHistoryDetails*>(&dialog)) {
                details->CallAfter([details] {
                    EXPECT_EQ(details->FieldText("Version:"), "2");
                    EXPECT_EQ(details->FieldText("File:"), "$/P/a.txt");
                    details->OnNext();
                    EXPECT_EQ(details->FieldText("Version:"), "3");
                    EXPECT_FALSE(details->NextButton()->IsEnabled());
                    details->EndModal(wxID_CANCEL);
                });
                return wxID_NONE;
            }
            return wxID_OK;
        });
        window->SelectRows({1});
        window->OnDetails();
    }
    EXPECT_EQ(window->SelectedRows(), std::vector<std::size_t>{0});

    // Export: one line per row, cells followed by tabs, CR LF.
    const std::string exported = data.Path() + "/history.txt";
    CDialogFileHistory::SetExportChooser([&] { return exported; });
    window->OnExport();
    CDialogFileHistory::SetExportChooser({});
    const std::string text = ReadFile(exported);
    EXPECT_EQ(text.rfind("3\tadmin\t", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("\tthird\t\r\n"), std::string::npos) << text;

    // Labels only: the label's entry alone, and Pin off.
    CDialogFileHistory* labels = ShowHistory("a.txt", [](CDialogHistoryOptions& options) {
        options.IncludeLabelsBox()->SetValue(true);
        options.LabelsOnlyBox()->SetValue(true);
    });
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(Column(*labels, 3).size(), 1u);
    EXPECT_FALSE(labels->PinButton()->IsEnabled());

    // Closed windows are deleted when the next opens; the frame's close deletes the rest.
    test::PressButton(window->CloseButton());
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(CDialogFileHistory::RegisteredCount(), 2u);
    ASSERT_NE(ShowHistory("b.txt"), nullptr);
    EXPECT_EQ(CDialogFileHistory::RegisteredCount(), 2u);
    EXPECT_TRUE(CDialogFileHistory::CloseAll());
    EXPECT_EQ(CDialogFileHistory::RegisteredCount(), 0u);
}

// The main window closed while a history window's Get runs: the window is not deleted under
// its handler; the Get is cancelled, and once it has returned the windows and the main
// window close. The window's close box does nothing meanwhile.
// Show Differences on two files from the file list's menu: only two binary files are
// compared by digest; a binary file beside a text file goes to the comparison tool.
TEST_F(CHistoryWindowsTest, TwoFilesAreComparedByDigestOnlyWhenBothAreBinary) {
    const auto server = test::StartFixtureServer(data, R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/P"],
        "files": {"$/P/a.bin": {"base64": "AAECAw==", "binary": true},
                  "$/P/b.txt": "beta\n",
                  "$/P/c.bin": {"base64": "AAEC", "binary": true}}}}})");
    OpenAndLogIn(*server);
    std::vector<std::string> boxes;
    test::CModalAnswerer hook([&](wxDialog& dialog) {
        boxes.push_back(test::StaticTextsOf(dialog, " "));
        return wxID_OK;
    });
    const auto selectFiles = [&](const std::vector<std::string>& names) {
        CFileListCtrl* list = frame->GetFileListCtrl();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const std::string name = list->CellText(row, 0);
            list->SelectRow(row, std::find(names.begin(), names.end(), name) != names.end());
        }
        frame->SetFileListActive(true);
    };

    selectFiles({"a.bin", "b.txt"});
    ASSERT_TRUE(test::ChooseFromFileListMenu(*frame, "Show Differences..."));
    ASSERT_TRUE(test::RunEventsUntil([&] { return fs::exists(data.Path() + "/tool-args"); }))
        << "the comparison tool was not started: " << OutputText();
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    fs::remove(data.Path() + "/tool-args");
    selectFiles({"a.bin", "c.bin"});
    ASSERT_TRUE(test::ChooseFromFileListMenu(*frame, "Show Differences..."));
    ASSERT_EQ(boxes.size(), 1u) << OutputText();
    EXPECT_NE(boxes[0].find("The binary files differ"), std::string::npos) << boxes[0];
    EXPECT_FALSE(fs::exists(data.Path() + "/tool-args"));
}

// File History's Get makes the working folder when it is not there yet; below a file it
// cannot, and it says so without asking the server.
TEST_F(CHistoryWindowsTest, AFileHistoryGetMakesItsFolderOrSaysWhyNot) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    CDialogFileHistory* window = ShowHistory("b.txt");
    ASSERT_NE(window, nullptr) << OutputText();
    const std::string fresh = work.Path() + "/new/deep";
    test::ControllerOf(frame).StoreWorkingFolder("$/P", fresh);
    test::PressButton(window->GetButton());
    EXPECT_EQ(ReadFile(fresh + "/b.txt"), "beta\n") << OutputText();

    std::ofstream(work.Path() + "/plain") << "x";
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path() + "/plain/sub");
    const std::size_t requests = server->LogLines().size();
    test::PressButton(window->GetButton());
    EXPECT_NE(OutputText().find("Error creating local folder " + work.Path() + "/plain/sub"),
              std::string::npos)
        << OutputText();
    EXPECT_EQ(server->LogLines().size(), requests);
}

// The project's file list could not be read from the first refresh on; the files a Get
// fetches afterwards are listed without a date rather than with the zero day.
TEST_F(CHistoryWindowsTest, FilesFetchedWhileTheListCannotBeReadShowNoDate) {
    const auto server = test::StartFixtureServer(data, kFixture, {"status=59:1:Tree refused"});
    OpenAndLogIn(*server);
    ASSERT_NE(OutputText().find("Tree refused"), std::string::npos) << OutputText();
    frame->SetFileListActive(false);
    ASSERT_TRUE(test::ChooseFromProjectTreeMenu(*frame, "Get Latest Version..."));
    ASSERT_EQ(ReadFile(work.Path() + "/b.txt"), "beta\n") << OutputText();
    CFileListCtrl* list = frame->GetFileListCtrl();
    ASSERT_EQ(list->GetItemCount(), 3);
    for (int row = 0; row < list->GetItemCount(); ++row) {
        SCOPED_TRACE(list->CellText(row, 0));
        EXPECT_EQ(list->CellText(row, 2), "");
        // The local copy's time is known: it was just written.
        EXPECT_NE(list->CellText(row, 3), "");
    }
}

TEST_F(CHistoryWindowsTest, ClosingTheMainWindowDuringAHistoryGetCancelsItThenCloses) {
    const auto server = test::StartFixtureServer(data, kFixture, {"delay=38:5"});
    OpenAndLogIn(*server);
    CDialogFileHistory* window = ShowHistory("a.txt");
    ASSERT_NE(window, nullptr) << OutputText();
    test::ExpectCloseDuringGetCancelsThenCloses(
        *server, frame, *window, [&] { window->OnGet(); },
        [] { return CDialogFileHistory::RegisteredCount(); });
}

// Show History of the project: its entries with the file entries; Get of a file version
// answered No fetches that version alone, Get of the project's own entry the whole project
// as it was then, unasked.
TEST_F(CHistoryWindowsTest, AProjectsHistoryGetsAFileVersionOrTheProjectAtADate) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    test::WorkIn(*frame, false);
    std::vector<std::string> boxes;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* options = dynamic_cast<CDialogHistoryOptions*>(&dialog)) {
            options->CallAfter([options] {
                options->IncludeFilesBox()->SetValue(true);
                options->DateRadio(0)->SetValue(true);
                options->OnOk(platform::COleDateTime::GetCurrentTime());
            });
            return wxID_NONE;
        }
        boxes.push_back(dialog.GetTitle().utf8_string());
        // The whole-project question: No.
        return wxID_NO;
    });
    test::ChooseCommand(*frame, cmd::kShowHistory);
    const auto shown = CDialogProjectHistory::ShownWindows();
    ASSERT_EQ(shown.size(), 1u) << OutputText();
    CDialogProjectHistory& window = *shown.front();
    EXPECT_EQ(window.GetTitle().utf8_string(), "History of project $/P");
    EXPECT_NE(OutputText().find("Getting project $/P history..."), std::string::npos);
    const CProjectHistoryEntryArray& entries = window.ShownEntries();
    std::size_t fileRow = entries.size();
    std::size_t projectRow = entries.size();
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (!entries[row].isProject && entries[row].itemPath == "$/P/a.txt" &&
            fileRow == entries.size()) {
            fileRow = row;
        }
        if (entries[row].isProject && entries[row].itemPath == "$/P") {
            projectRow = row;
        }
    }
    ASSERT_LT(fileRow, entries.size());
    ASSERT_LT(projectRow, entries.size());
    // Only the labelled entry carries the tag.
    const auto labelled = std::count_if(entries.begin(), entries.end(),
                                        [](const auto& entry) { return !entry.label.empty(); });
    EXPECT_EQ(labelled, 1);
    for (std::size_t row = 0; row < entries.size(); ++row) {
        wxListItem item;
        item.SetId(static_cast<long>(row));
        item.SetMask(wxLIST_MASK_IMAGE);
        window.List()->GetItem(item);
        EXPECT_EQ(item.GetImage(), entries[row].label.empty() ? 1 : 0)
            << row << " [" << entries[row].label << "]";
    }
    window.SelectRows({projectRow});
    window.UpdateButtons();
    EXPECT_FALSE(window.ViewButton()->IsEnabled());
    EXPECT_TRUE(window.GetButton()->IsEnabled());

    window.SelectRows({fileRow});
    window.OnGet();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(fs::exists(work.Path() + "/a.txt")) << OutputText();
    EXPECT_FALSE(fs::exists(work.Path() + "/b.txt"));

    boxes.clear();
    window.SelectRows({projectRow});
    window.OnGet();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(fs::exists(work.Path() + "/b.txt")) << OutputText();

    // Get makes a working folder not made yet; one below a file it cannot make, and says so.
    const std::string fresh = work.Path() + "/later/deep";
    test::ControllerOf(frame).StoreWorkingFolder("$/P", fresh);
    test::PressButton(window.GetButton());
    EXPECT_TRUE(fs::exists(fresh + "/b.txt")) << OutputText();
    std::ofstream(work.Path() + "/plain") << "x";
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path() + "/plain/sub");
    test::PressButton(window.GetButton());
    EXPECT_NE(OutputText().find("Error creating local folder " + work.Path() + "/plain/sub"),
              std::string::npos)
        << OutputText();
    test::ControllerOf(frame).StoreWorkingFolder("$/P", work.Path());

    EXPECT_TRUE(CDialogProjectHistory::CloseAll());
    EXPECT_EQ(CDialogProjectHistory::RegisteredCount(), 0u);
}

// Share on an entry of the project itself shares the project as it was at that version,
// into the project chosen in the Share dialog.
TEST_F(CHistoryWindowsTest, AProjectsHistorySharesTheProjectAtAVersion) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    test::WorkIn(*frame, false);
    std::string shareTitle;
    bool listShown = true;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* options = dynamic_cast<CDialogHistoryOptions*>(&dialog)) {
            options->CallAfter([options] {
                options->DateRadio(0)->SetValue(true);
                options->OnOk(platform::COleDateTime::GetCurrentTime());
            });
            return wxID_NONE;
        }
        if (auto* share = dynamic_cast<CDialogShare*>(&dialog)) {
            shareTitle = share->GetTitle().utf8_string();
            listShown = share->FileList()->IsShown();
            share->CallAfter([this, share] {
                share->Tree()->SelectProject(test::EngineOf(frame).GetProjectTreeCache(), "$/");
                test::PressButton(share->OkButton());
                test::PressButton(share->CloseButton());
            });
            return wxID_NONE;
        }
        if (auto* name = dynamic_cast<CDialogShareNewName*>(&dialog)) {
            name->CallAfter([name] {
                name->NameEdit()->SetValue("Old");
                name->RecursiveBox()->SetValue(false);
                test::PressButton(name->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        return wxID_OK;
    });
    test::ChooseCommand(*frame, cmd::kShowHistory);
    const auto shown = CDialogProjectHistory::ShownWindows();
    ASSERT_EQ(shown.size(), 1u) << OutputText();
    CDialogProjectHistory& window = *shown.front();
    const CProjectHistoryEntryArray& entries = window.ShownEntries();
    std::size_t projectRow = entries.size();
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (entries[row].isProject && entries[row].itemPath == "$/P") {
            projectRow = row;
            break;
        }
    }
    ASSERT_LT(projectRow, entries.size());
    window.SelectRows({projectRow, projectRow + 1});
    window.UpdateButtons();
    EXPECT_FALSE(window.ShareButton()->IsEnabled());
    window.SelectRows({projectRow});
    window.UpdateButtons();
    ASSERT_TRUE(window.ShareButton()->IsEnabled());
    test::PressButton(window.ShareButton());
    EXPECT_EQ(shareTitle, "Share from $/P");
    EXPECT_FALSE(listShown);
    EXPECT_TRUE(test::EngineOf(frame).GetProjectTreeCache().HasProject("$/Old")) << OutputText();
    EXPECT_FALSE(server
                     ->FindLogLines({"ShareProjectByVersion",
                                     "\"version\": " + std::to_string(entries[projectRow].version)})
                     .empty());
    EXPECT_TRUE(CDialogProjectHistory::CloseAll());
}

// Show Differences of the project against its working folder: the rows line up, coloured by
// the comparison, and a view option re-filters without comparing again.
TEST_F(CHistoryWindowsTest, AProjectAgainstItsWorkingFolderWithColouredRows) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    // The working folder at the same path every run, as the window's picture shows it.
    test::CSampleFolder sampleWork("work");
    test::ControllerOf(frame).StoreWorkingFolder("$/P", sampleWork.Path());
    {
        std::ofstream(sampleWork.Path() + "/b.txt") << "changed\n";
        std::ofstream(sampleWork.Path() + "/c.txt") << "new\n";
        std::ofstream(sampleWork.Path() + "/d.txt") << "same\n";
    }
    // Read-only, as a copy that is not checked out; once its record says a get left it
    // there (in the window, below), a check-out replaces it without asking.
    fs::permissions(sampleWork.Path() + "/b.txt", fs::perms::owner_read);
    test::WorkIn(*frame, false);
    std::map<std::string, std::pair<int, int>> states;
    std::map<std::string, std::string> colours;
    std::vector<std::string> sameRows;
    std::string count;
    bool looked = false;
    int reconciled = -1;
    int checkedOut = -1;
    int undone = -1;
    bool checkedOutState = false;
    std::pair<int, int> checkedOutImages;
    std::string afterCheckOut;
    std::string viewed;
    bool viewedInTemp = false;
    bool differenceShown = false;
    std::string report;
    std::string afterReconcile;
    std::vector<std::string> questions;
    CDialogProjectDifference::SetResultWindowHook([&](CDialogShowProjectDiff& window) {
        looked = true;
        const auto rows = window.LeftResults().items.size();
        EXPECT_EQ(window.RightResults().items.size(), rows);
        EXPECT_EQ(static_cast<std::size_t>(window.LeftList()->GetItemCount()), rows);
        EXPECT_EQ(static_cast<std::size_t>(window.RightList()->GetItemCount()), rows);
        for (std::size_t row = 0; row < rows; ++row) {
            const std::string left =
                window.LeftList()->GetItemText(static_cast<long>(row)).utf8_string();
            const std::string right =
                window.RightList()->GetItemText(static_cast<long>(row)).utf8_string();
            const std::string name = left.empty() ? right : left;
            states[name] = {window.RowState(true, row), window.RowState(false, row)};
            colours[name] = window.LeftList()
                                ->GetItemTextColour(static_cast<long>(row))
                                .GetAsString(wxC2S_HTML_SYNTAX)
                                .utf8_string();
        }
        count = window.StatusText(4);
        EXPECT_EQ(window.StatusText(0), "In Compare Project");
        EXPECT_EQ(window.StatusText(2), "In To Folder");
        // Same files come in with the option, without a new comparison.
        window.ToggleOption(CDialogShowProjectDiff::Option::same);
        for (long row = 0; row < window.LeftList()->GetItemCount(); ++row) {
            if (window.RowState(true, static_cast<std::size_t>(row)) == kDiffRowDefault) {
                sameRows.push_back(window.LeftList()->GetItemText(row).utf8_string());
            }
        }
        ExpectPictureOf(window, "ProjectDifferenceWindow");
        // Nothing selected and nothing running: no row command and no Stop.
        EXPECT_TRUE(SelectedItems(*window.LeftList()).empty());
        EXPECT_FALSE(window.ToolBar()->GetToolEnabled(CDialogShowProjectDiff::kDeleteCommand));
        EXPECT_FALSE(window.ToolBar()->GetToolEnabled(32920 /* Stop */));
        EXPECT_TRUE(window.ToolBar()->GetToolEnabled(CDialogShowProjectDiff::kReconcileAllCommand));
        // The commands the main window has show its texts and pictures there too.
        for (const auto& [toolId, command] : {std::pair{32993 /* Check Out */, cmd::kCheckOut},
                                              std::pair{32994 /* Check In */, cmd::kCheckIn},
                                              std::pair{32992 /* Get */, cmd::kGetLatestVersion}}) {
            const wxToolBarToolBase* shown = window.ToolBar()->FindById(toolId);
            ASSERT_NE(shown, nullptr) << command;
            EXPECT_EQ(shown->GetShortHelp().utf8_string(), FindCommand(command)->tooltip);
            const wxImage picture = shown->GetNormalBitmap().ConvertToImage();
            const wxImage registry = CommandBitmap(command, wxSize(16, 16)).ConvertToImage();
            ASSERT_EQ(picture.GetSize(), registry.GetSize()) << command;
            EXPECT_TRUE(std::equal(picture.GetData(),
                                   picture.GetData() + picture.GetWidth() * picture.GetHeight() * 3,
                                   registry.GetData()))
                << command;
        }

        // View File and Show Difference of the changed file from the project side.
        std::size_t changed = 0;
        for (long row = 0; row < window.LeftList()->GetItemCount(); ++row) {
            if (window.LeftList()->GetItemText(row).utf8_string() == "b.txt") {
                changed = static_cast<std::size_t>(row);
            }
        }
        window.SelectRows(true, {changed});
        EXPECT_TRUE(window.Flags().viewFile);
        EXPECT_TRUE(window.Flags().showDifference);
        EXPECT_TRUE(window.ViewFile());
        viewed = launcher.files.empty() ? std::string() : ReadFile(launcher.files.back());
        viewedInTemp =
            !launcher.files.empty() &&
            launcher.files.back().rfind(test::EngineOf(frame).GetTempFolder() + "/", 0) == 0;
        fs::remove(data.Path() + "/tool-args");
        EXPECT_TRUE(window.ShowDifference()) << OutputText();
        differenceShown =
            test::RunEventsUntil([&] { return fs::exists(data.Path() + "/tool-args"); });

        // Check Out of the changed file from the window, then Undo: the rows are compared
        // again after each.
        {
            const std::string path = sampleWork.Path() + "/b.txt";
            CFileItemInfo* item =
                test::EngineOf(frame).GetProjectTreeCache().FindItem("$/P", "b.txt");
            ASSERT_NE(item, nullptr);
            item->localCopies[path] = {1, ReadLocalFileState(path).lastWriteTime};
        }
        window.SelectRows(true, {changed});
        checkedOut = window.RunServerCommand(EverydayCommand::checkOut);
        bool byMe = false;
        {
            const ItemCheckOutState state = test::ControllerOf(frame).CheckOutStateOf("$/P/b.txt");
            checkedOutState = state.checkedOut;
            byMe = state.checkedOutByMe;
        }
        checkedOutState = checkedOutState && byMe;
        afterCheckOut = ReadFile(sampleWork.Path() + "/b.txt");
        for (long row = 0; row < window.LeftList()->GetItemCount(); ++row) {
            if (window.LeftList()->GetItemText(row).utf8_string() == "b.txt") {
                changed = static_cast<std::size_t>(row);
            }
        }
        // Checked out by us into this folder: the project side's checked-out image, the
        // folder side's checked-out file.
        checkedOutImages = {window.RowImage(true, changed), window.RowImage(false, changed)};
        window.SelectRows(true, {changed});
        undone = window.RunServerCommand(EverydayCommand::undoCheckOut);

        // The report of what differs, the same files as the rows.
        window.SelectRows(true, {0});
        ASSERT_TRUE(window.Report(data.Path() + "/report.txt"));
        report = ReadFile(data.Path() + "/report.txt");

        // Reconcile All: get what the folder lacks, delete what the project lacks (after the
        // listed question), get the changed file; then the window compares again.
        window.SelectRows(true, {0});
        ASSERT_TRUE(window.Flags().reconcileAll);
        CDialogShowProjectDiff::SetReconcileHook([&](CDialogReconcile& reconcile) {
            ExpectPictureOf(reconcile, "Reconcile");
            EXPECT_THAT(test::FieldStarts(reconcile), testing::SizeIs(1))
                << "Reconcile's choices line up";
            reconcile.Combo(0)->SetStringSelection("Get");
            reconcile.Combo(1)->SetStringSelection("Delete from folder");
            reconcile.Combo(2)->SetStringSelection("Ignore");
            reconcile.Combo(3)->SetStringSelection("Get");
            reconciled = reconcile.OnOk();
        });
        // Through the toolbar button, as the user presses it.
        wxCommandEvent press(wxEVT_TOOL, CDialogShowProjectDiff::kReconcileAllCommand);
        window.GetEventHandler()->ProcessEvent(press);
        CDialogShowProjectDiff::SetReconcileHook({});
        afterReconcile = window.StatusText(4);
    });
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* setup = dynamic_cast<CDialogProjectDifference*>(&dialog)) {
            setup->CallAfter([setup] {
                EXPECT_EQ(setup->CompareProjectEdit()->GetValue(), "$/P");
                setup->OnOk();
            });
            return wxID_NONE;
        }
        // The result window and Reconcile show; the hooks drive them.
        if (dynamic_cast<CDialogShowProjectDiff*>(&dialog) != nullptr ||
            dynamic_cast<CDialogReconcile*>(&dialog) != nullptr) {
            return wxID_NONE;
        }
        // The question before deleting: Yes.
        questions.push_back(dialog.GetTitle().utf8_string());
        return wxID_YES;
    });
    test::ChooseCommand(*frame, cmd::kShowDifferences);
    CDialogProjectDifference::SetResultWindowHook({});
    ASSERT_TRUE(looked) << OutputText();
    const std::map<std::string, std::pair<int, int>> expected = {
        {"a.txt", {kDiffRowOnlyInCompare, kDiffRowOnlyInCompare}},
        {"b.txt", {kDiffRowChanged, kDiffRowChanged}},
        {"c.txt", {kDiffRowOnlyInTo, kDiffRowOnlyInTo}},
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(colours["a.txt"], "#0000FF");
    EXPECT_EQ(colours["b.txt"], "#FF0000");
    EXPECT_EQ(count, "3 differences");
    EXPECT_EQ(sameRows, std::vector<std::string>{"d.txt"});

    // b.txt came back as the server's with the check-out.
    EXPECT_EQ(report, "Difference Report\r\nProject: $/P\r\nWorking Folder: " + sampleWork.Path() +
                          "\r\n\r\nServer Only:\r\n\ta.txt\r\n\r\nLocal Only:\r\n\tc.txt"
                          "\r\n\r\nModified:\r\n");
    EXPECT_EQ(checkedOut, 0) << OutputText();
    EXPECT_TRUE(checkedOutState);
    EXPECT_EQ(checkedOutImages, std::make_pair(3, 1));
    EXPECT_EQ(afterCheckOut, "beta\n");
    EXPECT_EQ(undone, 0) << OutputText();
    EXPECT_EQ(viewed, "beta\n");
    EXPECT_TRUE(viewedInTemp);
    EXPECT_TRUE(differenceShown);
    EXPECT_EQ(reconciled, 0) << OutputText();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(ReadFile(sampleWork.Path() + "/a.txt"), "three\n");
    EXPECT_EQ(ReadFile(sampleWork.Path() + "/b.txt"), "beta\n");
    EXPECT_FALSE(fs::exists(sampleWork.Path() + "/c.txt"));
    EXPECT_EQ(ReadFile(sampleWork.Path() + "/d.txt"), "same\n");
    EXPECT_EQ(afterReconcile, "0 differences");
    // The answers are kept for the next time.
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    EXPECT_EQ(settings.GetReconcileNotInProject(), kReconcileDelete);
    EXPECT_EQ(settings.GetReconcileCheckedOut(), kReconcileIgnore);
}

// A single folder row runs the project form of the commands on its sub-project as a whole,
// in the sub-project's working folder under the project's.
TEST_F(CHistoryWindowsTest, AFolderRowGetsChecksOutAndChecksInItsProject) {
    const auto server = test::StartFixtureServer(data, R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/P", "$/P/S"],
        "files": {"$/P/a.txt": "alpha\n", "$/P/S/x.txt": "ex\n", "$/P/S/y.txt": "why\n"}}}})");
    OpenAndLogIn(*server);
    test::WorkIn(*frame, false);
    const std::string sub = work.Path() + "/S";
    int got = -1;
    int checkedOut = -1;
    int checkedIn = -1;
    bool folderFlags = false;
    bool bothCheckedOut = false;
    bool noneCheckedOutAfter = false;
    std::string gotX;
    std::string gotY;
    std::string checkInFrom;
    std::pair<int, int> folderImages;
    const auto checkedOutByMe = [&](const std::string& path) {
        bool out = false;
        bool byMe = false;
        {
            const ItemCheckOutState state = test::ControllerOf(frame).CheckOutStateOf(path);
            out = state.checkedOut;
            byMe = state.checkedOutByMe;
        }
        return out && byMe;
    };
    const auto look = [&](CDialogShowProjectDiff& window) {
        // Same rows stay listed, so the folder row is still there once it matches.
        window.ToggleOption(CDialogShowProjectDiff::Option::same);
        const auto selectFolder = [&window] {
            for (std::size_t row = 0; row < window.LeftResults().items.size(); ++row) {
                if (window.LeftResults().items[row].kind == kCompareKindFolder) {
                    window.SelectRows(true, {row});
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(selectFolder());
        folderFlags = window.Flags().get && window.Flags().checkOut && window.Flags().checkIn &&
                      window.Flags().undoCheckOut;
        got = window.RunServerCommand(EverydayCommand::getLatest);
        gotX = ReadFile(sub + "/x.txt");
        ASSERT_TRUE(selectFolder());
        for (std::size_t row = 0; row < window.LeftResults().items.size(); ++row) {
            if (window.LeftResults().items[row].kind == kCompareKindFolder) {
                folderImages = {window.RowImage(true, row), window.RowImage(false, row)};
            }
        }
        gotY = ReadFile(sub + "/y.txt");

        ASSERT_TRUE(selectFolder());
        checkedOut = window.RunServerCommand(EverydayCommand::checkOut);
        bothCheckedOut = checkedOutByMe("$/P/S/x.txt") && checkedOutByMe("$/P/S/y.txt");

        std::ofstream(sub + "/x.txt") << "ex two\n";
        ASSERT_TRUE(selectFolder());
        checkedIn = window.RunServerCommand(EverydayCommand::checkIn);
        noneCheckedOutAfter = !checkedOutByMe("$/P/S/x.txt") && !checkedOutByMe("$/P/S/y.txt");
    };
    const auto answer = [&](wxDialog& dialog) -> int {
        // Check In's comment dialog, filled for the sub-project and its folder.
        if (auto* options = dynamic_cast<COperationOptionsDialog*>(&dialog)) {
            options->CallAfter([options, &checkInFrom] {
                checkInFrom = options->PathEdit()->GetValue().utf8_string();
                options->OnOk();
            });
            return wxID_NONE;
        }
        return wxID_OK;
    };
    ASSERT_TRUE(ShowProjectDifference(look, answer)) << OutputText();
    EXPECT_TRUE(folderFlags);
    EXPECT_EQ(got, 0) << OutputText();
    EXPECT_EQ(gotX, "ex\n");
    EXPECT_EQ(gotY, "why\n");
    EXPECT_EQ(folderImages, std::make_pair(7, 2));
    EXPECT_EQ(checkedOut, 0) << OutputText();
    EXPECT_TRUE(bothCheckedOut);
    EXPECT_EQ(checkedIn, 0) << OutputText();
    EXPECT_EQ(checkInFrom, sub);
    EXPECT_TRUE(noneCheckedOutAfter);
    // The new version is the server's: a fresh Get of the file brings it back.
    fs::remove(sub + "/x.txt");
    CGetLatestOptions files;
    files.serverPaths = {"$/P/S/x.txt"};
    files.localPaths = {sub + "/x.txt"};
    files.endOfLine = EndOfLine::unixLf;
    const COperationResult fetched = test::EngineOf(frame).GetLatest(files);
    EXPECT_EQ(fetched.status, 0) << fetched.message;
    EXPECT_EQ(ReadFile(sub + "/x.txt"), "ex two\n");
}

// Add Files of the folder side's new files, then of a new folder with its file: each comes
// through its dialog, and the rows are compared again (same rows are not shown).
TEST_F(CHistoryWindowsTest, AddFilesAndAFolderFromTheFolderSide) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    std::ofstream(work.Path() + "/e.txt") << "eee\n";
    std::ofstream(work.Path() + "/f.txt") << "fff\n";
    fs::create_directory(work.Path() + "/N");
    std::ofstream(work.Path() + "/N/n.txt") << "nnn\n";
    test::WorkIn(*frame, false);
    int filesAdded = -1;
    int folderAdded = -1;
    bool offOnServerRow = true;
    std::vector<std::string> shown;
    std::string firstServerPath;
    std::vector<std::string> rightRowsAfter;
    const auto look = [&](CDialogShowProjectDiff& window) {
        const auto rowsNamed = [&window](const std::vector<std::string>& names) {
            std::vector<std::size_t> rows;
            for (std::size_t row = 0; row < window.RightResults().items.size(); ++row) {
                const std::string& name = window.RightResults().items[row].name;
                if (std::find(names.begin(), names.end(), name) != names.end()) {
                    rows.push_back(row);
                }
            }
            return rows;
        };
        // A server-only row cannot be added.
        for (std::size_t row = 0; row < window.LeftResults().items.size(); ++row) {
            if (window.LeftResults().items[row].name == "a.txt") {
                window.SelectRows(true, {row});
                offOnServerRow = !window.CommandEnabled(CDialogShowProjectDiff::kAddFilesCommand);
            }
        }
        window.SelectRows(false, rowsNamed({"e.txt", "f.txt"}));
        ASSERT_TRUE(window.CommandEnabled(CDialogShowProjectDiff::kAddFilesCommand));
        filesAdded = window.AddFiles();
        window.SelectRows(false, rowsNamed({"N"}));
        folderAdded = window.AddFiles();
        for (const CCompareResultItem& item : window.RightResults().items) {
            rightRowsAfter.push_back(item.name);
        }
    };
    const auto answer = [&](wxDialog& dialog) -> int {
        if (auto* add = dynamic_cast<CDialogAddFileComment*>(&dialog)) {
            shown.push_back("Add Files");
            firstServerPath = add->CommentLabel()->GetLabel().utf8_string();
            add->CallAfter([add] { test::PressButton(add->FindWindow(wxID_OK)); });
            return wxID_NONE;
        }
        if (auto* folder = dynamic_cast<CDialogAddFolder*>(&dialog)) {
            shown.push_back("Add Folder");
            folder->CallAfter([folder] { test::PressButton(folder->FindWindow(wxID_OK)); });
            return wxID_NONE;
        }
        shown.push_back(dialog.GetTitle().utf8_string());
        return wxID_NO;
    };
    ASSERT_TRUE(ShowProjectDifference(look, answer)) << OutputText();
    EXPECT_TRUE(offOnServerRow);
    EXPECT_EQ(filesAdded, 0) << OutputText();
    EXPECT_EQ(folderAdded, 0) << OutputText();
    EXPECT_EQ(firstServerPath, "Co&mment\t$/P/e.txt");
    const CProjectTreeCache& cache = test::EngineOf(frame).GetProjectTreeCache();
    EXPECT_TRUE(cache.HasItemByPath("$/P/e.txt"));
    EXPECT_TRUE(cache.HasItemByPath("$/P/f.txt"));
    EXPECT_TRUE(cache.HasProject("$/P/N"));
    // What was added is the same on both sides now, and same rows are not listed.
    for (const std::string& name : rightRowsAfter) {
        EXPECT_TRUE(name != "e.txt" && name != "f.txt" && name != "N") << name;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Add Files", "Add Folder"}));
}

// Delete from either side and Properties of a project-side file: a folder side's file goes
// after the question (No preselected), a project side's through the Delete dialog; the
// rows are compared again after each.
TEST_F(CHistoryWindowsTest, DeleteFromEitherSideAndPropertiesOfAServerFile) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    std::ofstream(work.Path() + "/c.txt") << "new\n";
    test::WorkIn(*frame, false);
    bool localDeleted = false;
    bool serverDeleted = false;
    bool propertiesShown = false;
    std::vector<std::string> shown;
    std::string deleteText;
    std::string questionDefault;
    const auto rowOf = [](const CCompareResultList& side, const std::string& name) {
        for (std::size_t row = 0; row < side.items.size(); ++row) {
            if (side.items[row].name == name) {
                return static_cast<long>(row);
            }
        }
        return -1L;
    };
    const auto look = [&](CDialogShowProjectDiff& window) {
        // The local-only file: Delete on the folder side, Properties off there.
        long row = rowOf(window.RightResults(), "c.txt");
        ASSERT_GE(row, 0);
        window.SelectRows(false, {static_cast<std::size_t>(row)});
        EXPECT_TRUE(window.CommandEnabled(CDialogShowProjectDiff::kDeleteCommand));
        EXPECT_FALSE(window.CommandEnabled(CDialogShowProjectDiff::kPropertiesCommand));
        // Through the Delete key, as the user presses it.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_DELETE;
        window.GetEventHandler()->ProcessEvent(key);
        localDeleted =
            !fs::exists(work.Path() + "/c.txt") && rowOf(window.RightResults(), "c.txt") < 0;

        // A server-only file: Properties, then Delete through its dialog.
        row = rowOf(window.LeftResults(), "a.txt");
        ASSERT_GE(row, 0);
        window.SelectRows(true, {static_cast<std::size_t>(row)});
        EXPECT_TRUE(window.CommandEnabled(CDialogShowProjectDiff::kPropertiesCommand));
        propertiesShown = window.ShowProperties();
        window.SelectRows(true, {static_cast<std::size_t>(row)});
        serverDeleted = window.DeleteItems() && rowOf(window.LeftResults(), "a.txt") < 0;
    };
    const auto answer = [&](wxDialog& dialog) -> int {
        if (auto* remove = dynamic_cast<CDialogDelete*>(&dialog)) {
            shown.push_back("Delete");
            deleteText = remove->ItemEdit()->GetValue().utf8_string();
            remove->CallAfter([remove] { test::PressButton(remove->OkButton()); });
            return wxID_NONE;
        }
        if (dynamic_cast<CDialogFileProperties*>(&dialog) != nullptr) {
            shown.push_back("File Properties");
            return wxID_OK;
        }
        // The questions: the local one has No as its default.
        if (auto* no = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_NO));
            no != nullptr && deleteText.empty()) {
            questionDefault = no->IsThisEnabled() && dialog.GetDefaultItem() == no ? "No" : "Yes";
        }
        shown.push_back("question");
        return wxID_YES;
    };
    ASSERT_TRUE(ShowProjectDifference(look, answer)) << OutputText();
    EXPECT_TRUE(localDeleted);
    EXPECT_EQ(questionDefault, "No");
    EXPECT_TRUE(propertiesShown) << OutputText();
    EXPECT_EQ(deleteText, "\"a.txt\"");
    EXPECT_TRUE(serverDeleted) << OutputText();
    EXPECT_FALSE(test::EngineOf(frame).GetProjectTreeCache().HasItemByPath("$/P/a.txt"));
    EXPECT_EQ(shown,
              (std::vector<std::string>{"question", "File Properties", "Delete", "question"}));
}

// Files and a folder only in the working folder go to the project through their dialogs;
// the rows are compared again and show the same on both sides.
TEST_F(CHistoryWindowsTest, FilesAndAFolderOnlyInTheFolderAreAdded) {
    const auto server = test::StartFixtureServer(data, R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/P"], "files": {"$/P/a.txt": "alpha\n"}}}})");
    OpenAndLogIn(*server);
    test::WorkIn(*frame, false);
    std::ofstream(work.Path() + "/new.txt") << "new\n";
    fs::create_directories(work.Path() + "/T");
    std::ofstream(work.Path() + "/T/t.txt") << "tee\n";
    int filesAdded = -1;
    int folderAdded = -1;
    bool enabled = false;
    bool sameAfter = false;
    std::vector<std::string> comments;
    const auto look = [&](CDialogShowProjectDiff& window) {
        window.ToggleOption(CDialogShowProjectDiff::Option::same);
        const auto rowOf = [&window](const std::string& key) -> std::optional<std::size_t> {
            const auto& items = window.RightResults().items;
            for (std::size_t row = 0; row < items.size(); ++row) {
                const std::string& path = items[row].fullPath;
                if (path.size() >= key.size() &&
                    path.compare(path.size() - key.size(), key.size(), key) == 0) {
                    return row;
                }
            }
            return std::nullopt;
        };
        const auto file = rowOf("/new.txt");
        ASSERT_TRUE(file.has_value());
        window.SelectRows(false, {*file});
        enabled =
            window.Flags().addFiles && window.ToolBar()->GetToolEnabled(32990 /* Add Files */);
        filesAdded = window.AddFiles();
        const auto again = rowOf("/new.txt");
        sameAfter = again.has_value() &&
                    window.RightResults().items[*again].status == CompareStatus::CompareSame;
        const auto folder = rowOf("/T");
        ASSERT_TRUE(folder.has_value());
        window.SelectRows(false, {*folder});
        folderAdded = window.AddFiles();
    };
    const auto answer = [&](wxDialog& dialog) -> int {
        if (auto* files = dynamic_cast<CDialogAddFileComment*>(&dialog)) {
            comments.push_back(files->GetTitle().utf8_string());
            files->CallAfter([files] {
                files->CommentEdit()->SetValue("added from the difference");
                test::PressButton(files->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        if (auto* folder = dynamic_cast<CDialogAddFolder*>(&dialog)) {
            comments.push_back(folder->GetTargetProject());
            folder->CallAfter([folder] { test::PressButton(folder->FindWindow(wxID_OK)); });
            return wxID_NONE;
        }
        return wxID_OK;
    };
    ASSERT_TRUE(ShowProjectDifference(look, answer)) << OutputText();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(filesAdded, 0) << OutputText();
    EXPECT_TRUE(sameAfter);
    EXPECT_EQ(folderAdded, 0) << OutputText();
    EXPECT_EQ(comments, (std::vector<std::string>{"Add File new.txt", "$/P/T"}));
    const CProjectTreeCache& cache = test::EngineOf(frame).GetProjectTreeCache();
    EXPECT_TRUE(cache.HasItemByPath("$/P/new.txt"));
    EXPECT_TRUE(cache.HasProject("$/P/T"));
}

// Row n of both lists is one item: scrolling either list brings the other to its top row,
// and an empty row has no image.
TEST_F(CHistoryWindowsTest, TheDifferenceListsScrollTogether) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    for (int file = 0; file < 80; ++file) {
        std::ofstream(work.Path() + "/local" + std::to_string(100 + file) + ".txt") << file;
    }
    test::WorkIn(*frame, false);
    std::vector<std::pair<long, long>> tops;
    int emptyRowImage = 0;
    const auto look = [&](CDialogShowProjectDiff& window) {
        wxListCtrl* left = window.LeftList();
        wxListCtrl* right = window.RightList();
        ASSERT_TRUE(test::WaitUntilReady(window));
        // The follower moves once the window goes idle: the tops are taken when the lists
        // have scrolled as asked (moved says so) and stand level, or at the bound.
        const auto both = [&](const std::function<bool(long)>& moved, const char* what) {
            EXPECT_TRUE(test::RunEventsUntil([&] {
                return moved(left->GetTopItem()) && left->GetTopItem() == right->GetTopItem();
            })) << what
                << ": left top " << left->GetTopItem() << ", right top " << right->GetTopItem();
            tops.emplace_back(left->GetTopItem(), right->GetTopItem());
        };
        left->EnsureVisible(left->GetItemCount() - 1);
        both([](long top) { return top > 10; }, "the left list scrolled to its end");
        const long bottom = left->GetTopItem();
        wxRect rect;
        ASSERT_TRUE(right->GetItemRect(0, rect));
        right->ScrollList(0, -10 * rect.GetHeight());
        both([bottom](long top) { return top < bottom; }, "the right list scrolled up");
        right->EnsureVisible(0);
        both([](long top) { return top == 0; }, "the right list scrolled to its start");
        for (long row = 0; row < left->GetItemCount(); ++row) {
            if (left->GetItemText(row).empty()) {
                emptyRowImage = window.RowImage(true, static_cast<std::size_t>(row));
            }
        }
    };
    const auto answer = [](wxDialog&) -> int { return wxID_OK; };
    ASSERT_TRUE(ShowProjectDifference(look, answer)) << OutputText();
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_GT(tops[0].first, 10);
    EXPECT_EQ(tops[0].second, tops[0].first);
    EXPECT_LT(tops[1].second, tops[0].second);
    EXPECT_EQ(tops[1].first, tops[1].second);
    EXPECT_EQ(tops[2], std::make_pair(0L, 0L));
    EXPECT_EQ(emptyRowImage, -1);
}

// A day count out of 1..364 keeps the dialog open with the warning, whatever the choice;
// OK keeps the choices for the next dialog of either form, Cancel keeps nothing.
// The set-up's project Browse buttons choose a server project in Select Project; the folder
// ones a local folder.
TEST_F(CHistoryWindowsTest, TheProjectDifferenceSetUpBrowsesForAServerProject) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    CDialogProjectDifference setup(frame, test::ControllerOf(frame), test::ViewsOf(frame));
    setup.SetOptions(false, work.Path(), true, "$/Typed");
    EXPECT_FALSE(setup.BrowseButton(0)->IsEnabled());
    EXPECT_TRUE(setup.BrowseButton(1)->IsEnabled());
    EXPECT_TRUE(setup.BrowseButton(2)->IsEnabled());
    EXPECT_FALSE(setup.BrowseButton(3)->IsEnabled());
    bool chose = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* select = dynamic_cast<CDialogSelectProject*>(&dialog)) {
            select->CallAfter([this, select, &chose] {
                select->Tree()->SelectProject(test::EngineOf(frame).GetProjectTreeCache(), "$/P");
                test::PressButton(select->OkButton());
                chose = true;
            });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    });
    test::PressButton(setup.BrowseButton(2));
    EXPECT_TRUE(chose);
    EXPECT_EQ(setup.ToProjectEdit()->GetValue(), "$/P");
    EXPECT_TRUE(setup.OkButton()->IsEnabled());
}

TEST_F(CHistoryWindowsTest, HistoryOptionsCheckTheDayCountAndRememberOnOk) {
    FrameHistoryOptions remembered =
        DefaultHistoryOptions(platform::COleDateTime::GetCurrentTime());
    std::vector<std::string> boxes;
    test::CModalAnswerer hook([&](wxDialog& dialog) {
        boxes.push_back(dialog.GetTitle().utf8_string());
        return wxID_OK;
    });
    {
        CDialogHistoryOptions options(nullptr, false, remembered, false);
        EXPECT_FALSE(options.AfterPicker()->IsEnabled());
        options.DateRadio(kHistoryOnOrAfter)->SetValue(true);
        options.OnDateChoice();
        EXPECT_TRUE(options.AfterPicker()->IsEnabled());
        EXPECT_FALSE(options.DaysEdit()->IsEnabled());
        options.DaysEdit()->SetValue("365");
        EXPECT_FALSE(options.OnOk(platform::COleDateTime(2026, 3, 10, 9, 0, 0)));
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(remembered.dateFilter, kHistoryNoDateFilter);
        options.DaysEdit()->SetValue("30");
        options.AfterPicker()->SetValue(wxDateTime(6, wxDateTime::May, 2011));
        // Shown as the lists show dates, and read back from what the user types there; a
        // text that is no date keeps the last date.
        EXPECT_EQ(options.AfterPicker()->Combo()->GetValue(), "2011-05-06");
        options.AfterPicker()->Combo()->SetValue("2010-05-06");
        const wxDateTime before = options.BeforePicker()->GetValue();
        options.BeforePicker()->Combo()->SetValue("06/05/2010");
        EXPECT_TRUE(options.BeforePicker()->GetValue().IsSameDate(before));
        options.UserEdit()->SetValue("alice");
        EXPECT_TRUE(options.OnOk(platform::COleDateTime(2026, 3, 10, 9, 0, 0)));
        EXPECT_EQ(options.GetStartDate(), platform::COleDateTime(2010, 5, 6, 0, 0, 0));
        EXPECT_EQ(options.GetEndDate().GetValue(), kHistoryLastDay);
        EXPECT_EQ(options.State().user, "alice");
    }
    EXPECT_EQ(remembered.dateFilter, kHistoryOnOrAfter);
    EXPECT_EQ(remembered.pastDays, 30);
    CDialogHistoryOptions project(nullptr, true, remembered, true);
    EXPECT_TRUE(project.DateRadio(kHistoryOnOrAfter)->GetValue());
    EXPECT_TRUE(project.RecursiveBox()->GetValue());
    EXPECT_EQ(project.UserEdit()->GetValue(), "");
    project.IncludeLabelsBox()->SetValue(false);
    project.OnIncludeLabels();
    EXPECT_FALSE(project.LabelsOnlyBox()->IsEnabled());
}

// ---- Gallery ---------------------------------------------------------------------------------

// The columns of a list window as it opened end inside its list: the last is not cut by the
// list's edge.
void ExpectColumnsWithinTheList(CListWindow& window) {
    const wxListCtrl& list = *window.List();
    int right = 0;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        right += list.GetColumnWidth(column);
    }
    EXPECT_LE(right, list.GetClientSize().GetWidth()) << window.GetTitle();
}

// The same of a window shown for its picture only.
void ExpectPicture(wxWindow& window, const std::string& name) {
    window.Show();
    ExpectPictureOf(window, name);
    window.Hide();
}

// A radio button or check box set as a click sets it, its event handled at once.
void Click(wxRadioButton* radio) {
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

void Click(wxCheckBox* box) {
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

using Change = std::pair<std::string, std::function<void()>>;

// The layout check of a shown window after each change, as the user makes them in turn.
void ExpectLayoutAfterEach(wxWindow& window, const std::string& name,
                           const std::vector<Change>& changes) {
    window.Show();
    for (const auto& [what, change] : changes) {
        change();
        test::ExpectLayoutHoldsWhenReady(window, name + " after " + what);
    }
    window.Hide();
}

// Every date choice in turn, then Include Labels off and on again.
std::vector<Change> HistoryOptionsChanges(CDialogHistoryOptions& options) {
    std::vector<Change> changes;
    for (int choice = 0; choice < 5; ++choice) {
        changes.emplace_back("date choice " + std::to_string(choice),
                             [&options, choice] { Click(options.DateRadio(choice)); });
    }
    changes.emplace_back("Include Labels off", [&options] {
        if (options.IncludeLabelsBox()->GetValue()) {
            Click(options.IncludeLabelsBox());
        }
    });
    changes.emplace_back("Include Labels on", [&options] {
        if (!options.IncludeLabelsBox()->GetValue()) {
            Click(options.IncludeLabelsBox());
        }
    });
    return changes;
}

TEST_F(CHistoryWindowsTest, GalleryOfTheHistoryWindows) {
    const auto server = test::StartFixtureServer(data, kFixture);
    OpenAndLogIn(*server);
    CDialogFileHistory* window = ShowHistory("a.txt");
    ASSERT_NE(window, nullptr) << OutputText();
    ExpectPicture(*window, "FileHistory");
    ExpectColumnsWithinTheList(*window);
    HistoryQuery query;
    query.target = TargetOf(false, "$/P", {});
    query.includeFileHistory = true;
    query.from = platform::COleDateTime(kHistoryFirstDay);
    query.to = platform::COleDateTime(kHistoryLastDay);
    CDialogProjectHistory* project =
        OpenProjectHistory(*frame, test::ControllerOf(frame), test::ViewsOf(frame), query);
    ASSERT_NE(project, nullptr) << OutputText();
    ExpectPicture(*project, "ProjectHistory");
    ExpectColumnsWithinTheList(*project);
    // The range a run starts with, as on a fixed day: the pictures are the same on any day.
    FrameHistoryOptions remembered =
        DefaultHistoryOptions(platform::COleDateTime(2026, 2, 1, 10, 0, 0));
    {
        CDialogHistoryOptions options(frame, false, remembered, false);
        ExpectPicture(options, "HistoryOptions");
        ExpectLayoutAfterEach(options, "HistoryOptions", HistoryOptionsChanges(options));
        CDialogHistoryOptions projectOptions(frame, true, remembered, true);
        ExpectPicture(projectOptions, "ProjectHistoryOptions");
        std::vector<Change> changes = HistoryOptionsChanges(projectOptions);
        changes.emplace_back("Recursive and Include file history", [&projectOptions] {
            Click(projectOptions.RecursiveBox());
            Click(projectOptions.IncludeFilesBox());
        });
        ExpectLayoutAfterEach(projectOptions, "ProjectHistoryOptions", changes);
    }
    {
        CDialogHistoryDetails details(frame, window->ShownEntries(), 0, "$/P/a.txt", nullptr);
        ExpectPicture(details, "HistoryDetails");
        ExpectLayoutAfterEach(
            details, "HistoryDetails",
            {{"Previous", [&details] { test::PressButton(details.PreviousButton()); }},
             {"Next", [&details] { test::PressButton(details.NextButton()); }}});
        // While the comparison runs the dialog is locked and Close reads "Cancel".
        bool comparedLocked = false;
        CDialogFileDifference* shown = nullptr;
        CDialogFileDifference difference(
            frame, "$/P/a.txt", "/home/user/work/P/a.txt",
            [&](const std::string&) {
                comparedLocked = shown->CloseButton()->GetLabel() == "Cancel";
                test::ExpectLayoutHoldsWhenReady(*shown, "FileDifference while comparing");
                return 0;
            },
            {});
        shown = &difference;
        ExpectPicture(difference, "FileDifference");
        ExpectLayoutAfterEach(
            difference, "FileDifference",
            {{"OK", [&difference] { test::PressButton(difference.OkButton()); }}});
        EXPECT_TRUE(comparedLocked);
        CDialogProjectDifference setup(frame, test::ControllerOf(frame), test::ViewsOf(frame));
        setup.SetOptions(true, "$/P", false, "/home/user/work/P");
        ExpectPicture(setup, "ProjectDifference");
        ExpectLayoutAfterEach(
            setup, "ProjectDifference",
            {{"compare a folder", [&setup] { Click(setup.CompareFolderRadio()); }},
             {"to a project", [&setup] { Click(setup.ToProjectRadio()); }},
             {"compare a project", [&setup] { Click(setup.CompareProjectRadio()); }},
             {"to a folder", [&setup] { Click(setup.ToFolderRadio()); }},
             {"same files shown", [&setup] { Click(setup.ShowSameBox()); }}});
    }
}

}  // namespace
}  // namespace qst
