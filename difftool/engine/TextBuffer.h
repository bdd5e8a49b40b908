#pragma once

// A line store that views edit: text is inserted and deleted at (character, line)
// positions, every edit is recorded as an undo entry holding the lines it touched as they
// were before and after (each with its line id), and Undo and Redo replay whole groups of
// entries by finding those lines again through their ids. Views that show the buffer are
// told of every change, with a context that moves their positions across it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "difftool/engine/DynamicTextBuffer.h"

namespace qst::difftool {

// A position in a buffer: character within the line (its line end excluded), and row.
struct TextPosition {
    int character = 0;
    int line = 0;

    bool operator==(const TextPosition&) const = default;
};

// What changed, handed to the views with an insertion or a deletion so that they can move
// their caret, selection and top line across the change.
class CUpdateContext {
public:
    virtual ~CUpdateContext() = default;
    virtual void RecalcPoint(TextPosition& point) const = 0;
};

// Text inserted from start to end: points after the start move with the text.
class CInsertContext final : public CUpdateContext {
public:
    CInsertContext(TextPosition start, TextPosition end) : m_start(start), m_end(end) {}
    void RecalcPoint(TextPosition& point) const override;

private:
    TextPosition m_start;
    TextPosition m_end;
};

// Text deleted from start to end: points inside the range go to its start, points after
// it move back.
class CDeleteContext final : public CUpdateContext {
public:
    CDeleteContext(TextPosition start, TextPosition end) : m_start(start), m_end(end) {}
    void RecalcPoint(TextPosition& point) const override;

private:
    TextPosition m_start;
    TextPosition m_end;
};

// What a buffer knows of a view that shows it. sourceView is the view that made the change
// (null for none); context is null when no position needs to move.
class CBufferView {
public:
    virtual ~CBufferView() = default;
    virtual void OnBufferChanged(CBufferView* sourceView, CUpdateContext* context, unsigned flags,
                                 int line) = 0;
};

// Update flags passed to OnBufferChanged (kUpdateFlagsOnly is the line store's).
inline constexpr unsigned kUpdateLineLengths = 0x0001;
inline constexpr unsigned kUpdateLineCount = 0x0002;
inline constexpr unsigned kUpdateSingleLine = 0x0100;
inline constexpr unsigned kUpdateReset = 0x1000;

inline constexpr int kDefaultUndoLimit = 2048;
inline constexpr int kDefaultTabSize = 4;

// Undo entry flags.
inline constexpr int kUndoInsert = 0x001;      // recorded by an insertion
inline constexpr int kUndoGroupStart = 0x100;  // first entry of an undo group

// State kept beside a buffer's lines that Undo and Redo must take back with them (what a
// merge's blocks hold beside its result). An entry that changed it holds it as it was before
// and after the entry.
class CUndoSideState {
public:
    virtual ~CUndoSideState() = default;
};

struct UndoEntry {
    int flags = 0;
    int action = 0;  // the caller's code of the user action
    std::vector<TextLine> linesBefore;
    std::vector<TextLine> linesAfter;
    // Where the entry's lines stand, for an entry recorded with its row (ReplaceRowsRecorded);
    // -1 for an edit whose lines are found again by their ids.
    int row = -1;
    std::shared_ptr<const CUndoSideState> stateBefore;
    std::shared_ptr<const CUndoSideState> stateAfter;
};

// Who keeps state beside a buffer's lines: told of every edit recorded, so that it can note
// in the entry what the edit changed of its state, and asked to take a state back when Undo
// or Redo passes an entry that holds one.
class IUndoSideStateKeeper {
public:
    virtual ~IUndoSideStateKeeper() = default;
    virtual void OnEditRecorded(UndoEntry& entry) = 0;
    virtual void RestoreSideState(const std::shared_ptr<const CUndoSideState>& state) = 0;
};

class CTextBuffer : public CDynamicTextBuffer {
public:
    CTextBuffer();
    explicit CTextBuffer(std::string path);
    ~CTextBuffer() override;

    // ---- Views.
    void AddView(CBufferView* view);
    void RemoveView(CBufferView* view);
    // Calls OnBufferChanged on every attached view, in the order they were added.
    void UpdateViews(CBufferView* sourceView, CUpdateContext* context, unsigned flags,
                     int line) override;

    int GetTabSize() const { return m_tabSize; }
    bool GetInsertTabs() const { return m_insertTabs; }
    TextPosition GetLastEditPos() const { return m_lastEditPos; }

    // ---- Editing. Each returns false and changes nothing while the buffer is read-only; a
    // row outside the buffer throws std::out_of_range, a character position is limited to
    // its line. With withUndo the edit is recorded (in a group of its own unless a group is
    // open).
    // Inserts text (which may hold line ends) at (character, line); end receives the
    // position after it.
    virtual bool InsertText(CBufferView* view, int line, int character, std::u16string_view text,
                            TextPosition& end, int action, bool withUndo);
    // Deletes the text from (startChar, startLine) up to (endChar, endLine); a start after
    // the end throws std::invalid_argument.
    virtual bool DeleteText(CBufferView* view, int startLine, int startChar, int endLine,
                            int endChar, int action, bool withUndo);
    // Removes the whole lines startLine .. endLine.
    virtual bool RemoveLineRange(CBufferView* view, int startLine, int startChar, int endLine,
                                 int endChar, int action, bool withUndo);

