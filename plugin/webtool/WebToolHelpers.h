#pragma once

// The web-tool plug-in's own helpers: the explorer's install folder and the files in it,
// the help topics of the plug-in's dialogs, path trimming, folder checks, the temporary
// folder, the one load of the project-tree cache per process and the report file prompt.

#include <string>
#include <vector>

#include "plugin/common/DialogSupport.h"

namespace qst {

class CProjectTreeCache;

// The explorer program, the help file and Seamwright where the explorer is installed
// (FindExplorerInstallFile), each empty when the file is not there. Worked out afresh on
// every call.
struct CInstallPaths {
    std::string explorerProgram;
    std::string helpFile;
    std::string diffTool;
};
CInstallPaths GetInstallPaths();
std::string GetExplorerProgramPath();

// The help topic of a plug-in dialog (sub-kind only for Connect to Server: 0 without, 1
// with the proxy part); 101 for a dialog without one of its own.
int WebToolHelpTopic(unsigned dialogId, int subKind = 0);
// Opens the help file at the dialog's topic; returns the topic.
int ShowHelpTopic(HostWindow window, unsigned dialogId, int subKind = 0);

// The text without blanks, line breaks and "/" at either end.
std::string TrimBlanksAndSlashes(const std::string& text);

// 1 when the path exists; else 0 with "\"PATH\" REASON" in error (nothing for an empty
// path).
int CheckFolderExists(const std::string& path, std::string& error);
// Creates the missing folders of the path; 1 when it is a folder afterwards.
[[nodiscard]] int EnsureFolderPathByLevels(const std::string& path);
// The temporary folder: the configured one when it can be had, else the plug-ins' own,
// with a message box when the configured one was given up. 1 on success.
[[nodiscard]] int ValidateTempFolderByLevels(std::string& folder);

// Loads the project-tree cache file once per process. 0 when the file cannot be locked
// (its reason in status), and then the cache holds only "$/"; 1 otherwise.
[[nodiscard]] int LoadProjectTreeCacheOnce(CProjectTreeCache& cache, std::string& status);

// A file dialog for a report, its default name "QSTVReport.txt"; 1 with the chosen paths.
int PromptForReportFile(const std::string& filter, bool multiple, std::vector<std::string>& paths,
                        bool open, const std::string& defaultExtension);

}  // namespace qst
