// The progress sub-range.

#include "client/net/ProgressSubRange.h"

#include <cstdint>

namespace qst {

int CProgressSubRange::Map(int percent) {
    // 64 bits: the product of a percent and a range cannot overflow there.
    const std::int64_t span = static_cast<std::int64_t>(m_high) - m_low;
    m_last = static_cast<int>(m_low + static_cast<std::int64_t>(percent) * span / 100);
    return m_last;
}

}  // namespace qst
