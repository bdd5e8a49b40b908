#pragma once

// The File Properties dialog: one server file's properties on the tabs "General", "Check Out
// Status" and "Links", as its caller read them from the server (FilePropertiesData); it
// sends no request itself. The Project Properties dialog: a project's properties and, on
// "Deleted Items", its deleted files and sub-projects, which Recover and Purge act on while
// the dialog stays open.

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "explorer/dialogs/rules/PropertyDialogs.h"

class wxButton;
class wxListBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

namespace qst {

class CTipStatic;

class CDialogFileProperties final : public CDialogBase {
public:
    // currentProject: the explorer's, preselected among the sharing projects.
    CDialogFileProperties(wxWindow* parent, const FilePropertiesData& data,
                          const std::string& currentProject);

    wxNotebook* Tabs() const { return m_tabs; }
    wxListBox* UsersList() const { return m_users; }
    wxListBox* SharingList() const { return m_sharing; }
    wxStaticText* CheckOutVersionText() const { return m_version; }
    wxStaticText* NotCheckedOutText() const { return m_notCheckedOut; }
    CTipStatic* CheckOutProjectText() const { return m_project; }
    wxTextCtrl* CheckOutCommentEdit() const { return m_comment; }

    // The selected user's check-out in the fields, as a change of the selection does it.
    void ShowCheckOut(int index);

private:
    FilePropertiesData m_data;
    wxNotebook* m_tabs = nullptr;
    wxListBox* m_users = nullptr;
    wxListBox* m_sharing = nullptr;
    wxStaticText* m_version = nullptr;
    wxStaticText* m_date = nullptr;
    wxStaticText* m_notCheckedOut = nullptr;
    CTipStatic* m_project = nullptr;
    wxTextCtrl* m_comment = nullptr;
};

inline constexpr char kNoDeletedItemsText[] = "There are no deleted items for this project.";

class CDialogProjectProperties final : public CRequestDialog, private IItemDialogUi {
public:
    CDialogProjectProperties(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                             const ProjectPropertiesData& data);

    wxNotebook* Tabs() const { return m_tabs; }
    wxListBox* DeletedList() const { return m_list; }
    wxButton* RecoverButton() const { return m_recover; }
    wxButton* PurgeButton() const { return m_purge; }
    wxStaticText* NoDeletedItemsText() const { return m_none; }
    // The entries left in the list, in its order.
    std::vector<std::string> Entries() const;

    // Recover and Purge of the selected entries, as their buttons do them.
    void OnRecover();
    void OnPurge();
    // Whether a Recover brought items back, so views of the project are out of date.
    bool Changed() const { return m_changed; }

private:
    void ShowDeletedItems();
    std::vector<DeletedEntryTarget> SelectedTargets() const;
    void SetEntries(const std::vector<std::string>& entries);
    // IItemDialogUi
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void RefuseName(const std::string& message) override { ShowErrorBox(*this, message); }
    int Locked(const std::function<int()>& work) override;
    void RebuildDialogItem(const std::string& /*path*/) override {}
    IFrameForFlows& Views() override { return m_views; }

    IExplorerHost& m_host;
    IFrameForFlows& m_views;
    std::string m_project;
    bool m_changed = false;
    wxNotebook* m_tabs = nullptr;
    wxListBox* m_list = nullptr;
    wxButton* m_recover = nullptr;
    wxButton* m_purge = nullptr;
    wxButton* m_help = nullptr;
    wxStaticText* m_none = nullptr;
};

}  // namespace qst
