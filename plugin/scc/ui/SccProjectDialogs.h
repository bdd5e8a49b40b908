#pragma once

// The provider's project dialogs: Add to SourceSafe Project, Select Project from SourceSafe
// and Get Project from SourceSafe to Local. Each shows the server's project tree from the
// cache, asks the server for a level the first time it is opened (or on "Refresh Project
// Tree"), and hands the user's choice to its rules (ProjectBinding.h, ProjectDialogs.h).

#include <wx/dialog.h>

#include <string>

#include "client/foundation/ui/DialogBase.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProjectDialogs.h"

class wxBoxSizer;
class wxButton;
class wxTextCtrl;
class wxTreeEvent;

namespace qst {
class CPluginProjectTreeCtrl;
class CTipLabel;
}  // namespace qst

namespace qst::scc {

// The tree, the path label, "Refresh Project Tree" and the OK, Close and Help buttons that
// the three dialogs share.
class CProjectDialogBase : public CDialogBase {
public:
    CPluginProjectTreeCtrl* Tree() const { return m_tree; }
    CTipLabel* PathLabel() const { return m_pathLabel; }
    wxButton* RefreshButton() const { return m_refresh; }
    wxButton* OkButton() const { return m_ok; }
    const CProjectTreeBrowser& Browser() const { return m_browser; }
    // Loads the level of a project: fetched when never fetched before, or when forced.
    void LoadLevel(const std::string& path, bool forced);
    // The tree's selection became the project of the path, as a click makes it.
    void SelectProject(const std::string& path);

protected:
    CProjectDialogBase(wxWindow* parent, const std::string& caption, CQSTSccEngine& engine,
                       unsigned helpId);
    // Lays out the dialog: fields above the tree, the label before the path (none when
    // empty), the tree, and the row of Refresh Project Tree, OK (the default), Close and
    // Help; then fills the tree from the cache at "$/".
    void Build(wxBoxSizer* fields, const std::string& pathCaption);
    // The selection changed (also the one a fill makes).
    virtual void OnProjectSelected() {}
    // A level was loaded (fetched or not).
    virtual void AfterLoad() {}
    void Refill(const std::string& path);
    CProjectTreeBrowser& BrowserRules() { return m_browser; }

private:
    void OnSelectionChanged();
    void OnExpandedOrCollapsed(wxTreeEvent& event);

    CProjectTreeBrowser m_browser;
    unsigned m_helpId;
    CPluginProjectTreeCtrl* m_tree = nullptr;
    CTipLabel* m_pathLabel = nullptr;
    wxButton* m_refresh = nullptr;
    wxButton* m_ok = nullptr;
};

// Dialog 1002.
class CDialogAddToServerProject final : public CProjectDialogBase {
public:
    CDialogAddToServerProject(wxWindow* parent, CQSTSccEngine& engine,
                              CAddToServerProjectRules& rules);
    void OnCreate();
    void OnOk();

    wxTextCtrl* NameEdit() const { return m_name; }
    wxButton* CreateButton() const { return m_create; }

private:
    void AfterLoad() override;
    void UpdateCreate();

    CAddToServerProjectRules& m_rules;
    wxTextCtrl* m_name = nullptr;
    wxButton* m_create = nullptr;
};

// Dialog 1058.
class CDialogSccSelectProject final : public CProjectDialogBase {
public:
    CDialogSccSelectProject(wxWindow* parent, CQSTSccEngine& engine);
    // After OK.
    const std::string& ChosenProject() const { return m_chosen; }

private:
    std::string m_chosen;
};

// Dialog 1003.
class CDialogGetProjectToLocal final : public CProjectDialogBase {
public:
    CDialogGetProjectToLocal(wxWindow* parent, CQSTSccEngine& engine,
                             CGetProjectToLocalRules& rules);
    void OnOk();

    wxTextCtrl* FolderEdit() const { return m_folder; }
    wxButton* BrowseButton() const { return m_browse; }

private:
    void OnProjectSelected() override;
    void AfterLoad() override;
    void UpdateOk();

    CGetProjectToLocalRules& m_rules;
    bool m_opened = false;
    wxTextCtrl* m_folder = nullptr;
    wxButton* m_browse = nullptr;
};

}  // namespace qst::scc
