#pragma once

// The parts of the main window, each owning what it serves and given the rest at
// construction; the windows in them are made once the frame's own is, the views over the
// frame around them and their drops' dialogs (the bars and the docking panes are
// MainFrameBars.h's and MainFramePanes.h's):
//
// CFrameOutput: the output window and its lines. CFrameStatus: the status bar's panes.
// CFrameLocationBar: the "Source location:" bar. CFrameSelection: the pane the user works in
// and the selected files' facts the enabling keeps. (These four in MainFrameSmallParts.cpp.)
// CFrameViews: the project tree and the file list with the operation's progress, and the
// explorer they show, which it makes over itself; it is the window as the explorer sees it
// and where the engine's reports show (IFrameForExplorer, IOperationSink, MainFrameSide.cpp),
// and the views and output window every window's flows fill (IFrameForFlows,
// MainFrameViews.cpp). CFrameCommandUi: what the frame's operation commands ask
// (IFrameForCommands, IOperationDialogs); CFrameDropDialogs: what the views' drops and drags
// ask (IFrameForDrops); CFrameActions: the window's own actions and its help (IFrameActions);
// these three in MainFrameCommands.cpp. CFrameLoginUi: the login commands' dialogs and boxes
// and the login shown in the title and the status panes (ILoginCommandUi, LoginCommands.cpp).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "explorer/shell/OperationRunner.h"
#include "explorer/shell/rules/CommandEnabling.h"
#include "explorer/shell/rules/CommandHandlers.h"
#include "explorer/shell/rules/ExplorerForFrame.h"
#include "explorer/shell/rules/FrameCommands.h"
#include "explorer/shell/rules/FrameForExplorer.h"
#include "explorer/shell/rules/LoginCommands.h"
#include "explorer/shell/rules/Views.h"

class wxFrame;
class wxMenu;
class wxWindow;

namespace qst {

class CFileListCtrl;
class CFrameBars;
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

// The output window and the lines written to it.
class CFrameOutput final {
public:
    // The output window in the panes' dock.
    CQSTRichEditView& CreateView(wxWindow& dock);
    CQSTRichEditView* View() const { return m_view; }

    // A line (kind 1 information, 0 failure); the engine's status lines, in their order.
    void AppendLine(const std::string& text, int kind);
    void AppendStatusLines(const CRequestResultArray& lines);
    // Every line gone.
    void Clear();
    // The number of lines kept, as the options set it.
    void SetLineLimit(int lines);

private:
    // Owned by wx as a child of the dock.
    CQSTRichEditView* m_view = nullptr;
};

// The status bar's panes and what they show.
class CFrameStatus final {
public:
    explicit CFrameStatus(wxFrame& window) : m_window(window) {}

    // The status bar, its panes sized to what they show.
    void CreatePanes();
    // A pane (above the prompt's) shows a text.
    void ShowPane(int pane, const std::string& text);

private:
    void FitPanes();

    wxFrame& m_window;
    std::vector<std::string> m_paneTexts;
};

// The "Source location:" bar above the panes.
class CFrameLocationBar final {
public:
    // The bar in `parent`.
    CQSTDialogBar& Create(wxWindow& parent);
    CQSTDialogBar* Bar() const { return m_bar; }
    // Shows a server path, blanks at either end removed.
    void Show(const std::string& path);

private:
    // Owned by wx as a child of the frame's client area.
    CQSTDialogBar* m_bar = nullptr;
};

// The pane the user works in, and the selected files' facts the enabling keeps until the
// selection, the list or the state changes.
class CFrameSelection final {
public:
    // The bars of `window` follow a change of the pane in use.
    explicit CFrameSelection(wxFrame& window) : m_window(window) {}

    // The file list (true) or the project tree.
    bool IsFileListActive() const { return m_fileListActive; }
    void SetFileListActive(bool active);

