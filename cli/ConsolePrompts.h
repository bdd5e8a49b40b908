#pragma once

// The questions an operation asks at the console: a text menu answered by a letter for a
// writable local file in the way and for an unchanged file at check-in, and a yes/no/cancel
// question followed by "apply to all" for an undo of a changed file.
//
// Answers are whitespace-delimited words compared without regard to case; a wrong answer
// asks again. When the console's input has ended no answer can come, so the question is
// answered "cancel" (for every later file too) instead of being asked for ever.
//
// Each returns the engine's answer: Answer::yes (replace, check in, yes), Answer::no (skip,
// do not check in, no) or Answer::cancel, and whether it holds for every later file. The
// console offers no merge.

#include <iosfwd>
#include <string>

#include "client/engine/OperationTypes.h"

namespace qst {

class IConsoleInputGuard;

struct CConsolePromptIo {
    std::istream& in;
    std::ostream& out;
    // Stops the cancel-key watcher's reading while the question reads; may be null.
    IConsoleInputGuard* guard = nullptr;
};

CPromptReply AskWritableFile(CConsolePromptIo io, const std::string& question);
CPromptReply AskUnchangedFile(CConsolePromptIo io, const std::string& question);
CPromptReply AskUndoChangedFile(CConsolePromptIo io, const std::string& question);

}  // namespace qst
