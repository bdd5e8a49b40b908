#include "plugin/common/PluginDialogRules.h"

#include <algorithm>

#include "client/engine/OperationTypes.h"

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

QuestionAnswer CRadioQuestionRules::OnOk(int option, bool applyToAll) const {
    return {option == 1 ? m_secondChoice : m_firstChoice, applyToAll ? 1 : 0};
}

YesNoAllResult YesNoAllResultOf(YesNoAllButton button) {
    switch (button) {
        case YesNoAllButton::yes:
            return {1, 0};
        case YesNoAllButton::yesAll:
            return {1, 1};
        case YesNoAllButton::no:
            return {0, 0};
        case YesNoAllButton::noAll:
            return {0, 1};
    }
    return {};
}

QuestionAnswer EngineAnswerOf(const YesNoAllResult& result) {
    return {result.answer == 1 ? kAnswerYes : kAnswerNo, result.applyToAll};
}

}  // namespace qst
