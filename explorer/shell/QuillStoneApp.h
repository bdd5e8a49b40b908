#pragma once

// The QuillstoneExplorer application: one main frame, placed where the explorer state
// says (maximised or at its saved rectangle), then the Connect to Server command before
// the event loop starts. The wait hook keeps the windows alive while requests wait.

#include <wx/app.h>

#include <memory>

#include "platform/OpenGlProbe.h"

namespace qst {

class CMainFrame;
class CWaitHookScope;
class CWxQuestionDialogs;

class CQuillStoneApp final : public wxApp {
public:
    CQuillStoneApp();
    ~CQuillStoneApp() override;

    bool OnInit() override;
    int OnExit() override;

    CMainFrame* MainFrame() const { return m_frame; }

private:
    // The toolkit's OpenGL probe is off for its start only.
    ::platform::COpenGlProbeOff m_openGlProbeOff;
    std::unique_ptr<CWaitHookScope> m_waitHook;
    // The engine's questions, shown over the frame.
    std::unique_ptr<CWxQuestionDialogs> m_questionDialogs;
    CMainFrame* m_frame = nullptr;
};

}  // namespace qst
