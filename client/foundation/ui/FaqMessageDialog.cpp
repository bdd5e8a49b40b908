/*
 * Lays out the message, the link row and an OK button, with the message still empty. SetMessage
 * then fills in the text and fits the dialog to it, so it has to run before the dialog is shown
 * for the text to appear.
 */
#include "client/foundation/ui/FaqMessageDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/WxText.h"

namespace qst {

CFaqMessageDialog::CFaqMessageDialog(wxWindow* parent, const std::string& caption, int wrapWidth,
                                     const char* afterLink)
    : CDialogBase(parent, wxID_ANY, WxText(caption)), m_wrapWidth(wrapWidth) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_message, 1, wxEXPAND | wxALL, 12);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "To resolve this problem, please click "), 0,
             wxALIGN_CENTER_VERTICAL);
    m_link = new CHyperLinkStatic(this, wxID_ANY, "here");
    row->Add(m_link, 0, wxALIGN_CENTER_VERTICAL);
    // An empty string adds no control after the link; the pointer itself must not be null.
    if (*afterLink != '\0') {
        row->Add(new wxStaticText(this, wxID_ANY, afterLink), 0, wxALIGN_CENTER_VERTICAL);
    }
    top->Add(row, 0, wxLEFT | wxRIGHT, 12);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(CreateButtonRow({ok}), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    ok->SetFocus();
    CentreOnParent();
}

void CFaqMessageDialog::SetMessage(const std::string& text) {
    m_text = text;
    m_message->SetLabel(WxText(text));
    // Wrap puts line breaks into the label as it stands, so it follows SetLabel; m_text keeps the
    // text without them.
    m_message->Wrap(FromDIP(m_wrapWidth));
    GetSizer()->SetSizeHints(this);
    // Sized for its text now: centred again for that size.
    CentreOnParent();
}

}  // namespace qst
