// The merge rule (MergeAnchors.h): anchors from the fixed pairs of both sides, and each
// stretch between them taken from one side, from both alike, or asked.

#include "difftool/engine/MergeAnchors.h"

#include <algorithm>

#include "difftool/engine/DiffHunk.h"

namespace qst::difftool {
namespace {

using Index = std::int32_t;

struct Span {
    Index first = 0;
    Index end = 0;

    Index Size() const { return end - first; }
};

bool SameText(MergeKeys a, Span sa, MergeKeys b, Span sb) {
    return sa.Size() == sb.Size() &&
           std::equal(a.begin() + sa.first, a.begin() + sa.end, b.begin() + sb.first);
}

// A reading that keeps every line of the stretch (the side holds the base's text there).
void KeepAll(Reading& reading, Span base, Span side) {
    std::fill(reading.base.begin() + base.first, reading.base.begin() + base.end, 0);
    std::fill(reading.side.begin() + side.first, reading.side.begin() + side.end, 0);
}

// Runs of changed lines placed as a comparison places them, so the changes show where the
// two-file view would show them. A shortest reading stays one, and a fixed pair cannot move
// (moving it would give a reading without it); a reading that is not a shortest one (an
// undecided stretch) is left as it is, since moving its runs could move a fixed pair.
void PlaceRuns(MergeKeys base, MergeKeys side, FixedReading& found) {
    if (found.undecided) {
        return;
    }
    DiffSide a{base, static_cast<int>(base.size()), std::move(found.reading.base)};
    DiffSide b{side, static_cast<int>(side.size()), std::move(found.reading.side)};
    PlaceChangedRuns(a, b, RunPlacement::besideOtherChanges);
    found.reading.base = std::move(a.changed);
    found.reading.side = std::move(b.changed);
}

}  // namespace

MergePlan PlanMerge(MergeKeys base, MergeKeys theirs, MergeKeys yours, std::uint32_t keyBound,
                    const Reading& guideTheirs, const Reading& guideYours) {
    FixedReading fixedTheirs = FindFixedPairs(base, theirs, keyBound, guideTheirs);
    FixedReading fixedYours = FindFixedPairs(base, yours, keyBound, guideYours);
    PlaceRuns(base, theirs, fixedTheirs);
    PlaceRuns(base, yours, fixedYours);
    MergePlan plan{std::move(fixedTheirs.reading), std::move(fixedYours.reading),
                   std::vector<std::uint8_t>(base.size(), 0)};
    const auto n = static_cast<Index>(base.size());
    Index previous = -1;  // the last anchor and its partners
    Index previousTheirs = -1;
    Index previousYours = -1;
    for (Index line = 0; line <= n; ++line) {
        Index partnerTheirs = static_cast<Index>(theirs.size());
        Index partnerYours = static_cast<Index>(yours.size());
        if (line < n) {
            partnerTheirs = fixedTheirs.partner[static_cast<std::size_t>(line)];
            partnerYours = fixedYours.partner[static_cast<std::size_t>(line)];
            if (partnerTheirs < 0 || partnerYours < 0) {
                continue;
            }
        }
        const Span b{previous + 1, line};
        const Span t{previousTheirs + 1, partnerTheirs};
        const Span y{previousYours + 1, partnerYours};
        previous = line;
        previousTheirs = partnerTheirs;
        previousYours = partnerYours;
        const bool theirsAsBase = SameText(theirs, t, base, b);
        const bool yoursAsBase = SameText(yours, y, base, b);
        if (theirsAsBase) {
            KeepAll(plan.theirs, b, t);
        }
        if (yoursAsBase) {
            KeepAll(plan.yours, b, y);
        }
        if (theirsAsBase || yoursAsBase) {
            continue;
        }
        if (SameText(theirs, t, yours, y)) {
            // Read alike on both sides, so the builder sees the same change twice and takes
            // it once.
            std::copy(plan.theirs.base.begin() + b.first, plan.theirs.base.begin() + b.end,
                      plan.yours.base.begin() + b.first);
            std::copy(plan.theirs.side.begin() + t.first, plan.theirs.side.begin() + t.end,
                      plan.yours.side.begin() + y.first);
            continue;
        }
        std::fill(plan.asked.begin() + b.first, plan.asked.begin() + b.end, 1);
    }
    return plan;
}

}  // namespace qst::difftool
