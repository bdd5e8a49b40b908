#pragma once

// The provider's history windows: History Options (date range and user), History of File
// (the versions of one file, with view, details, get, pin, differences and export), File
// Details (one entry at a time) and the view/edit choice before a version is viewed. Each
// hands the user's presses to its rules (FileDetails.h).

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "plugin/scc/FileDetails.h"

class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxTextCtrl;

namespace qst {

class CDateField;
class CTipEdit;
class CTipLabel;
}  // namespace qst

namespace qst::scc {

class CDialogSccHistoryOptions final : public CDialogBase {
public:
    CDialogSccHistoryOptions(wxWindow* parent, CSccHistoryOptionsRules& rules);
    void OnOk();

    CDateField* FromPicker() const { return m_from; }
    CDateField* ToPicker() const { return m_to; }
    wxTextCtrl* UserEdit() const { return m_user; }

private:
    CSccHistoryOptionsRules& m_rules;
    CDateField* m_from = nullptr;
    CDateField* m_to = nullptr;
    wxTextCtrl* m_user = nullptr;
};

class CDialogSccFileHistory final : public CDialogBase {
public:
    CDialogSccFileHistory(wxWindow* parent, CSccFileHistoryRules& rules);
    ~CDialogSccFileHistory() override;

    std::vector<std::size_t> SelectedRows() const;
    void SelectRows(const std::vector<std::size_t>& rows);
    // The buttons' state for the selection now.
    void UpdateButtons();

    void OnView();
    void OnDetails();
    void OnGet();
    void OnPin();
    void OnDiff();
    void OnExport();

    wxListCtrl* List() const { return m_list; }
    CTipLabel* Label() const { return m_label; }
    wxButton* ViewButton() const { return m_view; }
    wxButton* DetailsButton() const { return m_details; }
    wxButton* GetButton() const { return m_get; }
    wxButton* PinButton() const { return m_pin; }
    wxButton* DiffButton() const { return m_diff; }
    wxButton* ExportButton() const { return m_export; }

private:
    // Rebuilds the rows; labelledByAction as after a pin or unpin.
    void FillRows(bool labelledByAction);
    void OnListClicked();
    void LayoutColumns();

    CSccFileHistoryRules& m_rules;
    std::vector<std::size_t> m_remembered;
    CTipLabel* m_label = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_view = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_get = nullptr;
    wxButton* m_pin = nullptr;
    wxButton* m_diff = nullptr;
    wxButton* m_export = nullptr;
};

class CDialogFileDetails final : public CDialogBase {
public:
    // list: the history window's list, whose selection follows the shown entry (may be null).
    CDialogFileDetails(wxWindow* parent, CFileDetailsRules& rules, wxListCtrl* list);
    void OnNext();
    void OnPrevious();

    wxButton* NextButton() const { return m_next; }
    wxButton* PreviousButton() const { return m_previous; }
    // The text of a field by its label ("Version:", "Date:", ...; "" for the action line).
    std::string FieldText(const std::string& label) const;

private:
    void ShowEntry();

    CFileDetailsRules& m_rules;
    wxListCtrl* m_list;
    CTipEdit* m_file = nullptr;
    std::vector<std::pair<std::string, wxTextCtrl*>> m_fields;
    wxButton* m_next = nullptr;
    wxButton* m_previous = nullptr;
};

class CDialogViewEditChoice final : public CDialogBase {
public:
    // noCheckOutChoice: the "check out and edit" choice is not offered.
    CDialogViewEditChoice(wxWindow* parent, CViewEditChoiceRules& rules, bool noCheckOutChoice);
    void OnOk();

    wxRadioButton* ViewRadio() const { return m_viewCopy; }
    wxRadioButton* EditRadio() const { return m_edit; }
    wxRadioButton* DefaultAppRadio() const { return m_default; }
    wxRadioButton* ApplicationRadio() const { return m_useApp; }
    wxTextCtrl* ApplicationEdit() const { return m_application; }
    wxTextCtrl* ArgumentsEdit() const { return m_arguments; }
    wxCheckBox* ShiftOnlyBox() const { return m_shiftOnly; }

private:
    void UpdateApplicationFields();

    CViewEditChoiceRules& m_rules;
    wxRadioButton* m_viewCopy = nullptr;
    wxRadioButton* m_edit = nullptr;
    wxRadioButton* m_default = nullptr;
    wxRadioButton* m_useApp = nullptr;
    wxTextCtrl* m_application = nullptr;
    wxButton* m_browse = nullptr;
    wxTextCtrl* m_arguments = nullptr;
    wxCheckBox* m_shiftOnly = nullptr;
};

}  // namespace qst::scc
