#pragma once

// Seamwright's dialogs: the two-file selection (diff or two-way merge), the three files of
// a three-way merge, the two folders of a folder comparison, the find dialog with its
// history box, and the About box. Their rules are in rules/SelectionDialogs.h.

#include <wx/combobox.h>
#include <wx/dialog.h>

#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "difftool/app/rules/SelectionDialogs.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace qst::difftool {

class CSeamwrightApp;

// A combo box that offers the texts searched before (under its history key).
class CHistoryComboBox final : public wxComboBox {
public:
    CHistoryComboBox(wxWindow* parent, wxWindowID id, const std::string& key);
    // Fills the list from the process's history, once.
    void LoadHistory();
    void AddToHistory(const std::u16string& text);
    // Adds the edit text.
    void SaveCurrentText();

private:
    void Refill();
    CHistoryList m_history;
};

// Two files ("Select Files To Diff"): the original and the destination, and a third row
// that the main window always hides.
class CSelectFilesDlg final : public CDialogBase {
public:
    CSelectFilesDlg(wxWindow* parent, CSeamwrightApp& app, const std::string& caption,
                    bool hideThirdRow);
    // After OK: trimmed.
    const std::string& OriginalPath() const { return m_original; }
    const std::string& DestinationPath() const { return m_destination; }
    const std::string& ThirdPath() const { return m_third; }

    wxTextCtrl* OriginalEdit() const { return m_originalEdit; }
    wxTextCtrl* DestinationEdit() const { return m_destinationEdit; }
    wxButton* OkButton() const { return m_ok; }

private:
    void UpdateOk();
    void OnOk();

    CSeamwrightApp& m_app;
    bool m_hideThird;
    std::string m_original;
    std::string m_destination;
    std::string m_third;
    wxTextCtrl* m_originalEdit = nullptr;
    wxTextCtrl* m_destinationEdit = nullptr;
    wxTextCtrl* m_thirdEdit = nullptr;
    wxButton* m_ok = nullptr;
};

// The base, their and your file of a three-way merge.
class CThreeWayMergeDlg final : public CDialogBase {
public:
    CThreeWayMergeDlg(wxWindow* parent, CSeamwrightApp& app);
    // After OK: base, theirs, yours, trimmed.
    const std::vector<std::string>& Paths() const { return m_paths; }
    wxTextCtrl* Edit(int index) const { return m_edits[index]; }
    wxButton* OkButton() const { return m_ok; }

private:
    void UpdateOk();
    void OnOk();

    CSeamwrightApp& m_app;
    std::vector<std::string> m_paths;
    wxTextCtrl* m_edits[3] = {nullptr, nullptr, nullptr};
    wxButton* m_ok = nullptr;
};

// Two folders and whether to descend into subfolders.
class CSelectFoldersDlg final : public CDialogBase {
public:
    CSelectFoldersDlg(wxWindow* parent, CSeamwrightApp& app, const std::string& first,
                      const std::string& second);
    const std::string& FirstFolder() const { return m_first; }
    const std::string& SecondFolder() const { return m_second; }
    bool IsRecursive() const { return m_recursive; }
    wxTextCtrl* FirstEdit() const { return m_firstEdit; }
    wxTextCtrl* SecondEdit() const { return m_secondEdit; }
    wxCheckBox* RecursiveBox() const { return m_recursiveBox; }
    wxButton* OkButton() const { return m_ok; }

private:
    void UpdateOk();
    void OnOk();
    void Browse(wxTextCtrl* edit);

    CSeamwrightApp& m_app;
    std::string m_first;
    std::string m_second;
    bool m_recursive = false;
    wxTextCtrl* m_firstEdit = nullptr;
    wxTextCtrl* m_secondEdit = nullptr;
    wxCheckBox* m_recursiveBox = nullptr;
    wxButton* m_ok = nullptr;
};

// "Find": searches the view it was opened from; a match closes it with OK.
class CFindTextDlg final : public CDialogBase {
public:
    CFindTextDlg(wxWindow* parent, CTextView& view, const FindSetup& setup);

    CHistoryComboBox* TextBox() const { return m_text; }
    wxCheckBox* WholeWordBox() const { return m_wholeWord; }
    wxCheckBox* MatchCaseBox() const { return m_matchCase; }
    wxCheckBox* RegExpBox() const { return m_regExp; }
    wxRadioButton* UpRadio() const { return m_up; }
    wxButton* FindNextButton() const { return m_findNext; }
    const FindFields& Fields() const { return m_fields; }

private:
    void ReadFields();
    void WriteFields();
    void UpdateControls();
    void OnFindNext();

    CTextView& m_view;
    FindFields m_fields;
    TextPosition m_start;
    CHistoryComboBox* m_text = nullptr;
    wxCheckBox* m_wholeWord = nullptr;
    wxCheckBox* m_matchCase = nullptr;
    wxCheckBox* m_regExp = nullptr;
    wxRadioButton* m_up = nullptr;
    wxRadioButton* m_down = nullptr;
    wxButton* m_findNext = nullptr;
};

class CAboutBoxDlg final : public CDialogBase {
public:
    explicit CAboutBoxDlg(wxWindow* parent);
};

}  // namespace qst::difftool
