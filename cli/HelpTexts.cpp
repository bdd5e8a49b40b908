// The help texts of the commands, one for the prompt and one for a command per run.
// They are printed exactly as they stand, odd spacing included, since scripts and users
// may compare them.

#include "cli/CommandTable.h"

namespace qst {
namespace {

// Pairs a command with its two finished help texts. Both texts are views of string literals, which
// last as long as the program, so an entry owns nothing and a view taken from it never dangles. A
// text built at run time, such as a temporary std::string, would break that. The parameter lists
// inside the texts are plain prose: Execute takes its checks from the flags of the command's
// CmdCommandInfo, not from here. A parameter that becomes required or is dropped therefore has to
// be changed in both places, or the help and the refusals will disagree.
struct HelpEntry {
    // The key that HelpText compares, and the only link between an entry and its command. It has
    // to be unique within the table: the search stops at the first match, so a second entry with
    // the same id would compile without complaint and its texts would never be shown.
    CmdCommand id;
    // Chosen when the caller says the prompt is running. Except for the entry of the interactive
    // command itself, these texts leave out the server, login and proxy parameters, because
    // Prepare refuses those once the connection of interactive mode exists. -zoneoff and -tempdir
    // may still be named here, since Prepare hands the zone offset and the temporary folder to the
    // drivers for each prompt command. A new text for the prompt should name no connection
    // parameter, or it would advise something that is answered with "Invalid parameter".
    std::string_view interactive;
    // Chosen for a command given on the program's own command line. Such a run has no connection
    // yet, so each of these texts lists the server parameters as required and the proxy parameters
    // as optional. The login parameters -username, -pwd and -alias are listed as well, except for
    // getDatabases, which asks for a server and port only.
    std::string_view oneCommand;
};

// The compiler joins adjacent literals with nothing between them, so a space or line end at a seam
// must stand inside one of the pieces. The comma between an entry's two texts matters for the same
// reason: without it both would merge into the prompt text and the other would silently become an
// empty view. Every text ends with its own line end, because Execute prints nothing after it. The
// order of entries has no effect on the result, and the array takes its size from the list, so a
// new command needs only a new entry.
constexpr HelpEntry kHelpTexts[] = {
    {CmdCommand::getDatabases, "Lists all databases accessible by the input server.\n",
     "Lists all databases accessible by the input server. \nRequired Params: -server, "
     "-port.\nOptional Params: -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::getProjectTree,
     "Gets the project tree rooted at the input project and outputs to standard out. This command "
     "returns the structure of the project in the VSS database. Please note that this command does "
     "not retrieve the files in the project.\nRequired Params: -prj.\n",
     "Gets the project tree rooted at the input project outputs to standard out. This command "
     "returns the structure of the project in the VSS database. Please note that this command does "
     "not retrieve the files in the project.\nRequired Params: -server, -port, -username, -pwd, "
     "-alias, -prj.\nOptional Params: -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::getFileList,
     "Gets a list of all files in the input project. This command outputs the name,version and "
     "check in date of each file to standard out.\nRequired Params: -prj.\nOptional Params: "
     "-zoneoff\n",
     "Gets a list of all files in the input project. This command outputs the name, version and "
     "check in date of each file to standard out.Required Params: -server, -port, -username, -pwd, "
     "-alias, -prj.\nOptional Params: -zoneoff, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::dir,
     "Shows all files and projects in an entire project.\nRequired Params: -prj.\nOptional Params: "
     "-r, -zoneoff.\n",
     "Shows all files and projects in an entire project.\nRequired Params: -server, -port, "
     "-username, -pwd, -alias, -prj.\nOptional Params: -zoneoff, -ptype, -pserver, -pport, -puser, "
     "-ppwd.\n"},
    {CmdCommand::createProject,
     "Creates an empty project in the VSS database whose full name is specified by the -prj "
     "parameter.\nRequired Params: -prj.\nOptional Params: -comment, -zoneoff.\n",
     "Creates an empty project in the VSS database whose full name is specified by the -prj "
     "parameter. \nRequired Params: -server, -port, -username, -pwd, -alias,-prj.\nOptional "
     "Params: -comment, -zoneoff, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::addFolder,
     "Adds an entire project to the database. The path to the project on the local machine is "
     "specified by the -workdir parameter.Specifying -r adds the entire project tree under the "
     "project, creating directories as necessary. \nRequired Params: -prj, -workdir,\nOptional "
     "Params: -comment, -r, -auto or -text or -bin, -windows or -unix or -mac, -zoneoff, "
     "-notreadonly, -tempdir.\n",
     "Adds an entire project to the database. The path to the project on the local machine is "
     "specified by the -workdir parameter. Specifying -r adds the entire project tree under the "
     "project, creating directories as necessary. \nRequired Params: -server, -port, -username, "
     "-pwd, -alias, -prj, -workdir.\nOptional Params: -comment, -r, -auto or -text or -bin, "
     "-windows or -unix or -mac, -zoneoff, -notreadonly, -tempdir, -ptype, -pserver, -pport, "
     "-puser, -ppwd.\n"},
    {CmdCommand::addFile,
     "Adds a file to a project. The path to the file on the local machine is specified\nby the "
     "-workdir parameter.\nRequired Params: -prj, -file, -workdir\nOptional Params: -comment, "
     "-auto or -text or -bin, -windows or -unix or -mac, -zoneoff, -notreadonly, -tempdir\n",
     "Adds a file to a project. The path to the file on the local machine is specified by the "
     "-workdir parameter.\nRequired Params: -server, -port, -username, -pwd, -alias, -prj, -file, "
     "-workdir\nOptional Params: -comment, -auto or -text or -bin, -windows or -unix or -mac, "
     "-zoneoff, -notreadonly, -tempdir, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::getFile,
     "Gets a file from the SourceSafe database. It will get the latest revision of a file unless "
     "the -rev parameter is used to specify a previous file version.And you can get file by -label "
     "parameter. Since the GetFile command does not check the file out, it sets the permission on "
     "the file to read-only. Please note that this operation overwrites a read-only copy a get put "
     "there; another file with the same name, writable or read-only, is left as it is unless "
     "-replace is specified (-ask asks).\nRequired Params: -prj, -file.\nOptional Params: "
     "-workdir, -rev "
     "or -label, -writable, -ask or -skip or -replace,-time, -windows or -unix or -mac, -zoneoff, "
     "-tempdir\n",
     "Gets a file from the SourceSafe database. It will get the latest revision of a file unless "
     "the -rev parameter is used to specify a previous file version.And you can get file by -label "
     "parameter. Since the GetFile command does not check the file out, it sets the permission on "
     "the file to read-only. Please note that this operation overwrites a read-only copy a get put "
     "there; another file with the same name, writable or read-only, is left as it is unless "
     "-replace is specified (-ask asks).\nRequired Params: -server, -port, -username, -pwd, "
     "-alias, -prj, "
     "-file.\nOptional Params: -workdir, -rev or -label, -writable, -ask or -skip or "
     "-replace,-time, -windows or -unix or -mac, -zoneoff, -tempdir, -ptype, -pserver, -pport, "
     "-puser, -ppwd.\n"},
    {CmdCommand::getProject,
     "Gets all of the files in a project.It will get the latest revision of the files in a project "
     "unless the -label or -datetime parameter is used to specify a previous version of a "
     "project.This operation overwrites the read-only copies a get put there; other files with the "
     "same name, writable or read-only, are left as they are unless -replace is specified (-ask "
     "asks, -skip leaves them). Specifying -r gets the entire project tree under the project, "
     "creating "
     "directories as necessary.\nRequired Params: -prj.\nOptional Params: -workdir, -datetime or "
     "-rev or -label -r, -writable, -time, -ask or -skip or -replace, -windows or -unix or -mac, "
     "-zoneoff, -tempdir.\n",
     "Gets all of the files in a project.It will get the latest revision of the files in a project "
     "unless the -label or -datetime parameter is used to specify a previous version of a "
     "project.This operation overwrites the read-only copies a get put there; other files with the "
     "same name, writable or read-only, are left as they are unless -replace is specified (-ask "
     "asks, -skip leaves them). Specifying -r gets the entire project tree under the project, "
     "creating "
     "directories as necessary.\nRequired Params: -server, -port, -username, -pwd, -alias, "
     "-prj.\nOptional Params: -workdir, -datetime or -rev or -label, -r, -writable, -time,-ask or "
     "-skip or -replace, -windows or -unix or -mac, -zoneoff, -tempdir, -ptype, -pserver, -pport, "
     "-puser, -ppwd.\n"},
    {CmdCommand::checkOutProject,
     "Checks out and locks an entire project. This command also makes the local files in the "
     "project writable. Specifying -r checks out the entire project tree under project, creating "
     "directories as necessary.\nRequired Params: -prj.\nOptional Params: -workdir, -r, -ask or "
     "-skip or -replace, -windows or -unix or -mac, -time, -comment, -zoneoff, -tempdir\n",
     "Checks out and locks an entire project. This command also makes the local files in the "
     "project writable. Specifying -r checks out the entire project tree under project, creating "
     "directories as necessary.\nRequired Params: -server, -port, -username, -pwd, -alias, "
     "-prj.\nOptional Params: -workdir, -r, -ask or -skip or -replace, -windows or -unix or -mac, "
     "-time, -comment, -zoneoff, -tempdir, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::checkOutFile,
     "Checks out and locks a file. This command also makes the local file writable.\nRequired "
     "Params: -prj, -file.\nOptional Params: -workdir, -ask or -skip or -replace, -windows or "
     "-unix or -mac, -time, -comment, -zoneoff, -tempdir.\n",
     "Checks out and locks a file. This command also makes the local file writable.\nRequired "
     "Params: -server, -port, -username, -pwd, -alias, -prj, -file.\nOptional Params: -workdir, "
     "-ask or -skip or -replace, -windows or -unix or -mac, -time, -comment, -zoneoff, -tempdir, "
     "-ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::checkInProject,
     "Checks in and unlocks an entire project. This operation also makes the files in the project "
     "read-only after a successful check in. Specifying -r checks in the entire project tree under "
     "the project.\nRequired Params: -prj.\nOptional Params: -workdir, -r, -comment, -del, "
     "-windows or -unix or -mac, -keep, -checkin or -ask or -undo, -zoneoff, -notreadonly, "
     "-tempdir.\n",
     "Checks in and unlocks an entire project. This operation also makes the files in the project "
     "read-only after a successful check in. Specifying -r checks in the entire project tree under "
     "the project.\nRequired Params: -server, -port, -username, -pwd, -alias, -prj.\nOptional "
     "Params: -workdir, -r, -comment, -del, -windows or -unix or -mac, -keep, -checkin or -ask or "
     "-undo, -zoneoff, -notreadonly, -tempdir, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::checkInFile,
     "Checks in and unlocks a file. This operation also makes the file  read-only after a "
     "successful check in.\n Required Params: -prj, -file.\nOptional Params: -workdir, -comment, "
     "-keep, -windows or -unix or -mac, -checkin or -ask or -undo, -del, -zoneoff, -notreadonly, "
     "-tempdir.\n",
     "Checks in and unlocks a file. This operation also makes the file  read-only after a "
     "successful check in.\n Required Params: -server, -port, -username, -pwd, -alias, -prj, "
     "-file.\nOptional Params: -workdir, -comment, -keep, -windows or -unix or -mac, -checkin or "
     "-ask or -undo, -del, -zoneoff, -notreadonly, -tempdir, -ptype, -pserver, -pport, -puser, "
     "-ppwd.\n"},
    {CmdCommand::undoCheckOutProject,
     "Cancels the checkout of a project by overwriting the files in the project with the latest "
     "version under source control. This operation also makes the files in the project read-only. "
     "Specifying -r will undo the checkout of the entire project tree under the project.\nRequired "
     "Params: -prj.\nOptional Params: -workdir, -r, -windows or -unix or -mac, -time, -leave or "
     "-replace or -del, -zoneoff, -notreadonly, -tempdir.\n",
     "Cancels the checkout of a project by overwriting the files in the project with the latest "
     "version under source control. This operation also makes the files in the project read-only. "
     "Specifying -r will undo the checkout of the entire project tree under the project.\nRequired "
     "Params: -server, -port, -username, -pwd, -alias, -prj.\nOptional Params: -workdir, -r, "
     "-windows or -unix or -mac, -time, -leave or -replace or -del, -zoneoff, -notreadonly, "
     "-tempdir, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::undoCheckOutFile,
     "Cancels a checkout by overwriting the file with the latest version under source control. "
     "Also makes the file read-only.\nRequired Params: -prj, -file.\nOptional Params: -workdir, "
     "-windows or -unix or -mac, -time, -leave or -replace or -del, -zoneoff, -notreadonly, "
     "-tempdir.\n",
     "Cancels a checkout by overwriting the file with the latest version under source control. "
     "Also makes the file read-only.\nRequired Params: -server, -port, -username, -pwd, -alias, "
     "-prj, -file.\nOptional Params: -workdir, -windows or -unix or -mac, -time, -leave or "
     "-replace or -del, -zoneoff, -notreadonly, -tempdir, -ptype, -pserver, -pport, -puser, "
     "-ppwd.\n"},
    {CmdCommand::getProjectHistory,
     "Gets the revision history of the given project.\nRequired Params: -prj.\nOptional Params: "
     "-r, -user, -datetime, -zoneoff, -includefilehistory.\n",
     "Gets the revision history of the given project.\nRequired Params: -server, -port, -username, "
     "-pwd, -alias, -prj.\nOptional Params: -r, -user, -datetime, -zoneoff, -includefilehistory, "
     "-ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::getFileHistory,
     "Gets the revision history of the given file.\nRequired Params: -prj, -file.\nOptional "
     "Params: -user, -datetime, -zoneoff.\n",
     "Gets the revision history of the given file.\nRequired Params: -server, -port, -username, "
     "-pwd, -alias, -prj, -file.\nOptional Params: -user, -datetime, -zoneoff, -ptype, -pserver, "
     "-pport, -puser, -ppwd.\n"},
    {CmdCommand::shareFile,
     "Enables the current version of a file to be shared with another project. Updates to a shared "
     "file will be reflected in all the projects to which the file is shared.\nRequired Params: "
     "-prj, -file, -shareto.\nOptional Params: -branch, -comment, -zoneoff, -tempdir.\n",
     "Enables the current version of a file to be shared with another project. Updates to a shared "
     "file will be reflected in all the projects to which the file is shared.\nRequired Params: "
     "-server, -port, -username, -pwd, -alias, -prj, -file, -shareto.\nOptional Params: -branch, "
     "-comment, -zoneoff, -tempdir, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::shareProject,
     "Enables the current version of a project to be shared with another project. Updates to files "
     "in a shared project will be reflected in all the projects to which the project is shared.  "
     "Specifying -r will share the files in entire project tree under the project.\nRequired "
     "Params: -prj, -shareto\nOptional Params: -branch, -r, -comment, -zoneoff, -tempdir.\n",
     "Enables the current version of a project to be shared with another project. Updates to files "
     "in a shared project will be reflected in all the projects to which the project is shared. "
     "Specifying -r will share the files in entire project tree under the project.\nRequired "
     "Params: -server, -port, -username, -pwd, -alias, -prj, -shareto.\nOptional Params: -branch, "
     "-r, -comment, -zoneoff, -tempdir, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::branchFile,
     "This command will break the share link and the changes made to that file will no longer be "
     "reflected in other projects. \nRequired Params: -prj, -file,\nOptional Params: -comment, "
     "-zoneoff, -tempdir\n",
     "This command will break the share link and the changes made to that file will no longer be "
     "reflected in other projects. \nRequired Params: -server, -port, -username, -pwd, -alias, "
     "-prj, -file\nOptional Params: -comment, -zoneoff, -tempdir, -ptype, -pserver, -pport, "
     "-puser, -ppwd.\n"},
    {CmdCommand::addLabel,
     "This command will add a label to a project or a file.\nRequired Params: -prj, "
     "-label\nOptional Params: -comment, -file, -zoneoff\n",
     "This command will add a label to a project or a file.\nRequired Params: -server, -port, "
     "-username, -pwd, -alias, -prj, -label\nOptional Params: -comment, -file, -zoneoff, -ptype, "
     "-pserver, -pport, -puser, -ppwd.\n"},
    {CmdCommand::deleteItem,
     "Deletes a file or project.If the -permanent flag is set, it will delete the file or project "
     "permanently from the database so it cannot be recovered. This command does not delete the "
     "file or project from the local machine.\nRequired Params: -prj.\nOptional Params: -file, "
     "-permanent, -zoneoff.\n",
     "Deletes a file or project.If the -permanent flag is set, it will delete the file or project "
     "permanently from the database so it cannot be recovered.\n This command does not delete the "
     "file or project from the local machine.\nRequired Params: -server, -port, -username, -pwd, "
     "-alias, -prj\nOptional Params: -file, -permanent, -zoneoff, -ptype, -pserver, -pport, "
     "-puser, -ppwd.\n"},
    {CmdCommand::rename,
     "Renames a file or project in the VSS database.  This command does not rename the file or "
     "project on the local machine.\nRequired Params: -prj, -newname.\nOptional Params: -file, "
     "-zoneoff.\n",
     "Renames a file or project in the VSS database.  This command does not rename the file or "
     "project on the local machine.\nRequired Params: -server, -port, -username, -pwd, -alias, "
     "-prj, -newname.\nOptional Params: -file, -zoneoff, -ptype, -pserver, -pport, -puser, "
     "-ppwd.\n"},
    {CmdCommand::getFileInfo,
     "Gets current information about a file.Outputs the file version and remote date to standard "
     "out.It will also display whether it's checked out or not.\nRequired Params: -prj, "
     "-file.\nOptional Params: -zoneoff.\n",
     "Gets current information about a file. Outputs the file version and remote date to standard "
     "out.It will also display whether it's checked out or not.\nRequired Params: -server, -port, "
     "-username, -pwd, -alias, -prj, -file.\nOptional Params: -zoneoff, -ptype, -pserver, -pport, "
     "-puser, -ppwd.\n"},
    {CmdCommand::interactive,
     "Puts the client in an interactive shell, where you can enter commands one after the other, "
     "without having to re-run the Command Line Client each time. Type 'q' when you want to quit "
     "interactive shell.\nRequired Params: -server, -port, -username, -pwd, -alias.\nOptional "
     "Params: -tempdir, -zoneoff, -ptype, -pserver, -pport, -puser, -ppwd.\n",
     "Puts the client in an interactive shell, where you can enter commands one after the other, "
     "without having to re-run the Command Line Client each time. Type 'q' when you want to quit "
     "interactive shell.\nRequired Params: -server, -port, -username, -pwd, -alias.\nOptional "
     "Params: -tempdir, -zoneoff, -ptype, -pserver, -pport, -puser, -ppwd.\n"},
};

}  // namespace

// Searches the table from the top for the entry with this id and picks one of its two texts.
// Execute calls it with the id FindCommand gave, so an unrecognized name never gets this far, and
// it does so before the checks for server, login and required parameters, so help needs none of
// them. At the prompt, however, Prepare runs first: a help request that also carries a connection
// parameter such as -server is refused there and no text is looked up. The result refers to static
// text, so the caller may keep it and has nothing to free.
std::string_view HelpText(CmdCommand id, bool interactive) {
    // A linear scan is enough for a table this short that is read once per help request. Binding
    // by reference avoids copying the id and both views at each step. The returned view would stay
    // valid even with a copy, since it points at the literal and not at the entry.
    for (const HelpEntry& entry : kHelpTexts) {
        // The id alone decides the match; the mode plays no part in it. For getDatabases the first
        // entry matches at once, while for interactive, which stands last, every other entry is
        // compared before it is found.
        if (entry.id == id) {
            // For getDatabases, true gives the single line about listing the databases, while
            // false gives that sentence followed by the "Required Params: -server, -port." and
            // "Optional Params:" lines. The interactive command's own entry holds the same text
            // twice: Execute tests for help before it refuses that command at the prompt, so its
            // help can be asked for in both modes, and the connection parameters it lists belong
            // to starting the mode.
            return interactive ? entry.interactive : entry.oneCommand;
        }
    }
    // Reached only when no entry has the id, for example after a command was added to the
    // enumeration and the command table but not here. The result is an empty view whose data
    // pointer is null, so callers should go by its size. Execute would then print nothing and
    // still set the status to 0, so a forgotten entry shows up neither as a message nor as a
    // failure. Add the help entry together with the command.
    return {};
}

}  // namespace qst
