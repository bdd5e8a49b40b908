// The algorithm phase of a comparison: changed-line flags from two key arrays, by Myers or
// by Hunt-Szymanski, then the hunks.

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "difftool/engine/DiffHunk.h"
#include "difftool/engine/HuntSzymanski.h"
#include "difftool/engine/MyersDiff.h"

namespace qst::difftool {

namespace {

void MarkForwards(DiffSide& a, DiffSide& b, bool useMyers, std::uint32_t keyBound) {
    if (useMyers) {
        // MyersChangeFlags gets the flag arrays as arguments, so both are sized to one zero per
        // key first; LcsToChangeFlags is handed the whole sides instead.
        a.changed.assign(a.keys.size(), 0);
        b.changed.assign(b.keys.size(), 0);
        MyersChangeFlags(a.keys, b.keys, a.changed, b.changed, keyBound);
    } else {
        LcsToChangeFlags(a, b);
    }
}

}  // namespace

void MarkChangedLines(DiffSide& a, DiffSide& b, bool useMyers, std::uint32_t keyBound,
                      bool backwards, RunPlacement placement) {
    a.count = static_cast<int>(a.keys.size());
    b.count = static_cast<int>(b.keys.size());
    if (backwards) {
        // A DiffSide only views its keys, so these reversed copies must outlive ra and rb.
        const std::vector<std::uint32_t> keysA(a.keys.rbegin(), a.keys.rend());
        const std::vector<std::uint32_t> keysB(b.keys.rbegin(), b.keys.rend());
        DiffSide ra{keysA, a.count, {}};
        DiffSide rb{keysB, b.count, {}};
        MarkForwards(ra, rb, useMyers, keyBound);
        a.changed.assign(ra.changed.rbegin(), ra.changed.rend());
        b.changed.assign(rb.changed.rbegin(), rb.changed.rend());
    } else {
        MarkForwards(a, b, useMyers, keyBound);
    }
    // Runs are placed only after the flags are back in text order, so lowest means towards the end
    // of the text in either direction.
    PlaceChangedRuns(a, b, placement);
}

// Skips PlaceChangedRuns, so runs stay where the algorithm marked them. Pass an empty hunks list:
// BuildHunks appends to it, and LinkHunks then links everything it holds.
bool DiffLineHashes(std::span<const std::uint32_t> keysA, std::span<const std::uint32_t> keysB,
                    CDiffHunkArray& hunks, std::string& message, bool useMyers,
                    std::uint32_t keyBound) {
    try {
        DiffSide a{keysA, static_cast<int>(keysA.size()), {}};
        DiffSide b{keysB, static_cast<int>(keysB.size()), {}};
        if (useMyers) {
            a.changed.reserve(keysA.size());
            b.changed.reserve(keysB.size());
            a.changed.assign(keysA.size(), 0);
            b.changed.assign(keysB.size(), 0);
            MyersChangeFlags(keysA, keysB, a.changed, b.changed, keyBound);
        } else {
            LcsToChangeFlags(a, b);
        }
        BuildHunks(a, b, hunks);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // A vector asked for more than it can ever hold: memory, not a fault of the input.
    }
    // Memory may run out after some hunks were already added, so a failure leaves an empty list,
    // not a partial one.
    hunks.clear();
    message = kTextOutOfMemoryShort;
    return false;
}

}  // namespace qst::difftool
