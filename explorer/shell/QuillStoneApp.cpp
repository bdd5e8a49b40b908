#include "explorer/shell/QuillStoneApp.h"

#include "client/foundation/ui/UiThread.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

CQuillStoneApp::CQuillStoneApp() = default;
CQuillStoneApp::~CQuillStoneApp() = default;

bool CQuillStoneApp::OnInit() {
    SetAppName("Orvanta Quillstone for VSS");
    m_waitHook = std::make_unique<CWaitHookScope>();
    m_frame = new CMainFrame();
    SetTopWindow(m_frame);
    m_frame->SetTitle(kMainWindowTitle);
    if (m_frame->IsMaximisedAtStart()) {
        m_frame->Maximize(true);
    }
    m_frame->Show();
    m_frame->Update();
    // The connect dialog runs to its end before the event loop starts.
    m_frame->RunCommand(cmd::kConnectToServer);
    return true;
}

int CQuillStoneApp::OnExit() {
    m_waitHook.reset();
    return wxApp::OnExit();
}

}  // namespace qst
