// The item dialogs through their controls against the test server, opened by the main
// frame's commands: Create Project, Rename, Label and Delete of a project in the tree;
// Rename, Label, Branch and Delete of files in the list; Add File's comment and Add Folder;
// and their gallery pictures.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "client/foundation/ClientSettings.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/dialogs/PropertyDialogs.h"
#include "explorer/dialogs/SortListCtrl.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/Folders.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ContextMenuChoice.h"
#include "tests/gui/DialogMargins.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ViewsTestFixture.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// $/P lists four files, because s.txt is a share of $/Q/s.txt and the other three are its own. The
// branch test needs that shared file, and the name lists that remain after deletes and moves are
// worked out from these four, so a file added here changes those expectations.
constexpr char kFixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {
    "projects": ["$/P", "$/Q"],
    "files": {"$/P/a.txt": "a\n", "$/P/b.txt": "b\n", "$/P/c.txt": "c\n", "$/Q/s.txt": "s\n"},
    "shares": {"$/P/s.txt": "$/Q/s.txt"}}}})";

// The helpers build on one another. LogInTo gives a filled frame, ShowProject and SelectFiles
// decide what a command will act on, and RunWith starts the command and drives its dialog. A test
// then compares the cache, the server's log and the Output pane, which can disagree if one of them
// is not updated.
class CItemDialogsTest : public test::CViewsTest {
protected:
    void LogInTo(const char* fixture) {
        LogIn(fixture);
        // A fatal assertion leaves only the function it stands in, so a failed LogIn returns here
        // as if nothing had happened. Without this check the tree and the views would be filled
        // with no login behind them.
        if (HasFatalFailure()) {
            return;
        }
        RefreshWholeTree();
        frame->FillViewsAfterLogin();
    }

    // The settings' file-type groups replaced by these (name, patterns).
    static void UseFileTypeGroups(const std::vector<std::pair<std::string, std::string>>& groups) {
        CClientSettings settings;
        std::string message;
        // The change starts from the loaded settings and replaces the groups alone, so that saving
        // keeps the other options. The order given becomes the order of the dialogs' type choice:
        // with "All Files" first and "Text" second, index 1 is Text. Call it before the dialog
        // under test is opened.
        settings = CClientSettings::Loaded();
        settings.RemoveAllFileTypeGroups();
        for (const auto& [name, patterns] : groups) {
            settings.SetFileTypeGroup(name, patterns);
        }
        // Saving reports success as 1, not 0 as the engine's calls do; the text it fills in on
        // failure goes into the test's output.
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    }

    // Shows the project in both views with the tree or the list active.
    void ShowProject(const std::string& project, bool listActive) {
        // The project is made current before the views are filled, and the active view is chosen
        // last. That view decides the target of Rename, Label, Move and Delete: with the list
        // active they take the selected files, with the tree active the current project.
        cache().SetCurrentProject(project);
        frame->FillTreeAt(project, true);
        frame->RefillFileList();
        test::WorkIn(*frame, listActive);
    }
    void SelectFiles(const std::vector<std::string>& names) {
        // Each row is set, to selected or not selected, so a selection left by an earlier step
        // does not survive. A name that is not listed is passed over silently; the commands' own
        // expectations have to show that. Names are compared in the list's own bytes, for example
        // "caf\xE9.txt".
        for (int row = 0; row < list().GetItemCount(); ++row) {
            const std::string name = list().CellText(row, kFileListNameColumn);
            list().SelectRow(row, std::find(names.begin(), names.end(), name) != names.end());
        }
    }

    // Runs a command whose item dialog of type Dialog is filled and confirmed by act; message
    // boxes are answered with boxAnswer. The titles of what was shown.
    template <typename Dialog>
    std::vector<std::string> RunWith(int command, std::function<void(Dialog&)> act,
                                     int boxAnswer = wxID_OK) {
        bool opened = false;
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            // Dialogs of the wanted type are let through to run for real, while any other modal
            // window gets the fixed answer without being shown. A refusal raised while act is
            // running comes back through this same hook, which is why its title is counted too.
            if (auto* item = dynamic_cast<Dialog*>(&dialog)) {
                opened = true;
                // At this point the dialog has not started its modal loop, so act is queued to run
                // inside it. It is captured by value because it runs after this lambda has
                // returned. act has to end the dialog, by a button or EndModal, or the command
                // below never returns.
                item->CallAfter([item, act] { act(*item); });
                return wxID_NONE;
            }
            return boxAnswer;
        });
        EXPECT_TRUE(frame->IsCommandEnabled(command)) << command;
        test::ChooseCommand(*frame, command);
        // The expectations inside act run only if the dialog appeared. Without this check a
        // command that opened nothing would pass with none of them tried.
        EXPECT_TRUE(opened) << command;
        return hook.titles;
    }

    bool Logged(const std::vector<std::string>& texts) {
        // The event text is put in front of the given ones so that the match is a request and not
        // some other log entry. One match is enough, so the texts should be particular to the step
        // being tested, such as a comment typed nowhere else.
        std::vector<std::string> all = {"\"event\": \"request\""};
        all.insert(all.end(), texts.begin(), texts.end());
        return !server->FindLogLines(all).empty();
    }
    std::string OutputText() const {
        return frame->GetOutputView()->GetRichEditCtrl()->GetValue().utf8_string();
    }
    // How many of the Output pane's lines are the line given.
    std::size_t OutputLinesEqualTo(const std::string& line) const {
        // Whole lines are compared and counted, so a report printed twice gives 2 where a plain
        // search of the text would still succeed. The line given must be complete, with its dots:
        // "Sharing project $/Q..." does not match a longer line that begins with it.
        std::size_t count = 0;
        std::istringstream lines(OutputText());
        for (std::string shown; std::getline(lines, shown);) {
            count += shown == line ? 1 : 0;
        }
        return count;
    }
};

TEST_F(CItemDialogsTest, AProjectCreatedRenamedLabelledAndDeletedFromTheTree) {
    LogInTo(kFixture);
    // The tree is active at the root, so the new project goes directly below it: the name "New"
    // has to become "$/New".
    ShowProject("$/", false);

    // A refused name keeps the dialog open with its message; a good one creates the project.
    std::vector<std::string> shown =
        RunWith<CDialogCreateProject>(cmd::kCreateProject, [](CDialogCreateProject& dialog) {
            EXPECT_FALSE(dialog.OkButton()->IsEnabled());
            dialog.NameEdit()->SetValue("a/b");
            // OK is enabled as soon as there is text, even text that will be refused. The slash is
            // looked at when the button is pressed, so both steps need their own check.
            EXPECT_TRUE(dialog.OkButton()->IsEnabled());
            test::PressButton(dialog.OkButton());
            // The press handles the refusal's message box before it returns, since the hook
            // answers it at once. IsModal therefore tells here whether the dialog outlived the
            // refusal.
            EXPECT_TRUE(dialog.IsModal());
            // The blanks around the name are dropped before the project is created; the cache is
            // asked for "$/New" below, not for a name with spaces.
            dialog.NameEdit()->SetValue("  New ");
            dialog.CommentEdit()->SetValue("made here");
            test::PressButton(dialog.OkButton());
        });
    EXPECT_EQ(shown.size(), 2u) << "the dialog and the refusal";
    EXPECT_TRUE(cache().HasProject("$/New"));
    EXPECT_TRUE(Logged({"made here"}));

    // Rename in the tree: the current project follows the new name.
    ShowProject("$/New", false);
    RunWith<CDialogRename>(cmd::kRename, [](CDialogRename& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Rename  New");
        EXPECT_EQ(dialog.NameEdit()->GetValue(), "New");
        dialog.NameEdit()->SetValue("Renamed");
        test::PressButton(dialog.OkButton());
    });
    // The old name is checked as well as the new one, since a rename that left the old entry in
    // the cache would otherwise pass.
    EXPECT_FALSE(cache().HasProject("$/New"));
    EXPECT_TRUE(cache().HasProject("$/Renamed"));
    EXPECT_EQ(cache().GetCurrentProject(), "$/Renamed");

    // Label the project; OK waits for a label and the edit takes 31 characters.
    RunWith<CDialogLabel>(cmd::kLabel, [](CDialogLabel& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Label $/Renamed");
        EXPECT_FALSE(dialog.OkButton()->IsEnabled());
        dialog.LabelEdit()->SetValue("Release 1");
        dialog.CommentEdit()->SetValue("first cut");
        test::PressButton(dialog.OkButton());
    });
    // Status 0 is asked for together with the label and the comment, so a request that was sent
    // but rejected by the server does not count.
    EXPECT_TRUE(Logged({"Release 1", "first cut", "\"status\": 0"}));

    // Delete offers the current project; a No leaves everything, a Yes deletes it and the
    // views move to its parent.
    RunWith<CDialogDelete>(
        cmd::kDelete,
        [](CDialogDelete& dialog) {
            EXPECT_EQ(dialog.ItemEdit()->GetValue(), "$/Renamed");
            // The question that follows is answered with wxID_NO, passed to RunWith below. After a
            // No the dialog stays open, so it must be closed by its own button for the command to
            // return.
            test::PressButton(dialog.OkButton());
            EXPECT_TRUE(dialog.IsModal());
            test::PressButton(dialog.CloseButton());
        },
        wxID_NO);
    EXPECT_TRUE(cache().HasProject("$/Renamed"));
    // The same command runs again with Yes as the answer. Now the delete goes through and the
    // dialog ends by itself, so no Close is pressed.
    RunWith<CDialogDelete>(
        cmd::kDelete, [](CDialogDelete& dialog) { test::PressButton(dialog.OkButton()); },
        wxID_YES);
    EXPECT_FALSE(cache().HasProject("$/Renamed"));
    EXPECT_EQ(cache().GetCurrentProject(), "$/");
    // After five commands, one of them abandoned, the controller must be idle again; an operation
    // still marked as running here would mean one of them did not finish properly.
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
}

