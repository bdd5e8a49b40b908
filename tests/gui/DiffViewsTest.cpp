// The diff tool's text views in real windows: a two-file diff and a three-way merge shown in
// the comparison test window, driven by keys and clicks through the X server (XTest), and
// checked against the buffers, the views' rules and what the window was asked; the splitter's
// columns and scroll bars, the location strip and the path bar.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <fstream>

#include "difftool/app/WxViewSupport.h"
#include "tests/gui/ComparisonTestWindow.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ViewInput.h"

namespace qst::test {
namespace {

using namespace difftool;

// How many characters apart two clicks are never taken for a double click.
int CharactersBeyondDoubleClick(const CTextView& view) {
    gint distance = 0;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-distance", &distance, nullptr);
    return distance / std::max(view.GetCharWidth(), 1) + 2;
}

std::u16string LineText(const CDynamicTextBuffer& buffer, int line) {
    return std::u16string(buffer.GetLine(line).Text());
}

bool Contains(const std::vector<std::string>& requests, const std::string& request) {
    return std::find(requests.begin(), requests.end(), request) != requests.end();
}

std::optional<std::u16string> ClipboardText() {
    wxClipboardLocker lock;
    wxTextDataObject data;
    if (!lock || !wxTheClipboard->GetData(data)) {
        return std::nullopt;
    }
    return FromWx(data.GetText());
}

// Shows the window and waits until its views have their size and the window is ready:
// clicks are aimed at screen points, so it must have stopped moving.
CComparisonTestWindow* ShowWindow(CSeamwrightApp& app, const char* title) {
    auto* window = new CComparisonTestWindow(app, title);
    window->Show();
    window->Raise();
    EXPECT_TRUE(RunEventsUntil([window] { return window->left->View().GetScreenLines() > 5; }))
        << "the views did not get their size";
    EXPECT_TRUE(WaitUntilReady(*window));
    return window;
}

void CloseWindow(CComparisonTestWindow* window) {
    window->DetachViews();
    window->Destroy();
    RunPendingEvents();
}

TEST(DiffViews, ATwoFileDiffIsDrawnScrolledSearchedAndCopiedButNotEdited) {
    CSampleComparison sample(SampleKind::diff);
    ASSERT_TRUE(sample.ok);
    CComparisonTestWindow* window = ShowWindow(sample.app, "Diff");
    CTextView& left = window->left->View();
    CTextView& right = window->right->View();
    EXPECT_EQ(left.GetLineCount(), right.GetLineCount());
    EXPECT_GT(left.GetLineHeight(), 4);
    EXPECT_GT(left.GetCharWidth(), 2);
    EXPECT_FALSE(window->merged != nullptr);

    // A click in a changed block puts the caret there and tells the frame the block.
    const int changedRow = sample.app.Blocks()[1].leftFirst;
    ClickAt(window->left, TextPosition{2, changedRow});
    EXPECT_EQ(left.GetCaretPosition(), (TextPosition{2, changedRow}));
    EXPECT_TRUE(Contains(window->requests, "select-inside 1")) << window->requests.size();
    EXPECT_TRUE(window->left->HasFocus());

    // Keys move the caret and select; copying takes the text as the file has it.
    Press(WXK_HOME);
    Press(WXK_DOWN, wxMOD_SHIFT);
    EXPECT_EQ(left.GetCaretPosition(), (TextPosition{0, changedRow + 1}));
    Press('C', wxMOD_CONTROL);
    EXPECT_EQ(ClipboardText(),
              std::u16string(sample.app.Buffer(kPaneBase).GetLine(changedRow).chars.view()));

    // Typing, deleting and pasting change nothing in a side view.
    const std::vector<std::u16string> before = AllLines(sample.app.Buffer(kPaneBase));
    Type("xyz");
    Press(WXK_DELETE);
    Press(WXK_RETURN);
    Press('V', wxMOD_CONTROL);
    EXPECT_EQ(AllLines(sample.app.Buffer(kPaneBase)), before);
    EXPECT_FALSE(sample.app.Buffer(kPaneBase).IsModified());

    // Paging scrolls both sides together.
    Press(WXK_PAGEDOWN);
    EXPECT_GT(left.GetTopLine(), 0);
    EXPECT_EQ(right.GetTopLine(), left.GetTopLine());
    Press(WXK_HOME, wxMOD_CONTROL);
    EXPECT_EQ(left.GetTopLine(), 0);
    EXPECT_EQ(right.GetTopLine(), 0);

    // Searching: the find dialog (here a stand-in that searches as the dialog does) and F3.
    left.SetFindDialogRunner([](CTextView& view, const FindSetup& setup) {
        TextPosition found;
        if (view.FindText(u"needle", setup.start, 0, true, found)) {
            view.SelectMatch(found, view.GetLastMatchLength(), false);
            view.AcceptFind(u"needle", 0);
        }
    });
    Press('F', wxMOD_CONTROL);
    TextPosition start;
    TextPosition end;
    left.GetSelection(start, end);
    EXPECT_EQ(LineText(sample.app.Buffer(kPaneBase), start.line)
                  .substr(static_cast<std::size_t>(start.character), 6),
              u"needle");
    const int firstMatch = start.line;
    Press(WXK_F3);
    left.GetSelection(start, end);
    EXPECT_GT(start.line, firstMatch);
    EXPECT_GE(start.line, left.GetTopLine());
    EXPECT_LT(start.line, left.GetTopLine() + left.GetScreenLines());
    CloseWindow(window);
}

TEST(DiffViews, AThreeWayMergeIsEditedInTheMergedViewAndClicksAskForMergeEdits) {
    CSampleComparison sample(SampleKind::threeWayMerge);
    ASSERT_TRUE(sample.ok);
    CComparisonTestWindow* window = ShowWindow(sample.app, "Merge");
    ASSERT_NE(window->merged, nullptr);
    CDiffTextBuffer& result = sample.app.Buffer(kPaneMerged);
    const std::vector<std::u16string> before = AllLines(result);
    CTextView& merged = window->merged->View();

    // Typing in the merged view changes the result; undo takes it back.
    ClickAt(window->merged, TextPosition{0, 1});
    EXPECT_EQ(merged.GetCaretPosition(), (TextPosition{0, 1}));
    Press(WXK_END);
    Type("ok");
    Press(WXK_RETURN);
    Type("added line");
    EXPECT_EQ(LineText(result, 1),
              std::u16string(before[1].substr(0, before[1].find_first_of(u"\r\n"))) + u"ok");
    EXPECT_EQ(LineText(result, 2), u"added line");
    EXPECT_TRUE(result.IsModified());
    Press(WXK_BACK);
    EXPECT_EQ(LineText(result, 2), u"added lin");
    Press('Z', wxMOD_CONTROL);
    Press('Z', wxMOD_CONTROL);
    Press('Z', wxMOD_CONTROL);
    Press('Z', wxMOD_CONTROL);
    EXPECT_EQ(AllLines(result), before);
    Press('Y', wxMOD_CONTROL);
    EXPECT_EQ(LineText(result, 1).substr(LineText(result, 1).size() - 2), u"ok");
    EXPECT_NE(window->GetStatusBar()->GetStatusText(kStatusPaneLine), "");

    // A click on a conflict in a side view asks to take that side in, a second to take it out.
    const DiffBlock* conflict = nullptr;
    int conflictIndex = -1;
    for (std::size_t index = 0; index < sample.app.Blocks().size(); ++index) {
        if (sample.app.Blocks()[index].IsTwoSided()) {
            conflict = &sample.app.Blocks()[index];
            conflictIndex = static_cast<int>(index);
            break;
        }
    }
    ASSERT_NE(conflict, nullptr);
    window->requests.clear();
    ClickAt(window->left, TextPosition{1, conflict->leftFirst});
    const std::string index = std::to_string(conflictIndex);
    EXPECT_TRUE(Contains(window->requests, "apply " + index + " 1"));
    EXPECT_TRUE(Contains(window->requests, "select-inside " + index));
    // Farther from the first click than a double click may lie, or the second click is a
    // double click (which does nothing on a change).
    ClickAt(window->left, TextPosition{1 + CharactersBeyondDoubleClick(window->left->View()),
                                       conflict->leftFirst});
    EXPECT_TRUE(Contains(window->requests, "remove " + index + " 1"));
    ClickAt(window->right, TextPosition{1, conflict->rightFirst});
    EXPECT_TRUE(Contains(window->requests, "apply " + index + " 0"));

    // A click low in the location strip scrolls both sides and the merged view there.
    wxUIActionSimulator simulator;
    const wxSize strip = window->strip->GetClientSize();
    const wxPoint target =
        window->strip->ClientToScreen(wxPoint(strip.GetWidth() / 2, strip.GetHeight() - 8));
    simulator.MouseMove(target);
    EXPECT_TRUE(RunEventsUntil([&] { return wxGetMousePosition() == target; }));
    const int released = InputReleases();
    simulator.MouseClick();
    AwaitReleases(released, 1);
    CTextView& left = window->left->View();
    EXPECT_GT(left.GetTopLine(), 0);
    EXPECT_EQ(window->right->View().GetTopLine(), left.GetTopLine());
    EXPECT_EQ(window->strip->View().GetMarkerPosition(), strip.GetHeight() - 8);

    // Theirs and yours are named with their side.
    EXPECT_TRUE(window->pathBar->Field(0)->FullText().starts_with("Theirs -- "));
    EXPECT_TRUE(window->pathBar->Field(1)->FullText().starts_with("Yours -- "));
    CloseWindow(window);
}

TEST(DiffViews, ATwoWayMergesResultIsCutPastedAndIndentedWithTheKeyboard) {
    CSampleComparison sample(SampleKind::twoWayMerge);
    ASSERT_TRUE(sample.ok);
    CComparisonTestWindow* window = ShowWindow(sample.app, "Two-way merge");
    ASSERT_NE(window->merged, nullptr);
    CDiffTextBuffer& result = sample.app.Buffer(kPaneMerged);
    const std::vector<std::u16string> before = AllLines(result);
    const std::u16string first = LineText(result, 0);
    const std::u16string second = LineText(result, 1);

    // Cut the first line whole, paste it after the second: the clipboard carries it.
    ClickAt(window->merged, TextPosition{0, 0});
    Press(WXK_DOWN, wxMOD_SHIFT);
    Press('X', wxMOD_CONTROL);
    EXPECT_EQ(LineText(result, 0), second);
    EXPECT_EQ(ClipboardText(), std::u16string(before[0]));
    Press(WXK_DOWN);
    Press('V', wxMOD_CONTROL);
    EXPECT_EQ(LineText(result, 1), first);
    // Tab over two whole lines indents both; Shift+Tab takes the indent out again.
    Press(WXK_HOME, wxMOD_CONTROL);
    Press(WXK_DOWN, wxMOD_SHIFT);
    Press(WXK_DOWN, wxMOD_SHIFT);
    Press(WXK_TAB);
    EXPECT_EQ(LineText(result, 0), u"\t" + second);
    EXPECT_EQ(LineText(result, 1), u"\t" + first);
    Press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(LineText(result, 0), second);
    // Every step undone brings the merge's result back.
    for (int step = 0; step < 4; ++step) {
        Press('Z', wxMOD_CONTROL);
    }
    EXPECT_EQ(AllLines(result), before);
    // The side views never took a key.
    EXPECT_FALSE(sample.app.Buffer(kPaneBase).IsModified());
    EXPECT_FALSE(sample.app.Buffer(kPaneYours).IsModified());
    CloseWindow(window);
}

TEST(DiffViews, TheSideViewsMenuOffersTheMergeRequestsOfTheBlockAtTheCaret) {
    CSampleComparison sample(SampleKind::twoWayMerge);
    ASSERT_TRUE(sample.ok);
    CComparisonTestWindow* window = ShowWindow(sample.app, "Menu");
    int changeRow = -1;
    for (const DiffBlock& block : sample.app.Blocks()) {
        if (block.IsTwoSided()) {
            changeRow = block.rightFirst;
            break;
        }
    }
    ASSERT_GE(changeRow, 0);
    // The menu opens from the keyboard at the caret's view; it is read and closed at once.
    std::vector<std::string> items;
    window->right->Bind(wxEVT_MENU_OPEN, [&items](wxMenuEvent& event) {
        wxMenu* menu = event.GetMenu();
        if (menu == nullptr || !items.empty()) {
            return;
        }
        for (const wxMenuItem* item : menu->GetMenuItems()) {
            if (!item->IsSeparator()) {
                items.push_back(item->GetItemLabelText().utf8_string() +
                                (item->IsEnabled() ? "" : " (disabled)"));
            }
        }
        // Closed once it is up, as a user pressing Escape would.
        GtkWidget* popup = menu->m_menu;
        wxTheApp->CallAfter([popup] { gtk_menu_popdown(GTK_MENU(popup)); });
    });
    CTextView& right = window->right->View();
    right.SetAnchor(TextPosition{0, changeRow});
    right.SetSelection(TextPosition{0, changeRow}, TextPosition{0, changeRow});
    right.SetCaretPosition(TextPosition{0, changeRow});
    window->right->SetFocus();
    right.OnContextMenu(std::nullopt);
    EXPECT_TRUE(RunEventsUntil([&items] { return !items.empty(); })) << "the menu did not open";
    EXPECT_EQ(items, (std::vector<std::string>{"Apply Change", "Remove Change (disabled)",
                                               "Apply Both Changes", "Resolve All Conflicts"}));
    // Its commands reach the view and go on to the frame.
    wxCommandEvent apply(wxEVT_MENU, *WxIdOfCommand(kCmdApplyBoth));
    window->right->GetEventHandler()->ProcessEvent(apply);
    EXPECT_FALSE(window->requests.empty());
    EXPECT_TRUE(window->requests.back().starts_with("both "));
    CloseWindow(window);
}

TEST(DiffViews, TheSplitterKeepsColumnsEqualAndCarriesSidewaysScrolls) {
    CSampleComparison sample(SampleKind::twoWayMerge);
    ASSERT_TRUE(sample.ok);
    CComparisonTestWindow* window = ShowWindow(sample.app, "Split");
    CSplitterWndEx* splitter = window->splitter;
    splitter->SetColumnWidth(0, 150);
    EXPECT_NE(splitter->GetColumnWidth(0), splitter->GetColumnWidth(1));
    window->SetSize(wxSize(1001, 600));
    ASSERT_TRUE(RunEventsUntil([splitter] {
        return std::abs(splitter->GetColumnWidth(0) - splitter->GetColumnWidth(1)) <= 1;
    })) << "the columns stayed "
        << splitter->GetColumnWidth(0) << " and " << splitter->GetColumnWidth(1) << " wide";

    // The path fields stand over the columns once the window's layout after the size is done.
    const auto firstField = [window] { return window->pathBar->Field(0)->GetSize().GetWidth(); };
    EXPECT_TRUE(RunEventsUntil([&] { return firstField() == splitter->GetColumnWidth(0) + 4; }))
        << "the first path field stayed " << firstField() << " wide over a column of "
        << splitter->GetColumnWidth(0);

    // A sideways scroll of the left column carries the right one to the same place.
    wxScrollBar* bar = splitter->HorizontalBar(0);
    ASSERT_GT(bar->GetRange(), bar->GetThumbSize());
    bar->SetThumbPosition(12);
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), 12, wxHORIZONTAL);
    scroll.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(scroll);
    EXPECT_EQ(window->left->View().GetOffsetChar(), 12);
    EXPECT_EQ(window->right->View().GetOffsetChar(),
              MapScrollPosition(12, bar->GetRange() - bar->GetThumbSize(),
                                splitter->HorizontalBar(1)->GetRange() -
                                    splitter->HorizontalBar(1)->GetThumbSize()));
    // The shared vertical bar scrolls the row.
    wxScrollBar* vertical = splitter->VerticalBar();
    vertical->SetThumbPosition(7);
    wxScrollEvent down(wxEVT_SCROLL_THUMBTRACK, vertical->GetId(), 7, wxVERTICAL);
    down.SetEventObject(vertical);
    vertical->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(window->left->View().GetTopLine(), 7);
    EXPECT_EQ(window->right->View().GetTopLine(), 7);
    CloseWindow(window);
}

