#pragma once

// The web-tool plug-in's user interface for a host without windows: every question,
// message box and dialog is answered from a plain-text file, one line each in the order
// they come, and what the plug-in shows is written to a record file. ScsApi.h describes
// both formats. Without an answer file every dialog ends as its Close or Cancel button
// would end it, and only an OK message box counts as seen.

#include <memory>
#include <string>
#include <vector>

#include "plugin/common/HostSeams.h"
#include "plugin/common/QueuedProgressView.h"
#include "plugin/webtool/WebToolUi.h"

namespace qst {

class CGetOptionsRules;

class CScriptedWebToolUi : public IWebToolUi, public IProgressObserver {
public:
    // Any path may be empty: no answers, no record. idle (may be null) runs once on the
    // host's thread while each operation's dialog is up.
    CScriptedWebToolUi(std::string answersPath, std::string recordPath, void (*idle)());

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) override;
    bool RunConnectDialog(CConnectToServerRules& rules, HostWindow parent) override;
    bool RunDatabaseSettingsDialog(CDatabaseSettingsRules& rules, HostWindow parent) override;
    bool RunAddFileDialog(std::string& comment, int& keepCheckedOut, HostWindow parent) override;
    CQuestionReply AskQuestion(WebToolQuestion question, const std::string& text,
                               IOperationProgressView* parent) override;
    void ShowErrorReport(const std::string& text, HostWindow parent) override;
    bool RunHistoryOptionsDialog(bool project, CHistoryOptions& options,
                                 HostWindow parent) override;
    void ShowFileHistory(CFileHistoryRules& rules, HostWindow parent) override;
    void ShowProjectHistory(CProjectHistoryRules& rules, HostWindow parent) override;
    bool RunDifferenceDialog(CDifferenceDialogRules& rules, HostWindow parent) override;
    void ShowPropertySheet(CItemPropertySheetRules& rules, HostWindow parent) override;
    bool RunOptionsSheet(COptionsPagesRules& rules, HostWindow parent) override;
    bool RunSelectSourceSafeProjectDialog(CSelectSourceSafeProjectRules& rules,
                                          HostWindow parent) override;
    bool PromptForReportFile(const std::string& filter, bool multiple, bool open,
                             const std::string& defaultExtension,
                             std::vector<std::string>& paths) override;
    bool IsShiftDown() override { return false; }
    void ActivateHostWindow(HostWindow /*host*/) override {}
    std::unique_ptr<IStatusWindow> CreateStatusWindow(HostWindow host) override;
    void NoteStatusLine(const std::string& text) override;
    std::unique_ptr<IOperationProgressView> CreateProgressView(COperationProgressRunner& runner,
                                                               HostWindow parent,
                                                               const std::string& firstText,
                                                               bool hidden) override;
    void NoteProgramStarted(const std::string& program,
                            const std::vector<std::string>& arguments) override;

    void OnProgress(int percent) override;
    void OnStatus(const std::string& text, int kind) override;

    // Appends "kind: text" to the record.
    void Record(const std::string& kind, const std::string& text) { m_record.Write(kind, text); }

private:
    std::vector<std::string> NextAnswer() { return m_answers.Next(); }
    // The Get options of a history window's Get.
    bool RunGetOptions(CGetOptionsRules& rules);
    // Records the answer taken ("close" when none).
    void RecordAnswer(const std::vector<std::string>& answer, const char* none);

    CAnswerFile m_answers;
    CEventRecord m_record;
    void (*m_idle)();
};

}  // namespace qst
