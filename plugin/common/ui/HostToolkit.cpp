#include "plugin/common/ui/HostToolkit.h"

#include <gtk/gtk.h>
#include <wx/app.h>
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
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/ui/ProgramIcon.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "plugin/common/ui/HostWindowPlacement.h"

namespace qst {
namespace {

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
};

std::atomic<bool> g_started{false};
std::atomic<bool> g_failed{false};
// Whether a call runs inside the library's own loop level (the toolkit's thread only).
bool g_insideOwnLevel = false;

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
    LevelCall level{&call, false, nullptr};
    g_idle_add_full(G_PRIORITY_HIGH, &RunInOwnLevel, &level, nullptr);
    // A handler of the host's that runs first may end the level (a call of its own into the
    // library does): the level starts again until the call has run.
    do {
        gtk_main();
    } while (!level.ran);
    g_insideOwnLevel = false;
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
