#pragma once

// CTextView: everything a text pane of Seamwright decides, apart from drawing pixels. It
// shows one buffer of the engine (the buffer is the only copy of the text) in a fixed-pitch
// grid: a margin on the left, then one row per line with tabs expanded, scrolled by a top
// line and a first visible column. It keeps the caret, the selection and the anchor, runs
// the cursor keys, the mouse (characters, words or whole lines, automatic scrolling),
// scrolling with the sibling panes of its splitter, copying and dragging text out, and
// finding text. Its window (ITextViewHost) measures the font, paints the rows this class
// describes, and carries out what it is asked (repaint, scroll bars, caret, clipboard).
//
// Every view of the tool shows a pane buffer with placeholder lines, so the class stands on
// the engine's placeholder-aware view layer, which holds the buffer: copied text leaves the
// placeholders out and keeps each line's own line end, and line numbers shown are real ones.
// Rows are lines (no line is wrapped onto several rows).

#include <optional>
#include <string>
#include <vector>

#include "difftool/app/rules/TextFind.h"
#include "difftool/app/rules/TextLayout.h"
#include "difftool/app/rules/ViewTypes.h"
#include "difftool/engine/GhostAwareEditView.h"

namespace qst::difftool {

class CPaneGroup;

// One run of a painted row: text as drawn (tabs expanded) with the column of each unit.
struct RowRun {
    ExpandedText text;
    ViewColour foreground;
    ViewColour background;
};

// What DrawLine paints on one row.
struct RowPaint {
    std::vector<RowRun> runs;
    // The line end lies in the selection: one cell at this column in the selection colour.
    int selectedLineEndColumn = -1;
    // From the end of the text to the right edge.
    ViewColour restBackground;
};

// What the find dialog starts with, and where its searches start.
struct FindSetup {
    std::u16string text;
    int flags = 0;  // kFindMatchCase | kFindWholeWord | kFindRegExp | kFindDirectionUp
    TextPosition start;
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
};

inline constexpr int kSelectionMarginWidth = 20;
inline constexpr int kNarrowMarginWidth = 1;
inline constexpr char kTextCannotFind[] = "Cannot find string \"%s\"!";

class CTextView : public CGhostAwareEditView {
public:
    CTextView();
    ~CTextView() override;

    // The view's window; null: none (the view then draws and asks nothing).
    void SetHost(ITextViewHost* host);
    ITextViewHost* Host() const { return m_host; }
    // The splitter's panes this view sits among (null outside one).
    void SetPaneGroup(CPaneGroup* group) { m_panes = group; }
    CPaneGroup* PaneGroup() const { return m_panes; }

