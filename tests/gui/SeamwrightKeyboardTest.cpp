// Seamwright's comparison window in this process, used with the keyboard through the X
// server (XTest) as a user uses it: Find opened with Ctrl+F, a text typed into its field and
// its options chosen by their mnemonics, Enter, then F3 for the next match, in the side
// views and in a merge's result; and the side view's menu opened with the Menu key or
// Shift+F10 where the caret is.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "difftool/app/ChildFrame.h"
#include "difftool/app/MainFrame.h"
#include "difftool/app/SelectDialogs.h"
#include "difftool/app/WxViewSupport.h"
#include "tests/gui/DiffViewSamples.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/SeamwrightMenuChoice.h"
#include "tests/gui/ViewInput.h"
#include "tests/support/MixedLineEnds.h"
#include "tests/support/TempDir.h"

namespace qst::test {
namespace {

using namespace difftool;

CMainFrame* ShowMainFrame(CSeamwrightApp& app) {
    auto* frame = new CMainFrame(app);
    frame->SetSize(1100, 760);
    frame->Show();
    frame->OpenCommandLineResult(app.Title());
    EXPECT_TRUE(WaitUntilReady(*frame));
    return frame;
}

void CloseMainFrame(CMainFrame* frame) {
    frame->Destroy();
    RunPendingEvents();
}

// The row of the buffer whose text is this line.
int RowOf(const CDynamicTextBuffer& buffer, const std::u16string& text) {
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        if (buffer.GetLine(row).Text() == text) {
            return row;
        }
    }
    ADD_FAILURE() << "no row holds the line";
    return -1;
}

// Where a text stands in a line of the buffer.
TextPosition Within(const CDynamicTextBuffer& buffer, const std::u16string& line,
                    const std::u16string& part, std::size_t skip = 0) {
    const std::size_t at = line.find(part, skip);
    EXPECT_NE(at, std::u16string::npos);
    return TextPosition{static_cast<int>(at), RowOf(buffer, line)};
}

// What a user does in the find dialog once Ctrl+F has opened it: the field's text replaced
// by typing, options chosen by their mnemonics (Alt+letter), Enter. A message box is read
// and answered with OK; when the dialog is still up after Enter (nothing was found) it is
// checked and closed with Escape.
class CFindDialogUser {
public:
    CFindDialogUser() : m_hook([this](wxDialog& dialog) { return Enter(dialog); }) {}

    struct Plan {
        std::string text;
        std::vector<int> options;  // mnemonic letters pressed with Alt
    };
    void Expect(Plan plan) {
        m_plan = std::move(plan);
        opened = false;
        messages.clear();
        leftOpen.reset();
    }

    bool opened = false;
    std::vector<std::string> messages;
    // After an Enter that left the dialog up: the field's text and whether Find Next could
    // still be pressed.
    struct State {
        std::string field;
        bool findNextEnabled = false;
        bool wholeWordEnabled = false;
    };
    std::optional<State> leftOpen;
    // The whole-word box as the options left it.
    bool wholeWordEnabled = true;

private:
    int Enter(wxDialog& dialog) {
        auto* find = dynamic_cast<CFindTextDlg*>(&dialog);
        if (find == nullptr) {
            if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog)) {
                messages.push_back(box->GetMessage().utf8_string());
            }
            return wxID_OK;
        }
        opened = true;
        find->CallAfter([this, find] { Drive(*find); });
        return wxID_NONE;
    }

    void Drive(CFindTextDlg& dialog) {
        ASSERT_TRUE(WaitUntilReady(dialog));
        PointAtMiddle(dialog.TextBox());
        Press('A', wxMOD_CONTROL);
        Type(m_plan.text.c_str());
        for (const int letter : m_plan.options) {
            Press(letter, wxMOD_ALT);
        }
        EXPECT_EQ(dialog.TextBox()->GetValue().utf8_string(), m_plan.text);
        wholeWordEnabled = dialog.WholeWordBox()->IsEnabled();
        const std::size_t before = messages.size();
        Press(WXK_RETURN);
        // The search ends the dialog, or says it found nothing.
        EXPECT_TRUE(RunEventsUntil([&] { return !dialog.IsShown() || messages.size() > before; }))
            << "Enter neither found the text nor said so";
        if (dialog.IsShown()) {
            leftOpen =
                State{dialog.TextBox()->GetValue().utf8_string(),
                      dialog.FindNextButton()->IsEnabled(), dialog.WholeWordBox()->IsEnabled()};
            // Escape closes the dialog as it goes down, so its release may reach no window of
            // this program (under a window manager, the focus goes where the manager puts
            // it): the dialog's end is waited for, not the key's release.
            PointAtMiddle(&dialog);
            wxUIActionSimulator().Char(WXK_ESCAPE);
            EXPECT_TRUE(RunEventsUntil([&] { return !dialog.IsShown(); }))
                << "Escape did not close the dialog";
        }
    }

    test::CModalAnswerer m_hook;
    Plan m_plan;
};

