// Seamwright's comparison window as a whole process up to its first paint, for
// scripts/bench-peers to time beside `diff -d`: the program as SeamwrightWindows runs it,
// ended as soon as a text view of the comparison has painted its lines. Exit code 0 then;
// 1 when the program ended without painting one.
//
//   qst_first_paint_probe -Diff FIRST SECOND

#include <unistd.h>
#include <wx/app.h>
#include <wx/event.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StoreConfiguration.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/TextViewWindow.h"
#include "difftool/app/WindowFrontEnd.h"

namespace qst {
namespace {

// Ends the process once the paint of a text view showing a loaded buffer is over.
class CFirstPaintExit final : public wxEventFilter {
public:
    CFirstPaintExit() { wxEvtHandler::AddFilter(this); }
    ~CFirstPaintExit() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        if (m_seen || event.GetEventType() != wxEVT_PAINT) {
            return Event_Skip;
        }
        auto* window = dynamic_cast<difftool::CTextViewWindow*>(event.GetEventObject());
        if (window != nullptr && window->View().IsBufferReady() &&
            window->View().GetLineCount() > 1) {
            m_seen = true;
            // After this paint's handler has drawn the rows.
            wxTheApp->CallAfter([] {
                std::fflush(stdout);
                _exit(0);
            });
        }
        return Event_Skip;
    }

private:
    bool m_seen = false;
};

}  // namespace
}  // namespace qst

int main(int argc, char** argv) {
    using namespace qst;
    using namespace qst::difftool;
    CWindowFrontEnd frontEnd(argc > 0 ? argv[0] : kAppName);
    CFirstPaintExit firstPaint;
    try {
        // As Seamwright sets its store up; nothing has locked it yet, so the kind is taken.
        static_cast<void>(StoreSetLockKind(StoreLockKind::readWrite));
        ConfigureMemoryStore(0, 0, false);
        CSeamwrightApp app(frontEnd);
        // The probe measures the first painting; the program's exit code says nothing of it.
        static_cast<void>(app.Run(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const CQSTException& e) {
        std::fprintf(stderr, "%s\n", e.GetMessage().c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "out of memory\n");
    }
    std::fprintf(stderr, "the program ended without painting a text view\n");
    return 1;
}