TEST_F(CItemDialogsTest, FilesRenamedLabelledBranchedAndDeletedFromTheList) {
    LogInTo(kFixture);
    ShowProject("$/P", true);

    // Rename: a name ending in one dot is refused and the dialog stays; then the rename.
    SelectFiles({"a.txt"});
    std::vector<std::string> shown =
        RunWith<CDialogRename>(cmd::kRename, [](CDialogRename& dialog) {
            EXPECT_EQ(dialog.NameEdit()->GetValue(), "a.txt");
            // The name is refused for its final dot although no such file exists. The dialog keeps
            // running, so the second name is typed into the same window and no new Rename is
            // started.
            dialog.NameEdit()->SetValue("b.");
            test::PressButton(dialog.OkButton());
            EXPECT_TRUE(dialog.IsModal());
            dialog.NameEdit()->SetValue("a2.txt");
            test::PressButton(dialog.OkButton());
        });
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(cache().HasItemByPath("$/P/a2.txt"));
    EXPECT_FALSE(cache().HasItemByPath("$/P/a.txt"));
    // The cache and the list control are separate, so a correct cache does not prove that the list
    // was refilled after the rename. Both are checked.
    const std::vector<std::string> names = ListNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "a2.txt"), names.end());

    // Label two files with one request run.
    SelectFiles({"a2.txt", "b.txt"});
    RunWith<CDialogLabel>(cmd::kLabel, [](CDialogLabel& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Label Multiple");
        // A 32nd character typed has no effect.
        dialog.LabelEdit()->WriteText(std::string(31, 'L'));
        dialog.LabelEdit()->WriteText("M");
        EXPECT_EQ(dialog.LabelEdit()->GetValue(), std::string(31, 'L'));
        dialog.LabelEdit()->SetValue("Both");
        test::PressButton(dialog.OkButton());
    });
    // The label has to arrive for both files, so the log is searched once for each name, with the
    // label and a status of 0. A run that stopped after a2.txt would fail at the second search.
    EXPECT_TRUE(Logged({"Both", "a2.txt", "\"status\": 0"}));
    EXPECT_TRUE(Logged({"Both", "b.txt", "\"status\": 0"}));

    // Branch the shared file: it is no longer shared.
    SelectFiles({"s.txt", "c.txt"});
    // The file must be shared before the branch, or finding it unshared afterwards would prove
    // nothing. The state is read from the icon code in the cache, which the branch has to update.
    ASSERT_TRUE(IsSharedFileStateCode(
        test::ControllerOf(frame).Cache().GetItemByPath("$/P/s.txt").iconCode));
    RunWith<CDialogBranch>(cmd::kBranch, [](CDialogBranch& dialog) {
        dialog.CommentEdit()->SetValue("on its own");
        test::PressButton(dialog.OkButton());
    });
    EXPECT_FALSE(IsSharedFileStateCode(
        test::ControllerOf(frame).Cache().GetItemByPath("$/P/s.txt").iconCode))
        << OutputText();

    // Delete two files: their quoted names, and the files gone from the cache and the list.
    SelectFiles({"b.txt", "c.txt"});
    RunWith<CDialogDelete>(
        cmd::kDelete,
        [](CDialogDelete& dialog) {
            // Several files are shown in one field, each in its own quotes and separated by a
            // blank, in the list's order.
            EXPECT_EQ(dialog.ItemEdit()->GetValue(), "\"b.txt\" \"c.txt\"");
            test::PressButton(dialog.OkButton());
        },
        wxID_YES);
    EXPECT_FALSE(cache().HasItemByPath("$/P/b.txt"));
    EXPECT_FALSE(cache().HasItemByPath("$/P/c.txt"));
    // What is left of the four files: a.txt under its new name, and s.txt, which was branched and
    // stays. b.txt and c.txt were deleted.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"a2.txt", "s.txt"}));
}

// There is no login here. These two dialogs only collect values, so they are built directly, run
// with ShowModal and read through their getters afterwards, with no command and no server request
// involved.
TEST_F(CItemDialogsTest, AddCommentAndAddFolderCollectTheirValues) {
    {
        // The dialog gets a file name and a project path, and the label next to the comment shows
        // the path. The two differ here, b.txt and a.txt, so that a mix-up of the arguments would
        // show in the label.
        CDialogAddFileComment dialog(frame, "b.txt", "$/P/a.txt", false);
        EXPECT_EQ(dialog.GetTitle(), "Add Files");
        EXPECT_EQ(dialog.CommentLabel()->GetLabel(), "Co&mment\t$/P/a.txt");
        EXPECT_EQ(dialog.FileTypeBox()->GetSelection(), 0);
        std::vector<std::string> boxes;
        bool refusedStaysOpen = false;
        test::CModalAnswerer hook([&](wxDialog& shown) {
            auto* add = dynamic_cast<CDialogAddFileComment*>(&shown);
            if (add == nullptr) {
                boxes.push_back(test::StaticTextsOf(shown, ""));
                return wxID_OK;
            }
            // Both presses happen within one run of the dialog. The flag is captured by reference
            // and stays valid, because the queued call runs inside the ShowModal below, while this
            // block's variables still exist.
            add->CallAfter([add, &refusedStaysOpen] {
                // More than a request carries: refused whole, the dialog stays open.
                add->CommentEdit()->SetValue(std::string(5000, 'c'));
                add->StoreOnlyLatestBox()->SetValue(true);
                // The choice starts at index 0; index 2 has to come back from GetFileType as
                // AddedFileType::text. The enumeration and the order of the entries must stay in
                // step for this to hold.
                add->FileTypeBox()->SetSelection(2);
                test::PressButton(add->FindWindow(wxID_OK));
                refusedStaysOpen =
                    add->IsModal() && add->CommentEdit()->GetValue() == std::string(5000, 'c');
                add->CommentEdit()->SetValue(std::string(4096, 'c'));
                test::PressButton(add->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        });
        ASSERT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(refusedStaysOpen);
        // Exactly one box: the first press is refused and the second raises nothing. The message
        // names the size that was tried, 5000 bytes.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("5000 bytes"), std::string::npos) << boxes[0];
        EXPECT_EQ(dialog.GetComment().size(), 4096u);
        EXPECT_EQ(dialog.GetComment(), std::string(4096, 'c'));
        EXPECT_TRUE(dialog.GetStoreOnlyLatest());
        EXPECT_EQ(dialog.GetFileType(), AddedFileType::text);
    }
    {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        // Saved before the dialog is built, because the dialog takes the first state of its
        // Recursive box from the settings.
        settings.SetRecursive(1);
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
        // The folder is never created, since the dialog works from its path alone. The last part,
        // "src", is put below the project "$/" and gives the target "$/src", seen in the label and
        // in GetTargetProject.
        CDialogAddFolder dialog(frame, work.Path() + "/src", "$/", false);
        EXPECT_EQ(dialog.GetTitle(), "Add Folder " + work.Path() + "/src");
        EXPECT_EQ(dialog.CommentLabel()->GetLabel(), "Co&mment   $/src");
        EXPECT_TRUE(dialog.RecursiveBox()->GetValue());
        test::CModalAnswerer hook([](wxDialog& shown) {
            auto& add = static_cast<CDialogAddFolder&>(shown);
            add.CallAfter([&add] {
                add.RecursiveBox()->SetValue(false);
                add.CommentEdit()->SetValue("folder");
                test::PressButton(add.FindWindow(wxID_OK));
            });
            return wxID_NONE;
        });
        ASSERT_EQ(dialog.ShowModal(), wxID_OK);
        // The setting was 1 and the box was cleared in the dialog, so a false here shows that the
        // user's choice is returned and not the stored option.
        EXPECT_FALSE(dialog.GetRecursive());
        EXPECT_EQ(dialog.GetComment(), "folder");
        EXPECT_EQ(dialog.GetTargetProject(), "$/src");
    }
}

// Set Working Folder, from the project's menu: while the project has no working folder it
// opens at the home folder; a folder files cannot be written into is refused with the
// reason, and the dialog stays.
TEST_F(CItemDialogsTest, SetWorkingFolderOpensAtHomeAndRefusesAFolderItCannotWrite) {
    LogInTo(kFixture);
    ShowProject("$/P", false);
    ASSERT_EQ(cache().GetWorkingFolder("$/P"), "");
    std::string openedAt;
    bool stayed = false;
    std::vector<std::string> boxes;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* set = dynamic_cast<CDialogSetWorkingFolder*>(&dialog)) {
            set->CallAfter([&, set] {
                openedAt = set->NameEdit()->GetValue().utf8_string();
                // sysfs takes no new files from anyone.
                set->NameEdit()->SetValue("/sys");
                test::PressButton(set->OkButton());
                stayed = set->IsModal();
                // A refusal leaves the dialog open, so it has to be ended by hand; otherwise the
                // menu choice below would never return. What must be known about it, the first
                // value and whether it stayed, is copied out beforehand and checked after it has
                // closed.
                set->EndModal(wxID_CANCEL);
            });
            return wxID_NONE;
        }
        std::string text = test::StaticTextsOf(dialog, " ");
        // Line breaks become blanks so that the sentence is found wherever the message box
        // happened to wrap it.
        std::replace(text.begin(), text.end(), '\n', ' ');
        boxes.push_back(text);
        return wxID_OK;
    });
    ASSERT_TRUE(test::ChooseFromProjectTreeMenu(*frame, "Set Working Folder..."));
    EXPECT_EQ(openedAt, platform::HomeFolder());
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The folder /sys cannot be written: "), std::string::npos) << boxes[0];
    // A refused folder must not be stored, so the project still has no working folder.
    EXPECT_EQ(cache().GetWorkingFolder("$/P"), "");
}

