// Entry of the window tests: the private home of every test process (as the shared test
// main makes it), a display with a window manager, and the toolkit started before the tests
// and cleaned up after. scripts/test runs them under its own private Xvfb and openbox; run
// alone without DISPLAY, the process starts the two for itself. Listing the tests needs
// neither.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

// After the toolkit's and the test library's headers, whose names its macros (None, Bool)
// break.
#include <X11/Xlib.h>

extern char** environ;

namespace {

pid_t g_xvfb = -1;
pid_t g_windowManager = -1;

// Starts Xvfb on a display it chooses and sets DISPLAY; false when it cannot.
bool StartOwnXvfb() {
    int ready[2];
    if (pipe(ready) != 0) {
        return false;
    }
    const std::string fd = std::to_string(ready[1]);
    // -terminate: the server ends with its last client, also when this process dies.
    const char* args[] = {"Xvfb",       "-displayfd", fd.c_str(), "-nolisten",    "tcp",
                          "-terminate", "-screen",    "0",        "1600x1200x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed =
        posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (failed != 0) {
        close(ready[0]);
        g_xvfb = -1;
        return false;
    }
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// Whether a window manager manages the display's screen: it names its check window on the
// root window once it does.
bool WindowManagerManages(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

// Starts openbox with the tests' configuration on DISPLAY and waits until it manages the
// screen, so windows are placed, stacked and focused as on a user's desktop. It ends with
// this process, however that ends: the display's server then ends with its last client.
bool StartWindowManager() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const pid_t parent = getpid();
    g_windowManager = fork();
    if (g_windowManager == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", "--config-file", QST_OPENBOX_CONFIG,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    bool managed = false;
    if (g_windowManager > 0) {
        // Openbox takes well under a second; a loaded machine may take many more.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(managed = WindowManagerManages(display)) &&
               std::chrono::steady_clock::now() < end &&
               waitpid(g_windowManager, nullptr, WNOHANG) == 0) {
            usleep(5000);
        }
    }
    XCloseDisplay(display);
    return managed;
}

void StopOwnXvfb() {
    if (g_windowManager > 0) {
        kill(g_windowManager, SIGTERM);
        waitpid(g_windowManager, nullptr, 0);
        g_windowManager = -1;
    }
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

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
        if (!StartOwnXvfb()) {
            std::fprintf(stderr, "No display: set DISPLAY or install Xvfb.\n");
            return 1;
        }
        const char* windowManager = std::getenv("QST_GUI_WINDOW_MANAGER");
        if (windowManager != nullptr && std::strcmp(windowManager, "1") == 0 &&
            !StartWindowManager()) {
            std::fprintf(stderr, "No window manager on display %s: install openbox.\n",
                         std::getenv("DISPLAY"));
            StopOwnXvfb();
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
        StopOwnXvfb();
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
            std::error_code ignored;
            std::filesystem::remove_all(home.Path(), ignored);  // the new start makes its own
            execv("/proc/self/exe", originalArgv.data());
        }
        return 1;
    }
    // A blinking caret would keep a window from ever looking the same twice.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
    qst::test::LearnWindowFrames();
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    StopOwnXvfb();
    if (const int messages = qst::test::ToolkitMessagesOutsideTests(); messages > 0) {
        std::fprintf(stderr,
                     "The toolkit printed %d warning or critical message(s) outside the tests.\n",
                     messages);
        result = 1;
    }
    return result;
}
