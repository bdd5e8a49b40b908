#include "plugin/common/ui/HostToolkit.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <string>

#include "client/foundation/ui/ProgramIcon.h"

namespace qst {
namespace {

// The application object of a library inside a host: nothing runs a main loop; the
// library's dialogs run their own modal loops. Every window of this toolkit is the library's,
// and shows the product's icon.
class CPluginApp final : public wxApp {
public:
    bool OnInit() override {
        GiveWindowsProgramIcon(ProgramIcon::explorer);
        return true;
    }
};

std::atomic<bool> g_started{false};
std::atomic<bool> g_failed{false};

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
    const bool started = wxEntryStart(argc, argv) && wxTheApp != nullptr && wxTheApp->CallOnInit();
    std::setlocale(LC_ALL, savedLocale.c_str());
    if (!started) {
        g_failed.store(true);
        if (wxTheApp != nullptr) {
            wxEntryCleanup();
        }
        return false;
    }
    wxTheApp->SetExitOnFrameDelete(false);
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

void CHostToolkit::Stop() {
    if (!g_started.load() || !IsToolkitThread()) {
        return;
    }
    g_started.store(false);
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace qst
