#pragma once

// The plan of a request sent in batches, over a progress sub-range (ProgressSubRange.h).
//
// A request that carries many files (file information, get, check-out) goes out in batches
// of at most 500 records, in list order. Each batch gets its share of the sub-range: with
// step = (high - low) / count in floating point, a full batch that starts at position s ends
// at s + step * 500 truncated to an integer, and the next batch starts there; a last, partial
// batch ends at high. When count is a multiple of 500 there is no partial batch and the bar
// ends at the last computed end, which may fall short of high by the truncations.

#include <cstddef>
#include <vector>

#include "client/net/ProgressSubRange.h"

namespace qst {

inline constexpr std::size_t kFileBatchSize = 500;

struct CBatchPlan {
    // Records [begin, end) of the list.
    std::size_t begin = 0;
    std::size_t end = 0;
    // The sub-range of the batch; the bar is set to high when it is done.
    int low = 0;
    int high = 0;

    bool operator==(const CBatchPlan&) const = default;
};

// The batches of count records over (low, high); none for an empty list, one batch over
// the whole sub-range for at most batchSize records.
std::vector<CBatchPlan> PlanBatches(std::size_t count, int low, int high,
                                    std::size_t batchSize = kFileBatchSize);

}  // namespace qst
