#pragma once

// The few windows the explorer's engine shows from inside an operation: the question
// whether to delete a local copy after its server file was deleted, the message that tells
// whether two binary versions are identical, and the File Difference dialog for a text file
// whose local copy the user may still choose. The front end implements it with its message
// boxes (captioned kExplorerCaption) and its dialog, each modal over the main window; tests
// answer it from a script. Called on the thread that runs the entry: a front end with
// windows carries each call to its own thread and blocks on the answer.

#include <string>

namespace qst {

inline constexpr char kExplorerCaption[] = "Orvanta Quillstone for VSS";

class IExplorerEngineWindows {
public:
    virtual ~IExplorerEngineWindows() = default;

    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // A message with the information icon and an OK button.
    virtual void ShowInformation(const std::string& text) = 0;
    // The File Difference dialog, filled with the server file, the version (0 the latest)
    // and the local copy (empty for the user to choose); the dialog starts the difference
    // display itself (ShowDifferencesWithVersion) and closes when the user is done.
    virtual void ShowFileDifferenceDialog(const std::string& serverPath,
                                          const std::string& localFile, int version) = 0;
};

}  // namespace qst