struct Selection {
    TextPosition start;
    TextPosition end;
    bool operator==(const Selection&) const = default;
};

Selection SelectionOf(const CTextView& view) {
    Selection selection;
    view.GetSelection(selection.start, selection.end);
    return selection;
}

Selection Match(TextPosition at, int length) {
    return Selection{at, TextPosition{at.character + length, at.line}};
}

std::ostream& operator<<(std::ostream& out, const Selection& selection) {
    return out << "(" << selection.start.character << ", " << selection.start.line << ") - ("
               << selection.end.character << ", " << selection.end.line << ")";
}

TEST(SeamwrightKeyboard, FindTypedIntoTheDialogSelectsTheMatchAndF3TheNextOne) {
    CSampleComparison sample(SampleKind::diff);
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app);
    ASSERT_NE(frame->Comparison(), nullptr);
    CDiffTextViewWindow* left = frame->Comparison()->LeftWindow();
    const CDynamicTextBuffer& base = sample.app.Buffer(kPaneBase);
    const std::u16string firstNeedle = u"// A needle for the search.";
    const std::u16string secondNeedle = u"// The second needle, far below.";
    const std::u16string forLoop = u"\tfor (const Line& line : lines) {";
    const std::u16string sumLine = u"\t\tsum += line.price * line.count;";

    struct Case {
        const char* what;
        bool fromTheEnd;  // the caret put at the text's end (Ctrl+End), else its start
        CFindDialogUser::Plan plan;
        Selection found;
        Selection next;
    };
    const Case cases[] = {
        {"down from the top",
         false,
         {"needle", {}},
         Match(Within(base, firstNeedle, u"needle"), 6),
         Match(Within(base, secondNeedle, u"needle"), 6)},
        {"upwards from the end",
         true,
         {"NEEDLE", {'u'}},
         Match(Within(base, secondNeedle, u"needle"), 6),
         Match(Within(base, firstNeedle, u"needle"), 6)},
        // The dialog opens with the last search's options: Down is chosen again. "Line",
        // "lines" and "line" stand before the first whole word of this case.
        {"whole word and case",
         false,
         {"line", {'d', 'w', 'c'}},
         Match(Within(base, forLoop, u"line", forLoop.find(u"& ")), 4),
         Match(Within(base, sumLine, u"line"), 4)},
        {"regular expression",
         false,
         {"[0-9]+;", {'d', 'e'}},
         Match(Within(base, u"\tint price = 0;", u"0;"), 2),
         Match(Within(base, u"\tint count = 0;", u"0;"), 2)},
    };
    CFindDialogUser user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickAt(left, TextPosition{0, left->View().GetTopLine()});
        Press(c.fromTheEnd ? WXK_END : WXK_HOME, wxMOD_CONTROL);
        user.Expect(c.plan);
        Press('F', wxMOD_CONTROL);
        ASSERT_TRUE(user.opened) << "Ctrl+F opened no find dialog";
        EXPECT_TRUE(user.messages.empty()) << user.messages.front();
        EXPECT_EQ(SelectionOf(left->View()), c.found);
        PointAt(left, TextPosition{0, left->View().GetTopLine()});
        Press(WXK_F3);
        EXPECT_EQ(SelectionOf(left->View()), c.next);
        if (std::string(c.what) == "regular expression") {
            EXPECT_FALSE(user.wholeWordEnabled) << "a pattern leaves whole words to itself";
        }
    }

    // Nothing found: the message names the text typed, and the dialog stays up with it.
    ClickAt(left, TextPosition{0, left->View().GetTopLine()});
    const Selection before = SelectionOf(left->View());
    user.Expect({"absent words", {}});
    Press('F', wxMOD_CONTROL);
    ASSERT_TRUE(user.opened);
    EXPECT_EQ(user.messages, std::vector<std::string>{"Cannot find string \"absent words\"!"});
    ASSERT_TRUE(user.leftOpen.has_value());
    EXPECT_EQ(user.leftOpen->field, "absent words");
    EXPECT_TRUE(user.leftOpen->findNextEnabled);
    EXPECT_EQ(SelectionOf(left->View()), before);
    CloseMainFrame(frame);
}