TEST_F(CItemDialogsTest, SetWorkingFolderCreatesAndStoresTheFolder) {
    LogInTo(kFixture);
    ShowProject("$/P", false);
    const std::string folder = work.Path() + "/wf";
    // A missing folder is offered for creation; No keeps the dialog open, Yes makes it.
    std::vector<std::string> shown = RunWith<CDialogSetWorkingFolder>(
        cmd::kSetWorkingFolder,
        [folder](CDialogSetWorkingFolder& dialog) {
            dialog.NameEdit()->SetValue(folder);
            // The handler is called directly. It asks whether to create the folder, the hook
            // answers No, and when it returns neither the disk nor the dialog may have changed.
            // Cancelling then leaves the project without a working folder for the second run.
            dialog.OnOk();
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_FALSE(std::filesystem::exists(folder));
            dialog.EndModal(wxID_CANCEL);
        },
        wxID_NO);
    EXPECT_EQ(cache().GetWorkingFolder("$/P"), "");
    RunWith<CDialogSetWorkingFolder>(
        cmd::kSetWorkingFolder,
        [folder](CDialogSetWorkingFolder& dialog) {
            // The trailing slash is typed on purpose. The path is stored without it, as the
            // comparison with the plain folder below shows, so the same folder does not get two
            // spellings.
            dialog.NameEdit()->SetValue(folder + "/");
            test::PressButton(dialog.OkButton());
        },
        wxID_YES);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(cache().GetWorkingFolder("$/P"), folder);

    // The dialog opens at the stored folder; New Folder makes a folder below it and a name
    // relative to it completes it.
    bool opened = false;
    // RunWith drives a single dialog type, and here New Folder opens on top of Set Working Folder.
    // This hook therefore queues a different action for each of the two.
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* set = dynamic_cast<CDialogSetWorkingFolder*>(&dialog)) {
            opened = true;
            set->CallAfter([set, folder] {
                EXPECT_EQ(set->NameEdit()->GetValue().utf8_string(), folder);
                EXPECT_EQ(set->FolderLabel()->GetLabel().utf8_string(), folder);
                // New Folder runs as a nested modal dialog, and the second branch of the hook
                // fills it in. The call returns when that dialog is closed, so the next line can
                // look for the directory at once. The name typed there is "  made ", and the
                // directory is called "made" without the blanks.
                set->OnNewFolder();
                EXPECT_TRUE(std::filesystem::is_directory(folder + "/made"));
                // A name without a leading slash is joined to the folder in the label: "made" with
                // the label at the folder gives the folder's "/made", which is what gets stored.
                // The label is set explicitly so that the base of the join does not depend on what
                // New Folder left there.
                set->NameEdit()->SetValue("made");
                set->FolderLabel()->SetLabel(folder);
                set->OnOk();
            });
            return wxID_NONE;
        }
        if (auto* name = dynamic_cast<CDialogNewFolder*>(&dialog)) {
            name->CallAfter([name] {
                name->NameEdit()->SetValue("  made ");
                test::PressButton(name->OkButton());
            });
            return wxID_NONE;
        }
        return wxID_OK;
    });
    test::ChooseCommand(*frame, cmd::kSetWorkingFolder);
    EXPECT_TRUE(opened);
    EXPECT_EQ(cache().GetWorkingFolder("$/P"), folder + "/made");
}

