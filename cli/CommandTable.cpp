/*
 * Answers which checks a command needs, which parameters it takes and which of those shut one
 * another out, all from constant tables built at start-up. FindCommand turns a typed name into a
 * table row, and the id in that row is the key to the accepted set, the first refused parameter
 * and the exclusion groups. Two tables are read by position, so their order must follow the enums
 * in the header. The pointers and references handed out lead into these tables and are not the
 * caller's to free.
 */
#include "cli/CommandTable.h"

#include <array>
#include <initializer_list>

#include "cli/TextHelpers.h"

namespace qst {
namespace {

// Read by position, so entry n must be the name of CmdParam value n: kParamRevision is 15, and the
// sixteenth string is "rev". A name inserted in the wrong place shifts the later ones and makes
// refusals name the wrong parameter. One string too many fails to compile, but one too few leaves
// an empty name at the end.
constexpr std::array<std::string_view, kParamCount> kParamNames = {
    "command",
    "nozip",
    "nodelta",
    "ptype",
    "server",
    "port",
    "pserver",
    "pport",
    "puser",
    "ppwd",
    "alias",
    "username",
    "pwd",
    "prj",
    "file",
    "rev",
    "verb",
    "comment",
    "workdir",
    "label",
    "r",
    "newname",
    "shareto",
    "branch",
    "permanent",
    "time",
    "eol",
    "writablehandle",
    "addhandle",
    "checkinhandle",
    "undocheckouthandle",
    "localhandle",
    "historydate",
    "keep",
    "tempdir",
    "zoneoff",
    "storelastrevision",
    "writable",
    "filetype",
    "del",
    "datetime",
    "user",
    "notreadonly",
    "windows",
    "unix",
    "mac",
    "cancel",
    "ask",
    "skip",
    "replace",
    "checkin",
    "undo",
    "leave",
    "delete",
    "auto",
    "text",
    "bin",
    "help",
    "includefilehistory",
};

// kCheckLogin covers the server check as well, so kCheckServer is not set in these three.
constexpr unsigned kLogin = kCheckLogin;
constexpr unsigned kLoginPrj = kCheckLogin | kCheckProject;
constexpr unsigned kLoginPrjFile = kCheckLogin | kCheckProject | kCheckFile;

// CommandInfo indexes this by enum value, so the rows must keep the order of CmdCommand, and a new
// command goes into both at the same place. The last column holds only what must be given; a
// parameter that is merely allowed belongs in OwnParameters.
const std::vector<CmdCommandInfo> kCommands = {
    {CmdCommand::about, "About", 0},
    {CmdCommand::getDatabases, "GetDatabases", kCheckServer},
    {CmdCommand::getProjectTree, "GetProjectTree", kLoginPrj},
    {CmdCommand::getFileList, "GetFileList", kLoginPrj},
    {CmdCommand::dir, "Dir", kLoginPrj},
    {CmdCommand::createProject, "CreateProject", kLoginPrj},
    {CmdCommand::addFolder, "AddFolder", kLoginPrj | kCheckWorkDir},
    {CmdCommand::addFile, "AddFile", kLoginPrjFile},
    {CmdCommand::getFile, "GetFile", kLoginPrjFile},
    {CmdCommand::getProject, "GetProject", kLoginPrj},
    {CmdCommand::checkOutProject, "CheckOutProject", kLoginPrj},
    {CmdCommand::checkOutFile, "CheckOutFile", kLoginPrjFile},
    {CmdCommand::checkInProject, "CheckInProject", kLoginPrj},
    {CmdCommand::checkInFile, "CheckInFile", kLoginPrjFile},
    {CmdCommand::undoCheckOutProject, "UndoCheckoutProject", kLoginPrj},
    {CmdCommand::undoCheckOutFile, "UndoCheckOutFile", kLoginPrjFile},
    {CmdCommand::getProjectHistory, "GetProjectHistory", kLoginPrj},
    {CmdCommand::getFileHistory, "GetFileHistory", kLoginPrjFile},
    {CmdCommand::shareFile, "ShareFile", kLoginPrjFile | kCheckShareTo},
    {CmdCommand::shareProject, "ShareProject", kLoginPrj | kCheckShareTo},
    {CmdCommand::branchFile, "BranchFile", kLoginPrjFile},
    {CmdCommand::addLabel, "AddLabel", kLoginPrj},
    {CmdCommand::deleteItem, "Delete", kLoginPrj},
    {CmdCommand::rename, "Rename", kLoginPrj | kCheckNewName},
    {CmdCommand::getFileInfo, "GetFileInfo", kLoginPrjFile},
    {CmdCommand::interactive, "Interactive", kLogin},
};

// Naming an index twice does no harm. bitset::set throws for an index outside the table, and a
// negative one turns into a huge size_t and throws as well.
CmdParamSet MakeSet(std::initializer_list<int> params) {
    CmdParamSet set;
    for (const int param : params) {
        set.set(static_cast<std::size_t>(param));
    }
    return set;
}

// Every command but About takes these; -cmdfile has no entry in the table.
const CmdParamSet kCommonParams = MakeSet(
    {kParamNoZip, kParamNoDelta, kParamProxyType, kParamServer, kParamPort, kParamProxyServer,
     kParamProxyPort, kParamProxyUser, kParamProxyPassword, kParamUserName, kParamPassword,
     kParamVerbose, kParamTempDir, kParamZoneOffset, kParamHelp});

// -del sets the flags of both "del" and "delete", so a command taking it takes both.
CmdParamSet OwnParameters(CmdCommand id) {
    const CmdParamSet withEol = MakeSet({kParamWindows, kParamUnix, kParamMac});
    switch (id) {
        case CmdCommand::about:
        case CmdCommand::getDatabases:
        case CmdCommand::interactive:
            // None of their own, yet the three end up different: AcceptedParameters gives About
            // nothing at all, GetDatabases the common set, and Interactive the common set plus
            // -alias.
            return {};
        case CmdCommand::getProjectTree:
        case CmdCommand::getFileList:
            return MakeSet({kParamProject});
        case CmdCommand::getFileInfo:
            return MakeSet({kParamProject, kParamFile});
        case CmdCommand::dir:
            return MakeSet({kParamProject, kParamRecursive});
        case CmdCommand::createProject:
            return MakeSet({kParamProject, kParamComment});
        case CmdCommand::addFolder:
            return withEol | MakeSet({kParamProject, kParamComment, kParamWorkDir, kParamRecursive,
                                      kParamNotReadOnly, kParamAuto, kParamText, kParamBin});
        case CmdCommand::addFile:
            return withEol | MakeSet({kParamProject, kParamFile, kParamComment, kParamWorkDir,
                                      kParamNotReadOnly, kParamAuto, kParamText, kParamBin});
        case CmdCommand::getFile:
            return withEol |
                   MakeSet({kParamProject, kParamFile, kParamRevision, kParamLabel, kParamWorkDir,
                            kParamTime, kParamWritable, kParamAsk, kParamSkip, kParamReplace});
        case CmdCommand::getProject:
            return withEol | MakeSet({kParamProject, kParamRevision, kParamLabel, kParamDateTime,
                                      kParamWorkDir, kParamRecursive, kParamTime, kParamWritable,
                                      kParamAsk, kParamSkip, kParamReplace});
        case CmdCommand::checkOutProject:
            // In check-out, check-in and undo, the project and file forms differ in one entry: -r
            // for a project, -file for a single file. A change to one form needs a look at its
            // twin.
            return withEol | MakeSet({kParamProject, kParamComment, kParamWorkDir, kParamRecursive,
                                      kParamTime, kParamAsk, kParamSkip, kParamReplace});
        case CmdCommand::checkOutFile:
            return withEol | MakeSet({kParamProject, kParamFile, kParamComment, kParamWorkDir,
                                      kParamTime, kParamAsk, kParamSkip, kParamReplace});
        case CmdCommand::checkInProject:
            return withEol | MakeSet({kParamProject, kParamComment, kParamWorkDir, kParamRecursive,
                                      kParamKeep, kParamNotReadOnly, kParamAsk, kParamCheckIn,
                                      kParamUndo, kParamDel, kParamDelete});
        case CmdCommand::checkInFile:
            return withEol | MakeSet({kParamProject, kParamFile, kParamComment, kParamWorkDir,
                                      kParamKeep, kParamNotReadOnly, kParamAsk, kParamCheckIn,
                                      kParamUndo, kParamDel, kParamDelete});
        case CmdCommand::undoCheckOutProject:
            return withEol | MakeSet({kParamProject, kParamWorkDir, kParamRecursive, kParamTime,
                                      kParamNotReadOnly, kParamReplace, kParamLeave, kParamDel,
                                      kParamDelete});
        case CmdCommand::undoCheckOutFile:
            return withEol |
                   MakeSet({kParamProject, kParamFile, kParamWorkDir, kParamTime, kParamNotReadOnly,
                            kParamReplace, kParamLeave, kParamDel, kParamDelete});
        case CmdCommand::getProjectHistory:
            return MakeSet({kParamProject, kParamRecursive, kParamDateTime, kParamUser,
                            kParamIncludeFileHistory});
        case CmdCommand::getFileHistory:
            return MakeSet({kParamProject, kParamFile, kParamDateTime, kParamUser});
        case CmdCommand::shareFile:
            return MakeSet({kParamProject, kParamFile, kParamComment, kParamShareTo, kParamBranch});
        case CmdCommand::shareProject:
            return MakeSet(
                {kParamProject, kParamComment, kParamRecursive, kParamShareTo, kParamBranch});
        case CmdCommand::branchFile:
            return MakeSet({kParamProject, kParamFile, kParamComment});
        case CmdCommand::addLabel:
            // AddLabel, Delete and Rename accept -file but do not have it among their checks, so
            // it may be left out, while -prj may not.
            return MakeSet({kParamProject, kParamFile, kParamComment, kParamLabel});
        case CmdCommand::deleteItem:
            return MakeSet({kParamProject, kParamFile, kParamPermanent});
        case CmdCommand::rename:
            return MakeSet({kParamProject, kParamFile, kParamNewName});
    }
    // Reached only by a value without a case. A command added to the enum but not to this switch
    // would be left with the common parameters and -alias.
    return {};
}

const CmdExclusionGroup kEolGroup{{kParamWindows, kParamUnix, kParamMac},
                                  "You can only input one parameter in -windows, -unix, -mac!\n"};
const CmdExclusionGroup kWritableGroup{
    {kParamAsk, kParamReplace, kParamSkip},
    "You can only input one parameter in -ask, -replace, -skip!\n"};
const CmdExclusionGroup kRevLabelGroup{{kParamRevision, kParamLabel},
                                       "You can only input one parameter in -rev, -label!\n"};
// Contains the pair of kRevLabelGroup, so GetProject need not check that group too: -rev with
// -label is caught here, and so is -datetime with either.
const CmdExclusionGroup kDateRevLabelGroup{
    {kParamDateTime, kParamRevision, kParamLabel},
    "You can only input one parameter in -datetime, -rev, -label!\n"};
const CmdExclusionGroup kUnchangedGroup{
    {kParamAsk, kParamUndo, kParamCheckIn},
    "You can only input one parameter in -ask, -undo, -checkin!\n"};
// kParamDel alone stands for -del here. Since -del sets the flags of both del and delete, a group
// listing the two would take a lone -del for two parameters.
const CmdExclusionGroup kKeepDelGroup{{kParamKeep, kParamDel},
                                      "You can only input one parameter in -keep, -del!\n"};
const CmdExclusionGroup kLocalFileGroup{
    {kParamLeave, kParamReplace, kParamDel},
    "You can only input one parameter in -leave, -replace, -delete!\n"};
const CmdExclusionGroup kFileTypeGroup{{kParamAuto, kParamText, kParamBin},
                                       "You can only input one parameter in -auto, -text, -bin!\n"};

constexpr std::string_view kCommandListHeader = "QST for VSS command:\n";

// What a script reads from the exit status; at the prompt, that of the last command.
constexpr std::string_view kExitStatusText =
    "\nExit status: 0 when the command did all its work; 2 when it did its work, on the server\n"
    "and in the working folder, but could not save the local cache file afterwards; 1 when\n"
    "it failed or was cancelled, wholly or for some items (its messages say which).\n";

// The program's list; the prompt's list swaps Dir and Delete.
constexpr std::array<std::string_view, kCommandCount> kListedCommands = {
    "About",
    "AddFile",
    "AddFolder",
    "AddLabel",
    "BranchFile",
    "CheckInFile",
    "CheckInProject",
    "CheckOutFile",
    "CheckOutProject",
    "CreateProject",
    "Delete",
    "Dir",
    "GetDatabases",
    "GetFile",
    "GetFileHistory",
    "GetFileInfo",
    "GetFileList",
    "GetProject",
    "GetProjectHistory",
    "GetProjectTree",
    "Interactive",
    "Rename",
    "ShareFile",
    "ShareProject",
    "UndoCheckOutFile",
    "UndoCheckOutProject",
};

}  // namespace

// An index outside the table gives an empty view instead of a read past the array; this includes
// the -1 with which FirstRefusedParameter reports that nothing was refused.
std::string_view ParamTableName(int index) {
    if (index < 0 || index >= kParamCount) {
        return {};
    }
    return kParamNames[static_cast<std::size_t>(index)];
}

const std::vector<CmdCommandInfo>& CommandTable() {
    return kCommands;
}

// Compares whole names from the top of the table, so "getfile" finds GetFile while "getfil" gives
// null, which the caller must test for.
const CmdCommandInfo* FindCommand(std::string_view name) {
    for (const CmdCommandInfo& info : kCommands) {
        if (EqualsNoCase(info.name, name)) {
            return &info;
        }
    }
    return nullptr;
}

// Takes the id as the row number, with no search and no range check: getFile is 8 and its row is
// the ninth. This holds only while the rows and the enum share one order, so pass nothing but real
// enumerators.
const CmdCommandInfo& CommandInfo(CmdCommand id) {
    return kCommands[static_cast<std::size_t>(id)];
}

// About returns before the common set is added, so whatever is given with it counts as refused.
// -alias is added here and not in the common set because GetDatabases does not take it: that
// command needs only the server check, not a login.
CmdParamSet AcceptedParameters(CmdCommand id) {
    if (id == CmdCommand::about) {
        return {};
    }
    CmdParamSet accepted = kCommonParams | OwnParameters(id);
    if (id != CmdCommand::getDatabases) {
        accepted.set(kParamAlias);
    }
    return accepted;
}

// Masks the given flags with the complement of the accepted set and scans upward, so of several
// refused parameters the lowest index is reported. With -del given to GetFile, del (39) and delete
// (53) are both refused and 39 is returned, which gives the name as the user typed it.
int FirstRefusedParameter(CmdCommand id, const CmdParamSet& given) {
    const CmdParamSet refused = given & ~AcceptedParameters(id);
    for (int index = 0; index < kParamCount; ++index) {
        if (refused.test(static_cast<std::size_t>(index))) {
            return index;
        }
    }
    return -1;
}

// Each command gets only groups whose parameters it accepts; one it does not take is left to
// FirstRefusedParameter. Commands not named here get an empty list, so a new one with exclusive
// parameters needs its own case.
std::vector<const CmdExclusionGroup*> ExclusionGroups(CmdCommand id) {
    switch (id) {
        case CmdCommand::getFile:
            return {&kEolGroup, &kWritableGroup, &kRevLabelGroup};
        case CmdCommand::getProject:
            return {&kEolGroup, &kWritableGroup, &kDateRevLabelGroup};
        case CmdCommand::checkOutProject:
        case CmdCommand::checkOutFile:
            return {&kEolGroup, &kWritableGroup};
        case CmdCommand::checkInProject:
        case CmdCommand::checkInFile:
            return {&kEolGroup, &kUnchangedGroup, &kKeepDelGroup};
        case CmdCommand::undoCheckOutProject:
        case CmdCommand::undoCheckOutFile:
            return {&kEolGroup, &kLocalFileGroup};
        case CmdCommand::addFolder:
        case CmdCommand::addFile:
            return {&kEolGroup, &kFileTypeGroup};
        default:
            return {};
    }
}

// The names come from kListedCommands, not from the command table, so a new command has to be
// added to both. A name missing from that array would print as a blank line, since its size is
// fixed by kCommandCount.
std::string CommandListText() {
    std::string text(kCommandListHeader);
    for (const std::string_view name : kListedCommands) {
        text.append(name).append("\n");
    }
    text.append(kExitStatusText);
    return text;
}

std::string InteractiveCommandListText() {
    // A carriage return first, so the list starts at the left edge whatever the prompt
    // left on the line.
    std::string text = "\r";
    text.append(kCommandListHeader);
    for (const std::string_view name : kListedCommands) {
        // Swapping while printing lets both lists share one array: where it has Delete and then
        // Dir, the prompt shows Dir and then Delete. The comparison is exact, so the spelling must
        // match the array's.
        std::string_view listed = name;
        if (name == "Delete") {
            listed = "Dir";
        } else if (name == "Dir") {
            listed = "Delete";
        }
        text.append(listed).append("\n");
    }
    text.append("\n");
    return text;
}

}  // namespace qst