TEST(DiffViews, PathFieldsShortenLongPathsAndShowThemWholeAsTips) {
    CSampleComparison sample(SampleKind::diff);
    ASSERT_TRUE(sample.ok);
    CComparisonTestWindow* window = ShowWindow(sample.app, "Paths");
    const std::string longPath =
        "/home/mara/projects/orders/client/src/modules/invoices/templates/summary.txt";
    window->pathBar->SetPathText(0, longPath);
    window->SetSize(wxSize(500, 400));
    CPathCaptionEdit* field = window->pathBar->Field(0);
    // The X server resizes the window later; the field shortens its text as it narrows.
    EXPECT_TRUE(RunEventsUntil([window, field, &longPath] {
        return window->GetSize() == wxSize(500, 400) && field->ShownText() != longPath;
    })) << "the window did not narrow the path field";
    EXPECT_EQ(field->FullText(), longPath);
    EXPECT_NE(field->ShownText(), longPath);
    EXPECT_TRUE(field->ShownText().ends_with(".../summary.txt")) << field->ShownText();
    EXPECT_EQ(field->GetValue().utf8_string(), field->ShownText());
    ASSERT_NE(field->GetToolTip(), nullptr);
    wxString tip = field->GetToolTip()->GetTip();
    tip.Replace("\n", "");
    EXPECT_EQ(tip.utf8_string(), longPath);
    CloseWindow(window);
}

}  // namespace
}  // namespace qst::test
