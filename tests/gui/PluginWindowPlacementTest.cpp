// Where the plug-ins' windows stand and what they show, as a user of the host sees them: a
// dialog over the host's own window and transient for it; a message box about a very long
// path no wider than its line; the web plug-in's status window over the host's window it finds
// itself, owning none of the dialogs, with the lines of the operations that ran behind
// "Processing...".

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/stattext.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "client/foundation/ui/HelpMessageBox.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/ui/HostWindowPlacement.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/SccEngine.h"
#include "plugin/scc/ui/SccHistoryDialogs.h"
#include "plugin/scc/ui/SccLoginDialogs.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolEngine.h"
#include "plugin/webtool/ui/WebToolWindows.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

// Last: Xlib defines None and Bool as macros, which other headers use as names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace qst {
namespace {

// A window of the host's own, as a GTK host has one: no window of the toolkit's.
class CHostWindow {
public:
    CHostWindow() : m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        gtk_window_set_title(GTK_WINDOW(m_window), "Host");
        gtk_window_set_default_size(GTK_WINDOW(m_window), 640, 420);
        gtk_window_move(GTK_WINDOW(m_window), 40, 40);
        gtk_widget_show_all(m_window);
        EXPECT_TRUE(test::RunEventsUntil([this] {
            return gtk_widget_get_mapped(m_window) && test::ActiveWindow() == Xid();
        })) << "the host's window never became the active one";
    }
    ~CHostWindow() { gtk_widget_destroy(m_window); }
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    unsigned long Xid() const { return GDK_WINDOW_XID(gtk_widget_get_window(m_window)); }
    wxRect ScreenRect() const {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(test::GetWindowScreenRect(Xid(), x, y, width, height));
        return {x, y, width, height};
    }

private:
    GtkWidget* m_window;
};

unsigned long TransientForOf(wxWindow& window) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Window owner = 0;
    return XGetTransientForHint(display, test::XWindowOf(window), &owner) != 0 ? owner : 0;
}

void ExpectCentredOver(const CHostWindow& host, const wxWindow& window) {
    const wxRect hostRect = host.ScreenRect();
    const wxRect rect = window.GetScreenRect();
    const wxPoint hostCentre(hostRect.x + hostRect.width / 2, hostRect.y + hostRect.height / 2);
    const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    // Within what the window manager's frames shift.
    EXPECT_LE(std::abs(centre.x - hostCentre.x), 40)
        << "host " << hostRect.x << "," << hostRect.y << "; window " << rect.x << "," << rect.y;
    EXPECT_LE(std::abs(centre.y - hostCentre.y), 40);
}

// A dialog without an owner of ours stands over the host's window the host named, and the
// window manager keeps it above that window; one that opens where the last of its kind stood
// keeps that place.
TEST(PluginWindowPlacement, ADialogWithoutAnOwnerStandsOverTheHostsWindow) {
    const CHostWindow host;
    NoteHostWindow(reinterpret_cast<HostWindow>(static_cast<std::uintptr_t>(host.Xid())));
    PlaceWindowsOverHost();
    {
        scc::CDialogCheckOutOptions options(nullptr, 0, 0, 0);
        options.Show();
        ASSERT_TRUE(test::WaitUntilReady(options));
        EXPECT_EQ(TransientForOf(options), host.Xid());
        ExpectCentredOver(host, options);
        options.Hide();
    }
    {
        // A history window opens where the last one was.
        CFileHistoryEntryArray entries(1);
        entries[0] = {1,         "mara", platform::COleDateTime(2024, 6, 20, 10, 0, 0),
                      "Created", "",     "",
                      "",        false,  false};
        const HistoryPlacement place{700, 500, 560, 380, false};
        CSccFileHistoryRules::RememberPlacement(place);
        CQSTSccEngine engine;
        CSccFileHistoryRules rules(engine, "/work/a.txt", "$/App/a.txt", entries, false);
        scc::CDialogSccFileHistory history(nullptr, rules);
        history.Show();
        ASSERT_TRUE(test::WaitUntilReady(history));
        EXPECT_EQ(TransientForOf(history), host.Xid());
        EXPECT_NEAR(history.GetScreenRect().x, place.x, 40);
        EXPECT_NEAR(history.GetScreenRect().y, place.y, 40);
        history.Hide();
        CSccFileHistoryRules::ForgetPlacement();
    }
    StopPlacingWindowsOverHost();
}

