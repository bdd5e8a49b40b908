#pragma once

// Routines that the explorer's views and dialogs share: the project-name check, the
// display texts of check-out users, filling the file list from the project-tree cache
// (through IFileListView), starting the viewer on a file, matching file-type filters and
// exporting a list to a text file. The status texts of files are GetFileStatusName of the
// file records.

#include <string>
#include <vector>

#include "client/foundation/FileListView.h"
#include "client/foundation/ProjectTreeCache.h"
#include "platform/Process.h"

namespace qst {

inline constexpr char kTextInvalidProjectName[] = "Invalid project name: ";
inline constexpr char kTextInvalidCharacter[] = "Invalid character:$ % \\ / : ; * ? \" < > |";
inline constexpr char kTextNoViewer[] =
    "No viewer program is set. Choose one in the options under External Programs.";
// The placeholder of the viewer's argument template.
inline constexpr char kViewerFilePlaceholder[] = "%FILE%";

class CClientUiTools {
public:
    // True with "Completed" for a name a project may have once trimmed of blanks. False
    // with the reason for an empty name, a name of dots only ("." and ".." included, which
    // would name the folder itself or its parent in a working folder), a control
    // character, or one of \ / : ; * ? " < > | % $.
    static bool IsValidProjectName(const std::string& name, std::string& message);

    // The users column of a file: empty for none; one user as given, or as the logged-in
    // user's name when it is that user; several as the logged-in user's name, when among
    // them, or else the last name, followed by "...". Names compare without regard to
    // ASCII case.
    static std::string FormatCheckedOutUsers(const std::string& users,
                                             const std::string& loggedInUser);

    // True when a count of days typed into a field is out of range: the text's leading
    // number (0 when it has none) is 0 or less, or more than 364.
    static bool IsInvalidDayCount(const std::string& text);

    // The folder a folder browser starts in: empty for a path of 260 characters or more,
    // else trimmed of blanks and, unless it is the root, of trailing "/".
    static std::string BrowseStartFolder(const std::string& folder);

    // This computer's name as other clients see it in check-out folders: the host name
    // without its domain, at most 15 characters.
    static std::string GetLocalComputerName();

    // Refills the list with the cached items of the cache's current project (items
    // brought up to date by the list first), then sorts by the list's sort column and
    // direction, restores the selection and redraws. The server version is the listing's,
    // whatever the local copy's state; the folder column is the check-out folder, with the
    // computer in brackets in front when it is not this one.
    static void PopulateFileList(CProjectTreeCache& cache, IFileListView& list,
                                 const std::string& loggedInUser, const std::string& localComputer);
    // Rewrites the given rows from the cached item named in their first column; a row
    // whose file is no longer cached is left as it is.
    static void PopulateFileListItems(CProjectTreeCache& cache, IFileListView& list,
                                      const std::vector<int>& rows, const std::string& loggedInUser,
                                      const std::string& localComputer);

    // Starts the viewer program on a file, never through a shell. The arguments are the
    // template's words with "%FILE%" replaced by the path inside its word (the path stays
    // one argument whatever it holds), or the path alone for a blank template. Without a
    // program nothing is started: a fetched file is never run or handed to whatever the
    // desktop would do with it. 1 with "Completed" when the program started; 0 with
    // kTextNoViewer or the system's reason.
    [[nodiscard]] static int LaunchViewer(const std::string& filePath, const std::string& program,
                                          const std::string& argumentTemplate,
                                          platform::IProcessLauncher& launcher,
                                          std::string& message);

    // True when the file name matches one of the patterns of a filter text such as
    // "Sources (*.cpp;*.h)" or a bare pattern list "*.cpp;*.h".
    static bool MatchFileTypeFilter(const std::string& fileName, const std::string& filter);
    // "*" matches every name; otherwise the pattern must equal the name's extension (after
    // its last dot, not counting a leading dot) without regard to ASCII case.
    static bool MatchFileExtension(const std::string& pattern, const std::string& fileName);

    // Writes every row, each column's text followed by a tab, lines ending in CR LF, to
    // the file (by temporary file and rename). True with "Completed", or false with the
    // system's reason.
    [[nodiscard]] static bool ExportListCtrlToFile(const IFileListView& list,
                                                   const std::string& path, std::string& message);
};

}  // namespace qst