// An answer to every question, Yes, and every message, OK, that records their texts.
std::function<int(wxDialog&)> YesToEveryBox(std::vector<std::string>& asked) {
    return [&asked](wxDialog& dialog) {
        auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
        if (box == nullptr) {
            return wxID_CANCEL;
        }
        asked.push_back(box->GetMessage().utf8_string());
        return (box->GetMessageDialogStyle() & wxYES_NO) != 0 ? wxID_YES : wxID_OK;
    };
}

// Three texts merged in the window as a client starts a visual merge, its result to be saved
// beside them; every box is answered Yes and its text kept in asked. The window is closed
// when the object goes.
struct CWindowMerge {
    CWindowMerge(const std::string& base, const std::string& theirs, const std::string& yours)
        : result(dir / "result.txt") {
        ok = app.InitInstance({"-Merge", dir.WriteFile("base.txt", base),
                               dir.WriteFile("theirs.txt", theirs),
                               dir.WriteFile("yours.txt", yours), result, "-VisualMerge"});
        if (ok) {
            frame = ShowMainFrame(app);
            ok = frame->Comparison() != nullptr;
        }
    }
    ~CWindowMerge() {
        if (frame != nullptr) {
            CloseMainFrame(frame);
        }
    }
    CWindowMerge(const CWindowMerge&) = delete;
    CWindowMerge& operator=(const CWindowMerge&) = delete;

    TempDir dir;
    std::string result;
    CSampleFrontEnd frontEnd;
    CSeamwrightApp app{frontEnd};
    std::vector<std::string> asked;
    test::CModalAnswerer answerer{YesToEveryBox(asked)};
    CMainFrame* frame = nullptr;
    bool ok = false;
};

// The part of a view's window the user sees, from the top: its client height, less a
// scroll bar the toolkit lays over the window's bottom edge.
int SeenHeight(wxWindow& window) {
    int seen = window.GetClientSize().GetHeight();
    GtkWidget* widget = window.GetHandle();
    if (widget != nullptr && GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(widget));
        int x = 0;
        int y = 0;
        if (bar != nullptr && gtk_widget_get_mapped(bar) &&
            gtk_widget_translate_coordinates(bar, widget, 0, 0, &x, &y) != 0) {
            seen = std::min(seen, y);
        }
    }
    return seen;
}

// The height of a view's window that both wx and GTK give it: until GTK has laid the window
// out at the size wx gave it, it shows only as much as its older layout.
int ShownHeight(wxWindow& window) {
    int height = window.GetClientSize().GetHeight();
    GtkWidget* widget = window.GetHandle();
    GtkWidget* area =
        widget != nullptr && GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    if (area != nullptr && gtk_widget_get_allocated_height(area) > 1) {
        height = std::min(height, gtk_widget_get_allocated_height(area));
    }
    return height;
}

// Whether GTK has laid out the view's window at its present size: its horizontal scroll bar,
// if shown, stands at the window's bottom edge. Under load wx may report the new client size
// while the bar still stands where the old size put it.
bool ScrollBarsLaidOut(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr || !GTK_IS_SCROLLED_WINDOW(widget)) {
        return true;
    }
    GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(widget));
    if (bar == nullptr || !gtk_widget_get_mapped(bar)) {
        return true;
    }
    int x = 0;
    int y = 0;
    return gtk_widget_translate_coordinates(bar, widget, 0, 0, &x, &y) != 0 &&
           y + gtk_widget_get_allocated_height(bar) == gtk_widget_get_allocated_height(widget);
}

