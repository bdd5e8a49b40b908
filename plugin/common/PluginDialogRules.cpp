#include "plugin/common/PluginDialogRules.h"

#include <algorithm>

namespace qst {

void CProgressDialogState::OnPercent(int percent) {
    if (!m_look.showsBar) {
        return;
    }
    m_barShown = percent != 0;
    if (m_barShown) {
        m_position = std::clamp(percent, 0, 100);
    }
}

bool CProgressDialogState::OnStatusText(const std::string& text) {
    m_text = text;
    return m_look.forwardsText;
}

DialogAnswer CRadioQuestionRules::OnOk(int option, bool applyToAll) const {
    return AnswerOfRadioPair(option == 1 ? 1 : 0, m_firstChoice, m_secondChoice, applyToAll);
}

}  // namespace qst
