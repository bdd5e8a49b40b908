#pragma once

// Seamwright's windows as the application object reaches them. The toolkit starts only
// when a window or a message box is needed, so a merge that needs no user (the clients'
// automatic merges) runs without a display. Without a display every message goes to
// standard error, and a run that needs the main window ends with exit code 1 saying why.

#include <memory>
#include <string>

#include "difftool/app/SeamwrightApp.h"

namespace qst::difftool {

class CMainFrame;

class CWindowFrontEnd final : public ISeamwrightFrontEnd {
public:
    // The program's name from its command line (the toolkit is given nothing else).
    explicit CWindowFrontEnd(std::string programName);
    ~CWindowFrontEnd() override;
    CWindowFrontEnd(const CWindowFrontEnd&) = delete;
    CWindowFrontEnd& operator=(const CWindowFrontEnd&) = delete;

    void ShowMessage(const std::string& text) override;
    bool CreateMainWindow(CSeamwrightApp& app) override;
    // Runs until the main window has closed; every window is gone when it returns.
    int RunMessageLoop() override;

    CMainFrame* MainFrame() const { return m_frame; }

private:
    // Starts the toolkit once (or finds it running); false without a display.
    bool EnsureToolkit();

    std::string m_programName;
    CConsoleFrontEnd m_console;
    enum class Toolkit { untried, ownStarted, foundRunning, unavailable };
    Toolkit m_toolkit = Toolkit::untried;
    CMainFrame* m_frame = nullptr;
};

}  // namespace qst::difftool