// A match found below the rows shown scrolls into view whole, in a side view and in a
// merge's result: its row's bottom edge stands within the part of the view the user sees,
// not under its edge or a scroll bar, at heights where a part of one more row shows.
TEST(SeamwrightKeyboard, FindShowsAMatchBelowTheShownRowsWhole) {
    for (const SampleKind kind : {SampleKind::diff, SampleKind::twoWayMerge}) {
        const bool inResult = kind == SampleKind::twoWayMerge;
        SCOPED_TRACE(inResult ? "in the result" : "in a side view");
        CSampleComparison sample(kind);
        ASSERT_TRUE(sample.ok);
        CMainFrame* frame = ShowMainFrame(sample.app);
        ASSERT_NE(frame->Comparison(), nullptr);
        CTextViewWindow* window =
            inResult ? static_cast<CTextViewWindow*>(frame->Comparison()->MergedWindow())
                     : frame->Comparison()->LeftWindow();
        CTextView& view = window->View();
        const CDynamicTextBuffer& text = sample.app.Buffer(inResult ? kPaneMerged : kPaneBase);
        const TextPosition needle = Within(text, u"// The second needle, far below.", u"needle");
        // Every height over one row's height and then some: wherever the last row ends.
        for (int extra = 0; extra < 18; ++extra) {
            SCOPED_TRACE(extra);
            // The side views grow with the window; the result's bar keeps a height of its
            // own, set here through the layout that dragging its edge would give.
            if (inResult) {
                wxAuiManager* aui = wxAuiManager::GetManager(window);
                ASSERT_NE(aui, nullptr);
                const wxAuiPaneInfo& pane = aui->GetPane(kMergeViewBarPane);
                ASSERT_TRUE(pane.IsOk());
                // The bar's dock takes the new height as a saved layout gives it.
                const std::string dock = "dock_size(" + std::to_string(pane.dock_direction) + "," +
                                         std::to_string(pane.dock_layer) + "," +
                                         std::to_string(pane.dock_row) + ")=";
                std::string layout = aui->SavePerspective().utf8_string();
                const std::size_t at = layout.find(dock);
                ASSERT_NE(at, std::string::npos) << layout;
                const std::size_t end = layout.find('|', at);
                layout.replace(at, end - at, dock + std::to_string(190 + extra));
                ASSERT_TRUE(aui->LoadPerspective(wxString::FromUTF8(layout)));
            } else {
                frame->SetSize(1100, 600 + extra);
            }
            // The view has taken its window's new height.
            ASSERT_TRUE(RunEventsUntil([&] {
                const int lineHeight = view.GetLineHeight();
                return (inResult || frame->GetSize().GetHeight() == 600 + extra) &&
                       lineHeight > 0 && ScrollBarsLaidOut(*window) &&
                       view.GetScreenLines() == ShownHeight(*window) / lineHeight;
            }));
            // GTK may still be laying the view out at an older height than wx gave it: let it
            // catch up, and measure what the user then sees whether it does or not.
            const auto gtkHeight = [&] {
                return gtk_widget_get_allocated_height(window->GetHandle());
            };
            RunEventsUntil([&] { return gtkHeight() >= window->GetSize().GetHeight(); },
                           std::chrono::seconds(3));
            RunPendingEvents();
            ClickAt(window, TextPosition{0, view.GetTopLine()});
            Press(WXK_HOME, wxMOD_CONTROL);
            ASSERT_LT(view.GetTopLine() + view.GetScreenLines(), needle.line);
            CFindDialogUser user;
            user.Expect({"far below", {}});
            Press('F', wxMOD_CONTROL);
            ASSERT_TRUE(user.opened);
            ASSERT_EQ(SelectionOf(view).start.line, needle.line);
            RunPendingEvents();
            const int bottom = (needle.line - view.GetTopLine() + 1) * view.GetLineHeight();
            EXPECT_LE(bottom, SeenHeight(*window))
                << "client " << window->GetClientSize().GetHeight() << " line "
                << view.GetLineHeight() << " top " << view.GetTopLine() << ", wx height "
                << window->GetSize().GetHeight() << ", GTK's " << gtkHeight();
        }
        CloseMainFrame(frame);
    }
}

TEST(SeamwrightKeyboard, FindWorksInAMergesResult) {
    CSampleComparison sample(SampleKind::twoWayMerge);
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app);
    ASSERT_NE(frame->Comparison(), nullptr);
    CMergeTextViewWindow* merged = frame->Comparison()->MergedWindow();
    const CDynamicTextBuffer& result = sample.app.Buffer(kPaneMerged);
    ClickAt(merged, TextPosition{0, 0});
    CFindDialogUser user;
    user.Expect({"needle", {}});
    Press('F', wxMOD_CONTROL);
    ASSERT_TRUE(user.opened) << "Ctrl+F opened no find dialog";
    EXPECT_EQ(SelectionOf(merged->View()),
              Match(Within(result, u"// A needle for the search.", u"needle"), 6));
    PointAt(merged, TextPosition{0, merged->View().GetTopLine()});
    Press(WXK_F3);
    EXPECT_EQ(SelectionOf(merged->View()),
              Match(Within(result, u"// The second needle, far below.", u"needle"), 6));
    // The side views' selections stay as they were.
    EXPECT_FALSE(frame->Comparison()->LeftWindow()->View().IsSelection());
    CloseMainFrame(frame);
}

