/*
 * Each user action rewrites a block's lines in the merged buffer through Replace, stores the side
 * counts in the block's words and lets Settle move the merged and conflict counts. BeginAction and
 * EndAction bracket such edits and hand the undo history a snapshot from before and one from
 * after. Plain typing reaches OnEditRecorded instead, which attaches the snapshots to the typing's
 * own entry. RestoreSideState writes a snapshot back when the history returns one. Everything
 * depends on line ids: OwnerOf maps an id to its block, so new lines must carry ids it can find.
 */
#include "difftool/app/rules/MergeResultEdits.h"

#include <algorithm>
#include <unordered_set>

#include "difftool/app/SeamwrightApp.h"

namespace qst::difftool {

// The blocks' state at one moment: their lines-taken words and notes, and the result's
// counts.
class CMergeResultEdits::CSnapshot final : public CUndoSideState {
public:
    // A word is 0 while its side is not in the result, the number of lines the side gave while it
    // is, or -1 when it was taken but gave no lines. The words are crossed: rightPad counts the
    // left side's lines and leftPad the right side's.
    struct Words {
        std::int32_t leftPad = 0;
        std::int32_t rightPad = 0;
        bool operator==(const Words&) const = default;
    };
    std::vector<Words> words;
    std::vector<BlockNotes> notes;
    std::int32_t merged = 0;
    std::int32_t conflict = 0;

    bool operator==(const CSnapshot& other) const {
        return words == other.words && notes == other.notes && merged == other.merged &&
               conflict == other.conflict;
    }
};

CMergeResultEdits::CMergeResultEdits(CSeamwrightApp& app) : m_app(app) {}

// Detach goes through m_app to the result buffer, so the application must outlive this object;
// otherwise the buffer would keep a pointer to a dead keeper.
CMergeResultEdits::~CMergeResultEdits() {
    Detach();
}

CDiffTextBuffer& CMergeResultEdits::Result() {
    return m_app.Buffer(kPaneMerged);
}

CDiffTextBuffer& CMergeResultEdits::SourceBuffer(BlockSource source) const {
    if (source == BlockSource::right) {
        return m_app.Buffer(kPaneYours);
    }
    // The left side is the "theirs" pane in a three-way merge and the base pane in a two-way one.
    // Replace reads original lines from the saved lines, so that source does not come through
    // here.
    const bool threeWay = (m_app.ModeBits() & kModeThreeWayMerge) != 0;
    return m_app.Buffer(threeWay ? kPaneTheirs : kPaneBase);
}

void CMergeResultEdits::Attach() {
    // Starting from a detached state drops the notes, owners and snapshots of an earlier merge,
    // whose block indexes mean nothing for the new blocks.
    Detach();
    const CDiffBlockArray& blocks = m_app.Blocks();
    m_notes.assign(blocks.size(), BlockNotes{});
    m_runs.clear();
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const DiffBlock& block = blocks[index];
        if (block.IsTwoSided()) {
            // The ids cover the lines either side could give and the lines the merge put
            // there.
            m_runs.push_back(
                {block.mergedFirstId,
                 std::max(block.mergedLastId, block.mergedFirstId + block.mergedCount - 1),
                 static_cast<int>(index)});
        }
    }
    // OwnerOf does a binary search on the first ids, so the runs must be in this order.
    std::sort(m_runs.begin(), m_runs.end(),
              [](const IdRun& a, const IdRun& b) { return a.first < b.first; });
    m_typedOwner.clear();
    m_attached = true;
    // The first typed edit uses this snapshot as its state before, so it has to exist before the
    // buffer can call the keeper.
    m_current = Capture();
    Result().SetSideStateKeeper(this);
}

void CMergeResultEdits::Detach() {
    // Only this object's own registration is taken back; a keeper that has since replaced it
    // stays.
    if (m_attached && Result().GetSideStateKeeper() == this) {
        Result().SetSideStateKeeper(nullptr);
    }
    m_attached = false;
    m_inAction = false;
    m_notes.clear();
    m_runs.clear();
    m_typedOwner.clear();
    m_current.reset();
    m_beforeAction.reset();
}

// An index outside the notes, such as -1 or one asked for after Detach, simply counts as not
// typed.
bool CMergeResultEdits::IsTyped(int block) const {
    return block >= 0 && static_cast<std::size_t>(block) < m_notes.size() &&
           m_notes[static_cast<std::size_t>(block)].typed;
}