TEST_F(CItemDialogsTest, AProjectDraggedOntoAnotherIsSharedUnderTheNameGiven) {
    LogInTo(kFixture);
    ShowProject("$/", false);
    bool asked = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* share = dynamic_cast<CDialogShareNewName*>(&dialog)) {
            asked = true;
            share->CallAfter([share] {
                // The field starts with the last part of the dragged project's path. The name
                // finally given, "  Q2 ", loses its blanks and goes below the drop target, which
                // makes "$/P/Q2".
                EXPECT_EQ(share->NameEdit()->GetValue(), "Q");
                // An empty name is refused and the dialog stays.
                share->NameEdit()->SetValue("   ");
                test::PressButton(share->FindWindow(wxID_OK));
                EXPECT_TRUE(share->IsModal());
                share->NameEdit()->SetValue("  Q2 ");
                share->RecursiveBox()->SetValue(false);
                share->CommentEdit()->SetValue("shared by drag");
                test::PressButton(share->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        return wxID_OK;
    });
    // The first path is the project dragged, the second the one it is dropped on, and 0 means
    // success. The call returns after the dialog for the new name has closed, so the results can
    // be checked directly.
    EXPECT_EQ(frame->GetProjectTreeView()->GetTreeCtrl()->DropProjectOn("$/Q", "$/P"), 0)
        << OutputText();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(cache().HasProject("$/P/Q2"));
    EXPECT_TRUE(Logged({"shared by drag"}));
    // One request, one report.
    EXPECT_EQ(OutputLinesEqualTo("Sharing project $/Q..."), 1u) << OutputText();
}

TEST_F(CItemDialogsTest, FilesAndTheCurrentProjectMovedThroughTheTree) {
    LogInTo(kFixture);
    ShowProject("$/P", true);
    SelectFiles({"b.txt", "c.txt"});
    RunWith<CDialogMove>(cmd::kMove, [this](CDialogMove& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Move  Multiple");
        // Nothing is a valid destination when the dialog opens. OK then has to follow the tree's
        // selection, staying disabled for $/P and $/ and becoming enabled at $/Q.
        EXPECT_FALSE(dialog.OkButton()->IsEnabled());
        // Its own project and its parent are no destination.
        dialog.Tree()->SelectProject(cache(), "$/P");
        EXPECT_FALSE(dialog.OkButton()->IsEnabled());
        dialog.Tree()->SelectProject(cache(), "$/");
        EXPECT_FALSE(dialog.OkButton()->IsEnabled());
        dialog.Tree()->SelectProject(cache(), "$/Q");
        EXPECT_EQ(dialog.Destination(), "$/Q");
        EXPECT_TRUE(dialog.OkButton()->IsEnabled());
        test::PressButton(dialog.OkButton());
        // If the move failed the dialog would stay open and the test would hang instead of
        // reporting. Ending it here lets the expectations that follow show what went wrong.
        if (dialog.IsModal()) {
            dialog.EndModal(wxID_CANCEL);
        }
    });
    EXPECT_FALSE(cache().HasItemByPath("$/P/b.txt"));
    // The destination is read again when next shown.
    EXPECT_FALSE(cache().IsProjectTreeLoaded("$/Q"));
    EXPECT_TRUE(Logged({"b.txt", "$/Q", "\"status\": 0"})) << OutputText();
    EXPECT_TRUE(Logged({"c.txt", "$/Q", "\"status\": 0"}));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.txt", "s.txt"}));

    // The tree active: the current project goes below the destination. "Every time" reads
    // the chosen project again, and the setting is never written meanwhile.
    test::SetAutoRefreshOption(1);
    ShowProject("$/P", false);
    RunWith<CDialogMove>(cmd::kMove, [this](CDialogMove& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Move  $/P");
        // Selecting a project in the tree should cause a request under this option, so the number
        // of log lines before and after is compared. The stored option is read while the dialog is
        // still open, since a temporary change that was put back later could not be seen
        // afterwards.
        const std::size_t before = server->LogLines().size();
        dialog.Tree()->SelectProject(cache(), "$/Q");
        EXPECT_GT(server->LogLines().size(), before);
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        EXPECT_EQ(settings.GetAutoRefreshOption(), 1);
        test::PressButton(dialog.OkButton());
    });
    // The moved project keeps its name below the destination, "$/Q/P". The current project becomes
    // the destination, because the old path "$/P" no longer exists.
    EXPECT_TRUE(cache().HasProject("$/Q/P"));
    EXPECT_FALSE(cache().HasProject("$/P"));
    EXPECT_EQ(cache().GetCurrentProject(), "$/Q");
}

TEST_F(CItemDialogsTest, FilePropertiesShowWhatTheServerSaid) {
    // d.txt is held twice: admin has version 1, and bob has version 2, checked out through the
    // share in $/Q. That takes both the share and the multiple_checkouts switch. The differing
    // versions, comments and projects let the test see which check-out is on display. e.txt is
    // held by nobody.
    LogInTo(R"({"users": {"admin": "admin", "bob": "b"},
      "databases": {"Main": {
        "projects": ["$/P", "$/Q"],
        "files": {"$/P/d.txt": {"versions": [{"text": "d1"}, {"text": "d22", "comment": "second"}],
                                "checkouts": [{"user": "admin", "comment": "mine", "version": 1},
                                              {"user": "bob", "comment": "his", "version": 2,
                                               "project": "$/Q"}]},
                  "$/P/e.txt": "e"},
        "shares": {"$/Q/d.txt": "$/P/d.txt"},
        "multiple_checkouts": true}}})");
    // Reading and showing are separate steps: LoadFileProperties fills this structure from the
    // server, and the dialog is then built from it. Two dialogs can thus be made for two files
    // without going through the command.
    FilePropertiesData read;
    ASSERT_TRUE(
        LoadFileProperties(test::ControllerOf(frame), test::ViewsOf(frame), "$/P/d.txt", read))
        << OutputText();
    CDialogFileProperties dialog(frame, read, "$/q");
    EXPECT_EQ(dialog.GetTitle(), "Properties of $/P/d.txt");
    ASSERT_EQ(dialog.UsersList()->GetCount(), 2u);
    EXPECT_EQ(dialog.UsersList()->GetString(1), "bob");
    // The first user's check-out is shown from the start, before anything is selected by the test:
    // admin's version 1.
    EXPECT_EQ(dialog.CheckOutVersionText()->GetLabel(), "1");
    EXPECT_FALSE(dialog.NotCheckedOutText()->IsShown());
    dialog.UsersList()->SetSelection(1);
    // Setting a list's selection in code sends no event, so the handler's work is called by hand.
    // Both lines are needed to reach the state a user gets by clicking on bob.
    dialog.ShowCheckOut(1);
    EXPECT_EQ(dialog.CheckOutVersionText()->GetLabel(), "2");
    EXPECT_EQ(dialog.CheckOutProjectText()->FullText(), "$/Q");
    EXPECT_EQ(dialog.CheckOutCommentEdit()->GetValue(), "his");
    // The current project is preselected among the sharing projects, whatever its case.
    ASSERT_GE(dialog.SharingList()->GetSelection(), 0);
    EXPECT_EQ(dialog.SharingList()->GetStringSelection(), "$/Q");

    FilePropertiesData plain;
    ASSERT_TRUE(
        LoadFileProperties(test::ControllerOf(frame), test::ViewsOf(frame), "$/P/e.txt", plain));
    CDialogFileProperties none(frame, plain, "$/P");
    EXPECT_TRUE(none.NotCheckedOutText()->IsShown());
    EXPECT_FALSE(none.UsersList()->IsShown());

    // Every tab pictured as the user opens it, and the status of a file nobody holds.
    dialog.Tabs()->SetSelection(0);
    // Shown without a modal loop, so the test keeps control and can change tabs between the
    // pictures. Pictures taken after a tab change on a window already shown are marked
    // afterChange; the first one of the dialog is not.
    dialog.Show();
    test::ExpectGalleryPicture(dialog, "FileProperties");
    test::ExpectDialogMargins(dialog, "FileProperties");
    dialog.Tabs()->SetSelection(1);
    test::ExpectGalleryPicture(dialog, "FilePropertiesCheckOutStatus",
                               test::GalleryShot::afterChange);
    // The users' list keeps the page's margin above it, as the other pages' first rows do.
    EXPECT_GE(dialog.UsersList()->GetPosition().y, test::kDialogMargin);
    dialog.Tabs()->SetSelection(2);
    test::ExpectGalleryPicture(dialog, "FilePropertiesLinks", test::GalleryShot::afterChange);
    dialog.Hide();
    none.Show();
    none.Tabs()->SetSelection(1);
    test::ExpectGalleryPicture(none, "FilePropertiesNotCheckedOut", test::GalleryShot::afterChange);
    none.Hide();
}

TEST_F(CItemDialogsTest, ProjectPropertiesRecoverAndPurgeTheirEntries) {
    // Both kinds of deleted entry are present, a file and a sub-project, next to a file and a
    // project that are still in use. The last two must not turn up among the entries.
    LogInTo(R"({"users": {"admin": "admin"},
      "databases": {"Main": {
        "projects": ["$/P/Gone", "$/P/Kept"],
        "files": {"$/P/old.txt": "old", "$/P/a.txt": "a"},
        "deleted": ["$/P/old.txt", "$/P/Gone"]}}})");
    ShowProject("$/P", false);
    bool opened = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        auto* properties = dynamic_cast<CDialogProjectProperties*>(&dialog);
        if (properties == nullptr) {
            return wxID_YES;  // the purge question
        }
        opened = true;
        properties->CallAfter([this, properties] {
            EXPECT_EQ(properties->GetTitle(), "Properties of $/P");
            // A deleted project is listed with a "$" in front of its name and comes before the
            // files, so "Gone" appears as "$Gone" at index 0 and old.txt at index 1.
            EXPECT_EQ(properties->Entries(), (std::vector<std::string>{"$Gone", "old.txt"}));
            properties->Tabs()->SetSelection(1);
            test::ExpectLayoutHoldsWhenReady(*properties, "Deleted Items");
            // Recover the project: it is back in the cache, the file's entry stays.
            properties->DeletedList()->DeselectAll();
            properties->DeletedList()->SetSelection(0);
            properties->OnRecover();
            EXPECT_EQ(properties->Entries(), (std::vector<std::string>{"old.txt"}));
            EXPECT_TRUE(cache().HasProject("$/P/Gone"));
            test::ExpectLayoutHoldsWhenReady(*properties, "Deleted Items after a recover");
            // Purge the file: nothing is left, and the buttons go.
            properties->DeletedList()->SetSelection(0);
            properties->OnPurge();
            // The page must react to its last entry going. The explanatory text appears and
            // Recover is disabled, since there is nothing left for it to work on.
            EXPECT_TRUE(properties->Entries().empty());
            EXPECT_TRUE(properties->NoDeletedItemsText()->IsShown());
            EXPECT_FALSE(properties->RecoverButton()->IsEnabled());
            test::ExpectLayoutHoldsWhenReady(*properties, "Deleted Items with none left");
            properties->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    });
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kProperties));
    test::ChooseCommand(*frame, cmd::kProperties);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Logged({"old.txt", "\"status\": 0"}));
}

