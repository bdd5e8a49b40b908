#pragma once

// The tree of server projects in the plug-ins' dialogs: a tree control that the project-tree
// helper fills from the cache (CProjectTreeHelper::FillProjectTreeCtrl), with the project
// images (folder, cloaked folder; open when selected). Items whose sub-projects were never
// fetched keep their expand button, so that opening them can ask the server.

#include <wx/treectrl.h>

#include <string>

#include "plugin/common/ProjectTreeLookup.h"

namespace qst {

class CPluginProjectTreeCtrl final : public wxTreeCtrl {
public:
    CPluginProjectTreeCtrl(wxWindow* parent, wxWindowID id);

    // Fills the tree from the cache down to the project, which becomes the selected item.
    // The dialogs do not act on the tree's own expand and selection events meanwhile
    // (IsFilling); they take the selection afterwards.
    void Fill(CProjectTreeCache& cache, const std::string& projectPath);
    bool IsFilling() const { return m_filling; }

    // The "$/"-path of an item; empty for none.
    std::string PathOf(const wxTreeItemId& item) const;
    std::string SelectedPath() const { return PathOf(GetSelection()); }
    wxTreeItemId ItemOfPath(const std::string& projectPath) const;

    // The tree as the project-tree helper fills it.
    IProjectTreeFillTarget& FillTarget() { return m_target; }
    const IProjectTreeFillTarget& FillTarget() const { return m_target; }

private:
    class CFillTarget final : public IProjectTreeFillTarget {
    public:
        explicit CFillTarget(wxTreeCtrl& tree) : m_tree(tree) {}
        TreeControlItemId GetFirstChild(TreeControlItemId item) const override;
        TreeControlItemId GetNextSibling(TreeControlItemId item) const override;
        std::string GetItemText(TreeControlItemId item) const override;
        void DeleteAllItems() override;
        TreeControlItemId GetRootItem() const override;
        TreeControlItemId GetParentItem(TreeControlItemId item) const override;
        TreeControlItemId InsertItem(TreeControlItemId parent, const std::string& text, int image,
                                     int selectedImage, bool mayHaveChildren) override;
        void Expand(TreeControlItemId item) override;
        void SelectItem(TreeControlItemId item) override;

    private:
        wxTreeCtrl& m_tree;
    };

    CFillTarget m_target{*this};
    bool m_filling = false;
};

}  // namespace qst
