#pragma once

// The right half of the explorer window: CListFormView, whose top row shows "Working
// Folder:" and the current project's working folder as a link (or, while an operation
// runs, "Progress: " and a bar), and below it CFileListCtrl, the list of the current
// project's files. The list keeps its rows in a CFileListModel (rules/FileList.h), which
// decides their texts and order; the window draws them, keeps the selection across refills
// and sorts, takes local files dropped from the desktop, and lets the user drag files onto a
// project of the tree, which shares them there. What a click, a drag or a drop does is
// decided in rules/Views.h, over the explorer it is given (IExplorerForViews), the window around
// it (IFrameForViews) and the dialogs of its drops (IFrameForDrops); the context menus' entries
// are the command rows' (rules/ShellCommands.h).

#include <wx/dnd.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/FileListView.h"
#include "explorer/shell/rules/Views.h"

class wxGauge;
class wxMenu;
class wxStaticText;
class wxTreeItemId;

namespace qst {

class CHyperLinkStatic;
class CProjectTreeCtrl;

class CFileListCtrl final : public wxListCtrl, public IFileListRows {
public:
    CFileListCtrl(wxWindow* parent, wxWindowID id, IExplorerForViews& host, IFrameForViews& window,
                  IFrameForDrops& drops);
    ~CFileListCtrl() override;

    // The list as the client library fills it (CClientUiTools::PopulateFileList).
    IFileListView& View();
    const CFileListModel& Model() const { return m_model; }

    // Columns from a spec "Heading,width;..." (ParseColumnSpec); false when one could not
    // be inserted (the ones before stay).
    bool InsertColumns(const std::string& spec);
    // Widths nobody set yet: the column list's widths follow the list's width (FitColumnWidths)
    // until the user drags a column's edge.
    void FitDefaultWidths();

    void RemoveAllItems();
    int AddFileItem(const FileListRow& row);
    void UpdateFileItem(int row, const FileListRow& values);
    // Sorts by the column and direction, with the mark in the header and the column's word
    // in the status bar's sort pane.
    void SortItems(int column, bool ascending);
    int GetSortColumn() const { return m_model.SortColumn(); }
    bool IsSortAscending() const { return m_model.IsSortAscending(); }
    // Shows the row count; then keeps the selected rows' names, or, with nothing selected
    // (right after a fill), selects the rows the names remembered and shows the first.
    void RestoreSelection();
    const std::string& GetSelectionText() const { return m_selectionText; }
    void SetSelectionText(const std::string& text) { m_selectionText = text; }

    // The row's name and kind key, trimmed.
    void GetRowNameAndKind(int row, std::string& name, std::string& kind) const;
    FileListSelection CollectSelection() const;
    int CountSelectedFiles() const;
    int RowCount() const override { return m_model.RowCount(); }
    std::vector<int> SelectedRows() const override;
    long LastRightPress() const { return m_lastRightPress; }
    void SelectRow(int row, bool selected) override;

    // The shown text of a cell.
    std::string CellText(int row, int column) const;

    // Local paths dropped from the desktop (the drop target's work).
    bool DropLocalPaths(const std::vector<std::string>& paths);

    // While an operation runs the list shows the wait cursor.
    void ShowOperationRunning(bool running);

private:
    class CViewAdapter;
    class CDropTarget;

    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

    void OnColumnClick(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void AfterClick();
    int MinimumColumnWidth(int column) const;
    void FitColumnsToWidth();
    // Widens the user column to the row's users, unless the user set its width.
    void FitUserColumnTo(int row);
    void SelectOnly(const std::vector<int>& rows);

    IExplorerForViews& m_host;
    IFrameForViews& m_window;
    IFrameForDrops& m_drops;
    CFileListModel m_model;
    std::string m_selectionText;
    std::unique_ptr<CViewAdapter> m_view;
    // The user column's texts measured so far, and whether the user dragged its edge.
    std::set<std::string> m_fittedUsers;
    int m_widestUsers = 0;
    bool m_userColumnSized = false;
    // The widths the column list gives, and whether they follow the list's width.
    std::vector<int> m_specWidths;
    bool m_fitDefaults = false;
    // When the last right button press came (the toolkit's time of the press).
    long m_lastRightPress = -1;
};

class CListFormView final : public wxPanel {
public:
    CListFormView(wxWindow* parent, IExplorerForViews& host, IFrameForViews& window,
                  IFrameForDrops& drops);

    CFileListCtrl* GetFileListCtrl() const { return m_list; }
    wxGauge* GetProgressCtrl() const { return m_progress; }
    CHyperLinkStatic* GetLocationLink() const { return m_link; }
    wxStaticText* GetLocationCaption() const { return m_locationCaption; }
    wxStaticText* GetProgressCaption() const { return m_progressCaption; }

    // The working folder shown as the link, which opens it.
    void SetLocationText(const std::string& text);
    const std::string& GetLocationText() const { return m_locationText; }
    // The top row shows the progress bar instead of the working folder.
    void ShowProgress(bool shown);
    void SetProgress(int position);

    // The context menu for the selection now: the file menu with files selected, else the
    // project menu, every entry greyed.
    std::unique_ptr<wxMenu> BuildContextMenu();
    // Runs a context-menu entry as the window's command.
    void RunContextEntry(int id);
    void ShowContextMenu(const wxPoint& screenPoint);

    // The selected files shared into a project (the end of a drag onto the tree); false
    // when nothing was shared.
    bool ShareSelectedFilesInto(const std::string& project);
    // Whether selected files may be dropped on the project now.
    bool CanDropSelectedFilesOn(const std::string& project) const;

    // The file list became the pane the user works in.
    void Activate();

private:
    void OnBeginDrag(wxListEvent& event);
    void OnDragMotion(wxMouseEvent& event);
    void OnDragEnd(wxMouseEvent& event);
    void EndDrag();
    void OnPaint(wxPaintEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    IExplorerForViews& m_host;
    IFrameForViews& m_window;
    wxStaticText* m_progressCaption = nullptr;
    CHyperLinkStatic* m_link = nullptr;
    wxGauge* m_progress = nullptr;
    CFileListCtrl* m_list = nullptr;
    wxStaticText* m_locationCaption = nullptr;
    wxPanel* m_topPanel = nullptr;
    wxSizer* m_topRow = nullptr;
    std::string m_locationText;

    bool m_dragging = false;
    bool m_dropAllowed = true;
    CProjectTreeCtrl* m_highlightTree = nullptr;
    // The right press whose menu was shown last.
    long m_menuPress = -2;
};

}  // namespace qst
