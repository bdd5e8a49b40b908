#pragma once

// The explorer's options sheet, "Orvanta Quillstone for VSS Options", with its eight pages
// over rules/OptionsSheet.h. ShowOptionsSheet runs it and saves the settings when the user
// confirms; the page on display checks its values first, and the View and Files pages
// check theirs when the user leaves them.

#include <wx/propdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "client/foundation/ui/DialogBase.h"
#include "client/foundation/ui/ProxyFieldControls.h"
#include "explorer/dialogs/rules/OptionsSheet.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace qst {

class CPropertySheetQSTOption final : public CReadiedWindow<wxPropertySheetDialog> {
public:
    // "Delete all temporary files" empties privateTempFolder (the engine's own folder) and
    // takes the program's "~_~" files out of sessionTempFolder (the folder it sits in).
    CPropertySheetQSTOption(wxWindow* parent, const OptionsSheetValues& values,
                            std::string privateTempFolder, std::string sessionTempFolder = {});
    ~CPropertySheetQSTOption() override;

    // The pages' values now.
    OptionsSheetValues Values() const;
    // OK as its press does it: true when the sheet ended.
    bool OnOk();
    // Shows a page as a click on its tab does (the page left is checked).
    void ShowPage(int page);
    int CurrentPage() const;

    // General.
    wxCheckBox* CompressionBox() const { return m_compression; }
    wxCheckBox* DeltaBox() const { return m_delta; }
    wxTextCtrl* TempFolderEdit() const { return m_tempFolder; }
    wxButton* DeleteTempButton() const { return m_deleteTemp; }
    // View, Files.
    wxTextCtrl* LinesEdit() const { return m_lines; }
    wxTextCtrl* OffsetEdit() const { return m_offset; }
    // Proxy.
    wxChoice* ProxyTypeBox() const { return m_proxyType; }
    wxTextCtrl* ProxyServerEdit() const { return m_proxyServer; }
    wxTextCtrl* ProxyUserEdit() const { return m_proxyUser; }
    // File Types.
    wxListBox* GroupList() const { return m_groups; }
    wxListBox* TypeList() const { return m_types; }
    wxButton* GroupAddButton() const { return m_groupAdd; }
    wxButton* GroupDeleteButton() const { return m_groupDelete; }
    wxButton* TypeAddButton() const { return m_typeAdd; }
    wxButton* TypeDeleteButton() const { return m_typeDelete; }
    // Command Dialogs: the list's four boxes, then the tree's four.
    wxCheckBox* CommandDialogBox(int index) const { return m_commandBoxes[index]; }

private:
    wxWindow* BuildGeneral(wxWindow* book);
    wxWindow* BuildView(wxWindow* book);
    wxWindow* BuildFiles(wxWindow* book);
    wxWindow* BuildDifference(wxWindow* book);
    wxWindow* BuildProxy(wxWindow* book);
    wxWindow* BuildExternal(wxWindow* book);
    wxWindow* BuildFileTypes(wxWindow* book);
    wxWindow* BuildCommandDialogs(wxWindow* book);

    // Leaving a page: the View and Files checks.
    void LeavePage(int page);
    bool CheckPageOnOk(int page);
    // The checked text of the View or Files page with its edit; nulls for the other pages.
    std::pair<CCheckedPageText*, wxTextCtrl*> CheckedTextOf(int page) const;
    void FillFileTypes();

    OptionsSheetValues m_values;
    std::string m_privateTempFolder;
    std::string m_sessionTempFolder;
    std::unique_ptr<CProxyFieldControls> m_proxy;
    std::unique_ptr<CFileTypesEditor> m_fileTypes;
    std::unique_ptr<CCheckedPageText> m_linesText;
    std::unique_ptr<CCheckedPageText> m_offsetText;

    wxCheckBox* m_compression = nullptr;
    wxCheckBox* m_delta = nullptr;
    wxCheckBox* m_recursive = nullptr;
    wxCheckBox* m_provider = nullptr;
    wxCheckBox* m_checkSocket = nullptr;
    wxChoice* m_doubleClick = nullptr;
    wxChoice* m_unchanged = nullptr;
    wxChoice* m_connectionType = nullptr;
    wxChoice* m_visualMerge = nullptr;
    wxTextCtrl* m_tempFolder = nullptr;
    wxButton* m_deleteTemp = nullptr;

    wxTextCtrl* m_lines = nullptr;
    wxRadioButton* m_refresh[3] = {};

    wxCheckBox* m_keep = nullptr;
    wxCheckBox* m_removeAfterCheckIn = nullptr;
    wxCheckBox* m_removeAfterDelete = nullptr;
    wxCheckBox* m_readOnly = nullptr;
    wxCheckBox* m_undoWarning = nullptr;
    wxChoice* m_replace = nullptr;
    wxChoice* m_endOfLine = nullptr;
    wxChoice* m_fileTime = nullptr;
    wxTextCtrl* m_offset = nullptr;

    wxCheckBox* m_difference[7] = {};

    wxChoice* m_proxyType = nullptr;
    wxTextCtrl* m_proxyServer = nullptr;
    wxTextCtrl* m_proxyPort = nullptr;
    wxTextCtrl* m_proxyUser = nullptr;
    wxTextCtrl* m_proxyPassword = nullptr;
    wxStaticText* m_proxyLabels[4] = {};

    wxTextCtrl* m_external[6] = {};

    wxListBox* m_groups = nullptr;
    wxListBox* m_types = nullptr;
    wxButton* m_groupAdd = nullptr;
    wxButton* m_groupDelete = nullptr;
    wxButton* m_typeAdd = nullptr;
    wxButton* m_typeDelete = nullptr;

    wxCheckBox* m_commandBoxes[8] = {};
};

// Runs the sheet over parent for the settings now; saves them when the user confirms.
// True when saved; false when cancelled, or when the save failed, which the user is told
// with its reason.
[[nodiscard]] bool ShowOptionsSheet(wxWindow* parent, const std::string& privateTempFolder,
                                    const std::string& sessionTempFolder);

}  // namespace qst
