/*
 * Provides a location bar and an edit with a tooltip for text too wide for it. The bar only
 * announces Enter: it sends EVT_QST_GO_TO_LOCATION to the application's top window, and a handler
 * can read the typed path from the bar, which is the event's object. CQSTEdit keeps its full text
 * apart from what the control displays.
 */
#include "explorer/shell/DialogBar.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include "client/foundation/TextNumbers.h"
#include "client/foundation/ui/WxText.h"
#include "explorer/shell/ShellControls.h"
#include "explorer/shell/rules/ShellControls.h"

namespace qst {

wxDEFINE_EVENT(EVT_QST_GO_TO_LOCATION, wxCommandEvent);

CQSTDialogBar::CQSTDialogBar(wxWindow* parent) : wxPanel(parent, 331) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_label = new wxStaticText(this, wxID_ANY, "Source location:");
    // Without wxTE_PROCESS_ENTER the control would send no wxEVT_TEXT_ENTER, and OnEnter would not
    // run.
    m_edit = new wxTextCtrl(this, 1000, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_PROCESS_ENTER);
    row->Add(m_label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    // The edit reaches the bar's right edge whatever the frame's width.
    row->Add(m_edit, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 2);
    SetSizerAndFit(row);
    KeepTextEditingKeys(*m_edit);
    m_edit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnEnter(); });
}

std::string CQSTDialogBar::GetLocationText() const {
    return TrimBlanks(EditText(*m_edit));
}

bool CQSTDialogBar::GetLocationPath(std::string& path, std::string& message) const {
    if (!EditServerName(*m_edit, path, message)) {
        return false;
    }
    path = TrimBlanks(path);
    return true;
}

void CQSTDialogBar::SetLocationText(const std::string& text) {
    SetEditText(*m_edit, TrimBlanks(text));
}

void CQSTDialogBar::OnEnter() {
    if (wxWindow* main = wxTheApp->GetTopWindow()) {
        wxCommandEvent go(EVT_QST_GO_TO_LOCATION);
        go.SetEventObject(this);
        // ProcessEvent returns after the handlers have run, so the caret and focus set below come
        // last, even if a handler moved them.
        main->GetEventHandler()->ProcessEvent(go);
    }
    m_edit->SetInsertionPointEnd();
    m_edit->ShowPosition(m_edit->GetLastPosition());
    m_edit->SetFocus();
}

CQSTEdit::CQSTEdit(wxWindow* parent, wxWindowID id, long style)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style) {}

void CQSTEdit::SetTextWithTip(const std::string& text) {
    m_fullText = text;
    wxClientDC dc(this);
    // Measures in the edit's own font, so that the width can be compared with the client area.
    dc.SetFont(GetFont());
    const int width = dc.GetTextExtent(WxText(text)).GetWidth();
    const std::string tip = TipTextFor(text, width, GetClientSize().GetWidth());
    // A tooltip left from an earlier text must go when the new one needs none.
    if (tip.empty()) {
        UnsetToolTip();
        return;
    }
    SetToolTip(WxText(tip));
}

std::string CQSTEdit::TipText() const {
    const wxToolTip* tip = GetToolTip();
    return tip != nullptr ? tip->GetTip().utf8_string() : std::string();
}

}  // namespace qst
