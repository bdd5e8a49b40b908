/*
 * Declares two tabbed dialogs and the pages they are made of. A dialog creates its pages as
 * children of its book control, and each page creates its own controls; the members are plain
 * pointers into that window tree, which wx deletes, so nothing here may delete them. The options
 * pages can be read back at any time and their dialog joins the results, while the file property
 * pages only display. The accessors give callers the pages and controls themselves, valid only
 * while the dialog exists.
 */
#pragma once

// The provider's two property sheets: "Options" (General, Proxy, External), which edits the
// shared client settings through COptionsSheetRules (OptionsSheet.h), and the file property
// sheet (General, Check Out Status, Links), which only shows what SccProperties fetched
// (CSccFilePropertySheet of FileDetails.h).

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "client/foundation/ui/ProxyFieldControls.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/OptionsSheet.h"

// The header uses these classes only through pointers, so declaring them is enough; the source
// file includes the full definitions.
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxTextCtrl;

namespace qst {
// This class belongs to the outer namespace. Declared inside qst::scc it would be a different,
// undefined type.
class CTipEdit;
}

namespace qst::scc {

// Reads its starting values from the rules once, in the constructor. From then on the controls
// hold the state, and Values() is built from them.
class CPageOptionsGeneral final : public wxPanel {
public:
    CPageOptionsGeneral(wxWindow* parent, COptionsSheetRules& rules);
    OptionsGeneralValues Values() const;

    wxChoice* WritableChoice() const { return m_writable; }
    wxChoice* UnchangedChoice() const { return m_unchanged; }
    wxChoice* EndOfLineChoice() const { return m_endOfLine; }
    wxTextCtrl* DurationEdit() const { return m_duration; }
    wxTextCtrl* TempFolderEdit() const { return m_tempFolder; }
    wxButton* DeleteTempFilesButton() const { return m_deleteTemp; }

private:
    // Kept for the delete button, which calls the rules while the page is open, so the rules
    // object must outlive the page.
    COptionsSheetRules& m_rules;
    wxCheckBox* m_compression = nullptr;
    wxCheckBox* m_delta = nullptr;
    wxCheckBox* m_readOnly = nullptr;
    wxChoice* m_writable = nullptr;
    wxChoice* m_unchanged = nullptr;
    wxChoice* m_endOfLine = nullptr;
    wxTextCtrl* m_duration = nullptr;
    wxTextCtrl* m_tempFolder = nullptr;
    wxButton* m_deleteTemp = nullptr;
};

class CPageOptionsProxyServer final : public wxPanel {
public:
    CPageOptionsProxyServer(wxWindow* parent, int type, const ProxyTypeFields& fields);
    // The type and the fields come from m_proxy, not straight from the controls below.
    int ProxyType() const { return m_proxy.Type(); }
    ProxyTypeFields Fields() const { return m_proxy.Shown(); }
    // A type chosen in the list, as its selection event does.
    void ChooseType(int type);

    wxChoice* TypeChoice() const { return m_type; }
    wxTextCtrl* ServerEdit() const { return m_server; }
    wxTextCtrl* PortEdit() const { return m_port; }
    wxTextCtrl* UserEdit() const { return m_user; }
    wxTextCtrl* PasswordEdit() const { return m_password; }

private:
    // Declared ahead of the control pointers and built first, since the constructor asks it for
    // the type when it creates the list. It is also destroyed before the base class deletes the
    // controls it was attached to.
    CProxyFieldControls m_proxy;
    wxChoice* m_type = nullptr;
    wxTextCtrl* m_server = nullptr;
    wxTextCtrl* m_port = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
};

class CPageOptionsExternalPrograms final : public wxPanel {
public:
    CPageOptionsExternalPrograms(wxWindow* parent, const std::string& compareTool);
    std::string CompareTool() const;
    wxTextCtrl* CompareToolEdit() const { return m_tool; }

private:
    wxTextCtrl* m_tool = nullptr;
};

class CPropertySheetOptions final : public CReadiedWindow<wxPropertySheetDialog> {
public:
    CPropertySheetOptions(wxWindow* parent, COptionsSheetRules& rules);
    // OK: the pages' values to the rules, which save them.
    void OnOk();
    OptionsValues Values() const;

