#pragma once

// The parts of the main window that other code reaches through an interface, each owning
// what it serves. CFrameViews: the views, the output window, the location bar and the status
// panes with the state they share, and the explorer the frame works for; it is what the
// explorer and the frame's commands ask of the window (IFrameForCommands, MainFrameSide.cpp
// and MainFrameCommands.cpp), what the views ask (IFrameForViews, MainFrameViews.cpp) and
// where the engine's reports show (IOperationSink). CFrameLoginUi: the login commands'
// dialogs and boxes and the login shown in the title and the status panes (ILoginCommandUi,
// LoginCommands.cpp).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/CommandHandlers.h"
#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FrameForExplorer.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/Views.h"

class wxFrame;
class wxMenu;
class wxWindow;

namespace qst {

class CFileListCtrl;
class CFrameBars;
class CFrameLoginUi;
class CFramePanes;
class CHelpViewer;
class CListFormView;
class CQSTDialogBar;
class CQSTRichEditView;
class CQSTTreeView;

// Makes the explorer the main window works for, over the window, the question dialogs the
// engine asks through and the sink its reports go to (the program's main gives it).
using ExplorerMaker = std::function<std::unique_ptr<IExplorerForFrame>(
    IFrameForExplorer& window, IQuestionDialogs* questions, IOperationSink* reports)>;

// For tests only: where an enabled command goes instead of its handler, which entry of the
// pane menu is chosen (0 for none) and what the key file's open dialog chooses. An empty
// seam: the real window.
struct FrameSeams {
    std::function<void(int command)> commandRecorder;
    std::function<int(wxMenu& menu)> popupMenuChooser;
    std::function<std::string(const std::string& filter)> fileChooser;
};

// The main window's views and the explorer they show: the project tree, the file list, the
// output window, the location bar and the status panes, the pane the user works in, the
// selected files' facts the enabling keeps, the operation's progress, and the frame's
// commands run over them.
class CFrameViews final : public IFrameForCommands, public IFrameForViews, public IOperationSink {
public:
    // Makes the explorer over this side; the views come with CreateViews once the window is.
    CFrameViews(wxFrame& window, CFrameBars& bars, const FrameSeams& seams,
                const ExplorerMaker& makeExplorer);
    ~CFrameViews() override;
    CFrameViews(const CFrameViews&) = delete;
    CFrameViews& operator=(const CFrameViews&) = delete;

    // ---- Made with the window ----------------------------------------------------------
    // The status bar, its panes sized to what they show.
    void CreateStatusPanes();
    // The location bar in `parent`, above the panes.
    CQSTDialogBar& CreateLocationBar(wxWindow& parent);
    // The views in the panes' dock.
    void CreateViews(CFramePanes& panes);
    // What the command handlers act on, once the bars and views are made.
    void CreateCommandParts();
    // Binds each command's id (menus, tools, keys and the ribbon's buttons) to RunCommand.
    void BindCommandRunners();

    IExplorerForFrame& Explorer() const { return *m_controller; }
    CUiThreadQuestionDialogs& QuestionDialogs() { return m_questions; }
    CHelpViewer& Help() const { return *m_help; }
    CQSTDialogBar* DialogBar() const { return m_dialogBar; }
    CQSTRichEditView* OutputView() const { return m_outputView; }
    CQSTTreeView* ProjectTreeView() const { return m_treeView; }
    CListFormView* ListFormView() const { return m_listView; }
    CFileListCtrl* FileListCtrl() const;
    // Which pane a window belongs to.
    FramePane PaneOf(wxWindow* window) const;
    bool IsProgressShown() const { return m_progressShown; }

    // The user logged in: the tree shows "$/" with the cache's tree, down to the cache's
    // current project, which it selects; the file list shows that project's working folder
    // and takes its remembered sort order.
    void FillViewsAfterLogin();
    // A line of the output window (kind 1 information, 0 failure).
    void AppendOutput(const std::string& text, int kind);
    // A command from its key pressed with Shift (an option dialog's command).
    void RunShiftedCommand(int command);
    // The menu text a command shows now ("&Uncloak Project" for a cloaked project).
    std::string CommandMenuText(int command) const;
    // The help of a dialog or message number and variant.
    void OpenHelpFor(int number, int variant);

    // ---- The views, as every window's flows fill them (IFrameForFlows) ---------------
    void RebuildProjectItem(const std::string& path) override;
    void FillTreeAt(const std::string& path, bool includeTarget) override;
    void RefillFileList() override;
    void ClearFileListSelection() override;
    void SetLocationBarText(const std::string& path) override;
    void ShowWorkingFolder(const std::string& folder) override;
    void FailureLine(const std::string& text) override { AppendOutput(text, 0); }
    void InfoLine(const std::string& text) override { AppendOutput(text, 1); }