// A three-way merge with one conflict, its result lines typed over, taken from theirs, undone
// and redone from the keyboard and saved, as a user does it in the window: what the result
// and its status line show at each step, and the bytes saved.
TEST(SeamwrightKeyboard, ASideTakenOverTypedLinesIsUndoneWithItsConflictAndSavedAsShown) {
    CWindowMerge merge("one\ntwo\nthree\nfour\n", "one\nTWO (theirs)\nthree\nfour\n",
                       "one\nTWO (yours)\nthree\nFOUR\n");
    ASSERT_TRUE(merge.ok);
    CSeamwrightApp& app = merge.app;
    CMainFrame* frame = merge.frame;
    std::vector<std::string>& asked = merge.asked;
    CDiffTextViewWindow* left = frame->Comparison()->LeftWindow();
    CMergeTextViewWindow* merged = frame->Comparison()->MergedWindow();
    const CDynamicTextBuffer& buffer = app.Buffer(kPaneMerged);
    const auto lineTwo = [&] { return std::u16string(buffer.GetLine(1).Text()); };
    const auto state = [&] { return frame->ColorStatusBar()->PaneText(kStatusPaneState); };
    const DiffBlock* conflict = nullptr;
    for (const DiffBlock& block : app.Blocks()) {
        if (block.IsTwoSided()) {
            conflict = &block;
        }
    }
    ASSERT_NE(conflict, nullptr);
    ASSERT_EQ(lineTwo(), u"two");
    ASSERT_EQ(state(), "Conflicts: 1");

    // Typed over, the conflict is resolved.
    ClickAt(merged, TextPosition{0, 1});
    Type("X");
    EXPECT_EQ(lineTwo(), u"Xtwo");
    EXPECT_EQ(state(), "No Conflict");
    // Their block clicked: asked first, then their line replaces the typed one.
    ClickAt(left, TextPosition{1, conflict->leftFirst});
    EXPECT_EQ(asked, std::vector<std::string>{kTextReplaceTyped});
    EXPECT_EQ(lineTwo(), u"TWO (theirs)");
    EXPECT_EQ(state(), "No Conflict");

    struct Key {
        int letter;
        std::u16string line;
        std::string state;
    };
    const Key keys[] = {
        {'Z', u"Xtwo", "No Conflict"}, {'Z', u"two", "Conflicts: 1"},
        {'Y', u"Xtwo", "No Conflict"}, {'Y', u"TWO (theirs)", "No Conflict"},
        {'Z', u"Xtwo", "No Conflict"}, {'Z', u"two", "Conflicts: 1"},
        {'Y', u"Xtwo", "No Conflict"}, {'Y', u"TWO (theirs)", "No Conflict"},
    };
    ClickAt(merged, TextPosition{0, 0});
    for (const Key& key : keys) {
        SCOPED_TRACE(std::string(key.letter == 'Z' ? "Ctrl+Z" : "Ctrl+Y") + " to " + key.state);
        Press(key.letter, wxMOD_CONTROL);
        EXPECT_EQ(lineTwo(), key.line);
        EXPECT_EQ(state(), key.state);
    }

    // Saved as shown, to the result file without a question: their line and your last line.
    asked.clear();
    Press('S', wxMOD_CONTROL);
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(merge.result), "one\nTWO (theirs)\nthree\nFOUR\n");
    EXPECT_TRUE(app.IsMergeAccepted());
}

