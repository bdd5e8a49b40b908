#pragma once

// The few windows the explorer's engine shows from inside an operation: the question
// whether to delete a local copy after its server file was deleted and the message that
// tells whether two binary versions are identical (both message boxes), and the File
// Difference dialog for a text file whose local copy the user may still choose. The front
// end shows them as its message boxes (captioned kExplorerCaption) and its dialog, each
// modal over the main window; tests answer it from a script. Called on the thread that runs
// the entry: the explorer's controller implements it by carrying each call to the window's
// thread, where the main window shows it, and blocks on the answer. The engine depends on
// this port; the windows that show its calls never see the engine.

#include <string>

#include "client/foundation/MessageBoxPrompt.h"

namespace qst {

inline constexpr char kExplorerCaption[] = "Orvanta Quillstone for VSS";

class IExplorerEngineWindows : public IMessageBoxPrompt {
public:
    // The File Difference dialog, filled with the server file, the version (0 the latest)
    // and the local copy (empty for the user to choose); the dialog starts the difference
    // display itself (ShowDifferencesWithVersion) and closes when the user is done.
    virtual void ShowFileDifferenceDialog(const std::string& serverPath,
                                          const std::string& localFile, int version) = 0;
};

}  // namespace qst