TEST_F(CItemDialogsTest, SelectProjectReadsOnlyWhatWasNeverRead) {
    LogInTo(R"({"users": {"admin": "admin"},
      "databases": {"Main": {"projects": ["$/A/B/C", "$/D"]}}})");
    // Set before the dialog is built, because the dialog takes its first selection from it.
    cache().SetCurrentProject("$/A");
    CDialogSelectProject dialog(frame, test::ControllerOf(frame), test::ViewsOf(frame));
    EXPECT_EQ(dialog.GetTitle(), "Please select a project");
    EXPECT_EQ(test::StaticTextsOf(dialog, "|"), "SourceSafe project to use:|");
    // It opens at the explorer's current project, named in the field as in the tree.
    ASSERT_TRUE(dialog.Tree()->GetSelection().IsOk());
    EXPECT_EQ(dialog.Tree()->ProjectPathOf(dialog.Tree()->GetSelection()), "$/A");
    EXPECT_EQ(dialog.PathEdit()->GetValue(), "$/A");
    // Everything read and marked so: selecting asks the server nothing.
    std::string message;
    // The whole tree is read through the controller, and Run hands back the engine's result, 0 for
    // success. From here on the projects carry the loaded mark, which is what the dialog looks at
    // when deciding whether to ask the server.
    ASSERT_EQ(test::ControllerOf(frame).Run([&](IEngineCalls&) {
        bool cancelled = false;
        return test::EngineOf(frame).RefreshProjectFully("$/", cancelled, message);
    }),
              0)
        << message;
    // One count serves both checks. Selecting $/A/B has to leave it unchanged, so any rise after
    // selecting $/D comes from $/D alone.
    const std::size_t before = server->LogLines().size();
    dialog.Tree()->SelectProject(cache(), "$/A/B");
    EXPECT_EQ(dialog.PathEdit()->GetValue(), "$/A/B");
    EXPECT_EQ(server->LogLines().size(), before);
    // A project never read is read when selected.
    cache().ClearProjectTreeLoaded("$/D");
    ASSERT_FALSE(cache().IsProjectTreeLoaded("$/D"));
    dialog.Tree()->SelectProject(cache(), "$/D");
    EXPECT_EQ(dialog.PathEdit()->GetValue(), "$/D");
    EXPECT_GT(server->LogLines().size(), before);
    // The read is finished by the time the selection returns, so OK can be pressed straight away
    // in the modal run that follows.
    EXPECT_FALSE(dialog.IsFetching());
    EXPECT_TRUE(dialog.OkButton()->IsEnabled());
    test::CModalAnswerer hook([](wxDialog& shown) {
        shown.CallAfter([&shown] { test::PressButton(shown.FindWindow(wxID_OK)); });
        return wxID_NONE;
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetSelectedProject(), "$/D");
}

std::vector<std::string> ListedFiles(const CDialogAddFile& dialog) {
    std::vector<std::string> names;
    for (int row = 0; row < dialog.FileList()->GetItemCount(); ++row) {
        names.push_back(dialog.FileList()->GetItemText(row).utf8_string());
    }
    return names;
}

