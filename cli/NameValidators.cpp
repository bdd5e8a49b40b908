/*
 * Checks what the user typed and answers 1 or 0, with a text for the user in the second argument,
 * which is written on refusal alone. The three server-side checks judge a trimmed copy and leave
 * the caller's string as it was, so after a pass the caller still has to trim it.
 * NormalizeLocalFolder differs: on success it rewrites its argument, and it does not trim.
 */
#include "cli/NameValidators.h"

#include <string_view>
#include <utility>

#include "cli/TextHelpers.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

constexpr std::string_view kForbiddenInProjectPath = "\\/:;*?<>|%$\"";
constexpr std::string_view kForbiddenInName = "\\/:;*?<>|\"";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Ends with "." but not with "..": such names lose their dot on some file systems and
// name something else there.
bool EndsWithSingleDot(std::string_view text) {
    if (text.empty() || text.back() != '.') {
        return false;
    }
    // "a." and a lone "." count; "a.." does not.
    return text.size() < 2 || text[text.size() - 2] != '.';
}

bool HoldsControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters below 0x20 without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

bool IsValidPathElement(std::string_view element) {
    if (element.empty()) {
        return true;
    }
    return element.front() != '.' && !EndsWithSingleDot(element) &&
           element.find_first_of(kForbiddenInProjectPath) == std::string_view::npos;
}

}  // namespace

int ValidateProjectPath(const std::string& path, std::string& message) {
    const std::string trimmed = TrimText(path);
    bool valid =
        trimmed.size() >= 2 && StartsWith(trimmed, "$/") && trimmed.find("//") == std::string::npos;
    if (valid) {
        // The added "/" closes the last element, so the loop needs no tail case: "$/a/b" gives
        // "a/b/" and the elements "a" and "b"; "$/" gives "/" and one empty element, which passes.
        const std::string rest = trimmed.substr(2) + "/";
        std::size_t start = 0;
        for (std::size_t slash = rest.find('/'); slash != std::string::npos && valid;
             slash = rest.find('/', start)) {
            valid = IsValidPathElement(std::string_view(rest).substr(start, slash - start));
            start = slash + 1;
        }
    }
    if (!valid) {
        message = kTextInvalidProjectNamePrefix + trimmed;
        return 0;
    }
    return 1;
}

int ValidateNewProjectName(const std::string& name, std::string& message) {
    const std::string trimmed = TrimText(name);
    if (trimmed.empty() || trimmed.front() == '$' || trimmed.front() == '.' ||
        EndsWithSingleDot(trimmed) ||
        trimmed.find_first_of(kForbiddenInName) != std::string::npos) {
        message = kTextInvalidProjectNamePrefix + trimmed;
        return 0;
    }
    return 1;
}

int ValidateFileName(const std::string& name, std::string& message) {
    const std::string trimmed = TrimText(name);
    // Control characters are refused before the branch that echoes the name, so its message
    // carries none.
    if (trimmed.empty() || trimmed == "." || HoldsControlCharacter(trimmed)) {
        message = kTextInvalidFileName;
        return 0;
    }
    // Unlike a project name, a file name may begin with one dot: ".profile" passes, "..profile"
    // does not.
    if (trimmed.front() == '$' || StartsWith(trimmed, "..") ||
        (trimmed.size() >= 2 && EndsWithSingleDot(trimmed))) {
        message = kTextInvalidFileNamePrefix + trimmed;
        return 0;
    }
    if (trimmed.find_first_of(kForbiddenInName) != std::string::npos) {
        message = kTextInvalidFileCharacter;
        return 0;
    }
    if (std::string refusal = platform::UnsendableNameText(trimmed); !refusal.empty()) {
        message = std::move(refusal);
        return 0;
    }
    return 1;
}

int NormalizeLocalFolder(std::string& folder, std::string& reason) {
    if (HoldsControlCharacter(folder)) {
        reason = "the path holds a control character";
        return 0;
    }
    const bool absolute = !folder.empty() && folder.front() == '/';
    std::string normalized = absolute ? "/" : "";
    std::size_t start = 0;
    // With "<=" an empty folder gets one pass with an empty step; start then becomes 1 and the
    // loop ends.
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) {
            end = folder.size();
        }
        const std::string_view step = std::string_view(folder).substr(start, end - start);
        if (step == "..") {
            reason = "a step of the path is \"..\"";
            return 0;
        }
        if (!step.empty() && step != ".") {
            // No second slash after the root: "/a//./b/" becomes "/a/b", and "./x" becomes "x".
            if (!normalized.empty() && normalized.back() != '/') {
                normalized += '/';
            }
            normalized += step;
        }
        start = end + 1;
    }
    // Assigned at the very end, so a refused folder keeps the caller's text.
    folder = normalized;
    return 1;
}

}  // namespace qst
