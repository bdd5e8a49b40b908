// The explorer's options sheet as a real window: OK refused while the page on display holds
// a bad value, a bad value left behind with its message and not saved, the File Types page
// through its buttons, the saved settings read back, the main frame's Options command; and
// a gallery picture of every page.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "explorer/dialogs/OptionsSheet.h"
#include "explorer/dialogs/SmallDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/FrameLayout.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/Folders.h"
#include "tests/engine/ServerFixture.h"
#include "tests/gui/CommandPaths.h"
#include "tests/gui/ExplorerFrame.h"
#include "tests/gui/ExplorerLogIn.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/LayoutCheck.h"

namespace qst {
namespace {

using namespace std::chrono_literals;

// Selects a row the way a click does. SetSelection moves the highlight without sending an event,
// so wxEVT_LISTBOX is built by hand and processed at once; without it the sheet's handler would
// not run and its buttons would keep their former state.
void SelectIn(wxListBox* list, int index) {
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->GetEventHandler()->ProcessEvent(event);
}

// Reads the settings afresh, so the expectations look at what was saved and not at what a sheet
// still holds in memory.
CClientSettings Loaded() {
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    return settings;
}

class COptionsSheetTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so the private folders are in place when
    // the path is asked for. remove_all accepts a missing path and also takes away a plain file of
    // that name.
    void SetUp() override { std::filesystem::remove_all(platform::AppDataFolder() + "/Orvanta"); }

    test::CPrivateDataFolders folders;
};

TEST_F(COptionsSheetTest, ChecksOnOkAndOnLeavingAPageAndTheFileTypesThroughTheirButtons) {
    // Filled by the hook and read inside the queued steps: its size after a step tells whether
    // that step raised a message.
    std::vector<std::string> messages;
    std::string addName = "Web";
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* sheet = dynamic_cast<CPropertySheetQSTOption*>(&dialog)) {
            // The hook runs before the sheet's own loop starts. CallAfter puts the steps off until
            // that loop is running, and wxID_NONE then lets the sheet open as usual.
            sheet->CallAfter([sheet, &messages] {
                // OK with an empty line count on display: refused with its message.
                sheet->ShowPage(1);
                // ChangeValue sends no text event, so the bad value is first judged when OK is
                // asked for or the page is left.
                sheet->LinesEdit()->ChangeValue("");
                EXPECT_FALSE(sheet->OnOk());
                EXPECT_EQ(messages.size(), 1u);
                // Left with a count out of range: its message, and the count before kept.
                sheet->LinesEdit()->ChangeValue("900000");
                // 900000 is above the limit of 500000, so leaving the page raises the second
                // message and the field shows 500 again, the count read back from the saved
                // settings at the end.
                sheet->ShowPage(2);
                EXPECT_EQ(messages.size(), 2u);
                EXPECT_EQ(sheet->LinesEdit()->GetValue(), "500");
                // A valid offset: leaving this page adds no message, as the count of three after
                // the refused file type shows.
                sheet->OffsetEdit()->ChangeValue("-3.5");

                sheet->ShowPage(6);
                // The group in row 0 is there from the start; it can neither be deleted nor given
                // types.
                SelectIn(sheet->GroupList(), 0);
                EXPECT_FALSE(sheet->GroupDeleteButton()->IsEnabled());
                EXPECT_FALSE(sheet->TypeAddButton()->IsEnabled());
                // The press opens the add dialog in a nested modal loop, where the hook fills in
                // the name and presses OK. The new group is therefore in the list by the next
                // line, and its types can be added without selecting it first.
                test::PressButton(sheet->GroupAddButton());
                EXPECT_EQ(sheet->GroupList()->GetCount(), 2u);
                EXPECT_TRUE(sheet->TypeAddButton()->IsEnabled());
                // The dialog is given "html" and the list shows "*.html": the bare extension is
                // turned into a pattern.
                test::PressButton(sheet->TypeAddButton());
                EXPECT_EQ(sheet->TypeList()->GetString(0), "*.html");
                EXPECT_TRUE(sheet->TypeDeleteButton()->IsEnabled());
                // The same type again is refused.
                test::PressButton(sheet->TypeAddButton());
                EXPECT_EQ(sheet->TypeList()->GetCount(), 1u);
                EXPECT_EQ(messages.size(), 3u);

                sheet->ShowPage(7);
                // The cleared first box is what the test later reads back as getLatest being 0.
                sheet->CommandDialogBox(0)->SetValue(false);
                EXPECT_TRUE(sheet->OnOk());
            });
            return wxID_NONE;
        }
        if (auto* add = dynamic_cast<CDialogAddFileGroup*>(&dialog)) {
            add->CallAfter([add, &addName] {
                // One dialog class asks for both groups and types, so its mode decides whether
                // "Web" or "html" is entered.
                add->NameEdit()->SetValue(add->IsGroupMode() ? addName : "html");
                test::PressButton(add->OkButton());
            });
            return wxID_NONE;
        }
        // Any dialog that is neither the sheet nor the add dialog is taken as a message: its text
        // is noted and it is answered with OK without being shown.
        messages.push_back(test::StaticTextsOf(dialog, " "));
        return wxID_OK;
    });
    EXPECT_TRUE(ShowOptionsSheet(nullptr, "", ""));
    // Fatal on a mismatch, because the next lines index the three messages.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("Please enter an integer between 0 and 500000"), std::string::npos);
    EXPECT_NE(messages[1].find("The value will not be saved"), std::string::npos);
    EXPECT_NE(messages[2].find("The file type to add exists already"), std::string::npos);

    const CClientSettings settings = Loaded();
    EXPECT_EQ(settings.GetLinesInStatusWindow(), 500u);
    EXPECT_FLOAT_EQ(settings.GetServerTimeZoneOffset(), -3.5F);
    EXPECT_EQ(settings.GetListCommandDialogFlags().getLatest, 0);
    // The group that was there from the start and the added "Web", which therefore has index 1.
    ASSERT_EQ(settings.GetFileTypeGroupCount(), 2);
    std::string name;
    std::string patterns;
    settings.GetFileTypeGroup(1, name, patterns);
    EXPECT_EQ(name, "Web");
    // Compared as split patterns, so the separators in the stored string do not matter.
    EXPECT_EQ(CFileTypesEditor::SplitPatterns(patterns), std::vector<std::string>{"*.html"});
}

