#pragma once

// The sides of the main window that other code reaches through an interface, each a part
// the frame owns over the frame itself: what the explorer and the frame's commands ask of it
// (IFrameForCommands, MainFrameSide.cpp and MainFrameCommands.cpp), what its views ask
// (IFrameForViews, MainFrameSide.cpp), the engine's reports (IOperationSink) and the login
// commands' dialogs and boxes (ILoginCommandUi, LoginCommands.cpp).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/FrameForExplorer.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/Views.h"

namespace qst {

class CMainFrame;

// What the explorer and the frame's commands ask of the main window.
class CFrameCommandSide final : public IFrameForCommands {
public:
    explicit CFrameCommandSide(CMainFrame& frame) : m_frame(frame) {}

    // The views and the output window.
    void RebuildProjectItem(const std::string& path) override;
    void FillTreeAt(const std::string& path, bool includeTarget) override;
    void RefillFileList() override;
    void ClearFileListSelection() override;
    void SetLocationBarText(const std::string& path) override;
    void ShowWorkingFolder(const std::string& folder) override;
    void AppendOutput(const std::string& text, int kind) override;
    void ClearViews() override;
    // The boxes and the engine's File Difference dialog, modal over the frame.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override;
    // The window's thread and the state the bars and views follow.
    void OnWindowThread(const std::function<void()>& show) override;
    void DrainReports() override;
    void StateChanged() override;
    bool AskToSetWorkingFolder(const std::string& project) override;

    // The commands' selection, dialogs and the window's own actions.
    CommandSelection Selection() const override;
    bool ShiftDown() override;
    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override;
    bool ChooseViewer(const std::string& shownPath, std::string& program,
                      std::string& arguments) override;
    bool AskDeployOptions(const std::string& project, const std::string& folder,
                          bool& makeWritable) override;
    bool AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                       std::string& arguments) override;
    void RewriteFileListRows(const std::vector<int>& rows) override;
    std::string FirstSelectedFile() const override;
    std::vector<std::string> SelectedListProjects() const override;
    void CloseWindow() override;
    void ShowFrameDialog(FrameDialog dialog) override;
    void ShowHelp(HelpPage page) override;
    void ShowPane(FramePane pane) override;
    void ClearOutput() override;
    void ApplyStyle(int command) override;
    void OpenFolder(const std::string& folder) override;

private:
    CMainFrame& m_frame;
};

// What the project tree and the file list ask of the window around them.
class CFrameViewsSide final : public IFrameForViews {
public:
    explicit CFrameViewsSide(CMainFrame& frame) : m_frame(frame) {}

    bool IsFileListActive() const override;
    void SetFileListActive(bool active) override;
    void ShowStatusPane(int pane, const std::string& text) override;
    bool IsCommandEnabled(int command) const override;
    void RunCommand(int command) override;
    // The View/Edit choice for the file list's first selected file.
    void AskViewOrEdit() override;
    // The enabling keeps the selected files' facts until the views say the selection, the
    // list or the state changed.
    void ForgetSelectionFacts() const override;
    void FocusPane(bool fileList) override;
    // The dialogs of the views' drops and project drags.
    std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                 const std::string& project) override;
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override;
    std::optional<CCheckInOptions> AskCheckIn(const std::string& project,
                                              const std::string& folder) override;
    std::optional<ShareNameChoices> AskShareRename(const std::string& proposedName) override;
    // The frame's own side for the flows.
    IFrameForFlows& Views() override;
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;

private:
    CMainFrame& m_frame;
};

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
