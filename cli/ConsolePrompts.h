#pragma once

// The questions an operation asks at the console: a text menu answered by a letter for a
// writable local file in the way and for an unchanged file at check-in, and a yes/no/cancel
// question followed by "apply to all" for an undo of a changed file.
//
// Answers are whitespace-delimited words compared without regard to case; a wrong answer
// asks again. When the console's input has ended no answer can come, so the question is
// answered "cancel" (for every later file too) instead of being asked for ever.
//
// Choices are the engine's codes: kAnswerYes (replace, check in, yes), kAnswerNo (skip,
// do not check in, no), kAnswerCancel. The console offers no merge.

#include <iosfwd>
#include <string>

namespace qst {

class IConsoleInputGuard;

struct CConsolePromptIo {
    std::istream& in;
    std::ostream& out;
    // Stops the cancel-key watcher's reading while the question reads; may be null.
    IConsoleInputGuard* guard = nullptr;
};

void AskWritableFile(CConsolePromptIo io, const std::string& question, int& choice,
                     int& applyToAll);
void AskUnchangedFile(CConsolePromptIo io, const std::string& question, int& choice,
                      int& applyToAll);
void AskUndoChangedFile(CConsolePromptIo io, const std::string& question, int& choice,
                        int& applyToAll);

}  // namespace qst