TEST_F(COptionsSheetTest, CancelWritesNothingAndOptionsNeedALogin) {
    std::string error;
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    test::RunPendingEvents();
    // The Options command needs a login; the sheet itself runs without one.
    EXPECT_FALSE(frame->IsCommandEnabled(cmd::kOptions));

    test::CModalAnswerer cancel([](wxDialog& dialog) -> int {
        if (auto* sheet = dynamic_cast<CPropertySheetQSTOption*>(&dialog)) {
            sheet->CallAfter([sheet] {
                // The box is flipped rather than set, so it differs from the stored value
                // whichever that was, and a Cancel that saved would show.
                sheet->DeltaBox()->SetValue(!sheet->DeltaBox()->GetValue());
                test::PressButton(sheet->FindWindow(wxID_CANCEL));
            });
            return wxID_NONE;
        }
        return wxID_OK;
    });
    const int deltaBefore = Loaded().GetDeltaTransfer();
    EXPECT_FALSE(ShowOptionsSheet(frame, "", ""));
    EXPECT_EQ(Loaded().GetDeltaTransfer(), deltaBefore);
    // A closed frame is destroyed later from the event loop, so the pending events are run before
    // the top window is cleared.
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

// OK with a settings folder that cannot be made (a file in its way, which stops root too):
// the sheet closes, the user is told why the options were not saved, and the sheet does not
// report them saved.
TEST_F(COptionsSheetTest, OkWhenTheSettingsCannotBeSavedSaysWhy) {
    // The parent folder has to exist first, since opening an ofstream creates a file but no
    // folders.
    std::filesystem::create_directories(platform::AppDataFolder());
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before the sheet tries to make a folder of that name.
    std::ofstream(platform::AppDataFolder() + "/Orvanta") << "in the way";
    std::vector<std::string> messages;
    test::CModalAnswerer hook([&messages](wxDialog& dialog) -> int {
        if (auto* sheet = dynamic_cast<CPropertySheetQSTOption*>(&dialog)) {
            sheet->CallAfter([sheet] {
                sheet->DeltaBox()->SetValue(!sheet->DeltaBox()->GetValue());
                test::PressButton(sheet->FindWindow(wxID_OK));
            });
            return wxID_NONE;
        }
        messages.push_back(test::StaticTextsOf(dialog, " "));
        return wxID_OK;
    });
    EXPECT_FALSE(ShowOptionsSheet(nullptr, "", ""));
    // Fatal when empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find(std::string(kSettingsSaveFailedText) + ": "), std::string::npos)
        << messages.back();
    // The system's own reason follows the fixed text: a path that leads through a plain file fails
    // with this error.
    EXPECT_NE(messages.back().find("Not a directory"), std::string::npos) << messages.back();
    std::filesystem::remove(platform::AppDataFolder() + "/Orvanta");
}

// "Delete all temporary files" asks, then empties the engine's own folder and takes the
// program's "~_~" files out of the folder it sits in, leaving everything else there.
TEST_F(COptionsSheetTest, DeleteAllTemporaryFilesTakesOnlyTheProgramsOwn) {
    test::TempDir session;
    // The engine's folder lies inside the session folder and its name starts with "~_~" too, so
    // the sweep of the session folder meets it as well; the checks at the end want it emptied but
    // still there.
    const std::string own = session.Path() + "/~_~0918KX1-own";
    std::filesystem::create_directories(own);
    std::ofstream(own + "/fetched.txt") << "x";
    std::ofstream(session.Path() + "/~_~0918KX2-buffer") << "x";
    std::ofstream(session.Path() + "/mine.txt") << "x";
    CClientSettings settings;
    CPropertySheetQSTOption sheet(nullptr, LoadOptionsSheet(settings, false), own, session.Path());
    // No comes first, since the file must survive that round to be there for Yes to delete. The
    // expected existence is true for No and false for Yes.
    for (const int answer : {wxID_NO, wxID_YES}) {
        // A new hook for each answer starts with no titles, so a count of one means one question
        // per press and no further message.
        test::CModalAnswerer hook([answer](wxDialog&) { return answer; });
        test::PressButton(sheet.DeleteTempButton());
        EXPECT_EQ(hook.titles.size(), 1u);
        EXPECT_EQ(std::filesystem::exists(own + "/fetched.txt"), answer == wxID_NO);
    }
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_FALSE(std::filesystem::exists(session.Path() + "/~_~0918KX2-buffer"));
    EXPECT_TRUE(std::filesystem::exists(session.Path() + "/mine.txt"));
}

TEST_F(COptionsSheetTest, GalleryOfTheOptionsPages) {
    CClientSettings settings;
    settings.SetTempDirectory("/var/tmp/quillstone");
    settings.SetProxyType(2);
    settings.SetProxyServer("proxy.example.org");
    settings.SetProxyPort(1080);
    settings.SetProxyUser("alice");
    settings.SetEditorAndViewer("/usr/bin/gedit");
    settings.SetCompareTool("/usr/local/bin/Seamwright");
    settings.SetFileTypeGroup("Sources", "*.cpp;*.h;");
    CPropertySheetQSTOption sheet(nullptr, LoadOptionsSheet(settings, false), "");
    sheet.Show();
    for (int page = 0; page < kOptionPageCount; ++page) {
        // ChangeSelection turns the page without the page-changing events, so no check of a page
        // being left can interfere with the pictures.
        sheet.GetBookCtrl()->ChangeSelection(static_cast<std::size_t>(page));
        std::string name = kOptionPageCaptions[page];
        // Makes a file name of the caption: "File Types" would become "file-types". The cast to
        // unsigned char is needed because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](char c) {
            return c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        // Escape confirms the sheet, as OK does.
        test::ExpectGalleryPicture(sheet, "options-" + name, test::GalleryShot::asOpened,
                                   test::GalleryEscape::ownRule);
        // A whole page with its tabs, not a collapsed sheet.
        const test::PictureFacts facts =
            test::ReadPictureFacts(test::GalleryFolder() + "/options-" + name + ".png");
        EXPECT_GE(facts.width, 200) << name;
        EXPECT_GE(facts.height, 150) << name;
    }

    // The proxy page with each type chosen as the user chooses it: its fields follow.
    sheet.GetBookCtrl()->ChangeSelection(static_cast<std::size_t>(4));
    wxChoice* type = sheet.ProxyTypeBox();
    for (unsigned int index = 0; index < type->GetCount(); ++index) {
        // As with the list box, setting the selection sends no event, so the choice event is
        // processed by hand. Index 0 leaves the server field disabled, and the other types enable
        // it.
        type->SetSelection(static_cast<int>(index));
        wxCommandEvent chosen(wxEVT_CHOICE, type->GetId());
        chosen.SetEventObject(type);
        chosen.SetInt(static_cast<int>(index));
        type->GetEventHandler()->ProcessEvent(chosen);
        EXPECT_EQ(sheet.ProxyServerEdit()->IsEnabled(), index != 0);
        test::ExpectLayoutHoldsWhenReady(
            sheet, "options-proxy with " + type->GetString(index).utf8_string());
    }
    sheet.Hide();
}

// Tools, Options as the user opens it from the logged-in main window: the sheet comes up
// centred on the window, whole, with its answer buttons in the platform's order.
TEST_F(COptionsSheetTest, TheFramesOptionsCommandOpensTheSheetCentredOnTheFrame) {
    std::string error;
    ASSERT_TRUE(CFrameProfile().SaveCommandBarLayout(kClassicBarsSection, "", error)) << error;
    test::TempDir data;
    // Declared after its data folder, so the server is destroyed before the folder it works in.
    const auto server = test::StartFixtureServer(
        data, R"({"users": {"admin": "admin"}, "databases": {"Main": {"projects": ["$/P"]}}})");
    auto* frame = test::NewExplorerFrame();
    wxTheApp->SetTopWindow(frame);
    frame->SetSize(900, 640);
    frame->Move(40, 30);
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    test::ConnectAndLogInAsAdmin(*frame, *server);
    ASSERT_TRUE(test::ControllerOf(frame).IsConnected());
    ASSERT_TRUE(frame->IsCommandEnabled(cmd::kOptions));

    bool shown = false;
    test::CModalAnswerer hook([&](wxDialog& dialog) -> int {
        if (auto* sheet = dynamic_cast<CPropertySheetQSTOption*>(&dialog)) {
            sheet->CallAfter([sheet, frame, &shown] {
                // Set inside the queued steps, so it stays false when the sheet never opened or
                // never became ready.
                shown = test::WaitUntilReady(*sheet);
                EXPECT_EQ(sheet->GetParent(), frame);
                const wxRect around = frame->GetScreenRect();
                const wxRect placed = sheet->GetScreenRect();
                // Compares the two midpoints. A frame of 900 by 640 at 40,30 has its bottom right
                // corner at 939,669, which gives the midpoint 489,349; up to 8 pixels of
                // difference is accepted in each direction.
                const wxPoint offCentre = (placed.GetTopLeft() + placed.GetBottomRight()) / 2 -
                                          (around.GetTopLeft() + around.GetBottomRight()) / 2;
                EXPECT_TRUE(std::abs(offCentre.x) <= 8 && std::abs(offCentre.y) <= 8)
                    << "the sheet at " << placed.x << "," << placed.y << " " << placed.width << "x"
                    << placed.height << " is off the centre of the frame at " << around.x << ","
                    << around.y << " " << around.width << "x" << around.height;
                for (const std::string& fault : test::FindLayoutFaults(*sheet)) {
                    ADD_FAILURE() << "the sheet opened from the frame: " << fault;
                }
                test::PressButton(sheet->FindWindow(wxID_CANCEL));
            });
            return wxID_NONE;
        }
        return wxID_CANCEL;
    });
    test::ChooseCommand(*frame, cmd::kOptions);
    // The sheet must be the one dialog the command opened; another would be cancelled by the hook
    // but still leave its title here.
    EXPECT_EQ(hook.titles, std::vector<std::string>{kOptionsSheetCaption});
    EXPECT_TRUE(shown);
    frame->Close();
    test::RunPendingEvents();
    wxTheApp->SetTopWindow(nullptr);
}

}  // namespace
}  // namespace qst
