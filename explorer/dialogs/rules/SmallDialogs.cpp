/*
 * Builds the About title and checks the names typed for file groups and types. Both name checks
 * work on the trimmed text, but a blank name is held back only by IsAddFileNameOkEnabled: the loop
 * in CheckAddFileName finds no character to refuse in it.
 */
#include "explorer/dialogs/rules/SmallDialogs.h"

#include "client/foundation/TextNumbers.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string AboutTitleText() {
    return std::string(kProductCaption) + " " + kProductVersion;
}

bool IsAddFileNameOkEnabled(const std::string& text) {
    return !TrimBlanks(text).empty();
}

std::optional<std::string> CheckAddFileName(const std::string& text, const std::string& caption) {
    const bool groupMode = platform::EqualsNoCaseAscii(caption, kAddFileGroupCaption);
    for (const char c : TrimBlanks(text)) {
        // Blanks inside the name count, as only the outer ones are trimmed: "Web 2" passes as a
        // group but is refused as a type.
        if (IsAsciiLetterOrDigit(c) || (groupMode && c == ' ')) {
            continue;
        }
        return std::string(groupMode ? kGroupNameRefusedText : kTypeNameRefusedText);
    }
    return std::nullopt;
}

}  // namespace qst