// Unlike IsTyped, this indexes the blocks directly, so the block must exist. A word of -1 also
// counts as resolved, because taking a side without lines is a decision too.
bool CMergeResultEdits::IsResolved(int block) const {
    const DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    return words.leftPad != 0 || words.rightPad != 0 || IsTyped(block);
}

// Copies the live words, notes and counts into a new object that is not changed afterwards, so
// several undo entries and m_current can share it.
std::shared_ptr<const CMergeResultEdits::CSnapshot> CMergeResultEdits::Capture() const {
    auto snapshot = std::make_shared<CSnapshot>();
    for (const DiffBlock& block : m_app.Blocks()) {
        snapshot->words.push_back({block.leftPad, block.rightPad});
    }
    snapshot->notes = m_notes;
    const BufferCounts& counts = m_app.Buffer(kPaneMerged).Counts();
    snapshot->merged = counts.merged;
    snapshot->conflict = counts.conflict;
    return snapshot;
}

// Typed ids are looked up first, then the runs. With runs 100 to 104 and 200 to 202, id 103 finds
// the run at 200, steps back to the one at 100 and belongs to it; id 150 steps back to the same
// run but lies past 104 and has no owner. Only one run is tested, so the runs must not overlap.
int CMergeResultEdits::OwnerOf(int id) const {
    if (id < 0) {
        return -1;
    }
    if (const auto typed = m_typedOwner.find(id); typed != m_typedOwner.end()) {
        return typed->second;
    }
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), id,
                                [](int value, const IdRun& r) { return value < r.first; });
    if (run == m_runs.begin()) {
        return -1;
    }
    --run;
    return id <= run->last ? run->block : -1;
}

// m_typedOwner is derived from the notes' typedIds and must be rebuilt whenever those are cleared
// or replaced as a whole.
void CMergeResultEdits::IndexTypedIds() {
    m_typedOwner.clear();
    for (std::size_t block = 0; block < m_notes.size(); ++block) {
        for (const int id : m_notes[block].typedIds) {
            m_typedOwner[id] = static_cast<int>(block);
        }
    }
}

// ---- Actions ----------------------------------------------------------------------------------

void CMergeResultEdits::BeginAction() {
    if (!m_attached) {
        return;
    }
    // While this is set, OnEditRecorded ignores the edits, because EndAction records the state for
    // the whole group.
    m_inAction = true;
    m_beforeAction = m_current;
    m_positionAtAction = Result().GetUndoPosition();
    Result().BeginSideStateEdit();
}

void CMergeResultEdits::EndAction() {
    if (!m_attached || !m_inAction) {
        return;
    }
    m_inAction = false;
    CDiffTextBuffer& result = Result();
    std::shared_ptr<const CSnapshot> after = Capture();
    // Both tests are needed: an action can change only marks or words without moving the undo
    // position, and that still has to be undoable.
    if (result.GetUndoPosition() == m_positionAtAction && *after == *m_beforeAction) {
        // Nothing changed: nothing to undo.
        result.FlushUndoGroup(nullptr);
        return;
    }
    // The state after this action becomes the state before the next one, whether that is an action
    // or typing.
    m_current = after;
    result.EndSideStateEdit(m_beforeAction, m_current, kActionMergeEdit);
    m_beforeAction.reset();
}

// Setting one flag clears the other, and a mark of 0 clears both, which RestoreSideState uses to
// return to unmarked rows. The mark is also kept in the notes so that snapshots carry it.
void CMergeResultEdits::Mark(int block, bool left, int mark) {
    const DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    CDiffTextBuffer& side = SourceBuffer(left ? BlockSource::left : BlockSource::right);
    const int first = left ? words.leftFirst : words.rightFirst;
    const int last = left ? words.leftLast : words.rightLast;
    const int flags = kLineFlagTakenIntoResult | kLineFlagRemovedFromResult;
    // A negative first row is raised to 0; a side whose last row is negative marks nothing.
    for (int row = std::max(first, 0); row <= last && row < side.GetLineCount(); ++row) {
        side.SetLineFlags(row, mark, flags, false);
    }
    BlockNotes& notes = m_notes[static_cast<std::size_t>(block)];
    (left ? notes.leftMark : notes.rightMark) = mark;
}

