#include "explorer/shell/QuillStoneApp.h"

#include <malloc.h>

#include <cstdlib>
#include <utility>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/ProgramIcon.h"
#include "client/foundation/ui/UiThread.h"
#include "client/foundation/ui/WindowPlacement.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/rules/ShellCommands.h"
#include "platform/RegistryStore.h"

namespace qst {

CQuillStoneApp::CQuillStoneApp(ExplorerMaker makeExplorer)
    : m_makeExplorer(std::move(makeExplorer)) {
    // One allocator arena for every thread. Each thread would otherwise get an arena of its
    // own, and malloc_trim gives back only the free pages inside chunks of those arenas,
    // never their tops: after a get of 20,000 files the worker's and the transfer
    // connections' arenas kept 6 MiB of freed memory for the rest of the session. One
    // operation runs at a time, so the threads hardly meet on the one lock, and the
    // per-thread caches serve most small blocks without it. Set before the toolkit starts
    // its threads, which the app object precedes.
    mallopt(M_ARENA_MAX, 1);
}

CQuillStoneApp::~CQuillStoneApp() = default;

bool CQuillStoneApp::OnInit() {
    // GTK has read it by now; the programs the explorer starts get the environment it had.
    m_openGlProbeOff.Restore();
    SetAppName("Orvanta Quillstone for VSS");
    GiveWindowsProgramIcon(ProgramIcon::explorer);
    FollowWindowPlaces();
    // A settings file that cannot be read is told once, in a box, whichever thread read it;
    // the explorer goes on with the defaults meanwhile.
    platform::SetRegistryProblemReporter([this](const std::string& message) {
        CallAfter([message] {
            CHelpMessageBox::Show(nullptr, message, MessageBoxIcon::warning, MessageBoxButtons::ok);
        });
    });
    m_waitHook = std::make_unique<CWaitHookScope>();
    m_frame = new CMainFrame(m_makeExplorer);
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