    // ---- Undo.
    bool CanUndo() const { return m_undoPosition > 0; }
    bool CanRedo() const { return m_undoPosition < static_cast<int>(m_undoEntries.size()); }
    // Undoes the group below the undo position; position receives where the last restored
    // line ends.
    virtual bool Undo(CBufferView* view, TextPosition& position);
    // Redoes the group at the undo position.
    virtual bool Redo(CBufferView* view, TextPosition& position);
    // Opens a caller's group: the entries recorded until FlushUndoGroup are undone together.
    // With merge they join the group before them (when there is one).
    virtual void BeginUndoGroup(bool merge);
    virtual void FlushUndoGroup(CBufferView* view);
    // Records an entry for the edit that just ran: the pending before-lines, and as
    // after-lines the line at start (unless start.line is -1) and every line made since the
    // edit began. An entry recorded below the top of the history (after Undo) first drops
    // the entries above it, which can then never be redone.
    virtual void AddUndoRecord(bool insert, TextPosition start, TextPosition end,
                               std::u16string_view text, int action);
    // Replaces the count lines at row by lines, which keep the ids they carry, and records
    // the change as one entry with its row: Undo and Redo put the lines back exactly there.
    // For edits a caller makes beside state of its own (a merge's block edits), which it
    // attaches with AttachSideState. Nothing happens while the buffer is read-only.
    void ReplaceRowsRecorded(int row, int count, const std::vector<TextLine>& lines, int action);
    // A group of such edits: BeginSideStateEdit opens it as an undo group of its own, and
    // EndSideStateEdit closes it with the side state as it was before and is after it (the
    // group's first entry takes before, its last after; an entry without lines carries them
    // when no edit was recorded). Typing that follows starts a group of its own.
    void BeginSideStateEdit();
    void EndSideStateEdit(std::shared_ptr<const CUndoSideState> before,
                          std::shared_ptr<const CUndoSideState> after, int action);
    // The keeper of state beside the lines (null: none).
    void SetSideStateKeeper(IUndoSideStateKeeper* keeper) { m_sideStateKeeper = keeper; }
    IUndoSideStateKeeper* GetSideStateKeeper() const { return m_sideStateKeeper; }

    // The text for an action code; this class has none (false, text emptied).
    virtual bool GetActionDescription(int action, std::string& text) const;
    bool GetUndoDescription(std::string& text) const;
    bool GetRedoDescription(std::string& text) const;
    void ClearUndo();
    const std::vector<UndoEntry>& GetUndoEntries() const { return m_undoEntries; }
    int GetUndoPosition() const { return m_undoPosition; }
    // The undo position at which the buffer counts as unmodified; -1 when no position does
    // any more (it was dropped with old entries or with the redo tail).
    int GetCleanPosition() const { return m_cleanPosition; }

    // Declaring the buffer unmodified (after a save) makes the present undo position the
    // clean one, so undoing back to it later clears the modified flag again.
    void SetModified(bool modified) override;
    // Declares that no undo position holds the text as it was last saved: a text that was
    // never saved (a merge result), or one changed by edits the history does not record.
    // The buffer counts as modified then, whatever is undone or redone, until the next
    // SetModified(false).
    void ForgetCleanPosition();

    // Gives every line that has a line end the line end of the buffer's mode; true (and the
    // buffer modified) when any changed. Nothing changes in a mode that keeps each line's own.
    virtual bool ApplyLineEndMode();
    // Frees every line and the undo history.
    void ResetBuffer();

protected:
    // Takes the undo settings and history back to their state after construction.
    void ResetUndoState();
    // Removes the lines with these ids (one pass), keeping their places in the id sequence.
    void RemoveLinesWithIds(const std::vector<TextLine>& lines);
    // Inserts copies of the lines at row at onwards, each keeping its id; returns at.
    void RestoreLines(int at, const std::vector<TextLine>& lines);
    // The row where the first of these lines stands or stood.
    int FindFirstLine(const std::vector<TextLine>& lines) const;
    // Appends an entry after the history's undone entries are dropped and room is made
    // under the undo limit; it starts a group when one is pending.
    void PushUndoEntry(UndoEntry entry);

    int m_undoLimit = kDefaultUndoLimit;
    bool m_insertTabs = true;
    int m_tabSize = kDefaultTabSize;
    TextPosition m_lastEditPos{-1, -1};
    std::vector<CBufferView*> m_views;
    std::vector<UndoEntry> m_undoEntries;
    std::vector<TextLine> m_pendingBefore;
    int m_undoPosition = 0;
    int m_cleanPosition = 0;
    bool m_groupOpen = false;
    bool m_groupStartPending = false;
    // The last group was recorded beside side state: a typing run never joins it.
    bool m_lastGroupClosed = false;
    // The first entry of the side-state group being recorded.
    std::size_t m_sideEditFirst = 0;
    int m_firstNewId = -1;
    IUndoSideStateKeeper* m_sideStateKeeper = nullptr;
};

}  // namespace qst::difftool
