#pragma once

// The provider's Share dialog, as SccAddFromScc shows it, and the name dialog of a project
// share. The user browses the server's project tree; "&Share" shares the selected files of
// the browsed project, or (with the tree in focus) the browsed project under a new name,
// into the target project. The rules are ShareDialogs.h.

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "client/foundation/ui/DialogBase.h"
#include "plugin/scc/ShareDialogs.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class wxTreeEvent;

namespace qst {
class CPluginProjectTreeCtrl;
}

namespace qst::scc {

class CDialogShare final : public CDialogBase {
public:
    CDialogShare(wxWindow* parent, CShareDialogRules& rules);

    // The rows of the browsed project under the chosen file type.
    void FillFileList();
    std::vector<std::string> SelectedNames() const;
    // "&Share": the selected files when the list had the focus last, else the project.
    void OnShare();
    // Whether the list (rather than the tree) had the focus last with rows selected.
    bool ListHasFocus() const { return m_listFocus; }
    // A click in the list, as the list's mouse events report it.
    void OnListClicked();
    void OnTreeFocused() { m_listFocus = false; }
    // The tree's selection became the project of the path, as a click makes it.
    void SelectProject(const std::string& path);

    CPluginProjectTreeCtrl* Tree() const { return m_tree; }
    wxListCtrl* FileList() const { return m_list; }
    wxChoice* FileTypeChoice() const { return m_types; }
    wxCheckBox* BranchBox() const { return m_branch; }
    wxStaticText* ProjectText() const { return m_project; }

private:
    void Refill(const std::string& path);
    void OnSelectionChanged();
    void OnExpanded(wxTreeEvent& event);

    CShareDialogRules& m_rules;
    bool m_listFocus = false;
    wxStaticText* m_project = nullptr;
    CPluginProjectTreeCtrl* m_tree = nullptr;
    wxListCtrl* m_list = nullptr;
    // The files the rows show, as the server names them.
    std::vector<std::string> m_names;
    wxChoice* m_types = nullptr;
    wxCheckBox* m_branch = nullptr;
};

class CDialogShareNewName final : public CDialogBase {
public:
    CDialogShareNewName(wxWindow* parent, CShareNewNameRules& rules);
    void OnOk();

    wxTextCtrl* NameEdit() const { return m_name; }
    wxTextCtrl* CommentEdit() const { return m_comment; }
    wxCheckBox* RecursiveBox() const { return m_recursive; }

private:
    CShareNewNameRules& m_rules;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_comment = nullptr;
    wxCheckBox* m_recursive = nullptr;
};

}  // namespace qst::scc
