#pragma once

// A date the user types or picks from a calendar, shown as the lists show dates
// (2026-02-01) whatever the desktop's language: the toolkit's own date picker follows a
// format of its locale, month first here.

#include <wx/datetime.h>
#include <wx/panel.h>

class wxComboCtrl;

namespace qst {

class CDateField final : public wxPanel {
public:
    CDateField(wxWindow* parent, wxWindowID id, const wxDateTime& date);

    // The date shown; a typed text that is no date leaves the last date there was, which the
    // field shows again once it loses the focus.
    wxDateTime GetValue() const { return m_date; }
    void SetValue(const wxDateTime& date);
    // The field the date is typed in.
    wxComboCtrl* Combo() const { return m_combo; }

private:
    void ShowDate();

    wxComboCtrl* m_combo = nullptr;
    wxDateTime m_date;
};

}  // namespace qst
