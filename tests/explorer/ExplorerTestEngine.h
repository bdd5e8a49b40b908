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

// The options of the engine's typed entries as the explorer's commands hand them over, built
// by field name; what a test leaves out is as the settings have it by default: a writable copy
// asked about, CR LF line ends, the current time, copies ending read-only, no merge tool.
struct GetLatestFields {
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    bool makeWritable = false;
    Answer writableFile = Answer::ask;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
};
inline CGetLatestOptions GetLatestOptions(const GetLatestFields& fields) {
    CGetLatestOptions options;
    options.serverPaths = fields.serverPaths;
    options.localPaths = fields.localPaths;
    options.makeWritable = fields.makeWritable;
    options.writableFile = fields.writableFile;
    options.endOfLine = fields.endOfLine;
    options.fileTime = fields.fileTime;
    return options;
}
struct CheckInFields {
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    std::string comment;
    bool keepCheckedOut = false;
    Answer unchangedFile = Answer::ask;
    bool makeReadOnly = true;
    bool removeLocalCopy = false;
    EndOfLine endOfLine = EndOfLine::windows;
};
inline CCheckInOptions CheckInOptions(const CheckInFields& fields) {
    return CCheckInOptions{.serverPaths = fields.serverPaths,
                           .localPaths = fields.localPaths,
                           .comment = fields.comment,
                           .keepCheckedOut = fields.keepCheckedOut,
                           .unchangedFile = fields.unchangedFile,
                           .makeReadOnly = fields.makeReadOnly,
                           .removeLocalCopy = fields.removeLocalCopy,
                           .endOfLine = fields.endOfLine,
                           .fileTime = FileTimeMode::current,
                           .mergeTool = {},
                           .mergeToolArguments = {}};
}

// An operation's outcome read the way a request entry hands its own out: the status returned,
// the text and whether the user cancelled in the caller's variables.
inline int Outcome(const COperationResult& result, bool& cancelled, std::string& message) {
    cancelled = result.cancelled;
    message = result.message;
    return result.status;
}
inline int Outcome(const COperationResult& result, std::string& message) {
    message = result.message;
    return result.status;
}
// The items of the file records the server acted on (status 0), in order.
inline std::vector<std::string> DoneItems(const COperationResult& result) {
    std::vector<std::string> done;
    for (const COperationResultItem& item : result.files) {
        if (item.status == 0) {
            done.push_back(item.itemName);
        }
    }
    return done;
}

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