// Both sides inserted the same "}" beside an equal one, and each changed a line of its own:
// the window shows no conflict, the "}" once in the result, F7 steps to it between the two
// sides' own changes and the location strip shows it, and a click on the inserted line in
// their view takes nothing in or out; saved from the keyboard, the result holds both sides'
// edits and the "}" once.
TEST(SeamwrightKeyboard, AChangeBothSidesMadeShowsNoConflictAndIsSavedOnce) {
    CWindowMerge merge("b\n{\na\n}\na\n{\nb\n", "b\n{\na\n}\n}\na\n{\nbT\n",
                       "bY\n{\na\n}\n}\na\n{\nb\n");
    ASSERT_TRUE(merge.ok);
    CSeamwrightApp& app = merge.app;
    CMainFrame* frame = merge.frame;
    const auto status = [&](int pane) { return frame->ColorStatusBar()->PaneText(pane); };
    const CDynamicTextBuffer& buffer = app.Buffer(kPaneMerged);
    // The result's lines, the empty one after the last line end left out.
    const auto resultText = [&] {
        std::u16string text;
        for (int row = 0; row + 1 < buffer.GetLineCount(); ++row) {
            text += std::u16string(buffer.GetLine(row).Text()) + u" ";
        }
        return text;
    };
    EXPECT_EQ(status(kStatusPaneState), "No Conflict");
    EXPECT_EQ(status(kStatusPaneMerged), "Merged: 3");
    EXPECT_EQ(resultText(), u"bY { a } } a { bT ");
    for (const DiffBlock& block : app.Blocks()) {
        EXPECT_FALSE(block.IsTwoSided());
    }

    // The merged change is a difference to step to, after yours' own change of the first
    // line: the second F7 goes there, and the strip draws it in their column.
    ASSERT_EQ(app.Blocks().size(), 3u);
    const DiffBlock shared = app.Blocks()[1];
    ASSERT_EQ(shared.leftOnly + shared.rightOnly, 0);
    ClickAt(frame->Comparison()->MergedWindow(), TextPosition{0, 0});
    Press(WXK_F7);
    Press(WXK_F7);
    EXPECT_EQ(frame->Comparison()->Rules().CurrentDifference(), 1);
    const std::optional<ViewColour> added =
        frame->Comparison()->LeftWindow()->DiffView().GetLineColors(shared.leftFirst).text;
    ASSERT_TRUE(added.has_value());
    const std::vector<StripShape> strip =
        frame->Comparison()->StripWindow()->View().Describe(ViewColour::Rgb(255, 255, 255));
    EXPECT_TRUE(std::any_of(strip.begin(), strip.end(), [&](const StripShape& shape) {
        return shape.kind == StripShape::Kind::fill && shape.colour == *added;
    })) << "no band for the merged change";
    EXPECT_EQ(shared.leftCount, shared.rightCount);

    // Their inserted "}" clicked: nothing to take in or out.
    CDiffTextViewWindow* left = frame->Comparison()->LeftWindow();
    ClickAt(left, TextPosition{0, 4});
    EXPECT_EQ(resultText(), u"bY { a } } a { bT ");
    EXPECT_EQ(status(kStatusPaneState), "No Conflict");

    ClickAt(frame->Comparison()->MergedWindow(), TextPosition{0, 0});
    Press('S', wxMOD_CONTROL);
    EXPECT_EQ(test::ReadFile(merge.result), "bY\n{\na\n}\n}\na\n{\nbT\n");
}

// The merge a client opens because a conflict remains (started as the clients start it,
// without a merge type): both sides changed line 2 alike, yours alone changed line 4, and
// the two changed line 6 differently. F7 pressed in the window stops at each of the three in
// turn, both side views' carets and empty selections on the change's first row, and no
// further after the last; Shift+F7 goes back the same way.
TEST(SeamwrightKeyboard, F7StopsAtEveryChangeOfAMergeAndShiftF7GoesBack) {
    TempDir dir;
    CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance(
        {"-Merge", dir.WriteFile("base.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n"),
         dir.WriteFile("theirs.txt", "one\nX\nthree\nfour\nfive\nT6\nseven\neight\n"),
         dir.WriteFile("yours.txt", "one\nX\nthree\nY4\nfive\nY6\nseven\neight\n"),
         dir / "result.txt"}));
    CMainFrame* frame = ShowMainFrame(app);
    ASSERT_NE(frame->Comparison(), nullptr);
    CDiffTextViewWindow* left = frame->Comparison()->LeftWindow();
    CDiffTextViewWindow* right = frame->Comparison()->RightWindow();
    const CDynamicTextBuffer& yours = app.Buffer(kPaneYours);
    // Where the carets stand, once both views agree.
    const auto caretRow = [&]() -> std::optional<int> {
        const int row = left->View().GetCaretPosition().line;
        if (right->View().GetCaretPosition().line != row) {
            return std::nullopt;
        }
        return row;
    };
    ClickAt(frame->Comparison()->MergedWindow(), TextPosition{0, 0});

    struct Step {
        const char* keys;
        int modifiers;
        int difference;       // the current one after the key
        int row;              // where both carets land
        std::u16string line;  // yours' line there
    };
    const Step steps[] = {
        {"F7 to the change both made", wxMOD_NONE, 0, 1, u"X"},
        {"F7 to yours' own change", wxMOD_NONE, 1, 3, u"Y4"},
        {"F7 to the conflict", wxMOD_NONE, 2, 5, u"Y6"},
        {"F7 after the last stays", wxMOD_NONE, 2, 5, u"Y6"},
        {"Shift+F7 back to yours' own change", wxMOD_SHIFT, 1, 3, u"Y4"},
        {"Shift+F7 back to the change both made", wxMOD_SHIFT, 0, 1, u"X"},
    };
    ASSERT_EQ(app.Blocks().size(), 3u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        Press(WXK_F7, step.modifiers);
        EXPECT_TRUE(RunEventsUntil([&] {
            return frame->Comparison()->Rules().CurrentDifference() == step.difference &&
                   caretRow() == step.row;
        })) << "difference "
            << frame->Comparison()->Rules().CurrentDifference() << ", the carets at rows "
            << left->View().GetCaretPosition().line << " and "
            << right->View().GetCaretPosition().line;
        const Selection none{TextPosition{0, step.row}, TextPosition{0, step.row}};
        EXPECT_EQ(SelectionOf(left->View()), none);
        EXPECT_EQ(SelectionOf(right->View()), none);
        EXPECT_EQ(std::u16string(yours.GetLine(step.row).Text()), step.line);
    }
    CloseMainFrame(frame);
}

