/*
 * Builds the window of one comparison and passes its events on to the rules that decide. The
 * constructor makes the child windows, docks the two bars and only then creates the rules object,
 * which is given the views, the status panes and the path bar. A command is tried by this window
 * first, then by the rules, then by the view that had the focus last, kept in m_active. In the
 * other direction the rules ask questions and set the title through the IComparisonWindow methods.
 */
#include "difftool/app/ChildFrame.h"

#include <wx/aui/dockart.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/SelectDialogs.h"
#include "difftool/app/WxViewSupport.h"
#include "difftool/app/rules/MainFrameRules.h"

namespace qst::difftool {
namespace {

constexpr int kLocationBarWidth = 40;
constexpr int kMergeBarHeight = 200;
constexpr char kLocationBarCaption[] = "Location Bar";
// Around a pane caption's text: its indent, and the gap before the pane's buttons.
constexpr int kCaptionTextMargins = 3 + 2 + 4;

// The strip itself needs little width, but a pane no wider would cut its caption to a letter
// or two: the pane is at least as wide as its caption's text and close button.
int CaptionWidth(wxAuiManager& panes, const wxWindow& window, const wxString& caption) {
    // The text is measured in the dock art's caption font, not the window's own. A text of 70
    // pixels and a button of 14 give 70 + 9 + 14 = 93.
    wxAuiDockArt* art = panes.GetArtProvider();
    const wxFont font = art->GetFont(wxAUI_DOCKART_CAPTION_FONT);
    int width = 0;
    int height = 0;
    window.GetTextExtent(caption, &width, &height, nullptr, nullptr, &font);
    return width + kCaptionTextMargins + art->GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE);
}

}  // namespace

// Text for a pane the bar does not have is dropped, as is any text while no bar is set: with two
// fields, panes 0 and 1 are written and 2 is ignored.
void CStatusPanes::SetPaneText(int pane, const std::string& text) {
    if (m_bar != nullptr && pane >= 0 && pane < m_bar->GetFieldsCount()) {
        m_bar->SetStatusText(Utf8ToWx(text), pane);
    }
}

CChildFrame::CChildFrame(wxWindow* parent, CSeamwrightApp& app, IStatusPanes* statusBar)
    : wxPanel(parent, wxID_ANY), m_app(app) {
    m_aui.SetManagedWindow(this);

    // The centre: the path bar, the two side views and their status line.
    auto* centre = new wxPanel(this, wxID_ANY);
    m_pathBar = new CFilePathBar(centre, wxID_ANY);
    m_splitter = new CSplitterWndEx(centre, wxID_ANY, 2);
    m_left = new CDiffTextViewWindow(m_splitter, wxID_ANY);
    m_right = new CDiffTextViewWindow(m_splitter, wxID_ANY);
    m_splitter->SetPane(0, m_left);
    m_splitter->SetPane(1, m_right);
    m_splitter->SetEqualColumns(true);
    m_ownStatus = new wxStatusBar(centre, wxID_ANY, 0);
    m_ownStatus->SetFieldsCount(2);
    m_ownPanes.SetBar(m_ownStatus);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pathBar, 0, wxEXPAND);
    column->Add(m_splitter, 1, wxEXPAND);
    column->Add(m_ownStatus, 0, wxEXPAND);
    centre->SetSizer(column);

    m_strip = new CLocationViewWindow(this, wxID_ANY);
    m_merged = new CMergeTextViewWindow(this, wxID_ANY);
    const int stripWidth =
        std::max(kLocationBarWidth, CaptionWidth(m_aui, *m_strip, kLocationBarCaption));

    m_aui.AddPane(centre, wxAuiPaneInfo().Name("Comparison").CenterPane().PaneBorder(false));
    // DestroyOnClose(false) only hides the strip when the user closes the pane, so m_strip stays
    // valid and ShowBar can bring it back.
    m_aui.AddPane(m_strip, wxAuiPaneInfo()
                               .Name(kLocationBarPane)
                               .Caption(kLocationBarCaption)
                               .Left()
                               .LeftDockable(true)
                               .RightDockable(true)
                               .TopDockable(false)
                               .BottomDockable(false)
                               .BestSize(stripWidth, -1)
                               .MinSize(kBarMinWidth, kBarMinHeight)
                               .CloseButton(true)
                               .DestroyOnClose(false));
    m_aui.AddPane(m_merged, wxAuiPaneInfo()
                                .Name(kMergeViewBarPane)
                                .Caption("Merge View Bar")
                                .Bottom()
                                .TopDockable(true)
                                .BottomDockable(true)
                                .LeftDockable(false)
                                .RightDockable(false)
                                .BestSize(-1, kMergeBarHeight)
                                .MinSize(kBarMinWidth, kBarMinHeight)
                                .CloseButton(true)
                                .DestroyOnClose(false)
                                .Show(app.IsTwoWayMerge()));
    m_aui.Update();

    // The rules come after the windows because they are given pointers to them. IComparisonWindow
    // is a private base, so the conversion has to be made inside this class.
    m_rules = std::make_unique<CComparisonFrameRules>(m_app, static_cast<IComparisonWindow&>(*this),
                                                      &m_ownPanes, m_pathBar);
    m_rules->SetViews(&m_left->DiffView(), &m_right->DiffView(), &m_merged->MergeView(),
                      &m_strip->View());
    m_rules->SetStatusBar(statusBar);
    // Gives commands a target before any view has had the focus; from here on m_active is never
    // null.
    m_active = m_left;
    for (CTextViewWindow* window :
         std::initializer_list<CTextViewWindow*>{m_left, m_right, m_merged}) {
        window->View().SetFindDialogRunner(
            [this](CTextView& view, const FindSetup& setup) { RunFindDialog(view, setup); });
        window->Bind(wxEVT_SET_FOCUS, [this, window](wxFocusEvent& event) {
            m_active = window;
            event.Skip();
        });
    }
    Bind(wxEVT_SIZE, &CChildFrame::OnSize, this);
    // The path fields follow the columns once the layout that moved them is over.
    m_splitter->SetColumnsPlaced([this] { CallAfter([this] { FollowColumns(); }); });
}

void CChildFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    // The docks take their size from the window's size when first laid out, which is tiny
    // while the window is made: once it has a real size the bars are docked afresh, so
    // they start at their best size.
    const wxSize size = event.GetSize();
    // Waits for 4 * 40 = 160 pixels of width and 2 * 200 = 400 of height: 800 by 300 is still too
    // small, 800 by 600 docks the bars.
    if (m_barsFitted || size.GetWidth() < 4 * kLocationBarWidth ||
        size.GetHeight() < 2 * kMergeBarHeight) {
        return;
    }
    // Done once per window, so a later resize leaves the sizes the user gave the bars alone.
    m_barsFitted = true;
    std::vector<const char*> shown;
    for (const char* pane : {kLocationBarPane, kMergeViewBarPane}) {
        if (IsBarShown(pane)) {
            shown.push_back(pane);
            m_aui.GetPane(pane).Show(false);
        }
    }
    // This update, with the bars hidden, drops their docks, and the second one makes them anew
    // from the best sizes. A single update after both changes would find nothing changed.
    m_aui.Update();
    for (const char* pane : shown) {
        m_aui.GetPane(pane).Show(true);
    }
    m_aui.Update();
}

CChildFrame::~CChildFrame() {
    // The views leave the application's buffers and this window's status panes before any
    // of them goes.
    m_rules.reset();
    // The manager hooks itself into this window's event handling and has to let go while the
    // window still exists.
    m_aui.UnInit();
}

// ---- IComparisonWindow -----------------------------------------------------------------------

Answer CChildFrame::AskYesNoCancel(const std::string& text) {
    wxMessageDialog box(this, Utf8ToWx(text), kAppName, wxYES_NO | wxCANCEL | wxICON_QUESTION);
    // Closing the box without a choice counts as cancel, so only a pressed No gives Answer::no.
    switch (RunMessageBox(box)) {
        case wxID_YES:
            return Answer::yes;
        case wxID_NO:
            return Answer::no;
        default:
            return Answer::cancel;
    }
}