    // The facts kept, when some are.
    const std::optional<std::vector<SelectedFileFacts>>& Facts() const { return m_facts; }
    void KeepFacts(std::vector<SelectedFileFacts> facts) const { m_facts = std::move(facts); }
    void ForgetFacts() const { m_facts.reset(); }

private:
    wxFrame& m_window;
    bool m_fileListActive = false;
    mutable std::optional<std::vector<SelectedFileFacts>> m_facts;
};

// The main window's two views with the operation's progress in the list's pane, and the
// explorer they show, which it makes over itself: the window as the explorer sees it, the
// views and output window the flows fill, and where the engine's reports show.
class CFrameViews final : public IFrameForExplorer, public IFrameForFlows, public IOperationSink {
public:
    // Makes the explorer over this side; the views come with CreateViews once the window is.
    CFrameViews(wxFrame& window, CFrameOutput& output, CFrameLocationBar& location,
                CFrameSelection& selection, const ExplorerMaker& makeExplorer);
    ~CFrameViews() override;
    CFrameViews(const CFrameViews&) = delete;
    CFrameViews& operator=(const CFrameViews&) = delete;

    // The views in the panes' dock, over the window around them and the dialogs their drops
    // ask.
    void CreateViews(wxWindow& dock, IFrameForViews& window, IFrameForDrops& drops);

    IExplorerForFrame& Explorer() const { return *m_controller; }
    CUiThreadQuestionDialogs& QuestionDialogs() { return m_questions; }
    CQSTTreeView* ProjectTreeView() const { return m_treeView; }
    CListFormView* ListFormView() const { return m_listView; }
    CFileListCtrl* FileListCtrl() const;
    bool IsProgressShown() const { return m_progressShown; }

    // The user logged in: the tree shows "$/" with the cache's tree, down to the cache's
    // current project, which it selects; the file list shows that project's working folder
    // and takes its remembered sort order.
    void FillViewsAfterLogin();

    // ---- The views, as every window's flows fill them (IFrameForFlows) ---------------
    void RebuildProjectItem(const std::string& path) override;
    void FillTreeAt(const std::string& path, bool includeTarget) override;
    void RefillFileList() override;
    void RewriteFileListRows(const std::vector<int>& rows) override;
    void ClearFileListSelection() override;
    void SetLocationBarText(const std::string& path) override { m_location.Show(path); }
    void ShowWorkingFolder(const std::string& folder) override;
    void FailureLine(const std::string& text) override { m_output.AppendLine(text, 0); }
    void InfoLine(const std::string& text) override { m_output.AppendLine(text, 1); }

    // ---- What the explorer asks (IFrameForExplorer) ------------------------------------
    // The boxes and the File Difference dialog, modal over the frame.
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

    // ---- The engine's reports, replayed on the window's thread (IOperationSink) --------
    // The progress in the file list's pane, the status lines in the output window.
    void ShowProgressPosition(int position) override;
    void BeginProgress() override { ShowProgress(true); }
    void EndProgress() override { ShowProgress(false); }
    void ShowStatusLines(const CRequestResultArray& lines) override;

private:
    void ShowProgress(bool shown);

    wxFrame& m_window;
    CFrameOutput& m_output;
    CFrameLocationBar& m_location;
    CFrameSelection& m_selection;
    CUiThreadQuestionDialogs m_questions;

    // Windows, owned by wx as children.
    CQSTTreeView* m_treeView = nullptr;
    CListFormView* m_listView = nullptr;

    bool m_progressShown = false;

    // Made last, over all of this side: the engine's reports queued for this window's
    // thread (a drain still queued when the window goes is dropped with it), and the
    // explorer.
    std::unique_ptr<CUiOperationSink> m_engineSink;
    std::unique_ptr<IExplorerForFrame> m_controller;
};

// What the frame's operation commands ask of the main window: the selection they act on,
// their dialogs and boxes over the window, and Shift, which a command run from its key with
// Shift holds down.
class CFrameCommandUi final : public IFrameForCommands, public IOperationDialogs {
public:
    CFrameCommandUi(wxFrame& window, IExplorerHost& explorer, CFrameViews& views,
                    const CFrameSelection& selection)
        : m_window(window), m_explorer(explorer), m_views(views), m_selection(selection) {}

