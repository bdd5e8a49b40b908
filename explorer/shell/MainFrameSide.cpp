// The views part as the explorer reaches it: what only a window has (the event loop, the
// views, the output window, message boxes, the selection), the engine's reports, and the
// dialogs of the views' drops and drags.

#include <gdk/gdk.h>
#include <wx/frame.h>

#include <optional>
#include <utility>

#include "client/foundation/HelpTopics.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpViewer.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/dialogs/ItemDialogs.h"
#include "explorer/dialogs/OperationDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/MainFrameBars.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameCommands.h"

namespace qst {
namespace {

std::string ProgramFolder() {
    std::string folder;
    std::string name;
    GetModuleFolderAndName(folder, name);
    return folder;
}

}  // namespace

CFrameViews::CFrameViews(wxFrame& window, CFrameBars& bars, const FrameSeams& seams,
                         const ExplorerMaker& makeExplorer)
    : m_window(window),
      m_bars(bars),
      m_seams(seams),
      // The engine's reports come back to this window on its own thread.
      m_engineSink(std::make_unique<CUiOperationSink>(window, *this)),
      m_controller(makeExplorer(*this, &m_questions, m_engineSink.get())),
      m_help(std::make_unique<CHelpViewer>(HelpFilePath(ProgramFolder()))) {}

CFrameViews::~CFrameViews() {
    // The views go while the engine they read is here; then the engine, whose questions and
    // reports point into this window.
    delete m_treeView;
    delete m_listView;
    m_treeView = nullptr;
    m_listView = nullptr;
    m_controller.reset();
}

// ---- The explorer's side -----------------------------------------------------------------------

void CFrameViews::OnWindowThread(const std::function<void()>& show) {
    CallOnUiThread(show);
}

MessageBoxResult CFrameViews::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                             MessageBoxButtons buttons) {
    return CHelpMessageBox::Show(&m_window, text, icon, buttons);
}

void CFrameViews::ShowFileDifferenceDialog(const std::string& serverPath,
                                           const std::string& localFile, int version) {
    IHistoryWindowHost& host = *m_controller;
    CDialogFileDifference dialog(
        &m_window, serverPath, localFile,
        [&](const std::string& to) { return CompareWithVersion(host, to, serverPath, version); },
        [&host] { host.Explorer().CancelOperation(); });
    dialog.ShowModal();
}

void CFrameViews::AfterCurrentEvent(const std::function<void()>& work) {
    m_window.CallAfter(work);
}

void CFrameViews::DrainReports() {
    m_engineSink->Drain();
    // Clicks and keys that came while this thread was busy (with the lines just shown, or a
    // long step of the operation's own) are handled while the operation still counts as
    // running: handled after it, they would open menus and run commands the user asked for
    // when none could run.
    gdk_display_sync(gdk_display_get_default());
    CWxWaitHook().PumpPendingEvents();
}

void CFrameViews::StateChanged() {
    // A login or an operation changes what the cache says of the files.
    m_selectionFacts.reset();
    const bool running = m_controller->IsOperationRunning();
    if (m_treeView != nullptr) {
        m_treeView->GetTreeCtrl()->ShowOperationRunning(running);
    }
    if (m_listView != nullptr) {
        m_listView->GetFileListCtrl()->ShowOperationRunning(running);
    }
    // The bars follow at once rather than at the next idle time.
    m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

CommandSelection CFrameViews::Selection() const {
    CommandSelection selection;
    selection.project = m_controller->Cache().GetCurrentProject();
    selection.listMode = m_fileListActive;
    if (selection.listMode) {
        if (const CFileListCtrl* list = FileListCtrl()) {
            FileListSelection collected = list->CollectSelection();
            selection.names = std::move(collected.fileNames);
            selection.rows = std::move(collected.fileRows);
            selection.projects = std::move(collected.projectNames);
        }
    }
    return selection;
}

bool CFrameViews::AskToSetWorkingFolder(const std::string& project) {
    return CHelpMessageBox::Show(&m_window, kWorkingFolderQuestion, MessageBoxIcon::question,
                                 MessageBoxButtons::okCancel) == MessageBoxResult::ok &&
           m_itemDialogs
               ->Open(SetWorkingFolderDialog{.byFieldName = ByFieldName{}, .project = project})
               .ok;
}

void CFrameViews::ClearFileListSelection() {
    if (CFileListCtrl* list = FileListCtrl()) {
        list->SetSelectionText("");
    }
}

void CFrameViews::ShowWorkingFolder(const std::string& folder) {
    if (m_listView != nullptr) {
        m_listView->SetLocationText(folder);
    }
}

// ---- The engine's reports ----------------------------------------------------------------------

void CFrameViews::ShowProgressPosition(int position) {
    if (m_listView != nullptr) {
        m_listView->SetProgress(position);
    }
}

void CFrameViews::ShowProgress(bool shown) {
    m_progressShown = shown;
    if (m_listView != nullptr) {
        m_listView->ShowProgress(shown);
    }
}

void CFrameViews::ShowStatusLines(const CRequestResultArray& lines) {
    if (m_outputView == nullptr) {
        return;
    }
    std::vector<OutputMessage> messages;
    messages.reserve(lines.size());
    for (const RequestResult& line : lines) {
        messages.push_back({line.message, line.status});
    }
    m_outputView->AppendMessages(messages);
}

// ---- The views' dialogs ------------------------------------------------------------------------

void CFrameViews::AskViewOrEdit() {
    static_cast<void>(RunViewOrEditChoice(*m_controller, *this));
}

// The dialogs of the views' drops and project drags.
std::optional<AddFolderChoices> CFrameViews::AskAddFolder(const std::string& folder,
                                                          const std::string& project) {
    return AskAddFolderChoices(&m_window, folder, project);
}

std::optional<AddFilesChoices> CFrameViews::AskAddFiles(const std::string& lastFileName,
                                                        const std::string& firstServerPath,
                                                        bool singleFile) {
    return AskAddFilesChoices(&m_window, lastFileName, firstServerPath, singleFile);
}

std::optional<CCheckInOptions> CFrameViews::AskCheckIn(const std::string& project,
                                                       const std::string& /*folder*/) {
    OptionDialogInput input;
    input.itemPath = project;
    input.listMode = true;
    // The dropped files come from where they lie.
    input.fixedLocation = true;
    OptionDialogResult result;
    if (!AskOperationOptions(&m_window, OptionDialogKind::checkIn, m_controller->Cache(), input,
                             result)) {
        return std::nullopt;
    }
    const auto* options = std::get_if<CCheckInOptions>(&result.options);
    return options != nullptr ? *options : CCheckInOptions{};
}

std::optional<ShareNameChoices> CFrameViews::AskShareRename(const std::string& proposedName) {
    return AskShareNewName(&m_window, proposedName);
}

}  // namespace qst
