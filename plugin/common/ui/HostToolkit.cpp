#include "plugin/common/ui/HostToolkit.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/thread.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ui/ProgramIcon.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "plugin/common/ui/HostWindowPlacement.h"

namespace qst {
namespace {

std::atomic<bool> g_started{false};
std::atomic<bool> g_failed{false};
// Whether a call runs inside the library's own loop level (the toolkit's thread only).
bool g_insideOwnLevel = false;

// ---- A quit of the host's during a call --------------------------------------------------
//
// gtk_main_quit ends the innermost GTK main loop. While a dialog of the library is up that is
// the dialog's modal loop, which the toolkit runs again until the dialog ends: a host that
// ends its loop from a handler of its own meanwhile (a timer, a signal of its window) would
// lose that quit. So each modal loop of the toolkit inside a call runs a level of the
// library's own inside it (a watch), where such a quit lands instead; the watch notes it and
// goes on, and KeepHostLoop makes the quit again once the call has returned, when the host's
// loop is the innermost one again. Everything here runs on the toolkit's thread.

// Whether the toolkit's loop is to end: wx keeps it in a protected member of every loop,
// which a class derived from the loops' base may name for any loop.
class CLoopEnding : public wxEventLoopBase {
public:
    static bool Of(const wxEventLoopBase& loop) {
        constexpr bool wxEventLoopBase::*ending = &CLoopEnding::m_shouldExit;
        return loop.*ending;
    }
};

struct Watch {
    wxEventLoopBase* loop;
    // A loop nested in this one ended: the toolkit then ends the level around it, this one.
    bool innerLoopEnded = false;
};

// The running watches, the innermost last.
std::vector<Watch*> g_watches;
// A loop nested directly in the call's own level ended (see Watch::innerLoopEnded).
bool g_ownLevelInnerLoopEnded = false;
// The host asked to end its loop during the call.
bool g_hostAskedToQuit = false;

struct PendingWatch {
    wxEventLoopBase* loop;
    // The GTK loop level the toolkit's loop was entered at; its own level is the next.
    guint level;
};

bool IsWatched(const wxEventLoopBase* loop) {
    return std::any_of(g_watches.begin(), g_watches.end(),
                       [loop](const Watch* watch) { return watch->loop == loop; });
}

// Whether a quit that ended a watch's level was the toolkit's: its loop or one around it is
// ending (the toolkit then ends every level inside, and runs them again while its loop
// stays), or a loop inside it ended.
bool EndedByToolkit(Watch& watch) {
    if (watch.innerLoopEnded) {
        watch.innerLoopEnded = false;
        return true;
    }
    return std::any_of(g_watches.begin(), g_watches.end(),
                       [](const Watch* outer) { return CLoopEnding::Of(*outer->loop); });
}

gboolean RunWatch(gpointer data) {
    const std::unique_ptr<PendingWatch> pending(static_cast<PendingWatch*>(data));
    wxEventLoopBase* loop = pending->loop;
    // Only inside the loop's own level, while it runs: a loop of the toolkit that is only
    // dispatched by hand (never run) has no level of its own to watch.
    if (wxEventLoopBase::GetActive() != loop || gtk_main_level() != pending->level + 1 ||
        IsWatched(loop) || CLoopEnding::Of(*loop)) {
        return G_SOURCE_REMOVE;
    }
    Watch watch{loop};
    g_watches.push_back(&watch);
    for (;;) {
        gtk_main();
        if (CLoopEnding::Of(*loop)) {
            break;
        }
        if (!EndedByToolkit(watch)) {
            g_hostAskedToQuit = true;
        }
    }
    g_watches.pop_back();
    // The quit that ended this level was meant for the loop's own.
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// The application object of a library inside a host: nothing runs a main loop; the
// library's dialogs run their own modal loops. Every window of this toolkit is the library's,
// and shows the product's icon.
class CPluginApp final : public wxApp {
public:
    bool OnInit() override {
        GiveWindowsProgramIcon(ProgramIcon::explorer);
        FollowWindowPlaces();
        return true;
    }

    // A loop of the toolkit starts (or one around an ended loop is active again): inside a
    // call in the library's own level, it gets a watch once it runs.
    void OnEventLoopEnter(wxEventLoopBase* loop) override {
        if (loop != nullptr && g_insideOwnLevel && !IsWatched(loop)) {
            g_idle_add_full(G_PRIORITY_HIGH, &RunWatch, new PendingWatch{loop, gtk_main_level()},
                            nullptr);
        }
    }

    // The toolkit ended the level around the loop as it ended: the innermost watch's, or the
    // call's own.
    void OnEventLoopExit(wxEventLoopBase* /*loop*/) override {
        if (!g_watches.empty()) {
            g_watches.back()->innerLoopEnded = true;
        } else if (g_insideOwnLevel) {
            g_ownLevelInnerLoopEnded = true;
        }
    }
};

// The toolkit's start asks GTK to leave the locale alone, which GTK can only do before its
// own start; in a host that started GTK already the request is moot (the locale is the
// host's, and kept), and GTK's warning about it would only alarm the host's user. GTK
// writes it to standard error itself, past any handler, so standard error is caught in a
// file while the toolkit starts, and what it caught is passed on without that warning.
constexpr char kLateLocaleWarning[] = "gtk_disable_setlocale";

class CStandardErrorFilter {
public:
    CStandardErrorFilter() {
        std::fflush(stderr);
        m_caught = std::tmpfile();
        m_saved = m_caught != nullptr ? dup(STDERR_FILENO) : -1;
        if (m_saved < 0 || dup2(fileno(m_caught), STDERR_FILENO) < 0) {
            Close();
        }
    }
    ~CStandardErrorFilter() {
        if (m_saved < 0) {
            Close();
            return;
        }
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        std::rewind(m_caught);
        std::string text;
        char buffer[4096];
        for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, m_caught)) > 0;) {
            text.append(buffer, read);
        }
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
            lines.push_back(text.substr(start, end - start));
            start = end;
        }
        const auto warns = [&](std::size_t i) {
            return i < lines.size() && lines[i].find(kLateLocaleWarning) != std::string::npos;
        };
        std::string kept;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The warning comes after a blank line of its own.
            if (!warns(i) && !(lines[i] == "\n" && warns(i + 1))) {
                kept += lines[i];
            }
        }
        for (std::size_t written = 0; written < kept.size();) {
            const ssize_t done = write(STDERR_FILENO, kept.data() + written, kept.size() - written);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                break;
            }
            written += static_cast<std::size_t>(done);
        }
        Close();
    }
    CStandardErrorFilter(const CStandardErrorFilter&) = delete;
    CStandardErrorFilter& operator=(const CStandardErrorFilter&) = delete;