    CPageOptionsGeneral* GeneralPage() const { return m_general; }
    CPageOptionsProxyServer* ProxyPage() const { return m_proxy; }
    CPageOptionsExternalPrograms* ExternalPage() const { return m_external; }

private:
    // Used again on OK, after the constructor has read the initial values from it, so the caller's
    // object must last until the dialog is gone.
    COptionsSheetRules& m_rules;
    CPageOptionsGeneral* m_general = nullptr;
    CPageOptionsProxyServer* m_proxy = nullptr;
    CPageOptionsExternalPrograms* m_external = nullptr;
};

class CPagePropertiesGeneral final : public wxPanel {
public:
    CPagePropertiesGeneral(wxWindow* parent, const CSccFilePropertySheet& sheet);
    CTipEdit* NameEdit() const { return m_name; }
    // The text of a field by its label within its group ("Type:", "Local Size:",
    // "Local Date:", "Version:", "Size:", "Date:", "Comment:").
    std::string FieldText(const std::string& label) const;

private:
    CTipEdit* m_name = nullptr;
    // Pairs of lookup key and edit, in the order the rows were created. The name is not among
    // them, and the edits belong to their parent windows.
    std::vector<std::pair<std::string, wxTextCtrl*>> m_fields;
};

class CPagePropertiesCheckOutStatus final : public wxPanel {
public:
    CPagePropertiesCheckOutStatus(wxWindow* parent, const CCheckOutStatusEntryArray& entries);
    // Shows the details of one entry without moving the list's selection; a caller that wants both
    // must also select the row.
    void ShowEntry(int index);
    wxListBox* List() const { return m_list; }
    // Holds default values until a first entry has been shown, and stays that way if there are no
    // entries.
    const CSccFilePropertySheet::CheckOutDetails& Shown() const { return m_shown; }

private:
    // A reference, not a copy: clicking another row reads it again, so the sheet that owns the
    // entries must stay alive and unchanged while the dialog is open.
    const CCheckOutStatusEntryArray& m_entries;
    CSccFilePropertySheet::CheckOutDetails m_shown;
    wxListBox* m_list = nullptr;
    CTipEdit* m_name = nullptr;
    CTipEdit* m_project = nullptr;
    wxTextCtrl* m_version = nullptr;
    wxTextCtrl* m_date = nullptr;
    wxTextCtrl* m_comment = nullptr;
};

class CPagePropertiesNoCheckOut final : public wxPanel {
public:
    explicit CPagePropertiesNoCheckOut(wxWindow* parent);
};

// Only displays the projects; the selected row is not linked back to the sheet's list.
class CPagePropertiesLinks final : public wxPanel {
public:
    CPagePropertiesLinks(wxWindow* parent, const CSccFilePropertySheet& sheet);
    wxListBox* List() const { return m_list; }

private:
    wxListBox* m_list = nullptr;
};

// Takes the sheet by reference and has no OK handler of its own, since there is nothing to save.
class CPropertySheetFileProperty final : public CReadiedWindow<wxPropertySheetDialog> {
public:
    CPropertySheetFileProperty(wxWindow* parent, const CSccFilePropertySheet& sheet);
    // The help of the page shown now.
    unsigned HelpId() const;

    CPagePropertiesGeneral* GeneralPage() const { return m_general; }
    // The check-out page, or null when the file is not checked out.
    CPagePropertiesCheckOutStatus* CheckOutPage() const { return m_checkOut; }
    CPagePropertiesLinks* LinksPage() const { return m_links; }

private:
    CPagePropertiesGeneral* m_general = nullptr;
    CPagePropertiesCheckOutStatus* m_checkOut = nullptr;
    CPagePropertiesLinks* m_links = nullptr;
};

}  // namespace qst::scc
