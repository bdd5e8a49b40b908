#include "explorer/shell/OutputView.h"

#include <wx/sizer.h>

#include <climits>

#include "client/foundation/ClientSettings.h"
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
    const OutputAppend append = m_log.Append(text, kind, m_limitSource());
    if (!append.show) {
        return;
    }
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    const OutputColour colour = append.colour;
    SetInsertionPointEnd();
    SetDefaultStyle(wxTextAttr(wxColour(colour.red, colour.green, colour.blue)));
    wxString line = wxString::FromUTF8(append.text);
    if (append.lineBreakBefore) {
        line.Prepend("\n");
    }
    WriteText(line);
    RemoveFromStart(append.removeFromStart, from, to);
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

}  // namespace qst