// A message about a path longer than a line breaks the path after a '/' instead of growing
// as wide as the path.
TEST(PluginWindowPlacement, AMessageAboutAVeryLongPathStaysTheWidthOfItsLine) {
    std::string path;
    while (path.size() < 600) {
        path += "/a-rather-long-folder-name";
    }
    const std::string text =
        "Unable to map local file " + path + "/a.txt to source control server project path.";
    int width = 0;
    int textWidth = 0;
    test::CModalAnswerer hook([&](wxDialog& dialog) {
        dialog.Show();
        EXPECT_TRUE(test::WaitUntilReady(dialog));
        width = dialog.GetSize().x;
        for (wxWindow* child : dialog.GetChildren()) {
            if (auto* label = wxDynamicCast(child, wxStaticText)) {
                textWidth = label->GetSize().x;
                // Every character of the path is there, on lines of their own.
                EXPECT_GT(label->GetLabelText().Freq('\n'), 0);
                wxString joined = label->GetLabelText();
                joined.Replace("\n", "");
                joined.Replace(" ", "");
                wxString expected = wxString::FromUTF8(text);
                expected.Replace(" ", "");
                EXPECT_EQ(joined, expected);
            }
        }
        dialog.Hide();
        return wxID_OK;
    });
    CHelpMessageBox::Show(nullptr, text, MessageBoxIcon::error, MessageBoxButtons::ok, 1017,
                          [](int) {});
    ASSERT_GT(width, 0);
    EXPECT_LE(textWidth, wxWindow::FromDIP(420, nullptr) + 2);
    EXPECT_LT(width, wxDisplay(0U).GetClientArea().width / 2);
}

// The web plug-in's status window with its handler, and an engine whose operations run
// behind the real "Processing...".
class WebToolStatusWindow : public testing::Test {
protected:
    void SetUp() override {
        SetWebToolUi(&ui);
        handler.SetEngine(&engine);
    }
    void TearDown() override {
        handler.SetEngine(nullptr);
        SetWebToolUi(nullptr);
    }

    webtool::CWxWebToolUi ui;
    CQSTIDEShowLevel engine;
    CSCSHandler handler;
};

// The status lines of an operation that ran behind "Processing..." reach the status window,
// so a comparison that found no program says so where it stays.
TEST_F(WebToolStatusWindow, AnOperationsLinesReachTheStatusWindow) {
    handler.ShowStatusWindow();
    test::TempDir files;
    const std::string first = files.WriteFile("a.txt", "one\n");
    const std::string second = files.WriteFile("b.txt", "two\n");
    engine.SetStatusText(nullptr, "Showing differences ...");
    EXPECT_NE(engine
                  .RunShowLocalDifference(CLocalDifferenceOptions{
                      .firstFile = first,
                      .secondFile = second,
                      .tool = {.program = "", .argumentTemplate = "%FIRST_FILE%"}})
                  .status,
              0);
    EXPECT_NE(handler.GetStatusLog().Text().find("Diff tool not found"), std::string::npos)
        << handler.GetStatusLog().Text();
    wxWindow* status = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        if (dynamic_cast<webtool::CDlgSourceControlStatus*>(window) != nullptr) {
            status = window;
        }
    }
    ASSERT_NE(status, nullptr);
    auto* box = dynamic_cast<webtool::CDlgSourceControlStatus*>(status)->LogBox();
    EXPECT_NE(box->GetValue().Find("Diff tool not found"), wxNOT_FOUND);
}

// The web tool names no window of its own: the status window finds the host's window the user
// works in and stands over it, transient for it, as the dialogs do; none of them takes the
// status window as its owner, whether asked for one or not, so none hides behind it.
TEST_F(WebToolStatusWindow, TheStatusWindowAndTheDialogsStandOverTheHostsWindow) {
    const CHostWindow host;
    PlaceWindowsOverHost();
    handler.ShowStatusWindow();
    wxWindow* status = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        if (dynamic_cast<webtool::CDlgSourceControlStatus*>(window) != nullptr) {
            status = window;
        }
    }
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(test::WaitUntilReady(*status));
    EXPECT_EQ(TransientForOf(*status), host.Xid());
    ExpectCentredOver(host, *status);

    EXPECT_EQ(ActiveOwnWindow(), nullptr);
    EXPECT_EQ(OwnerFor(HostWindowOf(status)), nullptr);
    webtool::CAddFileDialog dialog(OwnerFor(handler.GetDialogParent()));
    EXPECT_EQ(dialog.GetParent(), nullptr);
    EXPECT_EQ(dialog.GetParentForModalDialog(), nullptr);
    dialog.Show();
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    EXPECT_EQ(TransientForOf(dialog), host.Xid());
    dialog.Hide();
    StopPlacingWindowsOverHost();
}

}  // namespace
}  // namespace qst
