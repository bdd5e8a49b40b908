#pragma once

// The sides of the main window that other code reaches through an interface, each a part
// the frame owns over the frame itself: the engine's reports (IOperationSink) and the login
// commands' dialogs and boxes (ILoginCommandUi).

#include <string>

#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/LoginCommands.h"

namespace qst {

class CMainFrame;

// The engine's reports as the main window shows them, replayed on its thread: the progress
// in the file list's pane and the status lines in the output window.
class CFrameReports final : public IOperationSink {
public:
    explicit CFrameReports(CMainFrame& frame) : m_frame(frame) {}
    // Whether an operation's progress shows.
    bool IsProgressShown() const { return m_progressShown; }

    void ShowProgressPosition(int position) override;
    void BeginProgress() override;
    void EndProgress() override;
    void ShowStatusLines(const CRequestResultArray& lines) override;

private:
    void ShowProgress(bool shown);

    CMainFrame& m_frame;
    bool m_progressShown = false;
};

// The login commands' dialogs and boxes over the main window, with the explorer as the
// dialogs' host, and the login shown in the frame's title and status bar.
class CFrameLoginUi final : public ILoginCommandUi {
public:
    explicit CFrameLoginUi(CMainFrame& frame) : m_frame(frame) {}

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    bool RunConnectDialog(LoginTarget& target) override;
    bool RunLoginDialog(LoginTarget target, CLoginRules::Result& login) override;
    bool RunChangePasswordDialog() override;
    std::string ChooseFileToOpen(const std::string& filter) override;
    void SetUpLogin(const std::string& address, const std::string& encryptionName) override;
    void ShowLoggedOut() override;
    bool UsesRibbon() const override;

private:
    CMainFrame& m_frame;
};

}  // namespace qst
