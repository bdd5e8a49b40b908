#pragma once

// The engine's modes and answers where they come in as ints from outside the plug-in
// engine: the hosts' C calls and option records, and the console's parameters (the settings
// file's are read by SettingModes.h). Each int becomes its enum here, by name, once at the edge;
// the engine's entries take only the enums. The codes are the enumerators' values.

#include <optional>

#include "client/engine/OperationTypes.h"
#include "client/engine/UndoCheckOutUnit.h"

namespace qst {

// The enumerator whose code this is; nothing for a code outside the enum, which the caller
// refuses or replaces by its own default.
inline std::optional<Answer> AnswerOfCode(int code) {
    if (code < static_cast<int>(Answer::cancel) || code > static_cast<int>(Answer::merge)) {
        return std::nullopt;
    }
    return static_cast<Answer>(code);
}
// An answer that presets a question (ask, yes, no, merge); a cancel presets none.
inline std::optional<Answer> PresetAnswerOfCode(int code) {
    const std::optional<Answer> answer = AnswerOfCode(code);
    if (answer == Answer::cancel) {
        return std::nullopt;
    }
    return answer;
}
inline std::optional<EndOfLine> EndOfLineOfCode(int code) {
    if (code < static_cast<int>(EndOfLine::mac) || code > static_cast<int>(EndOfLine::windows)) {
        return std::nullopt;
    }
    return static_cast<EndOfLine>(code);
}
inline std::optional<FileTimeMode> FileTimeModeOfCode(int code) {
    if (code < static_cast<int>(FileTimeMode::current) ||
        code > static_cast<int>(FileTimeMode::checkIn)) {
        return std::nullopt;
    }
    return static_cast<FileTimeMode>(code);
}
inline std::optional<UndoLocalCopy> UndoLocalCopyOfCode(int code) {
    if (code < static_cast<int>(UndoLocalCopy::leave) ||
        code > static_cast<int>(UndoLocalCopy::remove)) {
        return std::nullopt;
    }
    return static_cast<UndoLocalCopy>(code);
}

// The code of an answer where one goes out as a number (the test hosts' event record).
inline int CodeOf(Answer answer) {
    return static_cast<int>(answer);
}

}  // namespace qst
