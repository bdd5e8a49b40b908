// Entry of the window tests: the private home of every test process (as the shared test
// main makes it), a display with a window manager, and the toolkit started before the tests
// and cleaned up after. scripts/test runs them under its own private Xvfb and openbox; run
// alone without DISPLAY, the process starts the two for itself. Listing the tests needs
// neither.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/ui/WindowPlacement.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TestDisplay.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Each test starts from settings, caches and machine-wide values of its own, so what an
// earlier test of the same process saved (a style chosen, a proxy typed) never decides what
// a later one shows: a test passes alone, under ctest and in a run of the whole program
// alike. The home and the runtime folder stay the process's, since the toolkit and the
// private temporary folder hold on to them.
class CFreshSettingsPerTest final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        m_folders = std::make_unique<qst::test::TempDir>();
        const std::pair<const char*, const char*> folders[] = {
            {"XDG_DATA_HOME", "/share"},
            {"XDG_CONFIG_HOME", "/config"},
            {"QST_MACHINE_CONFIG", "/machine"},
        };
        for (const auto& [name, suffix] : folders) {
            const std::string path = m_folders->Path() + suffix;
            std::filesystem::create_directories(path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            setenv(name, path.c_str(), 1);
        }
    }
    void OnTestEnd(const testing::TestInfo&) override {
        // Windows a test destroyed go now, before the next test makes a window that the
        // toolkit could otherwise give one of them as its parent.
        qst::test::RunPendingEvents();
        m_folders.reset();
    }

private:
    std::unique_ptr<qst::test::TempDir> m_folders;
};

bool ListingOnly(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--gtest_list_tests") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    qst::test::UseUtcAndUtf8();
    // No accessibility bus in a test display.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);

    qst::test::TempDir home;
    qst::test::UsePrivateFolders(home);

    // The command line and display as given, for a second start.
    std::vector<char*> originalArgv(argv, argv + argc);
    originalArgv.push_back(nullptr);
    const char* givenDisplay = std::getenv("DISPLAY");
    const std::string originalDisplay = givenDisplay != nullptr ? givenDisplay : "";
    // Looked for before the test library takes its own flags out of the command line: a
    // listing (the build's test discovery) needs no display.
    const bool listingOnly = ListingOnly(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listingOnly) {
        return RUN_ALL_TESTS();
    }
    const char* display = std::getenv("DISPLAY");
    // A program built with QST_GUI_OWN_DISPLAY drives its windows with the display's pointer
    // and keyboard, which every window on a display shares: it always takes a display of its
    // own.
#ifdef QST_GUI_OWN_DISPLAY
    display = nullptr;
#endif
    if (display == nullptr || *display == '\0') {
        if (!qst::test::StartOwnDisplay()) {
            return 1;
        }
    }
    // A failed toolkit assertion fails the test instead of opening a dialog nobody sees.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& function,
                          const wxString& condition, const wxString& message) {
        ADD_FAILURE_AT(file.utf8_string().c_str(), line)
            << "wx assertion " << condition.utf8_string() << " in " << function.utf8_string()
            << ": " << message.utf8_string();
    });
    testing::UnitTest::GetInstance()->listeners().Append(new CFreshSettingsPerTest);
    qst::test::InstallToolkitMessageCheck();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "The toolkit did not start on display %s.\n", std::getenv("DISPLAY"));
        qst::test::StopOwnDisplay();
        // Seen rarely on a loaded machine, and never twice in a row: the process starts
        // itself once more from the beginning before it gives up.
        if (std::getenv("QST_GUI_TOOLKIT_RETRY") == nullptr) {
            setenv("QST_GUI_TOOLKIT_RETRY", "1", 1);
            if (originalDisplay.empty()) {
                unsetenv("DISPLAY");
            } else {
                setenv("DISPLAY", originalDisplay.c_str(), 1);
            }
            std::fprintf(stderr, "Starting the test process again.\n");
            std::printf(
                "The toolkit did not start on display %s: starting the test process "
                "again.\n",
                std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "(none)");
            std::fflush(stdout);
            std::error_code ignored;
            std::filesystem::remove_all(home.Path(), ignored);  // the new start makes its own
            execv("/proc/self/exe", originalArgv.data());
        }
        return 1;
    }
    if (std::getenv("QST_GUI_TOOLKIT_RETRY") != nullptr) {
        // Said on the standard output too, which a run's log keeps for a passing test: a
        // second start that passes still tells of a first that failed.
        std::printf(
            "The toolkit started on the second try: the first start of this test "
            "process failed (see its standard error).\n");
        std::fflush(stdout);
    }
    // A blinking caret would keep a window from ever looking the same twice.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
#ifndef QST_GUI_OWN_DISPLAY
    // A text field selects its value as it gets the focus, and its selection goes as soon as
    // another program on the display selects text: with the other test programs on a shared
    // display, whether a picture shows the value selected depends on their timing.
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);
#endif
    // As the programs do at their start.
    qst::FollowWindowPlaces();
    qst::test::LearnWindowFrames();
    qst::test::RestPointerAway();
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    qst::test::StopOwnDisplay();
    if (const int messages = qst::test::ToolkitMessagesOutsideTests(); messages > 0) {
        std::fprintf(stderr,
                     "The toolkit printed %d warning or critical message(s) outside the tests.\n",
                     messages);
        result = 1;
    }
    return result;
}
