#pragma once

// File-layer errors: the texts of codes 101-115, the mapping of system error numbers to
// them, and the routines that throw CQSTException with a text and a code.
//
// System error numbers are errno values. Each maps to the file-layer code of its
// counterpart in the error table the file layer was designed around; a number without
// a file-layer code maps to 1, and the throw helpers then show the system's own text.

#include <optional>
#include <string>
#include <string_view>

namespace qst {

using OptionalPath = std::optional<std::string_view>;

// File-layer code (0, 1 or 101-113) of a system error number. Never 114 or 115:
// those two are only raised directly.
int MapWin32ErrorToFileError(int systemError);

// Text of a file-layer code; "General error" for any code without one (0 and 1 included).
const char* GetInternalErrorText(int code);

// The system's text for an error number, followed by " File: " and the path when one is
// given; "General error" alone when the number is 0 or the system has no text for it.
std::string FormatSystemErrorText(int systemError, OptionalPath path = std::nullopt);

// Throws CQSTException(code text [+ " File: " path], code); code 0 returns.
void ThrowFileError(int code, OptionalPath path = std::nullopt);

// Throws CQSTException(FormatSystemErrorText(systemError, path), 1).
[[noreturn]] void ThrowSystemErrorText(int systemError, OptionalPath path = std::nullopt);

// Maps the error: 0 returns, 1 throws the system's own text, any other code as ThrowFileError.
void ThrowWin32FileError(int systemError, OptionalPath path = std::nullopt);

// Makes an existing file writable by its owner. `existed` tells whether the file was
// there; a missing file is no error. A failed change throws 104 with the path.
void ClearReadOnlyIfExists(const std::string& path, bool& existed);
void ClearReadOnlyAttribute(const std::string& path);

}  // namespace qst
