#pragma once

// The provider's user interface with windows: every dialog, question, message box and
// progress view of ISccUserInterface shown as the provider's wx windows. The toolkit starts
// inside the host on the first window (CHostToolkit); the windows run modally on the host's
// thread. A question asked on an operation's worker is handed to that thread, where the
// progress dialog's modal loop runs, and the worker waits for the answer. Without a display
// every dialog ends as its Cancel or Close would, and the operation's texts still reach the
// IDE.

#include "plugin/common/ui/PluginWindows.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst::scc {

class CWxSccUi final : public ISccUserInterface {
public:
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) override;
    bool RunConnectDialog(CSccConnectToServerRules& rules, HostWindow parent) override;
    LoginDialogEnd RunLoginDialog(CSccLoginRules& rules, HostWindow parent) override;
    bool RunChangePasswordDialog(CSccChangePasswordRules& rules, HostWindow parent) override;
    bool RunSelectProjectDialog(CQSTSccEngine& engine, std::string& projectPath,
                                HostWindow parent) override;
    bool RunAddToServerProjectDialog(CAddToServerProjectRules& rules, HostWindow parent) override;
    bool RunGetProjectToLocalDialog(CGetProjectToLocalRules& rules, HostWindow parent) override;
    bool RunOptionsSheet(COptionsSheetRules& rules, HostWindow parent) override;
    bool RunCheckOutOptionsDialog(int& writableEntry, int& timeEntry, int& dontGetLocalCopy,
                                  HostWindow parent) override;
    bool RunAddFromServerDialog(CQSTSccEngine& engine, const std::string& startProject,
                                std::vector<std::string>& files, std::vector<std::string>& projects,
                                HostWindow parent) override;
    CPromptReply AskQuestion(SccQuestion question, const std::string& text,
                             IOperationProgressView* parent) override;
    void ShowMessageBoxWithHelp(const std::string& text, MessageBoxIcon icon, unsigned helpId,
                                HostWindow owner) override;
    bool RunHistoryOptionsDialog(CSccHistoryOptionsRules& rules, HostWindow parent) override;
    void RunFileHistoryDialog(CSccFileHistoryRules& rules, HostWindow parent) override;
    void RunFilePropertySheet(const CSccFilePropertySheet& sheet) override;
    void ShowFaqMessage(const std::string& text) override;
    std::unique_ptr<IOperationProgressView> CreateProgressView(CQSTSccEngine& engine,
                                                               HostWindow parent) override;
    void NoteOutput(const std::string& text) override;

private:
    CPluginHelpViewer m_help;
};

}  // namespace qst::scc
