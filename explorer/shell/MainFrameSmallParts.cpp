// The main window's small parts: the output window and its lines, the status bar's panes, the
// location bar, and the pane in use with the selection's facts.

#include <wx/frame.h>
#include <wx/statusbr.h>

#include "client/foundation/ui/WxText.h"
#include "explorer/shell/DialogBar.h"
#include "explorer/shell/MainFrameParts.h"
#include "explorer/shell/OutputView.h"
#include "explorer/shell/rules/StatusBar.h"

namespace qst {

// ---- The output window -----------------------------------------------------------------------

CQSTRichEditView& CFrameOutput::CreateView(wxWindow& dock) {
    m_view = new CQSTRichEditView(&dock);
    return *m_view;
}

void CFrameOutput::AppendLine(const std::string& text, int kind) {
    if (m_view != nullptr) {
        m_view->AppendMessage(text, kind);
    }
}

void CFrameOutput::AppendStatusLines(const CRequestResultArray& lines) {
    if (m_view == nullptr) {
        return;
    }
    std::vector<OutputMessage> messages;
    messages.reserve(lines.size());
    for (const RequestResult& line : lines) {
        messages.push_back({line.message, line.status});
    }
    m_view->AppendMessages(messages);
}

void CFrameOutput::Clear() {
    if (m_view != nullptr) {
        m_view->GetRichEditCtrl()->Clear();
    }
}

void CFrameOutput::SetLineLimit(int lines) {
    if (m_view != nullptr) {
        m_view->GetRichEditCtrl()->SetLineLimit(lines);
    }
}

// ---- The status bar --------------------------------------------------------------------------

void CFrameStatus::CreatePanes() {
    m_window.CreateStatusBar(kStatusBarPanes, wxSTB_DEFAULT_STYLE);
    m_paneTexts.assign(kStatusBarPanes, std::string());
    FitPanes();
    m_window.SetStatusBarPane(0);
}

void CFrameStatus::ShowPane(int pane, const std::string& text) {
    // The same text again (every refill shows the count and the sort column) leaves the
    // bar as drawn.
    if (pane <= 0 || pane >= kStatusBarPanes ||
        m_paneTexts[static_cast<std::size_t>(pane)] == text) {
        return;
    }
    m_window.SetStatusText(WxText(text), pane);
    m_paneTexts[static_cast<std::size_t>(pane)] = text;
    FitPanes();
}

void CFrameStatus::FitPanes() {
    wxStatusBar* bar = m_window.GetStatusBar();
    // The room the bar keeps on either side of a text and the pane borders, and the size
    // grip in the last pane, about as wide as the bar is high.
    const int padding = bar->FromDIP(16);
    const int grip = bar->GetSize().GetHeight();
    const std::vector<int> widths = StatusPaneWidths(
        m_paneTexts,
        [bar](const std::string& text) { return bar->GetTextExtent(WxText(text)).GetWidth(); },
        padding, grip);
    bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
}

// ---- The location bar ------------------------------------------------------------------------

CQSTDialogBar& CFrameLocationBar::Create(wxWindow& parent) {
    m_bar = new CQSTDialogBar(&parent);
    return *m_bar;
}

void CFrameLocationBar::Show(const std::string& path) {
    const std::size_t first = path.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos
                                    ? std::string()
                                    : path.substr(first, path.find_last_not_of(" \t") - first + 1);
    m_bar->SetLocationText(trimmed);
}

// ---- The pane in use -------------------------------------------------------------------------

void CFrameSelection::SetFileListActive(bool active) {
    if (m_fileListActive == active) {
        return;
    }
    m_fileListActive = active;
    if (m_window.IsShown()) {
        m_window.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

}  // namespace qst