    // ---- Layout, given by the window.
    void SetMetrics(int lineHeight, int charWidth);
    // A resize: keeps the top line, forgets the screen sizes, updates caret and bars.
    void SetClientSize(int width, int height);
    int GetLineHeight() const { return m_lineHeight; }
    int GetCharWidth() const { return m_charWidth; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    virtual int GetMarginWidth() const;
    int GetScreenLines() const;
    int GetScreenChars() const;
    int GetTopLine() const { return m_topLine; }
    int GetOffsetChar() const { return m_offsetChar; }
    bool GetSelectionMargin() const { return m_selectionMargin; }
    void SetSelectionMargin(bool on);
    bool GetWordWrap() const { return m_wordWrap; }
    const WhitespaceDisplay& GetWhitespaceDisplay() const { return m_whitespace; }
    void SetWhitespaceDisplay(const WhitespaceDisplay& display);
    bool GetKeepSelection() const { return m_keepSelection; }
    void SetDragDisabled(bool disabled) { m_dragDisabled = disabled; }

    // ---- The view's state.
    // The state after construction, for a new text.
    virtual void ResetView();
    // Rows to show: 1 without a ready buffer.
    virtual int GetLineCount() const;
    virtual void UpdateStatusText() {}
    virtual void SetSelection(TextPosition start, TextPosition end);
    // The ordered selection.
    void GetSelection(TextPosition& start, TextPosition& end) const;
    bool IsSelection() const;
    bool IsInsideSelection(TextPosition position) const;
    TextPosition GetCaretPosition() const { return m_caret; }
    TextPosition GetAnchor() const { return m_anchor; }
    void SetAnchor(TextPosition anchor) { m_anchor = anchor; }
    int GetRememberedColumn() const { return m_rememberedColumn; }
    virtual void SetCaretPosition(TextPosition position);
    void UpdateCaret();
    virtual void EnsureVisible(TextPosition position);
    void EnsureRangeVisible(TextPosition start, TextPosition end);

    // ---- Scrolling.
    virtual void RecalcVertScrollBar(bool positionOnly = false);
    virtual void RecalcHorzScrollBar(bool positionOnly = false);
    virtual void ScrollToLine(int row, bool noSmooth = false, bool updateBar = true);
    void ScrollToChar(int column, bool noSmooth = false, bool updateBar = true);
    // Tells the other panes of the splitter: of the same row (vertical) or column
    // (horizontal) to take this view's top line or first visible column.
    virtual void UpdateSiblingScrollPos(bool horizontal);
    virtual void OnUpdateSibling(CTextView* source, bool horizontal);
    // A scroll bar's request.
    virtual void OnVScroll(ScrollCode code, int thumbPosition);
    virtual void OnHScroll(ScrollCode code, int thumbPosition);
    // The window is shown with its buffer for the first time.
    virtual void OnInitialUpdate();

    // ---- Lines.
    int GetLineLength(int line) const;
    int GetFullLineLength(int line) const;
    // The line's text with its line end, read without widening the line (see CWideChars);
    // empty without a ready buffer.
    CWideChars GetLineChars(int line) const;
    // The same without the line end.
    CWideChars GetLineText(int line) const;
    int GetLineDisplayLength(int line) const;
    virtual int GetLineFlags(int line) const;
    int GetMaxLineLength() const;
    int GetTabSize() const;
    // The display column of a position.
    int CalculateActualOffset(TextPosition position) const;

    // ---- Painting.
    virtual ViewColour GetColor(int index) const;
    virtual LineColours GetLineColors(int line) const;
    virtual bool GetItalic(int) const { return false; }
    // The row of a line (line -1: an empty row below the text).
    RowPaint DescribeRow(int line) const;
    ViewColour MarginColour() const;
    // Status indicators: the line end of lines typed here, and the caret's place.
    std::string LineEndModeIndicator() const;
    std::string PositionIndicator() const;

    // ---- The buffer.
    void AttachToBuffer(CGhostTextBuffer* buffer) override;
    void AttachToBufferAndUpdate(CGhostTextBuffer* buffer) override;
    void DetachFromBuffer() override;
    void OnBufferChanged(CBufferView* sourceView, CUpdateContext* context, unsigned flags,
                         int line) override;
    bool IsBufferReady() const;

    // ---- Text out of the view.
    // The buffer's text of the range with "\r\n" between lines.
    std::u16string GetText(TextPosition start, TextPosition end) const;
    // The selection as copied: placeholder lines left out, each line with its own line end;
    // none without a selection. The buffer is never changed.
    std::optional<std::u16string> SelectionTextForCopy() const;
    virtual int GetDropEffect() const { return kDropEffectCopy; }
    virtual void OnDragSourceDone(int /*effect*/) {}
    bool IsClipboardTextAvailable() const;
    bool PutToClipboard(const std::u16string& text);
    std::optional<std::u16string> GetFromClipboard() const;

    // ---- Commands and keys.
    // Runs a command; false when the view has none of that id.
    virtual bool OnCommand(int id);
    virtual CommandState QueryCommand(int id) const;
    // A key of the view's key table; false when it is not one.
    bool OnKeyDown(ViewKey key, KeyModifiers modifiers);
    // A typed character (after the key table): the display view takes none.
    virtual void OnChar(char32_t) {}

    // ---- Mouse and focus (client coordinates).
    virtual void OnLButtonDown(ViewPoint point, KeyModifiers modifiers);
    virtual void OnMouseMove(ViewPoint point);
    virtual void OnLButtonUp(ViewPoint point);
    virtual void OnLButtonDblClk(ViewPoint point);
    virtual void OnRButtonDown(ViewPoint point);
    void OnRButtonUp() { m_rightButtonDown = false; }
    virtual void OnContextMenu(std::optional<ViewPoint>) {}
    // The selection timer ticked with the pointer here.
    void OnSelectionTimer(ViewPoint pointer);
    // A wheel turn of delta (120 a notch, positive away from the user).
    void OnMouseWheel(int delta);
    virtual CursorShape CursorAt(ViewPoint point) const;
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    // The text position under a client point (rows and characters limited to the text).
    TextPosition ClientToText(ViewPoint point) const;
    // The client point of a text position.
    ViewPoint TextToClient(TextPosition position) const;
    bool IsSelecting() const { return m_selecting; }

    // ---- Finding.
    bool FindTextInBlock(std::u16string_view what, TextPosition start, TextPosition blockStart,
                         TextPosition blockEnd, int flags, bool wrap, TextPosition& found);
    // Over the whole buffer.
    bool FindText(std::u16string_view what, TextPosition start, int flags, bool wrap,
                  TextPosition& found);
    int GetLastMatchLength() const { return m_lastMatchLength; }
    // Selects the last match found at position (search direction by flags) and brings it
    // into view.
    void SelectMatch(TextPosition position, int length, bool upwards);
    // What the find dialog opens with: the last search, the selected text of one line or the
    // word at the caret, and the caret as the start.
    FindSetup PrepareFind() const;
    // The dialog closed with OK after searching for text with flags.
    void AcceptFind(const std::u16string& text, int flags);
    bool HasLastFind() const { return m_lastFindValid; }
    const std::u16string& GetLastFindText() const { return m_lastFindText; }
    int GetLastFindFlags() const { return m_lastFindFlags; }
    // Find Next; false when nothing was found (the message was shown).
    bool FindNext();
    // Opens the find dialog: the window's part (a dialog that searches through FindText and
    // SelectMatch and ends by AcceptFind).
    using FindDialogRunner = std::function<void(CTextView& view, const FindSetup& setup)>;
    void SetFindDialogRunner(FindDialogRunner runner) { m_findDialog = std::move(runner); }

protected:
    // Scrolls the least that shows the line; then the caret and the sibling panes follow.
    void ScrollLineIntoView(int line);
    // Scrolls to the first column, kept within the longest line; then the caret and the
    // sibling panes follow.
    void ScrollToCharClamped(int offset, int screenChars);
    // Pixels of a row.
    ViewRect RowRect(int line) const;
    void InvalidateLines(int first, int last);
    void InvalidateSelection();
    // The selection changed from old to new: repaint the lines whose state changed.
    void InvalidateSelectionChange(TextPosition oldStart, TextPosition oldEnd,
                                   TextPosition newStart, TextPosition newEnd);
    void RecalcRememberedColumn();
    TextPosition WordToLeft(TextPosition position) const;
    TextPosition WordToRight(TextPosition position) const;
    TextPosition LimitPosition(TextPosition position) const;
    // Finishes a cursor command: the caret in view, the selection from anchor to caret.
    void FinishCursorMove(bool keepRememberedColumn);
    // The cursor commands.
    bool MoveCaret(int id);
    void SelectAll();
    void Copy();
    void EndSelecting();
    void MoveSelectionTo(ViewPoint point);
    bool IsPointInMargin(ViewPoint point) const;

    ITextViewHost* m_host = nullptr;
    CPaneGroup* m_panes = nullptr;
    int m_topLine = 0;
    int m_offsetChar = 0;
    int m_lineHeight = -1;
    int m_charWidth = -1;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    mutable int m_maxLineLength = -1;
    bool m_selectionMargin = true;
    bool m_wordWrap = false;
    WhitespaceDisplay m_whitespace;
    bool m_holdVertRecalc = false;
    bool m_holdHorzRecalc = false;
    bool m_keepSelection = true;
    bool m_dragDisabled = false;
    bool m_overtypeCaret = false;

    TextPosition m_caret;
    TextPosition m_anchor;
    TextPosition m_selA;
    TextPosition m_selB;
    int m_rememberedColumn = -1;
    bool m_selecting = false;
    bool m_wordMode = false;
    bool m_lineMode = false;
    bool m_dragPending = false;
    bool m_dragging = false;
    TextPosition m_dragStart;
    TextPosition m_dragEnd;
    bool m_leftButtonDown = false;
    bool m_rightButtonDown = false;

    bool m_lastFindValid = false;
    std::u16string m_lastFindText;
    int m_lastFindFlags = 0;
    int m_lastMatchLength = 0;
    CTextFinder m_finder;
    FindDialogRunner m_findDialog;
};

// Orders two positions (line first, then character).
bool PositionBefore(TextPosition a, TextPosition b);

// printf-style formatting of the status texts with %d and %s.
std::string FormatText(const char* format, std::initializer_list<std::string> arguments);

}  // namespace qst::difftool
