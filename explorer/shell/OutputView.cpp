#include "explorer/shell/OutputView.h"

#include <wx/sizer.h>

#include <climits>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/ShellControls.h"

namespace qst {

int ReadLinesInStatusWindow() {
    const std::uint32_t lines = CClientSettings::Loaded().GetLinesInStatusWindow();
    return lines > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(lines);
}

COutputRichEditCtrl::COutputRichEditCtrl(wxWindow* parent, std::function<int()> limitSource)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NOHIDESEL | wxVSCROLL),
      m_limitSource(limitSource ? std::move(limitSource) : ReadLinesInStatusWindow) {}

void COutputRichEditCtrl::AppendMessage(const std::string& text, int kind) {
    AppendMessages({{text, kind}});
}

void COutputRichEditCtrl::AppendMessages(const std::vector<OutputMessage>& messages) {
    const OutputBatch batch = m_log.Append(messages, m_limitSource());
    if (!batch.show) {
        return;
    }
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    SetInsertionPointEnd();
    for (const OutputRun& run : batch.runs) {
        SetDefaultStyle(wxTextAttr(wxColour(run.colour.red, run.colour.green, run.colour.blue)));
        WriteText(WxText(run.text));
    }
    RemoveFromStart(batch.removeFromStart, from, to);
    SetSelection(from, to);
    ShowPosition(GetLastPosition());
}

void COutputRichEditCtrl::RemoveFromStart(std::size_t characters, long& from, long& to) {
    if (characters == 0) {
        return;
    }
    Remove(0, static_cast<long>(characters));
    const OutputSelection moved = COutputLog::AdjustSelection({from, to}, characters);
    from = moved.from;
    to = moved.to;
}

void COutputRichEditCtrl::Clear() {
    wxTextCtrl::Clear();
    m_log.Clear();
}

void COutputRichEditCtrl::SetLineLimit(int n) {
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    RemoveFromStart(m_log.SetLineLimit(n), from, to);
    SetSelection(from, to);
}

CQSTRichEditView::CQSTRichEditView(wxWindow* parent, std::function<int()> limitSource)
    : wxPanel(parent, wxID_ANY) {
    m_control = new COutputRichEditCtrl(this, std::move(limitSource));
    // Ctrl+A selects the messages to copy them.
    KeepTextEditingKeys(*m_control);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_control, 1, wxEXPAND);
    SetSizer(sizer);
}

void CQSTRichEditView::AppendMessage(const std::string& text, int kind) {
    if (m_control != nullptr) {
        m_control->AppendMessage(text, kind);
    }
}

void CQSTRichEditView::AppendMessages(const std::vector<OutputMessage>& messages) {
    if (m_control != nullptr) {
        m_control->AppendMessages(messages);
    }
}

}  // namespace qst
