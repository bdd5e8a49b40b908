/*
 * Keeps one valid date in step with a text field and its drop-down calendar. Typed text and a
 * picked day both arrive as the combo control's text event, where ParseDate decides whether m_date
 * changes. ShowDate goes the other way and writes m_date into the field, after SetValue and when
 * the text loses the focus. m_date is never invalid, so GetValue needs no check.
 */
#include "client/foundation/ui/DateField.h"

#include <wx/calctrl.h>
#include <wx/combo.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace qst {
namespace {

constexpr char kDateFormat[] = "%Y-%m-%d";

// The date of an ISO text, or an invalid date.
wxDateTime ParseDate(const wxString& text) {
    wxDateTime date;
    wxString::const_iterator end;
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    // ParseFormat may stop early and still succeed, so the end is checked too: "2026-02-01x" is
    // refused, while blanks around the date are trimmed first.
    if (!date.ParseFormat(trimmed, kDateFormat, &end) || end != trimmed.end()) {
        return wxInvalidDateTime;
    }
    return date;
}

// The calendar the field's button drops down; a day chosen closes it.
class CCalendarPopup final : public wxCalendarCtrl, public wxComboPopup {
public:
    bool Create(wxWindow* parent) override {
        const long style = long{wxCAL_SHOW_HOLIDAYS} | long{wxBORDER_SIMPLE};
        if (!wxCalendarCtrl::Create(parent, wxID_ANY, wxDateTime::Today(), wxDefaultPosition,
                                    wxDefaultSize, style)) {
            return false;
        }
        // Choosing only dismisses the popup; the combo control then takes the day through
        // GetStringValue.
        Bind(wxEVT_CALENDAR_DOUBLECLICKED, [this](wxCalendarEvent&) { Choose(); });
        Bind(wxEVT_CALENDAR_SEL_CHANGED, [this](wxCalendarEvent& event) {
            // A day clicked, not a month or a year turned.
            if (!m_turning) {
                Choose();
            }
            event.Skip();
        });
        const auto turning = [this](wxCalendarEvent& event) {
            // Stays set until the event loop runs pending calls, so a selection event sent during
            // the same turn finds it and leaves the calendar open.
            m_turning = true;
            CallAfter([this] { m_turning = false; });
            event.Skip();
        };
        Bind(wxEVT_CALENDAR_PAGE_CHANGED, turning);
        return true;
    }
    wxWindow* GetControl() override { return this; }
    void SetStringValue(const wxString& text) override {
        const wxDateTime date = ParseDate(text);
        // A text that is no date opens the calendar on today without touching the field's own
        // date.
        SetDate(date.IsValid() ? date : wxDateTime::Today());
    }
    wxString GetStringValue() const override { return GetDate().Format(kDateFormat); }
    wxSize GetAdjustedSize(int minWidth, int, int) override {
        const wxSize best = GetBestSize();
        // At least as wide as asked: a calendar 220 wide stays 220 for a minimum of 150 and grows
        // to 300 for 300.
        return {std::max(best.x, minWidth), best.y};
    }

private:
    void Choose() {
        if (IsCreated()) {
            Dismiss();
        }
    }

    bool m_turning = false;
};

}  // namespace

CDateField::CDateField(wxWindow* parent, wxWindowID id, const wxDateTime& date)
    : wxPanel(parent, id), m_date(date.IsValid() ? date : wxDateTime::Today()) {
    // Enter is left to the dialog, which it confirms as from any one-line field.
    m_combo = new wxComboCtrl(this, wxID_ANY);
    // The combo control owns the popup and deletes it.
    m_combo->SetPopupControl(new CCalendarPopup);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_combo, 1, wxEXPAND);
    SetSizer(sizer);
    ShowDate();
    // Room for the widest date as the field shows dates, and the button.
    const int text = m_combo->GetTextExtent("8888-88-88").GetWidth();
    m_combo->SetMinSize(wxSize(text + m_combo->GetButtonSize().x + FromDIP(24), -1));
    sizer->SetSizeHints(this);
    m_combo->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // A half-typed date is left alone, as rewriting it here would disturb the typing.
        if (const wxDateTime typed = ParseDate(m_combo->GetValue()); typed.IsValid()) {
            m_date = typed;
        }
        event.Skip();
    });
    if (wxTextCtrl* field = m_combo->GetTextCtrl()) {
        field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            ShowDate();
            // The text control needs its own focus handling, so the event must go on.
            event.Skip();
        });
    }
}

void CDateField::SetValue(const wxDateTime& date) {
    if (date.IsValid()) {
        m_date = date;
        ShowDate();
    }
}

void CDateField::ShowDate() {
    const wxString shown = m_date.Format(kDateFormat);
    // An unchanged text is not written again, which leaves the caret in place. ChangeValue sends
    // no text event, so the handler does not parse the field's own output.
    if (m_combo->GetValue() != shown) {
        m_combo->ChangeValue(shown);
    }
}

}  // namespace qst
