#include "explorer/shell/QuillStoneApp.h"

#include <cstdlib>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/ProgramIcon.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/RegistryStore.h"

namespace qst {

CQuillStoneApp::CQuillStoneApp() = default;

CQuillStoneApp::~CQuillStoneApp() = default;

bool CQuillStoneApp::OnInit() {
    // GTK has read it by now; the programs the explorer starts get the environment it had.
    m_openGlProbeOff.Restore();
    SetAppName("Orvanta Quillstone for VSS");
    GiveWindowsProgramIcon(ProgramIcon::explorer);
    // A settings file that cannot be read is told once, in a box, whichever thread read it;
    // the explorer goes on with the defaults meanwhile.
    platform::SetRegistryProblemReporter([this](const std::string& message) {
        CallAfter([message] {
            CHelpMessageBox::Show(nullptr, message, MessageBoxIcon::warning, MessageBoxButtons::ok);
        });
    });
    m_waitHook = std::make_unique<CWaitHookScope>();
    m_frame = new CMainFrame();
    m_questionDialogs = std::make_unique<CWxQuestionDialogs>(m_frame);
    m_frame->QuestionDialogs().SetDialogs(m_questionDialogs.get());
    SetTopWindow(m_frame);
    m_frame->SetTitle(kMainWindowTitle);
    if (m_frame->IsMaximisedAtStart()) {
        m_frame->Maximize(true);
    }
    m_frame->Show();
    m_frame->Update();
    if (m_frame->IsMaximisedAtStart()) {
        WaitUntilMaximised(*m_frame);
    }
    // The connect dialog runs to its end before the event loop starts.
    m_frame->RunCommand(cmd::kConnectToServer);
    return true;
}

int CQuillStoneApp::OnExit() {
    platform::SetRegistryProblemReporter(nullptr);
    m_waitHook.reset();
    return wxApp::OnExit();
}

}  // namespace qst