// Selects exactly the named rows, and then tells the dialog that the list had the focus last. The
// second part matters because setting rows in code moves no focus, and Add uses it to decide
// between the chosen files and the folder in the tree.
void SelectListed(CDialogAddFile& dialog, const std::vector<std::string>& names) {
    CAddFileListCtrl& files = *dialog.FileList();
    for (int row = 0; row < files.GetItemCount(); ++row) {
        const bool chosen = std::find(names.begin(), names.end(),
                                      files.GetItemText(row).utf8_string()) != names.end();
        // The last argument limits the change to the selected state, so a row's other states, such
        // as the focus, are left alone.
        files.SetItemState(row, chosen ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    dialog.SetListHadFocus(true);
}

TEST_F(CItemDialogsTest, AddFilesAddsFilesAndFoldersUntilClosed) {
    LogInTo(kFixture);
    ShowProject("$/P", false);
    // The second pattern ends in a semicolon on purpose: the choice has to show it as "Text
    // (*.txt)", without the empty pattern behind the semicolon.
    UseFileTypeGroups({{"All Files", "*.*"}, {"Text", "*.txt;"}});
    const std::string folder = work.Path() + "/add";
    std::filesystem::create_directories(folder + "/sub");
    // The names cover the cases of the list: two new files of different types, one the project
    // already holds, a source-control file, and one inside a sub-folder, which is used later to
    // add the folder itself.
    for (const char* name : {"new1.txt", "new2.cpp", "a.txt", "vssver.scc", "sub/inner.txt"}) {
        std::ofstream(folder + "/" + name) << name;
    }
    // 255 characters, the longest name the disk takes: "$/P/" and it are 259.
    const std::string longName(255, 'z');
    std::ofstream(folder + "/" + longName) << "long";

    std::vector<std::string> boxes;
    std::string comment = "two files";
    bool opened = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* add = dynamic_cast<CDialogAddFile*>(&dialog)) {
            opened = true;
            add->CallAfter([&, add] {
                EXPECT_EQ(add->GetTitle(), "Add Files to $/P");
                EXPECT_EQ(add->OkButton()->GetLabel(), "&Add");
                add->ShowFolder(folder);
                // Not the project's a.txt, the source-control file or the sub-folder.
                EXPECT_EQ(ListedFiles(*add),
                          (std::vector<std::string>{"new1.txt", "new2.cpp", longName}));
                ASSERT_EQ(add->FileTypeBox()->GetCount(), 2u);
                EXPECT_EQ(add->FileTypeBox()->GetString(1), "Text (*.txt)");
                add->FileTypeBox()->SetSelection(1);
                // SetSelection changes the choice without sending an event, so the one a user
                // would cause is built and processed by hand. The same event object is used again
                // for the way back to "All Files", with its index changed to 0.
                wxCommandEvent chosen(wxEVT_CHOICE, add->FileTypeBox()->GetId());
                chosen.SetInt(1);
                add->FileTypeBox()->GetEventHandler()->ProcessEvent(chosen);
                EXPECT_EQ(ListedFiles(*add), std::vector<std::string>{"new1.txt"});
                add->FileTypeBox()->SetSelection(0);
                chosen.SetInt(0);
                add->FileTypeBox()->GetEventHandler()->ProcessEvent(chosen);

                // One name too long stops the whole add, wherever it is in the selection.
                SelectListed(*add, {"new1.txt", longName});
                test::PressButton(add->OkButton());
                EXPECT_NE(
                    OutputText().find("Adding $/P/" + longName + " : the file path is too long."),
                    std::string::npos);
                // new1.txt comes first in the selection and would be fine on its own. Its absence
                // shows that the lengths are checked for the whole selection before the first file
                // is sent.
                EXPECT_FALSE(cache().HasItemByPath("$/P/new1.txt"));

                // Ctrl+A takes the whole list.
                add->SetListHadFocus(false);
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = 'A';
                key.m_controlDown = true;
                add->GetEventHandler()->ProcessEvent(key);
                // The three rows are new1.txt, new2.cpp and the long name; the failed attempt
                // before added none of them.
                EXPECT_EQ(add->FileList()->GetSelectedItemCount(), 3);
                EXPECT_TRUE(add->ListHadFocus());

                // A double click in the list adds what is selected.
                SelectListed(*add, {"new1.txt", "new2.cpp"});
                wxListEvent open(wxEVT_LIST_ITEM_ACTIVATED, add->FileList()->GetId());
                open.SetEventObject(add->FileList());
                add->FileList()->GetEventHandler()->ProcessEvent(open);
                EXPECT_TRUE(cache().HasItemByPath("$/P/new1.txt")) << OutputText();
                EXPECT_TRUE(cache().HasItemByPath("$/P/new2.cpp"));
                // The added files leave the list, because the project now holds them. The dialog
                // itself stays open for further adds.
                EXPECT_EQ(ListedFiles(*add), std::vector<std::string>{longName});
                EXPECT_TRUE(add->IsModal());

                // The focus last in the tree: the folder, whatever the list selects.
                add->ShowFolder(folder + "/sub");
                SelectListed(*add, {"inner.txt"});
                add->SetListHadFocus(false);
                // The comment is changed before the press. The hook's other branches hold it by
                // reference and read it when their dialog opens, so this add is logged under its
                // own text and can be told from the first.
                comment = "a folder";
                test::PressButton(add->OkButton());
                EXPECT_TRUE(cache().HasProject("$/P/sub")) << OutputText();

                // The earlier adds left their question about the working folder in the vector. It
                // is emptied so that the comparison below sees the root folder's refusal and
                // nothing else.
                boxes.clear();
                add->ShowFolder("/");
                add->SetListHadFocus(false);
                test::PressButton(add->OkButton());
                EXPECT_EQ(boxes, std::vector<std::string>{"You can not add the root folder:/"});
                // Add leaves the dialog open after successes and refusals alike, so the Close
                // button is what ends the command.
                test::PressButton(add->CloseButton());
            });
            return wxID_NONE;
        }
        if (auto* files = dynamic_cast<CDialogAddFileComment*>(&dialog)) {
            files->CallAfter([files, &comment] {
                files->CommentEdit()->SetValue(comment);
                test::PressButton(files->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        if (auto* added = dynamic_cast<CDialogAddFolder*>(&dialog)) {
            added->CallAfter([added, &comment] {
                // The target is the project of the dialog with the added folder's own name below
                // it: $/P and "sub".
                EXPECT_EQ(added->GetTargetProject(), "$/P/sub");
                added->CommentEdit()->SetValue(comment);
                test::PressButton(added->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        boxes.push_back(test::StaticTextsOf(dialog, ""));
        return wxID_NO;
    });
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kAddFiles));
    test::ChooseCommand(*frame, cmd::kAddFiles);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Logged({"two files"}));
    EXPECT_TRUE(Logged({"a folder"}));
    // The working folder was offered and declined each time.
    EXPECT_EQ(cache().GetWorkingFolder("$/P"), "");
    // The explorer's list shows what was added.
    const std::vector<std::string> names = ListNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "new1.txt"), names.end());
}

// Chooses a type as a user would. SetSelection alone sends no event, so the list would keep its
// old filter; the event carries the index and goes to the choice's own handler.
void ChooseFileType(wxChoice* types, int index) {
    types->SetSelection(index);
    wxCommandEvent chosen(wxEVT_CHOICE, types->GetId());
    chosen.SetInt(index);
    types->GetEventHandler()->ProcessEvent(chosen);
}

// Loads the settings anew for each call instead of keeping a copy, so a value written in the
// meantime by the dialog would be noticed.
int StoredAutoRefreshOption() {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    return settings.GetAutoRefreshOption();
}

TEST_F(CItemDialogsTest, ShareSharesFilesAndProjectsIntoTheCurrentProject) {
    // $/P holds S.TXT and $/Q holds s.txt, the same shared file under names that differ in case
    // only. That makes the list's comparison with the target visible. b.dat is there to fall out
    // when the type is *.txt.
    LogInTo(R"({"users": {"admin": "admin"},
      "databases": {"Main": {
        "projects": ["$/P", "$/Q"],
        "files": {"$/P/a.txt": "a\n", "$/P/b.dat": "b\n", "$/P/c.txt": "c\n",
                  "$/Q/s.txt": "s\n"},
        "shares": {"$/P/S.TXT": "$/Q/s.txt"}}}})");
    UseFileTypeGroups({{"All Files", "*.*"}, {"Text", "*.txt"}});
    // "Every time": choosing a project reads it, and the setting is never written meanwhile.
    test::SetAutoRefreshOption(1);
    ShowProject("$/Q", false);
    // These two variables feed the dialog for the new name, which opens in the middle of the Share
    // dialog's run. They are captured by reference, so the values set just before a press are the
    // ones typed.
    std::string newName = "P2";
    bool recursive = false;
    bool opened = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* share = dynamic_cast<CDialogShare*>(&dialog)) {
            opened = true;
            share->CallAfter([&, share] {
                EXPECT_EQ(share->GetTitle(), "Share With $/Q");
                EXPECT_EQ(share->OkButton()->GetLabel(), "&Share");
                const std::size_t before = server->LogLines().size();
                share->Tree()->SelectProject(cache(), "$/P");
                EXPECT_GT(server->LogLines().size(), before);
                EXPECT_EQ(StoredAutoRefreshOption(), 1);
                EXPECT_EQ(share->ChosenProject(), "$/P");
                // What the target holds already, in any case, is not offered.
                EXPECT_EQ(share->ListedNames(),
                          (std::vector<std::string>{"a.txt", "b.dat", "c.txt"}));
                ChooseFileType(share->FileTypeBox(), 1);
                EXPECT_EQ(share->ListedNames(), (std::vector<std::string>{"a.txt", "c.txt"}));
                ChooseFileType(share->FileTypeBox(), 0);

                share->SelectFiles({"a.txt", "c.txt"});
                EXPECT_TRUE(share->IsFilesMode());
                test::PressButton(share->OkButton());
                EXPECT_TRUE(cache().HasItemByPath("$/Q/a.txt")) << OutputText();
                EXPECT_TRUE(cache().HasItemByPath("$/Q/c.txt"));
                // Sharing put a.txt and c.txt into the target, so they drop out by the same rule
                // that hid S.TXT. b.dat is the one file left to offer.
                EXPECT_EQ(share->ListedNames(), std::vector<std::string>{"b.dat"});
                // With the chosen files gone, nothing is selected and the dialog is back in
                // project mode. The next press of the same button therefore shares $/P itself
                // instead of files.
                EXPECT_FALSE(share->IsFilesMode());
                // One request per file, one report each.
                EXPECT_EQ(OutputLinesEqualTo("Sharing $/P/a.txt..."), 1u) << OutputText();
                EXPECT_EQ(OutputLinesEqualTo("Sharing $/P/c.txt..."), 1u) << OutputText();

                // No file chosen: the project itself, under the name given.
                test::PressButton(share->OkButton());
                EXPECT_TRUE(cache().HasProject("$/Q/P2")) << OutputText();
                // One request, one report.
                EXPECT_EQ(OutputLinesEqualTo("Sharing project $/P..."), 1u) << OutputText();

                // Recursively into itself: refused before the server is asked.
                share->Tree()->SelectProject(cache(), "$/Q");
                // Sharing $/Q with its sub-projects into $/Q would place it beneath itself. The
                // new values go in before the press, since the name dialog is filled while the
                // press is being handled.
                newName = "Q3";
                recursive = true;
                const std::size_t lines = server->LogLines().size();
                test::PressButton(share->OkButton());
                // An unchanged log proves that the refusal came from the client; the message in
                // the Output pane alone could also have followed a failed request.
                EXPECT_EQ(server->LogLines().size(), lines);
                EXPECT_NE(OutputText().find("A project cannot be shared under a descendant"),
                          std::string::npos);
                test::PressButton(share->CloseButton());
            });
            return wxID_NONE;
        }
        if (auto* name = dynamic_cast<CDialogShareNewName*>(&dialog)) {
            name->CallAfter([name, &newName, &recursive] {
                name->NameEdit()->SetValue(newName);
                name->RecursiveBox()->SetValue(recursive);
                test::PressButton(name->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        return wxID_OK;
    });
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kShare));
    test::ChooseCommand(*frame, cmd::kShare);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(cache().HasProject("$/Q/Q3"));
    EXPECT_EQ(StoredAutoRefreshOption(), 1);
}