// Merges of files whose lines end in more than one way, shown in the window and saved with
// Ctrl+S: every line keeps its own bytes (a CR inside a line, a CR LF line among LF lines and
// the other way round, a last line without a line end, UCS-2 text), as diff3 -m writes them.
TEST(SeamwrightKeyboard, CtrlSSavesAMergeOfMixedLineEndsWithEveryLinesOwnBytes) {
    for (const test::MixedLineEndMerge& c : test::MixedLineEndMerges()) {
        if (c.conflict) {
            continue;
        }
        SCOPED_TRACE(c.name);
        CWindowMerge merge(c.base, c.theirs, c.yours);
        ASSERT_TRUE(merge.ok);
        ClickAt(merge.frame->Comparison()->MergedWindow(), TextPosition{0, 0});
        Press('S', wxMOD_CONTROL);
        EXPECT_EQ(merge.asked, std::vector<std::string>{});
        EXPECT_EQ(test::ReadFile(merge.result), c.merged);
    }
}

// A conflict in a file of mixed line ends resolved in the window: their line taken keeps its
// LF, a line typed with Enter ends in CR LF as most of yours' lines do, and the lines nobody
// changed keep theirs when Ctrl+S saves the result.
TEST(SeamwrightKeyboard, ATypedLineEndsAsYoursMostlyDoAndTakenLinesKeepTheirOwnEnds) {
    CWindowMerge merge("a\r\nX\r\nc\nd\r\n", "a\r\nT\nc\nd\r\n", "a\r\nY\r\nc\nd\r\n");
    ASSERT_TRUE(merge.ok);
    CMainFrame* frame = merge.frame;
    const DiffBlock* conflict = nullptr;
    for (const DiffBlock& block : merge.app.Blocks()) {
        if (block.IsTwoSided()) {
            conflict = &block;
        }
    }
    ASSERT_NE(conflict, nullptr);
    ClickAt(frame->Comparison()->LeftWindow(), TextPosition{1, conflict->leftFirst});
    const CDynamicTextBuffer& buffer = merge.app.Buffer(kPaneMerged);
    CMergeTextViewWindow* merged = frame->Comparison()->MergedWindow();
    ClickAt(merged, TextPosition{0, RowOf(buffer, u"c")});
    Type("new");
    Press(WXK_RETURN);
    EXPECT_EQ(frame->ColorStatusBar()->PaneText(kStatusPaneState), "No Conflict");
    Press('S', wxMOD_CONTROL);
    EXPECT_EQ(merge.asked, std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(merge.result), "a\r\nT\nnew\r\nc\nd\r\n");
}