    // Shift counts as down while held, whatever the key's state.
    void HoldShift(bool held) { m_shiftHeld = held; }

    // ---- IFrameForCommands ---------------------------------------------------------------
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    CommandSelection Selection() const override;
    std::string FirstSelectedFile() const override;
    bool AskDeployOptions(const std::string& project, const std::string& folder,
                          bool& makeWritable) override;
    bool AskViewOrEdit(const std::string& serverPath, bool& view, std::string& program,
                       std::string& arguments) override;
    IFrameForFlows& Views() override { return m_views; }
    IOperationDialogs& Dialogs() override { return *this; }

    // ---- IOperationDialogs ---------------------------------------------------------------
    bool ShiftDown() override;
    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override;
    bool ChooseViewer(const std::string& shownPath, std::string& program,
                      std::string& arguments) override;

private:
    wxFrame& m_window;
    IExplorerHost& m_explorer;
    CFrameViews& m_views;
    const CFrameSelection& m_selection;
    bool m_shiftHeld = false;
};

// The dialogs and boxes of the views' drops of local paths and project drags, over the main
// window.
class CFrameDropDialogs final : public IFrameForDrops {
public:
    CFrameDropDialogs(wxFrame& window, IExplorerHost& explorer, IFrameForFlows& views)
        : m_window(window), m_explorer(explorer), m_views(views) {}

    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                 const std::string& project) override;
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastFileName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override;
    std::optional<CCheckInOptions> AskCheckIn(const std::string& project,
                                              const std::string& folder) override;
    std::optional<ShareNameChoices> AskShareRename(const std::string& proposedName) override;
    IFrameForFlows& Views() override { return m_views; }

private:
    wxFrame& m_window;
    IExplorerHost& m_explorer;
    IFrameForFlows& m_views;
};

// The window's own actions as the commands take them, and its help.
class CFrameActions final : public IFrameActions {
public:
    CFrameActions(wxFrame& window, CFrameBars& bars, CFramePanes& panes, CFrameOutput& output,
                  IExplorerForFrame& explorer);
    ~CFrameActions() override;
    CFrameActions(const CFrameActions&) = delete;
    CFrameActions& operator=(const CFrameActions&) = delete;

    CHelpViewer& Help() const { return *m_help; }
    // The help of a dialog or message number and variant.
    void OpenHelpFor(int number, int variant);

    void CloseWindow() override;
    void ShowFrameDialog(FrameDialog dialog) override;
    void ShowPane(FramePane pane) override;
    void ClearOutput() override;
    void ApplyStyle(int command) override;
    void OpenFolder(const std::string& folder) override;

private:
    void OpenOptionsSheet();

    wxFrame& m_window;
    CFrameBars& m_bars;
    CFramePanes& m_panes;
    CFrameOutput& m_output;
    IExplorerForFrame& m_explorer;
    std::unique_ptr<CHelpViewer> m_help;
};

// The login commands' dialogs and boxes over the main window, with the views part's explorer as
// the dialogs' host, and the login shown in the window's title and status panes.
class CFrameLoginUi final : public ILoginCommandUi {
public:
    CFrameLoginUi(wxFrame& window, CFrameViews& views, CFrameStatus& status,
                  CFrameSelection& selection, bool usesRibbon, const FrameSeams& seams)
        : m_window(window),
          m_views(views),
          m_status(status),
          m_selection(selection),
          m_usesRibbon(usesRibbon),
          m_seams(seams) {}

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
    CFrameStatus& m_status;
    CFrameSelection& m_selection;
    const bool m_usesRibbon;
    const FrameSeams& m_seams;
};

}  // namespace qst
