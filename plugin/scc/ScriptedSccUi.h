#pragma once

// The provider's user interface for a host without windows: every question, message box
// and dialog is answered from a plain-text file, one line each in the order they come, and
// what the provider shows is written to a record file. The format of both is described in
// SccApi.h. Without an answer file every dialog ends as its Close or Cancel button would
// end it, and only an OK message box counts as seen.
//
// The clock of the file-status cache can be read from a file as well (CFileClock of
// HostSeams.h).

#include <string>
#include <vector>

#include "plugin/common/HostSeams.h"
#include "plugin/common/QueuedProgressView.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {

class CScriptedSccUi : public ISccUserInterface, public IProgressObserver {
public:
    // Either path may be empty: no answers, no record.
    CScriptedSccUi(std::string answersPath, std::string recordPath);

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
    void ShowMessageBoxWithHelp(const std::string& text, MessageBoxIcon icon, unsigned helpId,
                                HostWindow owner) override;
    bool RunHistoryOptionsDialog(CSccHistoryOptionsRules& rules, HostWindow parent) override;
    void RunFileHistoryDialog(CSccFileHistoryRules& rules, HostWindow parent) override;
    void RunFilePropertySheet(const CSccFilePropertySheet& sheet) override;
    CPromptReply AskQuestion(SccQuestion question, const std::string& text,
                             IOperationProgressView* parent) override;
    void ShowFaqMessage(const std::string& text) override;
    std::unique_ptr<IOperationProgressView> CreateProgressView(CQSTSccEngine& engine,
                                                               HostWindow parent) override;
    void NoteOutput(const std::string& text) override;

    void OnProgress(int percent) override;
    void OnStatus(const std::string& text, int kind) override;

private:
    // The next answer's words; empty when the answers ran out.
    std::vector<std::string> NextAnswer() { return m_answers.Next(); }
    // The next answer when its first word is onlyWord (any answer for null); otherwise
    // empty, and the answer stays for the next question.
    std::vector<std::string> TakeAnswer(const char* onlyWord) { return m_answers.Take(onlyWord); }
    // Appends "kind: text" to the record, line breaks escaped.
    void Record(const std::string& kind, const std::string& text) { m_record.Write(kind, text); }

    CAnswerFile m_answers;
    CEventRecord m_record;
};

}  // namespace qst
