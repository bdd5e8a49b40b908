#pragma once

// What a three-way merge takes from each side, decided by one rule.
//
// A base line is an anchor when every shortest reading of theirs (every longest common
// subsequence of base and theirs) pairs it with one and the same line of theirs, and every
// shortest reading of yours pairs it with one and the same line of yours (FixedPairs.h). The
// start and the end of the texts are anchors too. Between two anchors that follow each
// other, the stretch of base lines between them and the stretch of each side between the
// lines they are paired with are compared:
// - where only one side's stretch differs from the base's, that side's stretch is taken;
// - where both sides' stretches are the same text, it is taken once;
// - otherwise the stretch is a conflict.
// Anchor lines stay as they are. Identical sides give their text.
//
// Why this is safe: every shortest reading of either side passes through the anchors in the
// same way, so it cuts the texts into the same stretches; a stretch that one side left as
// the base has it cannot hold a change of that side under any reading, and one where both
// sides hold the same text is read the same on both. So no reading of either side could make
// a clean merge another text or a conflict, and a conflict covers only the stretch between
// the anchors around the lines whose reading is unclear. Where the search for fixed pairs
// leaves a stretch of a side undecided, that stretch holds no anchor: stretches only grow,
// which may turn a clean merge into a conflict but never into another text.

#include <cstdint>
#include <vector>

#include "difftool/engine/FixedPairs.h"

namespace qst::difftool {

// The merge as the result builder takes it: one reading of each side (a shortest reading,
// the same for both sides where they hold the same text) and the base lines of conflicts,
// which the builder joins, with the changes beside them, into one group each.
struct MergePlan {
    Reading theirs;
    Reading yours;
    std::vector<std::uint8_t> asked;  // per base line: 1 in a conflict
};

// The plan for base, theirs and yours (keys below keyBound); guides as for FindFixedPairs.
MergePlan PlanMerge(MergeKeys base, MergeKeys theirs, MergeKeys yours, std::uint32_t keyBound,
                    const Reading& guideTheirs, const Reading& guideYours);

}  // namespace qst::difftool