// Scans the whole result, because typed lines have ids outside the block's run and the block's
// rows need not be adjacent.
std::vector<int> CMergeResultEdits::OwnedRows(int block) const {
    std::vector<int> rows;
    const CDiffTextBuffer& result = m_app.Buffer(kPaneMerged);
    for (int row = 0; row < result.GetLineCount(); ++row) {
        if (OwnerOf(result.GetLineId(row)) == block) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Collects the new lines first and only then touches the result. It leaves the words, notes and
// counts alone; the caller sets the words from copied and then calls Settle.
int CMergeResultEdits::Replace(int block, std::initializer_list<BlockSource> sources,
                               std::vector<int>& copied) {
    const DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    CDiffTextBuffer& result = Result();
    // The new lines take the block's ids in order, from its first.
    std::vector<TextLine> lines;
    int id = words.mergedFirstId;
    copied.clear();
    for (const BlockSource source : sources) {
        const std::size_t before = lines.size();
        if (source == BlockSource::original) {
            if (const std::pair<int, int>* slots = m_app.SavedLinesOfBlock(block)) {
                for (int slot = slots->first; slot <= slots->second; ++slot) {
                    lines.push_back(m_app.SavedLines()[static_cast<std::size_t>(slot)]);
                }
            }
        } else {
            const CDiffTextBuffer& side = SourceBuffer(source);
            const bool left = source == BlockSource::left;
            const int first = left ? words.leftFirst : words.rightFirst;
            const int count = left ? words.leftCount : words.rightCount;
            // Lines that belong to the other side only (flagged deleted) stay out.
            for (int row = std::max(first, 0); row < first + count && row < side.GetLineCount();
                 ++row) {
                if ((side.GetLineFlags(row) & kLineFlagDeleted) == 0) {
                    lines.push_back(side.GetLine(row));
                }
            }
        }
        // With first id 100, a left side of 2 lines followed by a right side of 3 gets ids 100 to
        // 104, and copied becomes {2, 3}. The fresh ids let OwnerOf find the lines again at the
        // next replacement.
        for (std::size_t k = before; k < lines.size(); ++k) {
            lines[k].lineId = id++;
        }
        copied.push_back(static_cast<int>(lines.size() - before));
    }

    const std::vector<int> rows = OwnedRows(block);
    // A block without lines in the result, for instance after a side without lines was taken, has
    // nothing to replace, so its new lines are inserted at the row found for its first id.
    if (rows.empty()) {
        const int at = result.FindLineOfId(words.mergedFirstId);
        result.ReplaceRowsRecorded(at, 0, lines, kActionMergeEdit);
        return at;
    }
    // Runs of consecutive rows, the later ones removed first so the earlier rows hold.
    std::vector<std::pair<int, int>> runs;  // (first row, count)
    // Rows 4, 5 and 9 become the runs (4, 2) and (9, 1).
    for (const int row : rows) {
        if (!runs.empty() && runs.back().first + runs.back().second == row) {
            ++runs.back().second;
        } else {
            runs.emplace_back(row, 1);
        }
    }
    // The loop stops before index 0: the first run is not deleted here but replaced by the new
    // lines below, which keeps the block at its place.
    for (std::size_t k = runs.size(); k-- > 1;) {
        result.ReplaceRowsRecorded(runs[k].first, runs[k].second, {}, kActionMergeEdit);
    }
    result.ReplaceRowsRecorded(runs.front().first, runs.front().second, lines, kActionMergeEdit);
    return runs.front().first;
}

// Call this after the words are updated, with wasResolved read before they changed. The counts
// move only when the resolution flips: merged 2 and conflict 3 become 3 and 2 when a block gets
// resolved, and go back when it opens again.
void CMergeResultEdits::Settle(int block, bool wasResolved) {
    BlockNotes& notes = m_notes[static_cast<std::size_t>(block)];
    notes.typed = false;
    if (!notes.typedIds.empty()) {
        notes.typedIds.clear();
        IndexTypedIds();
    }
    const bool resolved = IsResolved(block);
    if (resolved != wasResolved) {
        BufferCounts& counts = Result().Counts();
        counts.merged += resolved ? 1 : -1;
        counts.conflict -= resolved ? 1 : -1;
    }
}

int CMergeResultEdits::ApplySide(int block, const CDiffTextBuffer& /*side*/, bool left) {
    DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    if (!words.IsTwoSided()) {
        return -1;
    }
    Mark(block, left, kLineFlagTakenIntoResult);
    // These are references into the block, so assigning to them updates the crossed words
    // directly.
    std::int32_t& mine = left ? words.rightPad : words.leftPad;
    std::int32_t& other = left ? words.leftPad : words.rightPad;
    const BlockSource own = left ? BlockSource::left : BlockSource::right;
    const BlockSource theOther = left ? BlockSource::right : BlockSource::left;
    // Must be read before the words change, or Settle could not tell whether the block was open.
    const bool wasResolved = IsResolved(block);
    std::vector<int> copied;
    int at = 0;
    if (IsTyped(block)) {
        // Over lines the user typed, this side alone.
        at = Replace(block, {own}, copied);
        if (other != 0) {
            Mark(block, !left, kLineFlagRemovedFromResult);
        }
        other = 0;
    } else if (mine != 0) {
        return Result().FindLineOfId(words.mergedFirstId);
    } else if (other > 0) {
        // This side's lines go after the other side's.
        at = Replace(block, {theOther, own}, copied);
        // Drops the other side's count, so that front() below is this side's in each branch. The
        // other side's word keeps the value it had.
        copied.erase(copied.begin());
    } else {
        // The block's original lines go (an other side taken without lines stays taken).
        at = Replace(block, {own}, copied);
    }
    // A side that gave no lines is stored as -1, since 0 would mean it was not taken and leave the
    // conflict open.
    mine = copied.front() > 0 ? copied.front() : -1;
    Settle(block, wasResolved);
    return at;
}

int CMergeResultEdits::RemoveSide(int block, const CDiffTextBuffer& /*side*/, bool left,
                                  const CDiffTextBuffer& otherBuffer) {
    DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    if (!words.IsTwoSided()) {
        return -1;
    }
    Mark(block, left, kLineFlagRemovedFromResult);
    std::int32_t& mine = left ? words.rightPad : words.leftPad;
    std::int32_t& other = left ? words.leftPad : words.rightPad;
    // A side that is not in has no lines to take out; the text stays, including lines typed over
    // the block.
    if (mine == 0) {
        return Result().FindLineOfId(words.mergedFirstId);
    }
    if (other > 0 && !otherBuffer.IsReady()) {
        return -1;
    }
    const bool wasResolved = IsResolved(block);
    std::vector<int> copied;
    int at = 0;
    if (other > 0) {
        // The other side stays in on its own.
        at = Replace(block, {left ? BlockSource::right : BlockSource::left}, copied);
        other = copied.front() > 0 ? copied.front() : -1;
    } else {
        // The saved lines come back. If the other side was not in either, both words end at 0 and
        // Settle counts the block as a conflict again.
        at = Replace(block, {BlockSource::original}, copied);
    }
    mine = 0;
    Settle(block, wasResolved);
    return at;
}

int CMergeResultEdits::ApplyBoth(int block, const CDiffTextBuffer& /*first*/, bool firstLeft,
                                 const CDiffTextBuffer& /*second*/) {
    DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    if (!words.IsTwoSided()) {
        return -1;
    }
    Mark(block, firstLeft, kLineFlagTakenIntoResult);
    Mark(block, !firstLeft, kLineFlagTakenIntoResult);
    const bool wasResolved = IsResolved(block);
    std::vector<int> copied;
    const int at = firstLeft ? Replace(block, {BlockSource::left, BlockSource::right}, copied)
                             : Replace(block, {BlockSource::right, BlockSource::left}, copied);
    // The counts follow the order of the sources. With the right side first giving 2 lines and the
    // left 3, copied is {2, 3}, so rightPad becomes 3 and leftPad 2.
    const int leftCopied = firstLeft ? copied[0] : copied[1];
    const int rightCopied = firstLeft ? copied[1] : copied[0];
    words.rightPad = leftCopied > 0 ? leftCopied : -1;
    words.leftPad = rightCopied > 0 ? rightCopied : -1;
    Settle(block, wasResolved);
    return at;
}

int CMergeResultEdits::TakeOnly(int block, const CDiffTextBuffer& /*side*/, bool left) {
    DiffBlock& words = m_app.Blocks()[static_cast<std::size_t>(block)];
    if (!words.IsTwoSided()) {
        return -1;
    }
    std::int32_t& mine = left ? words.rightPad : words.leftPad;
    std::int32_t& other = left ? words.leftPad : words.rightPad;
    Mark(block, left, kLineFlagTakenIntoResult);
    // The other side's rows are marked removed only if it stood in the result; the test has to
    // come before its word is set to 0.
    if (other != 0) {
        Mark(block, !left, kLineFlagRemovedFromResult);
    }
    const bool wasResolved = IsResolved(block);
    std::vector<int> copied;
    const int at = Replace(block, {left ? BlockSource::left : BlockSource::right}, copied);
    mine = copied.front() > 0 ? copied.front() : -1;
    other = 0;
    Settle(block, wasResolved);
    return at;
}

// ---- The undo history -------------------------------------------------------------------------

void CMergeResultEdits::OnEditRecorded(UndoEntry& entry) {
    // Edits inside an action get their state from EndAction, and without two-sided blocks there is
    // nothing to note.
    if (!m_attached || m_inAction || m_runs.empty()) {
        return;
    }
    // The blocks whose lines the edit changed or removed, and the one it began in.
    std::unordered_set<int> beforeIds;
    std::vector<int> touched;
    for (const TextLine& line : entry.linesBefore) {
        beforeIds.insert(line.lineId);
        const int owner = OwnerOf(line.lineId);
        if (owner >= 0 && std::find(touched.begin(), touched.end(), owner) == touched.end()) {
            touched.push_back(owner);
        }
    }
    // Looked up before the new ids are registered, so it names the block the edit began in as it
    // was until then.
    const int startOwner =
        entry.linesBefore.empty() ? -1 : OwnerOf(entry.linesBefore.front().lineId);
    std::vector<int> made;
    for (const TextLine& line : entry.linesAfter) {
        if (line.lineId >= 0 && beforeIds.count(line.lineId) == 0) {
            made.push_back(line.lineId);
        }
    }
    // More typing within lines of a block already marked typed changes no state, so its entry
    // needs no snapshots.
    bool changes = startOwner >= 0 && !made.empty();
    for (const int block : touched) {
        changes = changes || !m_notes[static_cast<std::size_t>(block)].typed;
    }
    if (!changes) {
        return;
    }
    // m_current still describes the blocks before this edit, because it is replaced only at the
    // end.
    entry.stateBefore = m_current;
    for (const int block : touched) {
        BlockNotes& notes = m_notes[static_cast<std::size_t>(block)];
        if (notes.typed) {
            continue;
        }
        // The typed lines resolve the block, as a side taken would.
        const bool wasResolved = IsResolved(block);
        notes.typed = true;
        if (!wasResolved) {
            BufferCounts& counts = Result().Counts();
            ++counts.merged;
            --counts.conflict;
        }
    }
    if (startOwner >= 0) {
        // Lines made by typing within the block's lines belong to it.
        std::vector<int>& ids = m_notes[static_cast<std::size_t>(startOwner)].typedIds;
        for (const int id : made) {
            ids.push_back(id);
            m_typedOwner[id] = startOwner;
        }
    }
    m_current = Capture();
    entry.stateAfter = m_current;
}

void CMergeResultEdits::RestoreSideState(const std::shared_ptr<const CUndoSideState>& state) {
    std::shared_ptr<const CSnapshot> snapshot = std::dynamic_pointer_cast<const CSnapshot>(state);
    CDiffBlockArray& blocks = m_app.Blocks();
    // A state of another kind casts to null, and one with a different number of blocks belongs to
    // other blocks; both are ignored.
    if (!m_attached || snapshot == nullptr || snapshot->words.size() != blocks.size()) {
        return;
    }
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        blocks[index].leftPad = snapshot->words[index].leftPad;
        blocks[index].rightPad = snapshot->words[index].rightPad;
        const BlockNotes& notes = snapshot->notes[index];
        const int block = static_cast<int>(index);
        // Compared with the current notes, which is why m_notes is replaced only after the loop.
        // Rows are repainted only where the mark differs.
        if (notes.leftMark != m_notes[index].leftMark) {
            Mark(block, true, notes.leftMark);
        }
        if (notes.rightMark != m_notes[index].rightMark) {
            Mark(block, false, notes.rightMark);
        }
    }
    m_notes = snapshot->notes;
    IndexTypedIds();
    BufferCounts& counts = Result().Counts();
    counts.merged = snapshot->merged;
    counts.conflict = snapshot->conflict;
    m_current = std::move(snapshot);
    // Called last, so that a view reading blocks, notes or counts sees the restored state
    // complete.
    if (m_onRestored) {
        m_onRestored();
    }
}

}  // namespace qst::difftool