bool CChildFrame::AskYesNo(const std::string& text) {
    // The one yes/no question asks whether lines the user typed go: Enter keeps them.
    wxMessageDialog box(this, Utf8ToWx(text), kAppName, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return RunMessageBox(box) == wxID_YES;
}

void CChildFrame::ShowError(const std::string& text) {
    wxMessageDialog box(this, Utf8ToWx(text), kAppName, wxOK | wxICON_ERROR);
    RunMessageBox(box);
}

std::optional<std::string> CChildFrame::ChooseSavePath(const std::string& defaultName,
                                                       const std::string& defaultExtension) {
    wxFileDialog dialog(this, "Save As", "", Utf8ToWx(defaultName), "All Files (*.*)|*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    std::string path = dialog.GetPath().utf8_string();
    // A name typed without an extension takes the proposed one.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last component is searched, so a dot in a folder name does not count:
    // /src/v1.2/result with the extension txt becomes /src/v1.2/result.txt, while result.log stays
    // as it is.
    if (!defaultExtension.empty() && name.find('.') == std::string::npos) {
        path += "." + defaultExtension;
    }
    return path;
}

void CChildFrame::SetWindowTitle(const std::string& title) {
    if (wxWindow* top = wxGetTopLevelParent(this)) {
        top->SetLabel(Utf8ToWx(title));
    }
}

void CChildFrame::ShowMergeBar(bool show) {
    ShowBar(kMergeViewBarPane, show);
}

CTextView* CChildFrame::ActiveView() {
    return m_active != nullptr ? &m_active->View() : nullptr;
}

// ---- Commands -----------------------------------------------------------------------------

bool CChildFrame::IsBarShown(const char* pane) const {
    // GetPane is not a const method, hence the cast; nothing is changed through it. An unknown
    // name yields a pane that is not IsOk and so counts as not shown.
    const wxAuiPaneInfo& info = const_cast<wxAuiManager&>(m_aui).GetPane(pane);
    return info.IsOk() && info.IsShown();
}

void CChildFrame::ShowBar(const char* pane, bool show) {
    wxAuiPaneInfo& info = m_aui.GetPane(pane);
    if (info.IsOk() && info.IsShown() != show) {
        info.Show(show);
        m_aui.Update();
    }
}

void CChildFrame::FocusView(CTextViewWindow* window) {
    // A view off the screen, such as the merged one in a closed bar, is refused, and m_active
    // stays with the view that had it.
    if (window != nullptr && window->IsShownOnScreen()) {
        m_active = window;
        window->SetFocus();
    }
}

void CChildFrame::CyclePane(int step) {
    std::vector<CTextViewWindow*> views = {m_left, m_right};
    if (IsBarShown(kMergeViewBarPane)) {
        views.push_back(m_merged);
    }
    // A merged view whose bar was closed can still be m_active without being in the list; it
    // counts as index 0, so the next pane is then the right view.
    const auto at = std::find(views.begin(), views.end(), m_active);
    const int index = at == views.end() ? 0 : static_cast<int>(at - views.begin());
    const int count = static_cast<int>(views.size());
    // Adding count keeps the remainder from going negative: from the left view with step -1 and
    // three views, (0 - 1 + 3) % 3 = 2 is the merged view.
    FocusView(views[static_cast<std::size_t>((index + step + count) % count)]);
}

bool CChildFrame::RunCommand(int command) {
    switch (command) {
        case kCmdLocationBar:
            ShowBar(kLocationBarPane, !IsBarShown(kLocationBarPane));
            return true;
        case kCmdMergeViewBar:
            // A disabled command does nothing but still counts as handled, so it does not travel
            // on to the active view.
            if (m_rules->QueryCommand(command).enabled) {
                ShowBar(kMergeViewBarPane, !IsBarShown(kMergeViewBarPane));
            }
            return true;
        case kCmdNextPane:
        case kCmdPrevPane:
            CyclePane(command == kCmdNextPane ? 1 : -1);
            return true;
        case kCmdSave:
        case kCmdSaveAs: {
            // Both guards last until the save is over; the disabler leaves out the top-level
            // window that holds this panel.
            wxBusyCursor wait;
            wxWindowDisabler disabled(wxGetTopLevelParent(this));
            m_rules->OnCommand(command);
            return true;
        }
        default:
            break;
    }
    if (m_rules->OnCommand(command)) {
        return true;
    }
    if (m_active != nullptr) {
        return m_active->View().OnCommand(command);
    }
    return false;
}

CommandState CChildFrame::QueryCommand(int command) const {
    switch (command) {
        case kCmdLocationBar:
            return {true, IsBarShown(kLocationBarPane)};
        case kCmdMergeViewBar:
            return {m_rules->QueryCommand(command).enabled, IsBarShown(kMergeViewBarPane)};
        case kCmdNextPane:
        case kCmdPrevPane:
            return {true, false};
        // These states come from the rules, the remaining ones from the active view. A further
        // command of the rules has to be listed here too, or the view would be asked about it.
        case kCmdSave:
        case kCmdSaveAs:
        case kCmdNextDiff:
        case kCmdPrevDiff:
        case kCmdFirstDiff:
        case kCmdLastDiff:
            return m_rules->QueryCommand(command);
        default:
            break;
    }
    if (m_active != nullptr) {
        return m_active->View().QueryCommand(command);
    }
    return {};
}

void CChildFrame::RunFindDialog(CTextView& view, const FindSetup& setup) {
    CFindTextDlg dialog(this, view, setup);
    dialog.ShowModal();
}

// ---- Layout -------------------------------------------------------------------------------

bool CChildFrame::LayoutPathBar() {
    if (!IsShownOnScreen()) {
        return false;
    }
    const int left = std::max(m_splitter->GetColumnWidth(0), 1);
    const int right = std::max(m_splitter->GetColumnWidth(1), 1);
    m_pathBar->LayoutForColumns(left, right);
    // The first pane ends under the left column and -1 gives the second the rest: a column of 300
    // pixels makes a first pane of 298.
    const int widths[] = {std::max(left - 2, 1), -1};
    m_ownStatus->SetStatusWidths(2, widths);
    return true;
}

void CChildFrame::FollowColumns() {
    const int left = m_splitter->GetColumnWidth(0);
    // The width is recorded only after a layout that took place: if the column is 300 wide while
    // the window is off screen, the next call with 300 tries again.
    if (left > 0 && left != m_lastLeftWidth && LayoutPathBar()) {
        m_lastLeftWidth = left;
    }
}

}  // namespace qst::difftool
