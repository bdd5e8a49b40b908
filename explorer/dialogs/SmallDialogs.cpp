/*
 * Builds the explorer's small modal dialogs in code. Each constructor creates the controls, hands
 * them to a sizer, fits the window to it and centres it on its parent. Where a dialog returns
 * something, its OK handler copies the control's value into a member before it ends the modal run,
 * so the caller reads the result from the dialog object afterwards. The message dialog differs: it
 * passes its text on to its base class and sets what the help link sends. The style dialog also
 * draws its own preview pictures.
 */
#include "explorer/dialogs/SmallDialogs.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/foundation/TextNumbers.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/HelpRequest.h"
#include "client/foundation/ui/HyperLinkCtrl.h"
#include "client/foundation/ui/ProgramIcon.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

// A small sketch of a window in either presentation, for the Default Style choice.
wxBitmap StyleSketch(wxWindow* window, bool ribbon) {
    // The sketch is laid out in twentieths of its height, so it keeps its proportions at any
    // display scale. At 100% the unit is 5 pixels: the title bar takes 15, tabs and ribbon 10 and
    // 30, which leaves 45 of the 100 for the panes. The other style uses 10 for the menu and 15
    // for the toolbar and leaves 60.
    const wxSize size = window->FromDIP(wxSize(160, 100));
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const int unit = size.GetHeight() / 20;
    dc.SetPen(wxPen(wxColour(90, 90, 90)));
    dc.SetBrush(wxBrush(wxColour(70, 110, 170)));
    dc.DrawRectangle(0, 0, size.GetWidth(), 3 * unit);
    dc.SetBrush(wxBrush(wxColour(235, 235, 235)));
    // From here top is the first free pixel row. Each branch moves it past the bars it draws, so
    // the panes below fit either style.
    int top = 3 * unit;
    if (ribbon) {
        for (int tab = 0; tab < 4; ++tab) {
            dc.DrawRectangle(4 + tab * 9 * unit, top, 8 * unit, 2 * unit);
        }
        top += 2 * unit;
        dc.SetBrush(wxBrush(wxColour(215, 228, 245)));
        dc.DrawRectangle(0, top, size.GetWidth(), 6 * unit);
        for (int button = 0; button < 6; ++button) {
            // The red part grows with each button to tell them apart and must stay within 255:
            // here it ends at 110 + 20 * 5 = 210, in the other branch at 110 + 12 * 9 = 218.
            dc.SetBrush(wxBrush(wxColour(110 + 20 * button, 150, 90)));
            dc.DrawRectangle(4 + button * 5 * unit, top + unit, 4 * unit, 4 * unit);
        }
        top += 6 * unit;
    } else {
        dc.DrawRectangle(0, top, size.GetWidth(), 2 * unit);
        top += 2 * unit;
        for (int button = 0; button < 10; ++button) {
            dc.SetBrush(wxBrush(wxColour(110 + 12 * button, 150, 90)));
            dc.DrawRectangle(4 + button * 3 * unit, top + unit / 2, 2 * unit, 2 * unit);
        }
        top += 3 * unit;
    }
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, top, size.GetWidth() / 3, size.GetHeight() - top);
    // The right pane takes the whole remainder, so rounding leaves no gap: of 160 pixels the left
    // one gets 53 and this one 107.
    dc.DrawRectangle(size.GetWidth() / 3, top, size.GetWidth() - size.GetWidth() / 3,
                     size.GetHeight() - top);
    // The bitmap has to leave the drawing context before it is handed out, as a bitmap still
    // selected into one may not be usable elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// ---- About ---------------------------------------------------------------------------

CDialogAbout::CDialogAbout(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, "About Orvanta Quillstone for VSS"), m_title(AboutTitleText()) {
    SetBackgroundColour(*wxWHITE);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, 12);
    auto* title = new wxStaticText(this, wxID_ANY, WxText(m_title));
    title->SetFont(title->GetFont().Larger().Larger().Bold());
    // GTK measures the label in its new font only once it is styled on screen; sized from
    // the font's own measure, the dialog is as large before it shows as after.
    title->SetMinSize(title->GetTextExtent(title->GetLabelText()));
    title->SetBackgroundColour(*wxWHITE);
    row->Add(title, 1, wxALIGN_CENTER_VERTICAL | wxALL, 12);
    top->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK);
    top->Add(CreateButtonRow({ok}), 0, wxEXPAND | wxALL, 10);
    ok->SetDefault();
    SetSizerAndFit(top);
    CentreOnParent();
}

// ---- Add File Group / Add File Type --------------------------------------------------

