#pragma once

// A test window of one comparison, laid out as the comparison window lays out its views:
// the path bar over a splitter of two side views, the location strip beside them, the
// window's own two-pane status line below, the merged view at the bottom (merges only) and a
// status bar of seven panes. It stands in for the comparison window towards the views: it
// writes down their merge requests, and in a merge it takes a clicked side's lines in or out
// only by marking the block (the merge edits themselves belong to the comparison window).

#include <wx/frame.h>
#include <wx/statusbr.h>

#include <string>
#include <vector>

#include "difftool/app/FilePathBar.h"
#include "difftool/app/LocationViewWindow.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/SplitterWndEx.h"
#include "difftool/app/TextViewWindow.h"

namespace qst::test {

// Texts of a status bar's panes, as the views write them.
class CStatusBarPanes final : public difftool::IStatusPanes {
public:
    void SetBar(wxStatusBar* bar) { m_bar = bar; }
    void SetPaneText(int pane, const std::string& text) override;

private:
    wxStatusBar* m_bar = nullptr;
};

class CComparisonTestWindow final : public wxFrame, public difftool::IComparisonFrame {
public:
    // The application has run its comparison (its flags say which kind).
    CComparisonTestWindow(difftool::CSeamwrightApp& app, const wxString& title);
    ~CComparisonTestWindow() override;

    void OnRemoveChange(int block, difftool::CDiffTextView& sender) override;
    void OnApplyChange(int block, difftool::CDiffTextView& sender) override;
    void OnApplyBothChanges(int block, difftool::CDiffTextView& sender) override;
    void OnResolveAll(int side) override;
    void OnSelectBlock(int block, bool inside) override;
    difftool::CDiffTextView* GetLeftView() override { return &left->DiffView(); }
    difftool::CDiffTextView* GetRightView() override { return &right->DiffView(); }
    difftool::CMergeTextView* GetMergedView() override {
        return merged != nullptr ? &merged->MergeView() : nullptr;
    }
    difftool::CLocationView* GetLocationView() override { return &strip->View(); }

    // Lays the path fields over the splitter's columns.
    void LayoutPathBar();
    // The views leave the application's buffers, which may go before the window's deferred
    // destruction.
    void DetachViews();

    difftool::CSeamwrightApp& app;
    difftool::CFilePathBar* pathBar = nullptr;
    difftool::CSplitterWndEx* splitter = nullptr;
    difftool::CDiffTextViewWindow* left = nullptr;
    difftool::CDiffTextViewWindow* right = nullptr;
    difftool::CMergeTextViewWindow* merged = nullptr;
    difftool::CLocationViewWindow* strip = nullptr;
    wxStatusBar* ownStatus = nullptr;
    std::vector<std::string> requests;

private:
    void MarkSide(int block, difftool::CDiffTextView& sender, bool taken);

    CStatusBarPanes m_mainPanes;
    CStatusBarPanes m_ownPanes;
    difftool::PaneStatus m_leftStatus;
    difftool::PaneStatus m_rightStatus;
};

}  // namespace qst::test
