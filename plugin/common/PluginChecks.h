#pragma once

// Folder, temp-folder and project-name checks of the clients without an explorer window,
// and the install paths they read from the machine-wide store.
//
// These are the plug-in clients' own forms, called by those names: they create any folder
// path they are given (a root included), fall back to their own temp folder without
// clearing the configured one, and judge project names that an IDE proposes by their dots
// as well as by their characters.

#include <string>

namespace qst {

class IMessageBoxPrompt;

// Name of the folder made and removed again to see whether a temp folder is writable.
inline constexpr char kPluginTempProbeFolderName[] =
    "temp20041025123456789987654123~~~~~~~qstquillstone~~~";

inline constexpr char kTextInvalidSccProjectName[] = "Invalid project name: ";
inline constexpr char kTextInvalidProjectCharacter[] =
    "Invalid character:% $ \\ / : ; * ? \" < > |";

// Machine-wide install paths: values of this key in the local machine's store.
inline constexpr char kInstallPathKey[] = "SOFTWARE\\Orvanta\\Quillstone for VSS\\Explorer";
inline constexpr char kExplorerInstallPathValue[] = "ExplorerInstallPath";
inline constexpr char kCacheServerInstallPathValue[] = "CacheServerInstallPath";
inline constexpr char kServerInstallPathValue[] = "ServerInstallPath";

// The text without the line breaks (CR, LF) at its end, as one line of output.
std::string WithoutLineEnd(std::string text);

// True when the path is a folder afterwards: missing folders are made with their parents;
// an existing folder, "/" included, is success.
[[nodiscard]] bool EnsureFolderPathAnyLength(const std::string& path);

// The user's application-data folder ($XDG_CONFIG_HOME, default ~/.config).
[[nodiscard]] bool GetAppDataPath(std::string& path);

// The plug-ins' fall-back temp folder:
// <application-data folder>/Orvanta/Orvanta Quillstone for VSS/temp.
std::string PluginFallbackTempFolder();
// Makes the fall-back temp folder when missing: it and the missing folders above it are
// private (0700), as everything the clients keep under the user's folders. True when it
// is a folder afterwards.
[[nodiscard]] bool EnsurePluginFallbackTempFolder(const std::string& folder);

// Chooses the temp folder at start. The configured "Temp Directory" is used when it is an
// absolute path that can be made, or an existing folder in which a probe folder can be
// made; otherwise the fall-back folder, made when missing. When a configured folder was
// given up, the prompt (when given) tells the user which folder is used instead; the
// setting itself is left as it is. False with an empty folder when not even the fall-back
// can be had.
[[nodiscard]] bool ValidateTempFolderAnyLength(std::string& folder, IMessageBoxPrompt* prompt);

// Judges a project name proposed for the server. Blanks around it are ignored. Refused:
// an empty name, one that begins with ".", one that ends with a single "." (two dots at the
// end pass), one holding a control character, all with "Invalid project name: " and the
// name; and one holding any of % $ \ / : ; * ? " < > | with kTextInvalidProjectCharacter.
// Otherwise the message is "Completed".
[[nodiscard]] bool ValidateSccProjectName(std::string name, std::string& message);

// The install paths; empty when the value cannot be read.
std::string ReadExplorerInstallPath();

// The file the plug-in library was loaded from; set once when it loads. Empty (the
// default) leaves only "ExplorerInstallPath" to find the explorer's programs by.
void SetPluginLibraryPath(std::string path);

// The absolute path of the loaded file that holds the address (a function of the library's
// own); empty when it cannot be told. The loader keeps the name the host passed to dlopen,
// which a relative one stops naming once the host changes its folder: a library asks this
// while it loads, before any call of the host's could have changed it.
std::string LoadedFileOf(const void* address);

// The path of one of the explorer's installed files (its program, Seamwright, the help
// file): in the folder "ExplorerInstallPath" names, else in "<prefix>/bin" beside the
// library's "<prefix>/lib" (where an install puts the programs when nothing wrote that
// value), else beside the library itself. Empty when none of them holds the file.
std::string FindExplorerInstallFile(const std::string& name);
std::string ReadCacheServerInstallPath();
std::string ReadServerInstallPath();

}  // namespace qst
