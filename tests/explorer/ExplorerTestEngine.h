#pragma once

// The explorer engine as its tests drive it: the explorer's own engine with a recording
// progress window, question dialogs answered from a script, its requests going to the
// session or to a scripted layer, and the shared work's view of it (Core) at hand.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "explorer/engine/OperationEngine.h"
#include "tests/engine/EngineFakes.h"

namespace qst::test {

// Closes each dialog as the script says (a dialog past the script fails the test and is
// cancelled) and keeps the questions shown.
class CScriptedQuestionDialogs final : public IQuestionDialogs {
public:
    std::deque<CQuestionOutcome> outcomes;
    std::vector<CQuestion> asked;

    void Close(QuestionButton button, int option = 0, bool applyToAll = false) {
        outcomes.push_back({button, option, applyToAll});
    }

    CQuestionOutcome Ask(const CQuestion& question) override {
        asked.push_back(question);
        if (outcomes.empty()) {
            ADD_FAILURE() << "an unscripted question: " << question.text;
            return {};
        }
        const CQuestionOutcome outcome = outcomes.front();
        outcomes.pop_front();
        return outcome;
    }
};

class CTestExplorerEngine : public CQSTOperationEngine {
public:
    using CQSTOperationEngine::Core;
    using CQSTOperationEngine::UseRequestLayer;

    CRecordingSink window;
    CScriptedQuestionDialogs questions;

    CTestExplorerEngine() {
        SetProgressWindow(&window);
        SetQuestionDialogs(&questions);
    }

    std::vector<std::string> Lines() const { return window.LineTexts(); }
    void ClearWindow() {
        window.events.clear();
        window.lines.clear();
        window.reports = 0;
    }
};

}  // namespace qst::test
