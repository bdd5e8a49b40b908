// Progress sub-ranges and batch plans.

#include "client/engine/EngineProgress.h"

#include <cstdint>

namespace qst {

int CProgressRange::Map(int percent) {
    // 64 bits: the product of a percent and a range cannot overflow there.
    const std::int64_t span = static_cast<std::int64_t>(m_high) - m_low;
    m_last = static_cast<int>(m_low + static_cast<std::int64_t>(percent) * span / 100);
    return m_last;
}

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
