// QSTVSCC.so with its windows inside a host that is no wx program: the host loads the
// library without an answer file, so the provider starts the toolkit itself on its first
// dialog, on the host's thread; another thread of the host plays the user on the X display
// (finds the dialog by its title and types into it), and the host's call returns what the
// dialog answered. A call from another thread than the host's is refused.
//
// Runs on a display of its own, with the window tests' window manager.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "plugin/scc/SccApi.h"
#include "tests/gui/TestDisplay.h"

// Last: Xlib defines None and Bool as macros, which other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qst::test {
namespace {

using namespace std::chrono_literals;

// A display of the test's own, with the window manager the window tests run under: keys and
// pointer moves from XTest reach whichever window has the focus, whichever process made it,
// so a shared display is no place for them. Started once for the process and never stopped:
// the library's toolkit connection outlives every test and is only cleaned up when the
// process exits, and the server ends with its last client (the window manager ends with this
// process). A connection of this object's own holds the server until then when the library
// never connects.
class OwnDisplay {
public:
    static bool Start() {
        static OwnDisplay display;
        return display.m_keeper != nullptr;
    }

private:
    OwnDisplay() {
        if (StartOwnDisplay()) {
            m_keeper = XOpenDisplay(nullptr);
        }
    }

    Display* m_keeper = nullptr;
};

// The user at the display: a connection of the test's own, apart from the library's.
class DisplayUser {
public:
    DisplayUser() : m_display(XOpenDisplay(nullptr)) {}
    ~DisplayUser() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    bool Connected() const { return m_display != nullptr; }

    // The shown top-level window of this process with the title, waiting up to the time.
    Window WaitForWindow(const std::string& title, std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            if (const Window window = Find(DefaultRootWindow(m_display), title); window != 0) {
                return window;
            }
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // Whether the window gives the window manager an icon (_NET_WM_ICON), waiting up to the
    // time: the toolkit may set it as the window shows.
    bool WaitForIcon(Window window, std::chrono::milliseconds time) {
        const Atom icon = XInternAtom(m_display, "_NET_WM_ICON", False);
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, window, icon, 0, 2, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr) {
                XFree(data);
                if (items == 2) {
                    return true;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Types the keys into the window, each with the modifier held when one is given, once
    // keys reach it (waiting up to the time): once the window manager gave it the focus, or
    // on a bare display once the pointer, put over it here, is. The display hands the keys on
    // in order, so none waits for the one before. False when keys never reached the window.
    bool Type(Window window, const std::vector<std::pair<KeySym, KeySym>>& keys,
              std::chrono::milliseconds time) {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child);
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        const auto end = std::chrono::steady_clock::now() + time;
        while (!KeysReach(window)) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        for (const auto& [modifier, key] : keys) {
            if (modifier != NoSymbol) {
                XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), True, 0);
            }
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, 0);
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), False, 0);
            if (modifier != NoSymbol) {
                XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), False, 0);
            }
        }
        XSync(m_display, False);
        return true;
    }

private:
    // Whether the window or one inside it is the one keys go to: the focus window, or with
    // the focus following the pointer, the window under it.
    bool KeysReach(Window window) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        if (focus == PointerRoot) {
            Window root = 0;
            int rootX = 0;
            int rootY = 0;
            int x = 0;
            int y = 0;
            unsigned int mask = 0;
            focus = DefaultRootWindow(m_display);
            Window under = 0;
            while (XQueryPointer(m_display, focus, &root, &under, &rootX, &rootY, &x, &y, &mask) &&
                   under != 0) {
                if (under == window) {
                    return true;
                }
                focus = under;
            }
            return false;
        }
        return focus == window || Inside(focus, window);
    }

    // Whether the window lies inside the other.
    bool Inside(Window window, Window outer) {
        while (window != 0 && window != DefaultRootWindow(m_display)) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(m_display, window, &root, &parent, &children, &count) == 0) {
                return false;
            }
            if (children != nullptr) {
                XFree(children);
            }
            if (parent == outer) {
                return true;
            }
            window = parent;
        }
        return false;
    }

    std::string TitleOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0,
                               1024, False, XInternAtom(m_display, "UTF8_STRING", False), &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return title;
    }

    long PidOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_PID", False), 0,
                               1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            if (count == 1 && format == 32) {
                pid = *reinterpret_cast<long*>(data);
            }
            XFree(data);
        }
        return pid;
    }

    Window Find(Window parent, const std::string& title) {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, parent, &root, &up, &children, &count) == 0) {
            return 0;
        }
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes;
            if (TitleOf(children[i]) == title && PidOf(children[i]) == getpid() &&
                XGetWindowAttributes(m_display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            } else {
                found = Find(children[i], title);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    Display* m_display;
};

bool AnyToolkitLibraryLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr &&
                std::string(info->dlpi_name).find("/libwx_") != std::string::npos) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

class SccWindowHostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OwnDisplay::Start()) << "the test's own display did not start";
        // No answer file: the provider shows its windows.
        unsetenv("QSTVSCC_UI_ANSWERS");
        unsetenv("QSTVSCC_UI_RECORD");
        // The host links no toolkit: the library brings it.
        ASSERT_FALSE(AnyToolkitLibraryLoaded());
        m_library = dlopen(QSTVSCC_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_initialize =
            reinterpret_cast<decltype(&SccInitialize)>(dlsym(m_library, "SccInitialize"));
        m_options = reinterpret_cast<decltype(&SccGetCommandOptions)>(
            dlsym(m_library, "SccGetCommandOptions"));
        ASSERT_NE(m_initialize, nullptr);
        ASSERT_NE(m_options, nullptr);
        char name[QSTVSCC_NAME_SIZE] = {};
        std::int32_t caps = 0;
        ASSERT_EQ(
            m_initialize(&m_context, nullptr, "TestHost", name, &caps, nullptr, nullptr, nullptr),
            SCC_OK);
    }

    void* m_library = nullptr;
    void* m_context = nullptr;
    decltype(&SccInitialize) m_initialize = nullptr;
    decltype(&SccGetCommandOptions) m_options = nullptr;
};

TEST_F(SccWindowHostTest, TheCheckOutOptionsDialogShowsInAHostWithoutTheToolkit) {
    DisplayUser user;
    ASSERT_TRUE(user.Connected()) << "no X display";
    bool shown = false;
    bool withIcon = false;
    bool typed = false;
    // The user ticks "Don't get local copy" (Alt+D) and presses Return for OK.
    std::thread player([&] {
        const Window dialog = user.WaitForWindow("Advanced Check Out Options", 20s);
        shown = dialog != 0;
        if (shown) {
            // The library's windows show the product's icon.
            withIcon = user.WaitForIcon(dialog, 5s);
            typed = user.Type(dialog, {{XK_Alt_L, XK_d}, {NoSymbol, XK_Return}}, 20s);
        }
    });
    void* options = nullptr;
    const SCCRTN result = m_options(m_context, nullptr, SCC_COMMAND_CHECKOUT, &options);
    player.join();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(withIcon);
    ASSERT_TRUE(typed) << "keys never reached the dialog";
    EXPECT_EQ(result, SCC_OK);
    ASSERT_NE(options, nullptr);
    auto* words = static_cast<const std::int32_t*>(options);
    // The settings' answers (ask, current time), and the box the user ticked.
    EXPECT_EQ((std::vector<std::int32_t>{words[0], words[1], words[2]}),
              (std::vector<std::int32_t>{1, 0, 1}));
    std::free(options);

    // The focus starts on OK: Enter alone confirms the options as they opened (on a
    // drop-down it would open the list instead).
    typed = false;
    std::thread enter([&] {
        const Window dialog = user.WaitForWindow("Advanced Check Out Options", 20s);
        typed = dialog != 0 && user.Type(dialog, {{NoSymbol, XK_Return}}, 20s);
    });
    options = nullptr;
    EXPECT_EQ(m_options(m_context, nullptr, SCC_COMMAND_CHECKOUT, &options), SCC_OK);
    enter.join();
    ASSERT_TRUE(typed) << "keys never reached the dialog";
    ASSERT_NE(options, nullptr);
    words = static_cast<const std::int32_t*>(options);
    EXPECT_EQ((std::vector<std::int32_t>{words[0], words[1], words[2]}),
              (std::vector<std::int32_t>{1, 0, 0}));
    std::free(options);

    // Windows belong to the host's thread: a call from another thread is refused.
    SCCRTN elsewhere = SCC_OK;
    std::thread other([&] {
        void* more = nullptr;
        elsewhere = m_options(m_context, nullptr, SCC_COMMAND_CHECKOUT, &more);
    });
    other.join();
    EXPECT_EQ(elsewhere, SCC_E_NONSPECIFICERROR);
}

}  // namespace
}  // namespace qst::test
