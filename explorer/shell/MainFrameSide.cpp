// The views part as the explorer reaches it (IFrameForExplorer): the explorer made over it,
// the window's thread, its message boxes and the File Difference dialog, the state the bars
// and views follow, the working-folder question, and the engine's reports.

#include <gdk/gdk.h>
#include <wx/frame.h>

#include <utility>

#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/UiThread.h"
#include "explorer/dialogs/HistoryDialogs.h"
#include "explorer/shell/FileListView.h"
#include "explorer/shell/HistoryWindows.h"
#include "explorer/shell/ItemDialogCommands.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/ProjectTreeView.h"

namespace qst {

CFrameViews::CFrameViews(wxFrame& window, CFrameOutput& output, CFrameLocationBar& location,
                         CFrameSelection& selection, const ExplorerMaker& makeExplorer)
    : m_window(window),
      m_output(output),
      m_location(location),
      m_selection(selection),
      // The engine's reports come back to this window on its own thread.
      m_engineSink(std::make_unique<CUiOperationSink>(window, *this)),
      m_controller(makeExplorer(*this, &m_questions, m_engineSink.get())) {}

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
    m_selection.ForgetFacts();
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

bool CFrameViews::AskToSetWorkingFolder(const std::string& project) {
    // The Set Working Folder dialog of the item commands answers it.
    return CHelpMessageBox::Show(&m_window, kWorkingFolderQuestion, MessageBoxIcon::question,
                                 MessageBoxButtons::okCancel) == MessageBoxResult::ok &&
           MakeItemCommandDialogs(m_window, *m_controller, *this)
               ->Open(SetWorkingFolderDialog{.byFieldName = ByFieldName{}, .project = project})
               .ok;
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
    m_output.AppendStatusLines(lines);
}

}  // namespace qst
