#pragma once

// The window of a folder comparison inside the main window: the path bar with the two
// folders over a list of every compared item with its result, sizes and dates. A header
// click sorts by that column (again: the other way round); opening a row starts a new
// Seamwright for two different files or two same-named folders, or the desktop's viewer
// for a file. Everything it decides is in rules/FolderView.h.

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

#include "difftool/app/FilePathBar.h"
#include "difftool/app/rules/FolderView.h"
#include "difftool/app/rules/ViewTypes.h"
#include "platform/Process.h"

namespace qst::difftool {

class CSeamwrightApp;

// The list of compared items: rows drawn from the rules' rows (a virtual list, so a large
// comparison costs no copy of its texts in the control).
class CDirView final : public wxListCtrl {
public:
    CDirView(wxWindow* parent, wxWindowID id);

    void SetRows(std::vector<FolderRow> rows);
    const std::vector<FolderRow>& Rows() const { return m_rows; }
    // Sorts as a click on the column's header does.
    void ClickColumn(int column);
    const CFolderSortState& SortState() const { return m_sort; }
    // Fits the columns to the width.
    void FitColumns();

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    std::vector<FolderRow> m_rows;
    CFolderSortState m_sort;
    wxImageList m_images;
};

class CDirFrame final : public wxPanel {
public:
    // statusBar: the main window's panes (the counters go to 4 to 6).
    CDirFrame(wxWindow* parent, CSeamwrightApp& app, IStatusPanes* statusBar);

    // Lists the application's folder results with the Show options; with showSummary the
    // summary is also shown in a message box (a new comparison, not a filter change).
    void ShowResults(bool showSummary);
    const std::string& SummaryText() const { return m_summary; }
    const FolderCounters& Counters() const { return m_counters; }
    // The summary in a message box ("Show Directory Comparison Result").
    void ShowSummary();
    // Opens a row as a double click does.
    void OpenRow(long row);
    // Where programs are started (tests record them instead).
    void SetLauncher(platform::IProcessLauncher* launcher) { m_launcher = launcher; }

    CDirView* View() const { return m_view; }
    CFilePathBar* PathBar() const { return m_pathBar; }

private:
    CSeamwrightApp& m_app;
    IStatusPanes* m_statusBar;
    CFilePathBar* m_pathBar = nullptr;
    CDirView* m_view = nullptr;
    std::string m_summary;
    FolderCounters m_counters;
    std::string m_leftRoot;
    std::string m_rightRoot;
    platform::CProcessLauncher m_ownLauncher;
    platform::IProcessLauncher* m_launcher = &m_ownLauncher;
};

// The program's own file, for starting new instances.
std::string OwnProgramPath();

}  // namespace qst::difftool
