/*
 * Works out how a progress bar, a question's OK button and a row of choice buttons behave, with no
 * window involved. The choice functions return indexes into the caller's own list, and only the
 * progress state changes between calls.
 */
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
        // So -5 shows the bar at 0 and 250 shows it at 100; hiding the bar leaves the last
        // position in place.
        m_position = std::clamp(percent, 0, 100);
    }
}

DialogAnswer CRadioQuestionRules::OnOk(int option, bool applyToAll) const {
    return AnswerOfRadioPair(option == 1 ? 1 : 0, m_firstChoice, m_secondChoice, applyToAll);
}

std::size_t CChoiceButtonsRules::DefaultChoice(const std::vector<int>& choices) const {
    const auto given = std::find(choices.begin(), choices.end(), DefaultChoiceOf(m_question));
    if (given != choices.end()) {
        return static_cast<std::size_t>(given - choices.begin());
    }
    const auto keeping = std::find_if(choices.begin(), choices.end(),
                                      [this](int choice) { return !LosesWork(choice); });
    // An empty row gives 0 too, so the result is a usable index only when choices holds something.
    return keeping != choices.end() ? static_cast<std::size_t>(keeping - choices.begin()) : 0;
}

ChoiceRow CChoiceButtonsRules::RowOf(const std::vector<int>& choices) {
    ChoiceRow row;
    // Testing before the decrement lets the unsigned index stop at 0 without wrapping. With
    // kAnswerNo second of three, goingAhead becomes {2, 0} and declining {1}.
    for (std::size_t index = choices.size(); index-- > 0;) {
        if (choices[index] != kAnswerNo) {
            row.goingAhead.push_back(index);
        }
    }
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (choices[index] == kAnswerNo) {
            row.declining.push_back(index);
        }
    }
    return row;
}

}  // namespace qst
