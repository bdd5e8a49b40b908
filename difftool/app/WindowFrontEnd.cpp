/*
 * Brings up the wx toolkit for the application object the first time a window or box is wanted,
 * and keeps the outcome in m_toolkit, so a failed start is not tried again. Messages go to the
 * console front end when there is no toolkit. CreateMainWindow comes before RunMessageLoop, which
 * runs the loop and clears the windows away. Only a toolkit started here is run and cleaned up
 * here; one found running is left alone.
 */
#include "difftool/app/WindowFrontEnd.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/foundation/ui/ProgramIcon.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "difftool/app/MainFrame.h"
#include "difftool/app/WxViewSupport.h"
#include "platform/OpenGlProbe.h"

namespace qst::difftool {
namespace {

// The toolkit's application: it parses no command line of its own (Seamwright's switches
// are the application object's) and can close every window at the end.
class CSeamwrightWxApp final : public wxApp {
public:
    bool OnInit() override {
        GiveWindowsProgramIcon(ProgramIcon::seamwright);
        FollowWindowPlaces();
        return true;
    }
    // Destroys the windows still open and lets the toolkit delete them now.
    void FinishWindows() {
        // Walks a copy, since destroying a window can take it out of wxTopLevelWindows during the
        // loop.
        const std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        for (wxWindow* window : windows) {
            window->Destroy();
        }
        DeletePendingObjects();
    }
};

}  // namespace

CWindowFrontEnd::CWindowFrontEnd(std::string programName) : m_programName(std::move(programName)) {}

CWindowFrontEnd::~CWindowFrontEnd() {
    // A start that failed was already cleaned up in EnsureToolkit, so only a toolkit that came up
    // fully is ended here.
    if (m_toolkit == Toolkit::ownStarted) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
}

bool CWindowFrontEnd::EnsureToolkit() {
    if (m_toolkit == Toolkit::untried) {
        if (wxTheApp != nullptr) {
            m_toolkit = Toolkit::foundRunning;
        } else if (!DisplayNamed()) {
            m_toolkit = Toolkit::unavailable;
        } else {
            wxApp::SetInstance(new CSeamwrightWxApp());
            std::vector<char> name(m_programName.begin(), m_programName.end());
            name.push_back('\0');
            char* argv[] = {name.data(), nullptr};
            int argc = 1;
            ::platform::COpenGlProbeOff openGlProbeOff;
            const bool started = wxEntryStart(argc, argv);
            // Restored straight after the start, so the setting covers nothing but wxEntryStart.
            openGlProbeOff.Restore();
            if (started && wxTheApp->CallOnInit()) {
                m_toolkit = Toolkit::ownStarted;
            } else {
                wxEntryCleanup();
                m_toolkit = Toolkit::unavailable;
            }
        }
    }
    return m_toolkit == Toolkit::ownStarted || m_toolkit == Toolkit::foundRunning;
}

void CWindowFrontEnd::ShowMessage(const std::string& text) {
    if (!EnsureToolkit()) {
        m_console.ShowMessage(text);
        return;
    }
    wxMessageDialog box(nullptr, Utf8ToWx(text), kAppName, wxOK | wxICON_INFORMATION);
    RunMessageBox(box);
}

bool CWindowFrontEnd::CreateMainWindow(CSeamwrightApp& app) {
    if (!EnsureToolkit()) {
        m_console.ShowMessage(kTextNoDisplay);
        return false;
    }
    m_frame = new CMainFrame(app);
    wxTheApp->SetTopWindow(m_frame);
    m_frame->ShowMaximised();
    m_frame->Update();
    if (app.ShowResult()) {
        m_frame->OpenCommandLineResult(app.Title());
    }
    return true;
}

int CWindowFrontEnd::RunMessageLoop() {
    if (m_toolkit != Toolkit::ownStarted) {
        return 0;
    }
    const int code = wxTheApp->OnRun();
    // Cleared before the windows are deleted, so MainFrame() does not hand out a dead frame.
    m_frame = nullptr;
    // The cast holds because ownStarted means EnsureToolkit installed a CSeamwrightWxApp.
    static_cast<CSeamwrightWxApp*>(wxTheApp)->FinishWindows();
    return code;
}

}  // namespace qst::difftool
