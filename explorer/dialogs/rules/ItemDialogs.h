#pragma once

// The rules of the explorer's item dialogs, apart from their windows: the captions and
// labels of Add File's comment and Add Folder, the name checks and new paths of Create
// Project and Rename, Delete's quoted item text and the paths parsed back from it, Label's
// caption and the order in which Branch stops.

#include <functional>
#include <string>
#include <vector>

namespace qst {

// ---- Add File comment and Add Folder ------------------------------------------------------

inline constexpr int kAddCommentMaxLength = 4096;
// The file-type choice: 0 auto-detect, 1 binary, 2 text.
inline constexpr const char* kFileTypeChoices[] = {"Auto-detect", "Binary", "Text"};

// "Add File <name>" for one file, else "Add Files".
std::string AddFileCommentCaption(const std::string& fileName, bool singleFile);
// "Co&mment\t<first server path>".
std::string AddFileCommentLabel(const std::string& firstServerPath);

// What Add Folder shows for a local folder going below a project: its caption, its comment
// label and the project the folder becomes.
struct AddFolderTexts {
    std::string caption;
    std::string label;
    std::string targetProject;
};
AddFolderTexts AddFolderTextsFor(const std::string& folder, const std::string& project,
                                 bool plainCaption);

// ---- Create Project and Rename ------------------------------------------------------------

inline constexpr int kItemNameMaxLength = 255;
// Server paths this long or longer are refused.
inline constexpr std::size_t kServerPathLimit = 259;

// parent/name ("$/" takes no second "/").
std::string ChildServerPath(const std::string& parent, const std::string& name);
bool IsServerPathTooLong(const std::string& path);
std::string CreateProjectTooLongText(const std::string& path);
std::string RenameTooLongText(const std::string& path);

// The check of a new file name (a sub-project's too, in the file list). The name is trimmed
// of blanks first. True with "Completed"; false with the reason.
bool CheckNewFileName(const std::string& name, std::string& message);

// "Rename  " (two blanks) and the starting name.
std::string RenameCaption(const std::string& name);

// ---- Delete ------------------------------------------------------------------------------

inline constexpr char kDestroyQuestion[] =
    "Destroy can not be undone; information will be lost permanently! \nContinue anyway?";
inline constexpr char kDeleteQuestion[] = "Delete all specified items?";

// Each name in double quotes, one blank between them.
std::string DeleteItemText(const std::vector<std::string>& names);
// The full paths below base (the current project) of the names in a quoted item text.
// Quotes are what separates names: a name runs from the character after the opening
// quote to the next quote.
std::vector<std::string> ParseDeleteItemText(const std::string& text, const std::string& base);
// Whether a typed project path can be deleted: "$/" and at least one more character.
bool IsDeletableProjectText(const std::string& trimmedText);

// ---- Label and Branch -------------------------------------------------------------------

inline constexpr int kLabelMaxLength = 31;

// "Label <project>", "Label <project/name>" or "Label Multiple".
std::string LabelCaption(const std::string& project, const std::vector<std::string>& names);

// Branches the paths in order until one fails or the user cancelled; true when every path
// was branched and nothing was cancelled.
using BranchOne = std::function<int(const std::string& path, bool& cancelled)>;
bool BranchInOrder(const std::vector<std::string>& paths, const BranchOne& branch);

}  // namespace qst

namespace qst {

// ---- Set Working Folder -------------------------------------------------------------------

inline constexpr std::size_t kWorkingFolderNameLimit = 260;

// The checks of a working folder's name on OK. Local paths are POSIX paths: a full path
// begins with "/", anything else is a name below the folder selected in the tree. The root
// "/" is stored as it is; other paths lose their trailing "/". There are no drives and no
// network shares here, so "//" inside a path is refused instead of the doubled backslash,
// and a colon is an ordinary character.
struct WorkingFolderCheck {
    // True: store path (empty clears the working folder). False: show message, unless it is
    // empty (the user declined to create the folder).
    bool accepted = false;
    std::string path;
    std::string message;
};
// askCreate asks whether to create a missing folder (Yes: true). The disk is only read,
// except for the folder the user agreed to create; the process's current folder is never
// changed (the folder is probed with access and opendir).
WorkingFolderCheck CheckWorkingFolderName(const std::string& name, const std::string& folder,
                                          const std::function<bool(const std::string&)>& askCreate);
// "Invalid folder name <name>" for a New Folder name with \ / : * ? " < > |; none when good.
std::string CheckNewFolderName(const std::string& name);

}  // namespace qst
