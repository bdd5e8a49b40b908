#pragma once

#include <string>

namespace qst::platform {

// The system's own description of an errno value, or an empty text when the system has
// none for it (0 or an unknown number).
std::string SystemErrorText(int errnum);

}  // namespace qst::platform
