// The main frame's search commands: Status Search and Wildcard Search through their dialogs,
// the search over the project-tree cache (MainFrameCommands.cpp), and a new result window
// for what they found; the result windows closed with the frame.

#include "client/foundation/ui/HelpMessageBox.h"
#include "explorer/dialogs/SearchDialogs.h"
#include "explorer/shell/MainFrame.h"
#include "explorer/shell/SearchWindows.h"
#include "explorer/shell/rules/SearchRules.h"
#include "explorer/shell/rules/ShellCommands.h"

namespace qst {

void CMainFrame::InstallSearchCommands() {
    AddHandler(cmd::kStatusSearch, [this] { OnStatusSearch(); });
    AddHandler(cmd::kWildcardSearch, [this] { OnWildcardSearch(); });
}

bool CMainFrame::CloseSearchWindows() {
    const bool status = CDialogStatusSearchResult::CloseAll();
    const bool wildcard = CDialogWildcardSearchResult::CloseAll();
    return status && wildcard;
}

void CMainFrame::OnStatusSearch() {
    if (!m_controller) {
        return;
    }
    CDialogStatusSearch dialog(this, RememberedSearchValues().status, m_controller->LoggedInUser());
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const StatusSearchChoice& choice = dialog.Choice();
    CSearchResultItemArray rows;
    if (!m_controller->SearchCheckedOutFiles(m_controller->Session().GetProjectTreeCache().GetCurrentProject(),
                               SearchesAllCheckedOut(choice), choice.user, choice.refresh,
                               choice.area, rows)) {
        return;
    }
    if (rows.empty()) {
        CHelpMessageBox::Show(this, kTextNoStatusMatch, MessageBoxIcon::information,
                              MessageBoxButtons::ok);
        return;
    }
    CDialogStatusSearchResult::Open(*this, rows);
}

void CMainFrame::OnWildcardSearch() {
    if (!m_controller) {
        return;
    }
    CDialogWildcardSearch dialog(this, RememberedSearchValues().wildcard);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const WildcardSearchChoice& choice = dialog.Choice();
    CSearchResultItemArray rows;
    if (!m_controller->SearchWildcard(m_controller->Session().GetProjectTreeCache().GetCurrentProject(), choice.pattern,
                        choice.area, choice.refresh, rows)) {
        return;
    }
    if (rows.empty()) {
        CHelpMessageBox::Show(this, kTextNoWildcardMatch, MessageBoxIcon::information,
                              MessageBoxButtons::ok);
        return;
    }
    CDialogWildcardSearchResult::Open(*this, rows);
}

}  // namespace qst