// The About box from the Help menu: OK is its default button, so Enter closes it, and it
// offers no web address (none is known for the program).
TEST(SeamwrightKeyboard, TheAboutBoxClosesWithEnter) {
    CSampleFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = ShowMainFrame(app);
    bool opened = false;
    bool closed = false;
    std::string texts;
    test::CModalAnswerer answerer([&](wxDialog& dialog) {
        if (dynamic_cast<CAboutBoxDlg*>(&dialog) == nullptr) {
            return wxID_CANCEL;
        }
        opened = true;
        dialog.CallAfter([&, about = &dialog] {
            ASSERT_TRUE(WaitUntilReady(*about));
            auto* ok = dynamic_cast<wxButton*>(about->FindWindow(wxID_OK));
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(about->GetDefaultItem(), ok);
            texts = StaticTextsOf(*about, "\n");
            PointAtMiddle(about);
            Press(WXK_RETURN);
            closed = RunEventsUntil([about] { return !about->IsShown(); });
            if (!closed) {
                about->EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    });
    ASSERT_TRUE(test::ChooseMenuCommand(*frame, kCmdAbout));
    EXPECT_TRUE(opened) << "Help > About opened no About box";
    EXPECT_TRUE(closed) << "Enter did not close the About box";
    EXPECT_EQ(texts.find("http"), std::string::npos) << texts;
    CloseMainFrame(frame);
}

// The screen place of the pop-up menu the view opens for a key, read once it is up and
// closed again at once, as a user pressing Escape would.
std::optional<wxPoint> MenuPlaceForKey(CTextViewWindow* window, int key, int modifiers) {
    std::optional<wxPoint> place;
    bool opened = false;
    const auto onOpen = [&](wxMenuEvent& event) {
        wxMenu* menu = event.GetMenu();
        if (menu == nullptr || opened) {
            return;
        }
        opened = true;
        GtkWidget* popup = menu->m_menu;
        wxTheApp->CallAfter([popup, &place] {
            GtkWidget* top = gtk_widget_get_toplevel(popup);
            gint x = 0;
            gint y = 0;
            if (GdkWindow* shown = gtk_widget_get_window(top)) {
                gdk_window_get_origin(shown, &x, &y);
                place = wxPoint(x, y);
            }
            gtk_menu_popdown(GTK_MENU(popup));
        });
    };
    window->Bind(wxEVT_MENU_OPEN, onOpen);
    wxUIActionSimulator simulator;
    simulator.Char(key, modifiers);
    // The menu takes the keyboard while it is up: its key's release may never reach the
    // view, so the menu itself is waited for.
    EXPECT_TRUE(RunEventsUntil([&] { return place.has_value() && !PopupMenuShown(); }))
        << "the menu did not open and close";
    window->Unbind(wxEVT_MENU_OPEN, onOpen);
    return place;
}

TEST(SeamwrightKeyboard, TheMenuOpenedFromTheKeyboardStandsUnderTheCaret) {
    CSampleComparison sample(SampleKind::twoWayMerge);
    ASSERT_TRUE(sample.ok);
    CMainFrame* frame = ShowMainFrame(sample.app);
    ASSERT_NE(frame->Comparison(), nullptr);
    CDiffTextViewWindow* left = frame->Comparison()->LeftWindow();
    CTextView& view = left->View();
    // A row well down the pane, clear of a change (a click on a change would take it in).
    const CDynamicTextBuffer& base = sample.app.Buffer(kPaneBase);
    const TextPosition caret{6, RowOf(base, u"\tint sum = 0;")};
    ASSERT_GT(caret.line, 6);
    ClickAt(left, caret);
    ASSERT_EQ(view.GetCaretPosition(), caret);
    const ViewPoint at = view.TextToClient(caret);
    const wxPoint expected = left->ClientToScreen(wxPoint(at.x, at.y + view.GetLineHeight()));
    for (const auto& [key, modifiers] :
         {std::pair{WXK_MENU, wxMOD_NONE}, std::pair{WXK_F10, wxMOD_SHIFT}}) {
        SCOPED_TRACE(key == WXK_MENU ? "Menu" : "Shift+F10");
        PointAt(left, caret);
        const std::optional<wxPoint> place = MenuPlaceForKey(left, key, modifiers);
        ASSERT_TRUE(place.has_value());
        // The toolkit may shift a menu by its frame's few pixels.
        EXPECT_LE(std::abs(place->x - expected.x), 6) << place->x << " for " << expected.x;
        EXPECT_LE(std::abs(place->y - expected.y), 6) << place->y << " for " << expected.y;
        EXPECT_EQ(view.GetCaretPosition(), caret);
    }
    CloseMainFrame(frame);
}

}  // namespace
}  // namespace qst::test
