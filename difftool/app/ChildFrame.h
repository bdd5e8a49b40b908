#pragma once

// The window of one file comparison (a plain diff, a two-way or a three-way merge) inside
// the main window: the path bar over a splitter of the two side views with the window's own
// two-pane status line below them, the location strip in the docking "Location Bar" pane
// (left or right only) and the merged result in the docking "Merge View Bar" pane (top or
// bottom only, shown in merges). The panes can be resized, floated and closed; the View
// menu shows a closed one again. Everything it decides is in rules/ComparisonFrame.h.

#include <wx/aui/framemanager.h>
#include <wx/panel.h>

#include <memory>

#include "difftool/app/FilePathBar.h"
#include "difftool/app/LocationViewWindow.h"
#include "difftool/app/SplitterWndEx.h"
#include "difftool/app/TextViewWindow.h"
#include "difftool/app/rules/ComparisonFrame.h"

class wxStatusBar;

namespace qst::difftool {

class CSeamwrightApp;

inline constexpr char kLocationBarPane[] = "LocationBar";
inline constexpr char kMergeViewBarPane[] = "MergeViewBar";
// The smallest a docked bar gets.
inline constexpr int kBarMinWidth = 33;
inline constexpr int kBarMinHeight = 32;

// A status line's panes as the rules write them.
class CStatusPanes final : public IStatusPanes {
public:
    explicit CStatusPanes(wxStatusBar* bar = nullptr) : m_bar(bar) {}
    void SetBar(wxStatusBar* bar) { m_bar = bar; }
    void SetPaneText(int pane, const std::string& text) override;

private:
    wxStatusBar* m_bar;
};

class CChildFrame final : public wxPanel, private IComparisonWindow {
public:
    // statusBar: the main window's panes, which the merged view and a diff write to.
    CChildFrame(wxWindow* parent, CSeamwrightApp& app, IStatusPanes* statusBar);
    ~CChildFrame() override;

    CComparisonFrameRules& Rules() { return *m_rules; }
    // Runs a command of the window or of its active view; false when it is neither's.
    bool RunCommand(int command);
    CommandState QueryCommand(int command) const;
    // The view commands go to the view that had the keyboard focus last.
    CTextViewWindow* ActiveViewWindow() const { return m_active; }
    void FocusView(CTextViewWindow* window);
    bool IsBarShown(const char* pane) const;
    void ShowBar(const char* pane, bool show);

    CDiffTextViewWindow* LeftWindow() const { return m_left; }
    CDiffTextViewWindow* RightWindow() const { return m_right; }
    CMergeTextViewWindow* MergedWindow() const { return m_merged; }
    CLocationViewWindow* StripWindow() const { return m_strip; }
    CFilePathBar* PathBar() const { return m_pathBar; }
    CSplitterWndEx* Splitter() const { return m_splitter; }
    wxStatusBar* OwnStatusBar() const { return m_ownStatus; }
    wxAuiManager& Panes() { return m_aui; }

private:
    // IComparisonWindow
    Answer AskYesNoCancel(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> ChooseSavePath(const std::string& defaultName,
                                              const std::string& defaultExtension) override;
    void SetWindowTitle(const std::string& title) override;
    void ShowMergeBar(bool show) override;
    CTextView* ActiveView() override;

    // False while the window is not on screen: nothing was laid out.
    bool LayoutPathBar();
    void OnSize(wxSizeEvent& event);
    // Lays the path fields and the status panes over the columns when these moved.
    void FollowColumns();
    void RunFindDialog(CTextView& view, const FindSetup& setup);
    void CyclePane(int step);

    CSeamwrightApp& m_app;
    wxAuiManager m_aui;
    int m_lastLeftWidth = 0;
    bool m_barsFitted = false;
    CStatusPanes m_ownPanes;
    CFilePathBar* m_pathBar = nullptr;
    CSplitterWndEx* m_splitter = nullptr;
    CDiffTextViewWindow* m_left = nullptr;
    CDiffTextViewWindow* m_right = nullptr;
    CMergeTextViewWindow* m_merged = nullptr;
    CLocationViewWindow* m_strip = nullptr;
    wxStatusBar* m_ownStatus = nullptr;
    CTextViewWindow* m_active = nullptr;
    std::unique_ptr<CComparisonFrameRules> m_rules;
};

}  // namespace qst::difftool