private:
    void Close() {
        if (m_saved >= 0) {
            close(m_saved);
            m_saved = -1;
        }
        if (m_caught != nullptr) {
            std::fclose(m_caught);
            m_caught = nullptr;
        }
    }

    std::FILE* m_caught = nullptr;
    int m_saved = -1;
};

// One call of the host run inside the library's own loop level, which then ends.
struct LevelCall {
    const std::function<void()>* call;
    bool ran = false;
    std::exception_ptr failure;
};

gboolean RunInOwnLevel(gpointer data) {
    auto* level = static_cast<LevelCall*>(data);
    level->ran = true;
    try {
        (*level->call)();
    } catch (...) {
        level->failure = std::current_exception();
    }
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

bool CHostToolkit::Ensure() {
    if (wxTheApp != nullptr) {
        return wxThread::IsMain();
    }
    if (g_failed.load()) {
        return false;
    }
    // The toolkit's start sets the locale from the environment; the host keeps its own.
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string savedLocale = current != nullptr ? current : "C";

    // Without an instance of its own, wx would make a console application and the first
    // dialog would abort.
    wxApp::SetInstance(new CPluginApp());
    static char name[] = "plugin";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    bool started = false;
    {
        std::optional<CStandardErrorFilter> filter;
        if (gdk_display_get_default() != nullptr) {
            filter.emplace();
        }
        started = wxEntryStart(argc, argv) && wxTheApp != nullptr;
    }
    started = started && wxTheApp->CallOnInit();
    std::setlocale(LC_ALL, savedLocale.c_str());
    if (!started) {
        g_failed.store(true);
        if (wxTheApp != nullptr) {
            wxEntryCleanup();
        }
        return false;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    PlaceWindowsOverHost();
    g_started.store(true);
    // The library stays loaded until the process exits, and at exit the toolkit's own static
    // objects are destroyed by the exit handlers, before any library destructor runs: the
    // cleanup must come first, so it is an exit handler registered after them.
    std::atexit(&CHostToolkit::Stop);
    return true;
}

bool CHostToolkit::IsToolkitThread() {
    return wxTheApp != nullptr && wxThread::IsMain();
}

bool CHostToolkit::StartedHere() {
    return g_started.load();
}

void CHostToolkit::KeepHostLoop(const std::function<void()>& call) {
    // The host's loop: GTK's main loop runs, on this thread, and it is not wx's (a wx host's
    // loop starts its level again by itself).
    const bool hostLoop = !g_insideOwnLevel && gtk_main_level() > 0 &&
                          g_main_context_is_owner(nullptr) &&
                          (wxTheApp == nullptr || g_started.load());
    if (!hostLoop) {
        call();
        return;
    }
    g_insideOwnLevel = true;
    g_ownLevelInnerLoopEnded = false;
    g_hostAskedToQuit = false;
    LevelCall level{&call, false, nullptr};
    g_idle_add_full(G_PRIORITY_HIGH, &RunInOwnLevel, &level, nullptr);
    // A handler of the host's that runs first may end the level: a call of its own into the
    // library does as its dialog ends, and the host's own quit does. The level starts again
    // until the call has run.
    for (;;) {
        gtk_main();
        if (level.ran) {
            break;
        }
        if (!std::exchange(g_ownLevelInnerLoopEnded, false)) {
            g_hostAskedToQuit = true;
        }
    }
    g_insideOwnLevel = false;
    if (std::exchange(g_hostAskedToQuit, false)) {
        gtk_main_quit();
    }
    if (level.failure) {
        std::rethrow_exception(level.failure);
    }
}

void CHostToolkit::Stop() {
    if (!g_started.load() || !IsToolkitThread()) {
        return;
    }
    g_started.store(false);
    StopPlacingWindowsOverHost();
    StopFollowingWindowPlaces();
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace qst
