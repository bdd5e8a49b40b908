#pragma once

// The explorer's History Options dialogs (a file's and a project's) and History Details,
// which steps through the entries of a history window while the window's list follows.
// Their rules are in explorer/shell/rules/HistoryRules.h.

#include <wx/dialog.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "client/records/HistoryRecords.h"
#include "explorer/shell/rules/HistoryRules.h"

class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxRadioButton;
class wxSpinButton;
class wxTextCtrl;

namespace qst {

class CDateField;

// The file form (caption "History Options") or the project form ("Project History Options",
// with Recursive and Include file history). It starts from the run's remembered options,
// which OK updates and Cancel leaves alone.
class CDialogHistoryOptions final : public CDialogBase {
public:
    CDialogHistoryOptions(wxWindow* parent, bool projectForm, FrameHistoryOptions& remembered,
                          bool recursiveSetting);

    // After OK: the period to ask for and the dialog's choices.
    const HistoryPeriod& GetPeriod() const { return m_period; }
    const platform::COleDateTime& GetStartDate() const { return m_period.start; }
    const platform::COleDateTime& GetEndDate() const { return m_period.end; }
    const HistoryOptionsState& State() const { return m_state; }

    // OK with the controls as they stand; now is the time of the press.
    bool OnOk(const platform::COleDateTime& now);
    void OnDateChoice();
    void OnIncludeLabels();

    wxCheckBox* RecursiveBox() const { return m_recursive; }
    wxCheckBox* IncludeFilesBox() const { return m_includeFiles; }
    wxCheckBox* IncludeLabelsBox() const { return m_includeLabels; }
    wxCheckBox* LabelsOnlyBox() const { return m_labelsOnly; }
    wxRadioButton* DateRadio(int choice) const { return m_radios.at(choice); }
    CDateField* BeforePicker() const { return m_before; }
    CDateField* AfterPicker() const { return m_after; }
    CDateField* FromPicker() const { return m_from; }
    CDateField* ToPicker() const { return m_to; }
    wxTextCtrl* DaysEdit() const { return m_days; }
    wxTextCtrl* UserEdit() const { return m_user; }

private:
    void ReadControls();
    void WriteControls();
    void EnableDateControls();

    bool m_projectForm;
    FrameHistoryOptions& m_remembered;
    HistoryOptionsState m_state;
    HistoryPeriod m_period;
    wxCheckBox* m_recursive = nullptr;
    wxCheckBox* m_includeFiles = nullptr;
    wxCheckBox* m_includeLabels = nullptr;
    wxCheckBox* m_labelsOnly = nullptr;
    std::array<wxRadioButton*, 5> m_radios{};
    CDateField* m_before = nullptr;
    CDateField* m_after = nullptr;
    CDateField* m_from = nullptr;
    CDateField* m_to = nullptr;
    wxTextCtrl* m_days = nullptr;
    wxSpinButton* m_spin = nullptr;
    wxTextCtrl* m_user = nullptr;
};

// One entry of a file's or a project's history. In the project form the file text follows
// the entry shown; in the file form it stays the file's path. The owner's list (may be null)
// selects the row shown.
class CDialogHistoryDetails final : public CDialogBase {
public:
    CDialogHistoryDetails(wxWindow* parent, const CFileHistoryEntryArray& entries,
                          std::size_t index, const std::string& filePath, wxListCtrl* ownerList);
    CDialogHistoryDetails(wxWindow* parent, const CProjectHistoryEntryArray& entries,
                          std::size_t index, wxListCtrl* ownerList);

    void OnNext();
    void OnPrevious();

    std::size_t Index() const { return m_index; }
    wxButton* NextButton() const { return m_next; }
    wxButton* PreviousButton() const { return m_previous; }
    // The text of a field by its caption ("File:", "Version:", ...; "" for the action).
    std::string FieldText(const std::string& caption) const;

private:
    CDialogHistoryDetails(wxWindow* parent, std::size_t count, std::size_t index,
                          wxListCtrl* ownerList);
    void ShowEntry(bool stepped);
    void Step(int delta);

    const CFileHistoryEntryArray* m_fileEntries = nullptr;
    const CProjectHistoryEntryArray* m_projectEntries = nullptr;
    std::size_t m_count;
    std::size_t m_index;
    wxListCtrl* m_ownerList;
    std::vector<std::pair<std::string, wxTextCtrl*>> m_fields;
    wxButton* m_next = nullptr;
    wxButton* m_previous = nullptr;
};

// File Difference: a server version against a local file the user may change. OK runs the
// comparison (compare: the To path; 0 when it was shown) with the controls locked and Close
// reading "Cancel", which then calls cancel; a failed comparison leaves the dialog open.
class CDialogFileDifference final : public CDialogBase {
public:
    CDialogFileDifference(wxWindow* parent, const std::string& serverPath,
                          const std::string& localPath,
                          std::function<int(const std::string& to)> compare,
                          std::function<void()> cancel);

    void OnOk();
    void OnBrowse();
    void OnCloseButton();
    // Where Browse picks (tests answer it); by default the open-file dialog.
    void SetBrowser(std::function<std::string(const std::string& filter)> browser) {
        m_browser = std::move(browser);
    }

    wxTextCtrl* ToEdit() const { return m_to; }
    wxTextCtrl* CompareEdit() const { return m_compare; }
    wxButton* OkButton() const { return m_ok; }
    wxButton* CloseButton() const { return m_close; }
    wxButton* BrowseButton() const { return m_browse; }

private:
    void Lock(bool locked);

    std::function<int(const std::string&)> m_compareFunction;
    std::function<void()> m_cancel;
    std::function<std::string(const std::string&)> m_browser;
    bool m_locked = false;
    wxTextCtrl* m_compare = nullptr;
    wxTextCtrl* m_to = nullptr;
    wxButton* m_browse = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_help = nullptr;
};

}  // namespace qst
