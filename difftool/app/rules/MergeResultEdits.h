#pragma once

// The edits of a merge's result that act on its two-sided blocks, and the state the blocks
// keep beside the result: which side's lines stand in it (the lines-taken words of each
// block), how the sides' rows are marked, whether the user typed over the block's lines,
// and the result's merged and conflict counts.
//
// Taking a side's lines in or out replaces the block's lines in the result through the
// result's undo history, one group per user action, with the blocks' state before and after
// it; typing over a block's lines is noted on the typing's own entry. So Undo and Redo take
// the text and the state back together, whatever came in between: undoing a side taken puts
// back exactly the lines that stood there (typed ones too), with the conflict and the counts
// they had.
//
// A block's lines in the result are those with its ids (mergedFirstId .. mergedLastId) and
// the lines typed into it (lines a typed edit that began on one of its lines made). Lines
// the user typed over are the block's resolution: the block counts as resolved as when a
// side is taken, and only a replacement the caller has asked the user about replaces them.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "difftool/engine/DiffBlocks.h"

namespace qst::difftool {

class CSeamwrightApp;

// Action code of the block edits in the result's undo history.
inline constexpr int kActionMergeEdit = 10;

// Where lines of a block in the result come from.
enum class BlockSource { left, right, original };

class CMergeResultEdits final : public IUndoSideStateKeeper {
public:
    explicit CMergeResultEdits(CSeamwrightApp& app);
    ~CMergeResultEdits() override;
    CMergeResultEdits(const CMergeResultEdits&) = delete;
    CMergeResultEdits& operator=(const CMergeResultEdits&) = delete;

    // Starts keeping the state of the application's blocks beside its merged result, as a
    // merge left them; Detach stops (before the comparison is emptied).
    void Attach();
    void Detach();
    bool IsAttached() const { return m_attached; }
    // Called after Undo or Redo took a state back, for the views to show it.
    void SetOnRestored(std::function<void()> restored) { m_onRestored = std::move(restored); }

    // Whether the user typed over the block's lines in the result.
    bool IsTyped(int block) const;
    // Whether a side stands in the result or the user's typing resolved the block.
    bool IsResolved(int block) const;

    // One user action on the blocks, undone and redone as one: Begin, the edits, End.
    void BeginAction();
    void EndAction();

    // The edits of one block; each gives the result row where the block starts, or -1 for a
    // block that is no two-sided change, which they leave as it is (a change the merge took
    // from one side, or both made alike, stays in the result with its rows unmarked). side
    // is the side's buffer (left: the left side).
    // Takes the side's lines in; over typed lines (which the caller asked about) the side's
    // lines replace them alone.
    int ApplySide(int block, const CDiffTextBuffer& side, bool left);
    // Takes the side's lines out: the other side's stay, or else the block's original lines
    // come back. other is the other side's buffer; a block whose other side is in needs it
    // ready, else nothing happens (-1).
    int RemoveSide(int block, const CDiffTextBuffer& side, bool left, const CDiffTextBuffer& other);
    // Both sides' lines, first's before second's.
    int ApplyBoth(int block, const CDiffTextBuffer& first, bool firstLeft,
                  const CDiffTextBuffer& second);
    // The side's lines alone, whatever stood there (typed lines too).
    int TakeOnly(int block, const CDiffTextBuffer& side, bool left);

    // ---- IUndoSideStateKeeper
    void OnEditRecorded(UndoEntry& entry) override;
    void RestoreSideState(const std::shared_ptr<const CUndoSideState>& state) override;

    // What a block keeps beside the result, apart from its lines-taken words.
    struct BlockNotes {
        int leftMark = 0;  // the flag the left side's rows carry: taken, removed or none
        int rightMark = 0;
        bool typed = false;
        std::vector<int> typedIds;  // lines typed into the block beyond its own ids

        bool operator==(const BlockNotes&) const = default;
    };

private:
    class CSnapshot;

    CDiffTextBuffer& Result();
    CDiffTextBuffer& SourceBuffer(BlockSource source) const;
    std::shared_ptr<const CSnapshot> Capture() const;
    // The block that owns the id (-1: none).
    int OwnerOf(int id) const;
    void IndexTypedIds();
    // Marks the side's rows of the block taken or removed (the other flag cleared).
    void Mark(int block, bool left, int mark);
    // Replaces the block's lines in the result by the sources' lines, in order; copied
    // receives each source's count. Returns the row where they start.
    int Replace(int block, std::initializer_list<BlockSource> sources, std::vector<int>& copied);
    // The block's rows in the result, in order.
    std::vector<int> OwnedRows(int block) const;
    // After an edit: typing and extra lines forgotten, counts following resolution.
    void Settle(int block, bool wasResolved);

    CSeamwrightApp& m_app;
    bool m_attached = false;
    bool m_inAction = false;
    std::vector<BlockNotes> m_notes;
    // Two-sided blocks by their first id: (first id, last id, block).
    struct IdRun {
        int first;
        int last;
        int block;
    };
    std::vector<IdRun> m_runs;
    std::unordered_map<int, int> m_typedOwner;
    std::shared_ptr<const CSnapshot> m_current;
    std::shared_ptr<const CSnapshot> m_beforeAction;
    int m_positionAtAction = 0;
    std::function<void()> m_onRestored;
};

}  // namespace qst::difftool
