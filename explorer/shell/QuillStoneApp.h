#pragma once

// The QuillstoneExplorer application: one main frame, placed where the explorer state
// says (maximised or at its saved rectangle), then the Connect to Server command before
// the event loop starts. The wait hook keeps the windows alive while requests wait.

#include <wx/app.h>

#include <memory>

#include "explorer/shell/MainFrame.h"
#include "platform/OpenGlProbe.h"

namespace qst {

class CWaitHookScope;
class CWxQuestionDialogs;

class CQuillStoneApp : public wxApp {
public:
    // The main window works for the explorer makeExplorer makes.
    explicit CQuillStoneApp(ExplorerMaker makeExplorer);
    ~CQuillStoneApp() override;

    bool OnInit() override;
    int OnExit() override;

    CMainFrame* MainFrame() const { return m_frame; }

private:
    // The toolkit's OpenGL probe is off for its start only.
    ::platform::COpenGlProbeOff m_openGlProbeOff;
    ExplorerMaker m_makeExplorer;
    std::unique_ptr<CWaitHookScope> m_waitHook;
    // The engine's questions, shown over the frame.
    std::unique_ptr<CWxQuestionDialogs> m_questionDialogs;
    CMainFrame* m_frame = nullptr;
};

}  // namespace qst
