// Batch plans.

#include "client/engine/EngineProgress.h"

#include <cstdint>

namespace qst {

// Cuts a list of records into consecutive index ranges and gives each its slice of the progress
// range, the truncated end of one slice being the start of the next.
std::vector<CBatchPlan> PlanBatches(std::size_t count, int low, int high, std::size_t batchSize) {
    std::vector<CBatchPlan> plan;
    if (count == 0 || batchSize == 0) {
        return plan;
    }
    if (count <= batchSize) {
        plan.push_back({0, count, low, high});
        return plan;
    }
    const double step = (static_cast<double>(high) - low) / static_cast<double>(count);
    int start = low;
    std::size_t begin = 0;
    while (count - begin >= batchSize) {
        // 1200 records over 15 to 90 give step 0.0625: the batches end at 46 and 77, and the last
        // 200 records take 77 to 90.
        const int end =
            static_cast<int>(static_cast<double>(start) + step * static_cast<double>(batchSize));
        plan.push_back({begin, begin + batchSize, start, end});
        begin += batchSize;
        start = end;
    }
    if (begin < count) {
        plan.push_back({begin, count, start, high});
    }
    return plan;
}

}  // namespace qst