CDialogAddFileGroup::CDialogAddFileGroup(wxWindow* parent, bool groupMode)
    : CDialogBase(parent, wxID_ANY, groupMode ? kAddFileGroupCaption : kAddFileTypeCaption),
      m_groupMode(groupMode) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_edit = new wxTextCtrl(this, wxID_ANY);
    row->Add(m_edit, 1, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 12);

    m_ok = new wxButton(this, wxID_OK);
    top->Add(CreateButtonRow(
                 {m_ok, new wxButton(this, wxID_CANCEL), new wxButton(this, wxID_HELP, "&Help")}),
             0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // Widens the fitted dialog to at least 340 scaled pixels, to give the name some room; -1 keeps
    // the fitted height.
    SetSize(std::max(GetSize().x, FromDIP(340)), -1);
    // The field starts empty and no text event has come yet, so the button's first state is set by
    // hand. After that OnTextChanged keeps it up to date.
    m_ok->Enable(false);
    m_ok->SetDefault();
    m_edit->SetFocus();

    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTextChanged(); });
    // This handler runs in place of the toolkit's own OK handling, because it does not skip the
    // event. That is what lets OnOk refuse a name and keep the dialog open.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            SendHelpRequest(m_groupMode ? kAddFileGroupHelpId : kAddFileTypeHelpId, 0);
        },
        wxID_HELP);
    CentreOnParent();
}

// Runs on each edit and decides only whether OK can be pressed. The check that can refuse the name
// with a message waits for OnOk.
void CDialogAddFileGroup::OnTextChanged() {
    m_ok->Enable(IsAddFileNameOkEnabled(EditText(*m_edit)));
}

// Checks the text as typed and closes only when there is no refusal. The dialog's caption goes
// into the check, and it differs between group and type mode. After a refusal the typed text stays
// in the field for correction.
void CDialogAddFileGroup::OnOk() {
    const std::string text = EditText(*m_edit);
    if (const auto refusal = CheckAddFileName(text, GetTitle().utf8_string())) {
        CHelpMessageBox::Show(this, *refusal, MessageBoxIcon::error, MessageBoxButtons::ok);
        return;
    }
    // Set on acceptance only, so after Cancel the name is still empty.
    m_name = TrimBlanks(text);
    EndModal(wxID_OK);
}

// ---- Message with a help link --------------------------------------------------------

namespace {
constexpr int kFaqMessageWrapWidth = 400;
}  // namespace

// The message number is fixed for the dialog's life, but it reaches the link only in SetMessage,
// together with the value that goes with it.
CDialogFAQMessage::CDialogFAQMessage(wxWindow* parent, const std::string& caption, int message)
    : CFaqMessageDialog(parent, caption, kFaqMessageWrapWidth), m_message(message) {}

// Hides the base class's SetMessage for callers of this type, so they cannot set a text without
// also giving the link its value. The base version is therefore called by its full name.
void CDialogFAQMessage::SetMessage(const std::string& text, int value) {
    Link()->State().SetMessageMode(m_message, value);
    CFaqMessageDialog::SetMessage(text);
}

// ---- Set Sleep Time ------------------------------------------------------------------

CDialogSetSleepTime::CDialogSetSleepTime(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, "Set Sleep Time") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Slee&p "), 0, wxALIGN_CENTER_VERTICAL);
    // The field opens with the default text, since m_text has its initial value before the
    // constructor body runs.
    m_edit = new wxTextCtrl(this, wxID_ANY, WxText(m_text));
    row->Add(m_edit, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    row->Add(new wxStaticText(this, wxID_ANY, "millisecond"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 12);
    auto* set = new wxButton(this, wxID_OK, "&Set");
    set->SetDefault();
    top->Add(CreateButtonRow({set}), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    m_edit->SetFocus();
    // The text is taken over exactly as typed, without parsing, so a caller that needs a number
    // must check it. If the dialog closes any other way, m_text keeps the default.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            m_text = EditText(*m_edit);
            EndModal(wxID_OK);
        },
        wxID_OK);
    CentreOnParent();
}

// ---- Default Style -------------------------------------------------------------------

CDlgDefaultStyle::CDlgDefaultStyle(wxWindow* parent)
    : CDialogBase(parent, wxID_ANY, "Default Style") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, kDefaultStyleExplanation), 0, wxALL, 12);
    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    // The two radio buttons are the dialog's own children, so that they form one group;
    // the boxes only frame them.
    auto addChoice = [&](const char* group, const char* label, bool ribbon, long style) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, group);
        auto* radio =
            new wxRadioButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
        box->Add(radio, 0, wxALL, 6);
        box->Add(new wxStaticBitmap(this, wxID_ANY, StyleSketch(this, ribbon)), 0,
                 wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
        choices->Add(box, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
        return radio;
    };
    // The first button opens the radio group with wxRB_GROUP and the second joins it by passing no
    // style. The order of the two calls therefore matters, and it also puts this choice on the
    // left.
    m_classic = addChoice("SourceSafe Style", "&SourceSafe Style", false, wxRB_GROUP);
    m_ribbon = addChoice("Office 2007 Ribbon Style", "Office 2007 &Ribbon Style", true, 0);
    top->Add(choices, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    top->Add(CreateButtonRow({ok}), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // The program's icon, as every window of the explorer has.
    SetIcons(ProgramIconBundle(ProgramIcon::explorer));
    // Ribbon is preselected, so pressing Enter at once chooses it.
    m_ribbon->SetValue(true);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // One button of the group is always on, so asking the first is enough. Only this
            // handler reports to m_choice; closing the dialog otherwise leaves it as it was
            // constructed.
            m_choice.OnOk(m_classic->GetValue() ? kDefaultStyleClassic : kDefaultStyleRibbon);
            EndModal(wxID_OK);
        },
        wxID_OK);
    CentreOnParent();
}

}  // namespace qst
