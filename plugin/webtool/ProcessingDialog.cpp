/*
 * Holds the progress position within 0 to 100; a report of 0 leaves it unchanged.
 */
#include "plugin/webtool/ProcessingDialog.h"

#include <algorithm>

namespace qst {
namespace {

constexpr int kFullBar = 100;

}  // namespace

void CProcessingDialogRules::OnPercent(int percent) {
    if (percent != 0) {
        m_position = std::clamp(percent, 0, kFullBar);
    }
}

}  // namespace qst
