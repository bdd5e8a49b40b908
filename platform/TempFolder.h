#pragma once

// The process's private folder for temporary files: made once with mkdtemp (mode 0700)
// inside the configured temp folder, else $XDG_RUNTIME_DIR, else /tmp, and removed with
// whatever is left in it when the process exits normally.

#include <string>

namespace qst::platform {

// Where the private folder is made; call before the first ProcessTempFolder. An empty or
// unusable folder falls back to the defaults.
void SetConfiguredTempFolder(const std::string& folder);

// The private folder's path; empty when none could be made.
std::string ProcessTempFolder();

}  // namespace qst::platform
