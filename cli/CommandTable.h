#pragma once

// What the console client knows about its commands and parameters, as data: the
// parameter-name table whose "given" flags the parser sets, the 26 commands in dispatch
// order with the checks that run before each driver, the parameters each command accepts,
// the groups of parameters that exclude one another, the help texts and the two command
// lists. The dispatcher and the drivers read these tables; nothing here prints.

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace qst {

// Indexes of the parameter-name table. Some entries ("command", "eol", the "...handle"
// entries, "historydate", "storelastrevision", "filetype", "cancel") are names only: no
// parameter sets them.
enum CmdParam : int {
    kParamCommand,
    kParamNoZip,
    kParamNoDelta,
    kParamProxyType,
    kParamServer,
    kParamPort,
    kParamProxyServer,
    kParamProxyPort,
    kParamProxyUser,
    kParamProxyPassword,
    kParamAlias,
    kParamUserName,
    kParamPassword,
    kParamProject,
    kParamFile,
    kParamRevision,
    kParamVerbose,
    kParamComment,
    kParamWorkDir,
    kParamLabel,
    kParamRecursive,
    kParamNewName,
    kParamShareTo,
    kParamBranch,
    kParamPermanent,
    kParamTime,
    kParamEol,
    kParamWritableHandle,
    kParamAddHandle,
    kParamCheckInHandle,
    kParamUndoCheckOutHandle,
    kParamLocalHandle,
    kParamHistoryDate,
    kParamKeep,
    kParamTempDir,
    kParamZoneOffset,
    kParamStoreLastRevision,
    kParamWritable,
    kParamFileType,
    kParamDel,
    kParamDateTime,
    kParamUser,
    kParamNotReadOnly,
    kParamWindows,
    kParamUnix,
    kParamMac,
    kParamCancel,
    kParamAsk,
    kParamSkip,
    kParamReplace,
    kParamCheckIn,
    kParamUndo,
    kParamLeave,
    kParamDelete,
    kParamAuto,
    kParamText,
    kParamBin,
    kParamHelp,
    kParamIncludeFileHistory,
    kParamCount
};

using CmdParamSet = std::bitset<kParamCount>;

// The name of a table entry, as refusals print it ("del" for -del).
std::string_view ParamTableName(int index);

// The commands in the dispatcher's order of comparison.
enum class CmdCommand {
    about,
    getDatabases,
    getProjectTree,
    getFileList,
    dir,
    createProject,
    addFolder,
    addFile,
    getFile,
    getProject,
    checkOutProject,
    checkOutFile,
    checkInProject,
    checkInFile,
    undoCheckOutProject,
    undoCheckOutFile,
    getProjectHistory,
    getFileHistory,
    shareFile,
    shareProject,
    branchFile,
    addLabel,
    deleteItem,
    rename,
    getFileInfo,
    interactive,
};
inline constexpr int kCommandCount = 26;

// The checks the dispatcher runs, in this order, before a command's driver.
enum CmdCheck : unsigned {
    kCheckServer = 1u << 0,   // server and proxy parameters complete
    kCheckLogin = 1u << 1,    // the server ones, then database alias and user name
    kCheckProject = 1u << 2,  // -prj given
    kCheckFile = 1u << 3,     // -file given
    kCheckWorkDir = 1u << 4,  // -workdir given (as the user typed it)
    kCheckShareTo = 1u << 5,  // -shareto given
    kCheckNewName = 1u << 6,  // -newname given
};

struct CmdCommandInfo {
    CmdCommand id;
    std::string_view name;  // as the dispatcher compares it, without regard to case
    unsigned checks;
};

// Every command, in dispatch order.
const std::vector<CmdCommandInfo>& CommandTable();
// The entry whose name matches without regard to case, or null.
const CmdCommandInfo* FindCommand(std::string_view name);
const CmdCommandInfo& CommandInfo(CmdCommand id);

// The parameters a command accepts: the common ones and its own. Those of the
// connection are among them; the dispatcher refuses them separately in interactive mode.
CmdParamSet AcceptedParameters(CmdCommand id);
// The first given parameter outside the accepted set, in table order, or -1.
int FirstRefusedParameter(CmdCommand id, const CmdParamSet& given);

// A group of parameters of which a command takes at most one.
struct CmdExclusionGroup {
    std::vector<int> params;
    std::string_view message;  // ends in a line end
};
// The groups a command checks, in the order it checks them.
std::vector<const CmdExclusionGroup*> ExclusionGroups(CmdCommand id);

// The help text of a command: the variant for the prompt or for one command per run.
// Empty for About, whose help flag the parser never sets.
std::string_view HelpText(CmdCommand id, bool interactive);

// The command list printed for "-h" or "-?" on the program's command line, and the one
// printed for "h" or "?" at the prompt.
std::string CommandListText();
std::string InteractiveCommandListText();

}  // namespace qst