TEST_F(CItemDialogsTest, ShareByVersionSharesTheHistorysProjectIntoTheChosenOne) {
    LogInTo(kFixture);
    ShowProject("$/P", false);
    // Given a version source, the dialog works the other way round. The source is fixed, here
    // version 1 of $/P, and the tree chooses where it goes; without one, the tree chooses the
    // source and the current project receives it.
    CDialogShare dialog(frame, test::ControllerOf(frame), test::ViewsOf(frame),
                        ShareVersionSource{"$/P", true, 1, {}});
    EXPECT_EQ(dialog.GetTitle(), "Share from $/P");
    EXPECT_FALSE(dialog.FileList()->IsShown());
    // The tree opens at the explorer's project, and that is the target it shows.
    EXPECT_EQ(dialog.ChosenProject(), "$/P");
    EXPECT_EQ(dialog.Tree()->ProjectPathOf(dialog.Tree()->GetSelection()), "$/P");
    bool asked = false;
    test::CModalAnswerer hook([&](wxDialog& shown) -> int {
        // The dialog is this test's own object, so it is recognized by address, while the one for
        // the new name is created during the run and is found by its type.
        if (&shown == &dialog) {
            dialog.CallAfter([&] {
                dialog.Tree()->SelectProject(cache(), "$/Q");
                // Whatever the list did, by version shares the project.
                test::PressButton(dialog.OkButton());
                EXPECT_TRUE(cache().HasProject("$/Q/Old")) << OutputText();
                test::PressButton(dialog.CloseButton());
            });
            return wxID_NONE;
        }
        if (auto* name = dynamic_cast<CDialogShareNewName*>(&shown)) {
            asked = true;
            name->CallAfter([name] {
                // The suggested name is the last part of the source "$/P". The name typed instead
                // goes below the project chosen in the tree, which gives "$/Q/Old".
                EXPECT_EQ(name->NameEdit()->GetValue(), "P");
                name->NameEdit()->SetValue("Old");
                name->RecursiveBox()->SetValue(true);
                test::PressButton(name->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        return wxID_OK;
    });
    dialog.ShowModal();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Logged({"ShareProjectByVersion"})) << OutputText();
}

// Add File and Share open where they last closed, for the rest of the process: whole and on
// the screen even when they were left partly off it.
TEST_F(CItemDialogsTest, AddFileAndShareOpenAgainWholeAndOnTheScreen) {
    LogInTo(kFixture);
    ShowProject("$/P", true);
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The fatal checks inside leave this lambda alone and not the test. The dialog is passed in by
    // its base class so that Add File and Share go through the same steps.
    const auto closeInCorner = [&](wxDialog& dialog, const std::string& name) {
        dialog.Show();
        ASSERT_TRUE(test::WaitUntilReady(dialog)) << name;
        // Dragged over the screen's bottom right corner and made as small as it goes.
        dialog.SetSize(screen.GetRight() - 60, screen.GetBottom() - 40, 100, 80);
        ASSERT_TRUE(test::WaitUntilReady(dialog)) << name;
        dialog.Hide();
    };
    const auto expectWholeOnScreen = [&](wxDialog& dialog, const std::string& name) {
        dialog.Show();
        test::ExpectLayoutHoldsWhenReady(dialog, name);
        EXPECT_TRUE(screen.Contains(dialog.GetScreenRect()))
            << name << " at " << dialog.GetScreenRect().x << "," << dialog.GetScreenRect().y << " "
            << dialog.GetSize().x << "x" << dialog.GetSize().y;
        // Left centred, as it opened the first time.
        dialog.CentreOnParent();
        dialog.Hide();
    };
    {
        // Each dialog has a block of its own, so the first is destroyed before the second is
        // built. The second is a new object, and its place can come only from what the first left
        // behind.
        CDialogAddFile add(frame, test::ControllerOf(frame), test::ViewsOf(frame), "$/P");
        closeInCorner(add, "Add File");
    }
    {
        CDialogAddFile add(frame, test::ControllerOf(frame), test::ViewsOf(frame), "$/P");
        expectWholeOnScreen(add, "Add File opened again");
    }
    {
        CDialogShare share(frame, test::ControllerOf(frame), test::ViewsOf(frame), "$/Q");
        closeInCorner(share, "Share");
    }
    {
        CDialogShare share(frame, test::ControllerOf(frame), test::ViewsOf(frame), "$/Q");
        expectWholeOnScreen(share, "Share opened again");
    }
}

// A user's folder of web projects, at the same path on every machine; the web site's own
// folder, the last of many, is returned. Its tree view shows nothing but these folders,
// whatever else the machine holds.
std::string MakeProjectsFolder(const test::CSampleFolder& home) {
    const std::string projects = home.Path() + "/alice/projects";
    for (const char* name :
         {"admin", "api", "assets", "billing", "blog", "docs", "forum", "help", "intranet", "mail",
          "mobile", "reports", "search", "shop", "status", "tools", "wiki"}) {
        std::filesystem::create_directories(projects + "/" + name);
    }
    const std::string web = projects + "/web";
    for (const char* name : {"css", "images", "scripts"}) {
        std::filesystem::create_directories(web + "/" + name);
    }
    for (const char* name : {"a.txt", "about.html", "contact.html", "index.html", "README.txt"}) {
        std::ofstream(web + "/" + name) << name << "\n";
    }
    return web;
}

TEST_F(CItemDialogsTest, GalleryOfTheItemDialogs) {
    LogInTo(kFixture);
    ShowProject("$/P", true);
    // Shows a dialog without a modal loop, compares its picture, checks its margins and hides it
    // again before the next one appears. Most of the dialogs live until the end of the test, so
    // hiding is what keeps one out of another's way.
    const auto picture = [](wxDialog& dialog, const std::string& name) {
        dialog.Show();
        test::ExpectGalleryPicture(dialog, name);
        test::ExpectDialogMargins(dialog, name);
        dialog.Hide();
    };
    CDialogAddFileComment comment(frame, "a.txt", "$/P/a.txt", true);
    picture(comment, "AddFileComment");
    CDialogAddFolder folder(frame, "/home/user/src", "$/P");
    picture(folder, "AddFolder");
    CDialogCreateProject create(frame, test::ControllerOf(frame), test::ViewsOf(frame), {});
    picture(create, "CreateProject");
    CDialogRename rename(frame, test::ControllerOf(frame), test::ViewsOf(frame), true, "a.txt",
                         false);
    picture(rename, "Rename");
    CDialogDelete remove(frame, test::ControllerOf(frame), test::ViewsOf(frame), {"a.txt", "b.txt"},
                         false);
    picture(remove, "Delete");
    CDialogLabel label(frame, test::ControllerOf(frame), test::ViewsOf(frame), {"a.txt"}, false);
    picture(label, "Label");
    CDialogBranch branch(frame, test::ControllerOf(frame), test::ViewsOf(frame));
    // Branch gets its files and their project after construction, and they must be set before the
    // picture is taken for the dialog to show them.
    branch.SetItems({"$/P/s.txt"}, "$/P");
    picture(branch, "Branch");
    CDialogShareNewName share(frame);
    share.SetNewName("Q");
    picture(share, "ShareNewName");
    // The project's working folder, as a user's would be.
    test::CSampleFolder home("home");
    const std::string web = MakeProjectsFolder(home);
    // The working folder has to be in place before the dialogs that read it are built: Set Working
    // Folder opens at it, and so does Add File further down.
    cache().SetWorkingFolder("$/P", web);
    CDialogSetWorkingFolder folderDialog(frame, test::ControllerOf(frame), test::ViewsOf(frame));
    folderDialog.SetProjectPath("$/P");
    picture(folderDialog, "SetWorkingFolder");
    CDialogMove move(frame, test::ControllerOf(frame), test::ViewsOf(frame), {"$/P/a.txt"}, false);
    picture(move, "Move");
    ProjectPropertiesData read;
    ASSERT_TRUE(
        LoadProjectProperties(test::ControllerOf(frame), test::ViewsOf(frame), "$/P", read));
    // A deleted file and a deleted project, counted as the server counts them.
    read.deletedNames = {"old.txt", "Gone"};
    read.deletedKinds = {0, 1};
    read.properties.deletedFiles = 1;
    read.properties.deletedSubProjects = 1;
    CDialogProjectProperties properties(frame, test::ControllerOf(frame), test::ViewsOf(frame),
                                        read);
    properties.Show();
    test::ExpectGalleryPicture(properties, "ProjectProperties");
    test::ExpectDialogMargins(properties, "ProjectProperties");
    properties.Tabs()->SetSelection(1);
    // Checked before the picture so that wrong entries fail with their names, not as a difference
    // between images.
    ASSERT_EQ(properties.Entries(), (std::vector<std::string>{"$Gone", "old.txt"}));
    test::ExpectGalleryPicture(properties, "ProjectPropertiesDeletedItems",
                               test::GalleryShot::afterChange);
    properties.Hide();
    CDialogSelectProject select(frame, test::ControllerOf(frame), test::ViewsOf(frame));
    picture(select, "SelectProject");
    {
        // Opens at the working folder; a.txt is the project's already and is not offered.
        CDialogAddFile add(frame, test::ControllerOf(frame), test::ViewsOf(frame), "$/P");
        // The folder's path depends on where the sample folder was made, so a dialog that opened
        // elsewhere is stopped here before its picture is compared.
        ASSERT_EQ(add.FileList()->Folder(), web);
        picture(add, "AddFile");
    }
    CDialogShare shareFiles(frame, test::ControllerOf(frame), test::ViewsOf(frame), "$/Q");
    // The project comes first: SelectFiles works on the files listed, and those are the chosen
    // project's. b.txt is offered because $/Q, the target, does not hold it.
    shareFiles.Tree()->SelectProject(cache(), "$/P");
    shareFiles.SelectFiles({"b.txt"});
    picture(shareFiles, "Share");
    CDialogShare shareVersion(frame, test::ControllerOf(frame), test::ViewsOf(frame),
                              ShareVersionSource{"$/P", true, 2, {}});
    picture(shareVersion, "ShareByVersion");
}

// ---- Names between the server's Windows-1252 and the disk's UTF-8 ------------------------

// "café" and "Straße" with one Windows-1252 byte each for "é" and "ß".
constexpr char kLatin1Fixture[] = R"({"users": {"admin": "admin"},
  "databases": {"Main": {"projects": ["$/P"],
    "files": {"$/P/caf\udce9.txt": "cafe\n", "$/P/Stra\udcdfe.txt": "strasse\n"}}}})";

// A set gives the names a fixed order, since a directory is read in no particular one. The bytes
// are kept as they are on the disk, so a name written in the wrong encoding would show up as a
// different entry.
std::set<std::string> EntriesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Through the commands and their dialogs: a get and a check-out write the UTF-8 names, a
// check-in, a rename and an add send the Windows-1252 ones, the Add Files list knows which of
// the folder's files the project holds, and a name the server cannot hold is refused, named,
// and never sent.
TEST_F(CItemDialogsTest, NamesReachTheServerInWindows1252AndTheDiskInUtf8) {
    LogInTo(kLatin1Fixture);
    // The get and the check-out need a folder to write to, so it is stored before the first
    // command runs.
    cache().SetWorkingFolder("$/P", work.Path());
    ShowProject("$/P", true);
    // Get, check-out and check-in each open a dialog derived from this type, so one function
    // confirms them all with the options they start with.
    const auto confirm = [](COperationOptionsDialog& dialog) { dialog.OnOk(); };
    const std::string cafe = work.Path() + "/caf\xC3\xA9.txt";

    // These are the server's bytes, the form used by the file list and the cache. The second name
    // is split into two literals because a hexadecimal escape takes every hex digit that follows
    // it: "\xDFe" would swallow the "e".
    SelectFiles({"caf\xE9.txt",
                 "Stra\xDF"
                 "e.txt"});
    RunWith<COperationOptionsDialog>(cmd::kGetLatestVersion, confirm);
    // The comparison is with the folder's whole content, so an extra file written under the
    // Windows-1252 name would fail it as surely as a missing one.
    EXPECT_EQ(EntriesIn(work.Path()), (std::set<std::string>{"caf\xC3\xA9.txt",
                                                             "Stra\xC3\x9F"
                                                             "e.txt"}))
        << OutputText();
    EXPECT_EQ(test::ReadFile(cafe), "cafe\n");

    SelectFiles({"caf\xE9.txt"});
    RunWith<COperationOptionsDialog>(cmd::kCheckOut, confirm);
    EXPECT_TRUE(Logged({"\"code\": 72,", R"("$/P/caf\udce9.txt")"})) << OutputText();
    // Write permission is added first so that opening the file for the change does not depend on
    // the mode the check-out left it with.
    std::filesystem::permissions(cafe, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::ofstream(cafe, std::ios::trunc) << "cafe\nchanged\n";
    SelectFiles({"caf\xE9.txt"});
    RunWith<COperationOptionsDialog>(cmd::kCheckIn, confirm);
    EXPECT_TRUE(Logged({"\"code\": 81,", R"("$/P/caf\udce9.txt")"})) << OutputText();
    // The file started with one version, and the check-in adds the second.
    EXPECT_EQ(cache().GetItemByPath("$/P/caf\xE9.txt").remoteVersion, 2);

    // Rename shows the name readably and sends the typed one in Windows-1252; a name the
    // server cannot hold keeps the dialog open with the refusal.
    SelectFiles(
        {"Stra\xDF"
         "e.txt"});
    std::vector<std::string> refusals;
    {
        // The hook has a block of its own so that it is gone before the one for Add Files is
        // installed further down.
        test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
            if (auto* rename = dynamic_cast<CDialogRename*>(&dialog)) {
                rename->CallAfter([rename] {
                    EXPECT_EQ(rename->NameEdit()->GetValue().utf8_string(),
                              "Stra\xC3\x9F"
                              "e.txt");
                    // This character, U+6F22, has no place in Windows-1252, so the name cannot be
                    // converted. The next one contains U+00EF, which becomes the single byte 0xEF
                    // and is accepted.
                    rename->NameEdit()->SetValue(wxString::FromUTF8("\xE6\xBC\xA2.txt"));
                    test::PressButton(rename->OkButton());
                    EXPECT_TRUE(rename->IsModal());
                    rename->NameEdit()->SetValue(wxString::FromUTF8("na\xC3\xAFve.txt"));
                    test::PressButton(rename->OkButton());
                });
                return wxID_NONE;
            }
            refusals.push_back(test::StaticTextsOf(dialog, " "));
            return wxID_OK;
        });
        test::ChooseCommand(*frame, cmd::kRename);
    }
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("\xE6\xBC\xA2.txt"), std::string::npos) << refusals[0];
    EXPECT_TRUE(Logged({"\"code\": 6,", R"("$/P/Stra\udcdfe.txt")", R"("na\udcefve.txt")"}));
    EXPECT_TRUE(cache().HasItemByPath("$/P/na\xEFve.txt"));
    EXPECT_FALSE(Logged({"\"code\": 6,", "\\u6f22"}));

    // Add Files: of the folder's files, the project holds café already.
    ShowProject("$/P", false);
    const std::string kanji = work.Path() + "/\xE6\xBC\xA2\xE5\xAD\x97.txt";
    std::ofstream(work.Path() + "/cr\xC3\xA8me.txt") << "creme\n";
    std::ofstream(kanji) << "kanji\n";
    bool opened = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* add = dynamic_cast<CDialogAddFile*>(&dialog)) {
            opened = true;
            add->CallAfter([&, add] {
                add->ShowFolder(work.Path());
                // The dialog lists the disk's UTF-8 names. café is left out although the project
                // stores it with other bytes, so the names must be compared in one encoding. The
                // order follows the bytes: "S" comes before "c", and 0xE6 after both.
                EXPECT_EQ(
                    ListedFiles(*add),
                    (std::vector<std::string>{"Stra\xC3\x9F"
                                              "e.txt",
                                              "cr\xC3\xA8me.txt", "\xE6\xBC\xA2\xE5\xAD\x97.txt"}));
                SelectListed(*add, {"cr\xC3\xA8me.txt", "\xE6\xBC\xA2\xE5\xAD\x97.txt"});
                // Of the two files selected, one can be named on the server and one cannot. The
                // refusal of the second does not stop the first, unlike a path that is too long,
                // which stops the whole add.
                test::PressButton(add->OkButton());
                test::PressButton(add->CloseButton());
            });
            return wxID_NONE;
        }
        if (dynamic_cast<CDialogAddFileComment*>(&dialog) != nullptr) {
            // The comment dialog is answered without being shown, so the files are added with
            // whatever it holds from its construction.
            return wxID_OK;
        }
        return wxID_NO;
    });
    test::ChooseCommand(*frame, cmd::kAddFiles);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Logged({"\"code\": 40,", R"("$/P/cr\udce8me.txt")"})) << OutputText();
    EXPECT_FALSE(Logged({"\"code\": 40,", "\\u6f22"}));
    // The report gives the full path on the disk, so the user can tell which of the selected files
    // was left out.
    EXPECT_NE(OutputText().find("The name of " + kanji), std::string::npos) << OutputText();
    EXPECT_TRUE(cache().HasItemByPath("$/P/cr\xE8me.txt"));
    EXPECT_FALSE(test::ControllerOf(frame).IsOperationRunning());
}

}  // namespace
}  // namespace qst