    // ---- What the explorer asks (IFrameForExplorer) ------------------------------------
    // The boxes and the engine's File Difference dialog, modal over the frame.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void ShowFileDifferenceDialog(const std::string& serverPath, const std::string& localFile,
                                  int version) override;
    // The window's thread and the state the bars and views follow.
    void OnWindowThread(const std::function<void()>& show) override;
    void AfterCurrentEvent(const std::function<void()>& work) override;
    void DrainReports() override;
    void StateChanged() override;
    void ClearViews() override;
    bool AskToSetWorkingFolder(const std::string& project) override;

    // ---- What the frame's commands ask (IFrameForCommands) -----------------------------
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
    void CloseWindow() override;
    void ShowFrameDialog(FrameDialog dialog) override;
    void ShowPane(FramePane pane) override;
    void ClearOutput() override;
    void ApplyStyle(int command) override;
    void OpenFolder(const std::string& folder) override;

    // ---- What the views ask (IFrameForViews) -------------------------------------------
    bool IsFileListActive() const override { return m_fileListActive; }
    void SetFileListActive(bool active) override;
    void ShowStatusPane(int pane, const std::string& text) override;
    // Runs a command if it is enabled: every menu item, tool, ribbon button and key of a
    // command ends here.
    bool IsCommandEnabled(int command) const override;
    void RunCommand(int command) override;
    // The View/Edit choice for the file list's first selected file.
    void AskViewOrEdit() override;
    // The enabling keeps the selected files' facts until the views say the selection, the
    // list or the state changed.
    void ForgetSelectionFacts() const override { m_selectionFacts.reset(); }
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
    // The views the views' own flows fill: these.
    IFrameForFlows& Views() override { return *this; }

    // ---- The engine's reports, replayed on the window's thread (IOperationSink) --------
    // The progress in the file list's pane, the status lines in the output window.
    void ShowProgressPosition(int position) override;
    void BeginProgress() override { ShowProgress(true); }
    void EndProgress() override { ShowProgress(false); }
    void ShowStatusLines(const CRequestResultArray& lines) override;

private:
    FrameCommandState CommandState(int command) const;
    void ShowProgress(bool shown);
    void FitStatusPanes();
    void OpenOptionsSheet();

    wxFrame& m_window;
    CFrameBars& m_bars;
    const FrameSeams& m_seams;
    CFramePanes* m_panes = nullptr;
    CUiThreadQuestionDialogs m_questions;

    // Windows, owned by wx as children.
    CQSTDialogBar* m_dialogBar = nullptr;
    CQSTRichEditView* m_outputView = nullptr;
    CQSTTreeView* m_treeView = nullptr;
    CListFormView* m_listView = nullptr;

    std::vector<std::string> m_paneTexts;
    bool m_fileListActive = false;
    bool m_shiftedCommand = false;
    bool m_progressShown = false;
    mutable std::optional<std::vector<SelectedFileFacts>> m_selectionFacts;

    // What the command handlers act on (CreateCommandParts), and their context over it.
    std::unique_ptr<IItemCommandDialogs> m_itemDialogs;
    std::unique_ptr<IHistoryCommandUi> m_historyUi;
    std::unique_ptr<ISearchCommandUi> m_searchUi;
    std::unique_ptr<CFrameLoginUi> m_loginUi;
    std::unique_ptr<FrameCommandContext> m_commandContext;

    // Made last, over all of this side: the engine's reports queued for this window's
    // thread (a drain still queued when the window goes is dropped with it), the explorer,
    // and the help.
    std::unique_ptr<CUiOperationSink> m_engineSink;
    std::unique_ptr<IExplorerForFrame> m_controller;
    std::unique_ptr<CHelpViewer> m_help;
};

// The login commands' dialogs and boxes over the main window, with the explorer as the
// dialogs' host, and the login shown in the window's title and status panes.
class CFrameLoginUi final : public ILoginCommandUi {
public:
    CFrameLoginUi(wxFrame& window, CFrameViews& views, bool usesRibbon, const FrameSeams& seams)
        : m_window(window), m_views(views), m_usesRibbon(usesRibbon), m_seams(seams) {}

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    bool RunConnectDialog(LoginTarget& target) override;
    bool RunLoginDialog(LoginTarget target, CLoginRules::Result& login) override;
    bool RunChangePasswordDialog() override;
    std::string ChooseFileToOpen(const std::string& filter) override;
    void SetUpLogin(const std::string& address, const std::string& encryptionName) override;
    void ShowLoggedOut() override;
    bool UsesRibbon() const override { return m_usesRibbon; }

private:
    wxFrame& m_window;
    CFrameViews& m_views;
    const bool m_usesRibbon;
    const FrameSeams& m_seams;
};

}  // namespace qst
