#include "tests/gui/TestDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Last: Xlib defines None and Bool as macros, which other headers use as names.
#include <X11/Xlib.h>

extern char** environ;

namespace qst::test {
namespace {

pid_t g_xvfb = -1;
pid_t g_windowManager = -1;

// Starts Xvfb on a display it chooses and sets DISPLAY; false when it cannot.
bool StartXvfb() {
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
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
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
// screen, so windows are placed, stacked and focused as on a user's desktop.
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

}  // namespace

bool WindowManagerWanted() {
    const char* wanted = std::getenv("QST_GUI_WINDOW_MANAGER");
    return wanted == nullptr || std::strcmp(wanted, "0") != 0;
}

bool StartOwnDisplay() {
    if (!StartXvfb()) {
        std::fprintf(stderr, "No display: install Xvfb.\n");
        return false;
    }
    if (WindowManagerWanted() && !StartWindowManager()) {
        std::fprintf(stderr, "No window manager on display %s: install openbox.\n",
                     std::getenv("DISPLAY"));
        StopOwnDisplay();
        return false;
    }
    return true;
}

void StopOwnDisplay() {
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

}  // namespace qst::test
