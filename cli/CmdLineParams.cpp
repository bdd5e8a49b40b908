// The parameter object's construction, its reset between commands and the parser.
//
// The parser reads parameters left to right. Each is looked up without regard to case; a
// parameter that takes a value takes the next argument whatever it looks like, so
// "-comment -x" stores "-x". The value's presence is checked before the duplicate check,
// and the given flag is set before the value's own check, so that a failed line leaves
// behind exactly what it had stored (the next reset clears it).

#include "cli/CmdLineParams.h"

#include <ostream>
#include <utility>
#include <string_view>

#include "cli/NameValidators.h"
#include "cli/TextHelpers.h"
#include "client/net/CommentLimit.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

// How one parameter stores its value.
enum class Store {
    // Each value selects one case of the switch in ParseOne. Several cases may write the same
    // field: windows, unix and mac all set endOfLine, while del, replace and leave all set
    // localFileHandling.
    noZip,
    noDelta,
    proxyType,
    server,
    port,
    proxyServer,
    proxyPort,
    proxyUser,
    proxyPassword,
    alias,
    userName,
    password,
    project,
    file,
    revision,
    verbose,
    comment,
    workDir,
    label,
    recursive,
    newName,
    shareTo,
    branch,
    permanent,
    time,
    keep,
    tempDir,
    zoneOffset,
    del,
    writable,
    dateTime,
    user,
    notReadOnly,
    includeFileHistory,
    windows,
    unix,
    mac,
    ask,
    skip,
    replace,
    checkIn,
    undo,
    leave,
    autoType,
    textType,
    binType,
    help,
    commandFile,
};

// One row ties a typed name to its value, its given flag and its storing step. A new parameter
// needs a row here, an enumerator in Store and a case in ParseOne. A row without its case would be
// accepted and flagged but store nothing.
struct ParamRule {
    // Without the leading dash, which ParseOne cuts off before it compares.
    std::string_view name;
    // When true, ParseOne also consumes the next argument, so the caller's position moves on by
    // two instead of one.
    bool takesValue;
    // The table entry whose flag the parameter sets and checks for duplicates; -1 for none.
    int flag;
    // Kept apart from the flag because two names can share a storing step, as "h" and "?" do, and
    // because rows with flag -1 still have something to store.
    Store store;
};

// In the order the parser compares them.
constexpr ParamRule kParamRules[] = {
    {"nozip", false, kParamNoZip, Store::noZip},
    {"nodelta", false, kParamNoDelta, Store::noDelta},
    {"ptype", true, kParamProxyType, Store::proxyType},
    {"server", true, kParamServer, Store::server},
    {"port", true, kParamPort, Store::port},
    {"pserver", true, kParamProxyServer, Store::proxyServer},
    {"pport", true, kParamProxyPort, Store::proxyPort},
    {"puser", true, kParamProxyUser, Store::proxyUser},
    {"ppwd", true, kParamProxyPassword, Store::proxyPassword},
    {"alias", true, kParamAlias, Store::alias},
    {"username", true, kParamUserName, Store::userName},
    {"pwd", true, kParamPassword, Store::password},
    {"prj", true, kParamProject, Store::project},
    {"file", true, kParamFile, Store::file},
    {"rev", true, kParamRevision, Store::revision},
    {"verb", false, kParamVerbose, Store::verbose},
    {"comment", true, kParamComment, Store::comment},
    {"workdir", true, kParamWorkDir, Store::workDir},
    {"label", true, kParamLabel, Store::label},
    {"r", false, kParamRecursive, Store::recursive},
    {"newname", true, kParamNewName, Store::newName},
    {"shareto", true, kParamShareTo, Store::shareTo},
    {"branch", false, kParamBranch, Store::branch},
    {"permanent", false, kParamPermanent, Store::permanent},
    {"time", true, kParamTime, Store::time},
    {"keep", false, kParamKeep, Store::keep},
    {"tempdir", true, kParamTempDir, Store::tempDir},
    {"zoneoff", true, kParamZoneOffset, Store::zoneOffset},
    // The duplicate check of -del goes by "delete", which it sets together with "del".
    {"del", false, kParamDelete, Store::del},
    {"writable", false, kParamWritable, Store::writable},
    {"datetime", true, kParamDateTime, Store::dateTime},
    {"user", true, kParamUser, Store::user},
    {"notreadonly", false, kParamNotReadOnly, Store::notReadOnly},
    {"includefilehistory", false, kParamIncludeFileHistory, Store::includeFileHistory},
    {"windows", false, kParamWindows, Store::windows},
    {"unix", false, kParamUnix, Store::unix},
    {"mac", false, kParamMac, Store::mac},
    {"ask", false, kParamAsk, Store::ask},
    {"skip", false, kParamSkip, Store::skip},
    {"replace", false, kParamReplace, Store::replace},
    {"checkin", false, kParamCheckIn, Store::checkIn},
    {"undo", false, kParamUndo, Store::undo},
    {"leave", false, kParamLeave, Store::leave},
    {"auto", false, kParamAuto, Store::autoType},
    {"text", false, kParamText, Store::textType},
    {"bin", false, kParamBin, Store::binType},
    {"h", false, -1, Store::help},
    {"?", false, -1, Store::help},
    {"cmdfile", true, -1, Store::commandFile},
};

// Both ends are allowed values: 1 and 65535 pass, 0 and 65536 are refused. The message in ParseOne
// repeats these numbers as text, so change both together.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
// In hours, and used on both sides of zero, so -24 and 24 are still accepted. The refusal text in
// ParseOne spells out the same limits.
constexpr int kLargestZoneOffset = 24;

// Takes off quotes and leaves blanks alone. Callers that want neither wrap the result in a second
// TrimText, in that order, so that blanks inside the quotes go too.
std::string StripQuotes(std::string_view text) {
    return TrimText(text, "\"");
}

}  // namespace

// Reset has to run here because it gives m_paramNames its kParamCount entries; IsGiven and
// ParseOne index that vector without looking at its size. m_interactive is already 0 by its member
// initialiser, so this first Reset takes the plain defaults and not the interactive values.
CCmdLineParams::CCmdLineParams(CConsoleIo io, ICommandDrivers* drivers)
    : m_io(io), m_drivers(drivers) {
    Reset();
}

CCmdLineParams::~CCmdLineParams() = default;

// Works field by field, so a new per-command field must be added here or its value leaks into the
// next command of the prompt loop. m_status, m_resultMessage and m_commandFile lie outside this
// reset, as does tempFolderCopy, which has to outlast the command that set it.
void CCmdLineParams::Reset() {
    CmdLineValues& v = m_values;
    v.interactiveRequested = 0;
    v.noZip = 0;
    v.noDelta = 0;
    v.verbose = 0;
    v.recursive = 0;
    v.branch = 0;
    v.permanent = 0;
    v.keep = 0;
    // The one flag here that starts at 1: -notreadonly clears it, where the other flags are set by
    // their parameter.
    v.readOnly = 1;
    v.includeFileHistory = 0;
    v.writable = 0;
    // These two are atomics shared with the watcher's thread. Clearing them keeps a cancel of the
    // last command from counting against the next one.
    m_cancelled = 0;
    m_operationRunning = 0;
    m_failureReports.clear();
    m_cacheSaveFailures.clear();
    v.deleteLocal = 0;
    v.command.clear();
    v.project.clear();
    v.file.clear();
    v.workDir.clear();
    v.userWorkDir.clear();
    v.revision.clear();
    v.comment.clear();
    v.label.clear();
    v.newName.clear();
    v.shareTo.clear();
    v.userFilter.clear();
    v.dateTimeFilter.clear();
    v.zoneOffsetText.clear();
    // The defaults that stand when no parameter picks another. Their spelling can differ from what
    // ParseOne stores for the same choice, such as "Windows" here and "windows" after -windows, so
    // code that compares these strings must ignore case.
    v.localTimeMode = "Current";
    v.endOfLine = "Windows";
    v.fileType = "AutoDetect";
    v.writableHandling = "SkipWritableFile";
    v.deletedCopyHandling = "PurgeDeletedCopy";
    v.unchangedHandling = "UndoCheckinUnchangedFile";
    v.undoChangedHandling = "UndoCheckOutChangedFile";
    v.localFileHandling = "ReplaceLocalFile";

    // Rebuilding the table drops all given flags at once. Without this, a parameter used on one
    // line would be refused as a duplicate on the next.
    m_paramNames.assign(kParamCount, {});
    for (int index = 0; index < kParamCount; ++index) {
        m_paramNames[static_cast<std::size_t>(index)].name = std::string(ParamTableName(index));
    }

    // Outside interactive mode the source is a fresh CmdLineValues, so the proxy type falls back
    // to "None" and the zone offset to 0, and the other fields below to empty. A new connection
    // field must be copied here too, or it is not restored between the commands of the prompt
    // loop.
    const CmdLineValues kept = m_interactive != 0 ? m_interactiveValues : CmdLineValues();
    v.proxyType = kept.proxyType;
    v.server = kept.server;
    v.port = kept.port;
    v.proxyServer = kept.proxyServer;
    v.proxyPort = kept.proxyPort;
    v.proxyUser = kept.proxyUser;
    v.proxyPassword = kept.proxyPassword;
    v.alias = kept.alias;
    v.userName = kept.userName;
    v.password = kept.password;
    v.tempFolder = kept.tempFolder;
    v.zoneOffset = kept.zoneOffset;
}

// Takes its copy from m_values, so call it after the Interactive line was parsed and before the
// next Reset, which would otherwise have wiped the connection values. The copy is of the whole
// struct, though Reset reads back only the connection fields, temp folder and zone offset. Passing
// 0 replaces the copy, password included, with defaults.
void CCmdLineParams::SetInteractive(int interactive) {
    m_interactive = interactive;
    m_interactiveValues = interactive != 0 ? m_values : CmdLineValues();
}

// An index outside the table counts as not given, so the -1 that some rules carry can be passed
// without reading out of bounds.
int CCmdLineParams::IsGiven(int index) const {
    if (index < 0 || index >= kParamCount) {
        return 0;
    }
    return m_paramNames[static_cast<std::size_t>(index)].given;
}

// One bit per table entry, at the entry's own index. -del yields two bits, "del" and "delete"; -h
// yields the help bit; -cmdfile yields none, since it has no entry.
CmdParamSet CCmdLineParams::GivenParameters() const {
    CmdParamSet given;
    for (int index = 0; index < kParamCount; ++index) {
        if (IsGiven(index) != 0) {
            given.set(static_cast<std::size_t>(index));
        }
    }
    return given;
}

// Reads the stored mode and not an argument, so the parser must store the value first. The default
// "Current" passes, so the check also holds for a command without -time. The typed case is kept:
// "MODI" is accepted and stays "MODI".
int CCmdLineParams::ValidateTimeOption() const {
    const std::string& mode = m_values.localTimeMode;
    return EqualsNoCase(mode, "Modi") || EqualsNoCase(mode, "checkin") ||
                   EqualsNoCase(mode, "Current")
               ? 1
               : 0;
}

void CCmdLineParams::PrintResult(const std::string& text) {
    if (m_values.verbose == 0) {
        // At once: a process that follows the output sees each result as it comes.
        m_io.out << ShownText(text, LineBreaks::indent) << "\n";
        m_io.out.flush();
    }
}

// Does not reset the object itself; the caller must do so between lines, since flags left set
// would make repeated parameters look like duplicates. Parsing stops at the first error, so the
// arguments after it are not looked at.
int CCmdLineParams::ParseParameters(const std::vector<std::string>& args) {
    std::size_t commandIndex = 1;
    if (m_interactive != 0) {
        if (args.size() == 1 && (EqualsNoCase(args[0], "h") || EqualsNoCase(args[0], "?"))) {
            m_io.out << InteractiveCommandListText();
            return 1;
        }
        commandIndex = 0;
    }
    // The name is stored unchecked; judging it is left to the dispatcher. A missing command gives
    // an empty string, and the loop below then has nothing to read.
    m_values.command = commandIndex < args.size() ? args[commandIndex] : std::string();
    // Whatever follows About is skipped unparsed, so it can neither fail nor set a flag.
    if (EqualsNoCase(m_values.command, "About")) {
        return 0;
    }
    // ParseOne takes index by reference and moves it over a value. With {"prog", "Dir", "-prj",
    // "$/A", "-r"} the loop starts at 2, ParseOne leaves index at 3, and the increment reaches
    // "-r" at 4.
    for (std::size_t index = commandIndex + 1; index < args.size(); ++index) {
        if (ParseOne(args, index) != 0) {
            return 1;
        }
    }
    return 0;
}

bool CCmdLineParams::SettleServerPath(std::string& path) {
    // Typed in this terminal's UTF-8; the server names its projects in Windows-1252.
    std::string serverPath;
    std::string message;
    // The result goes to a string of its own because path is still an argument of the call. It
    // replaces path only after success.
    if (!platform::ToServerName(path, serverPath, message, path)) {
        m_io.out << message << "\n";
        return false;
    }
    path = std::move(serverPath);
    return true;
}

bool CCmdLineParams::SettleLocalFolder(std::string_view parameter, std::string& folder) {
    std::string reason;
    // NormalizeLocalFolder edits folder in place, so the text the user typed is copied first, for
    // the message and for the test below.
    const std::string given = folder;
    if (NormalizeLocalFolder(folder, reason) == 0) {
        m_io.out << "Invalid -" << parameter << " value \"" << ShownText(given) << "\": " << reason
                 << ".\n";
        return false;
    }
    // Both halves matter: a value that was empty from the start stays empty instead of turning
    // into the current folder.
    if (folder.empty() && !given.empty()) {
        // "." and the like name the current folder.
        folder = CurrentFolder();
    }
    return true;
}

// Returns with index on the last argument it used, be that the name or its value. Each failure
// prints its message before giving 1, so the caller adds none.
int CCmdLineParams::ParseOne(const std::vector<std::string>& args, std::size_t& index) {
    const std::string& argument = args[index];
    if (argument.empty() || argument.front() != '-') {
        m_io.out << "Invalid parameter:" << argument << ".\n";
        return 1;
    }
    // Cuts exactly one dash. "--r" becomes "-r", matches no rule and is reported as "--r"; a lone
    // "-" becomes empty and gets the message "No parameter."
    const std::string typed = argument.substr(1);
    const ParamRule* rule = nullptr;
    for (const ParamRule& candidate : kParamRules) {
        if (EqualsNoCase(candidate.name, typed)) {
            rule = &candidate;
            break;
        }
    }
    if (rule == nullptr) {
        if (typed.empty()) {
            m_io.out << "No parameter.\n";
        } else {
            m_io.out << "Invalid parameter:-" << typed << ".\n";
        }
        return 1;
    }

    std::string value;
    if (rule->takesValue) {
        if (index + 1 >= args.size()) {
            m_io.out << "-" << rule->name << " requires a valid value.\n";
            return 1;
        }
        // The pre-increment also moves the caller's loop, which keeps the value from being read as
        // a parameter of its own.
        value = args[++index];
    }
    // Rules with -1 skip the duplicate check, so -h may be repeated, and of two -cmdfile values
    // the later one stands.
    if (rule->flag >= 0) {
        ParamEntry& entry = m_paramNames[static_cast<std::size_t>(rule->flag)];
        if (entry.given != 0) {
            m_io.out << "The parameter \"-" << typed << "\" exists already.\n";
            return 1;
        }
        entry.given = 1;
    }

    CmdLineValues& v = m_values;
    std::string message;
    switch (rule->store) {
        case Store::noZip:
            v.noZip = 1;
            break;
        case Store::noDelta:
            v.noDelta = 1;
            break;
        case Store::proxyType:
            v.proxyType = value;
            break;
        case Store::server:
            v.server = value;
            break;
        case Store::port: {
            v.port = value;
            const int number = TextToInt(value);
            // The range test works on the number, while v.port keeps the text as typed.
            if (number < kLowestPort || number > kHighestPort) {
                m_io.out << "The parameter port value " << number
                         << " is invalid! Please enter an integer between 1 and 65535.\n";
                return 1;
            }
            break;
        }
        case Store::proxyServer:
            v.proxyServer = value;
            break;
        case Store::proxyPort:
            v.proxyPort = value;
            break;
        case Store::proxyUser:
            v.proxyUser = value;
            break;
        case Store::proxyPassword:
            v.proxyPassword = value;
            break;
        case Store::alias:
            v.alias = value;
            break;
        case Store::userName:
            // Quotes first, then blanks: a value of quotes around blanks ends up empty and is
            // refused like a missing name.
            v.userName = TrimText(StripQuotes(value));
            if (v.userName.empty()) {
                m_io.out << "Invalid -username value.\n";
                return 1;
            }
            break;
        case Store::password:
            // Exactly as typed: quotes may be part of a password.
            v.password = value;
            break;
        case Store::project:
            v.project = TrimText(StripQuotes(value));
            if (ValidateProjectPath(v.project, message) == 0) {
                m_io.out << message << "\n";
                return 1;
            }
            // The length test spares a two-character path such as "$/", which would lose its
            // slash; "$/A/" becomes "$/A". The conversion to the server's bytes comes last, so the
            // validation and this trim still work on the text as typed.
            if (v.project.size() > 2) {
                v.project = TrimRight(v.project, "/");
            }
            if (!SettleServerPath(v.project)) {
                return 1;
            }
            break;
        case Store::file:
            // From the inside out: quotes, then commas at the ends, then blanks. A quoted "a.txt,"
            // gives a.txt, while the comma inside "a,b," stays and gives a,b.
            v.file = TrimText(TrimText(StripQuotes(value), ","));
            if (v.file.empty()) {
                m_io.out << "Invalid -file value.\n";
                return 1;
            }
            break;
        case Store::revision:
            v.revision = value;
            break;
        case Store::verbose:
            v.verbose = 1;
            break;
        case Store::comment:
            v.comment = StripQuotes(value);
            // Refused whole rather than cut: the command does not run with part of it.
            if (const std::string why = CommentRefusal(v.comment); !why.empty()) {
                m_io.out << "Invalid -comment value. " << why << "\n";
                return 1;
            }
            break;
        case Store::workDir:
            // Checked before anything can be made along it; a trailing "/" goes.
            v.workDir = StripQuotes(value);
            if (!SettleLocalFolder("workdir", v.workDir)) {
                return 1;
            }
            break;
        case Store::label:
            v.label = StripQuotes(value);
            break;
        case Store::recursive:
            v.recursive = 1;
            break;
        case Store::newName:
            v.newName = TrimText(StripQuotes(value));
            if (v.newName.empty()) {
                m_io.out << "Invalid -newname value.\n";
                return 1;
            }
            break;
        case Store::shareTo:
            v.shareTo = TrimText(StripQuotes(value));
            if (ValidateProjectPath(v.shareTo, message) == 0) {
                m_io.out << message << "\n";
                return 1;
            }
            if (!SettleServerPath(v.shareTo)) {
                return 1;
            }
            break;
        case Store::branch:
            v.branch = 1;
            break;
        case Store::permanent:
            v.permanent = 1;
            break;
        case Store::time:
            // Stored before the check because ValidateTimeOption reads it from m_values.
            v.localTimeMode = value;
            if (ValidateTimeOption() == 0) {
                m_io.out << "Invalid -time value.\n";
                return 1;
            }
            break;
        case Store::keep:
            v.keep = 1;
            break;
        case Store::tempDir:
            v.tempFolder = StripQuotes(value);
            if (!SettleLocalFolder("tempdir", v.tempFolder)) {
                return 1;
            }
            break;
        case Store::zoneOffset: {
            v.zoneOffsetText = value;
            v.zoneOffset = TextToInt(value);
            // An empty value counts as only zeros too, since the search finds no other character,
            // and so skips the range test. "25" does not, and is refused as above 24.
            const bool onlyZeros = value.find_first_not_of('0') == std::string::npos;
            if (!onlyZeros &&
                (v.zoneOffset < -kLargestZoneOffset || v.zoneOffset > kLargestZoneOffset)) {
                m_io.out << "The parameter zoneoffset value " << value
                         << " is invalid! Please enter an integer between -24 and 24.\n";
                return 1;
            }
            break;
        }
        case Store::del:
            // A later -leave or -replace on the same line overwrites localFileHandling but leaves
            // deleteLocal at 1. Both given flags remain set, which lets the dispatcher's exclusion
            // check see the clash.
            v.localFileHandling = "deletelocalFile";
            v.deleteLocal = 1;
            m_paramNames[kParamDel].given = 1;
            break;
        case Store::writable:
            v.writable = 1;
            break;
        case Store::dateTime:
            v.dateTimeFilter = StripQuotes(value);
            break;
        case Store::user:
            v.userFilter = StripQuotes(value);
            break;
        case Store::notReadOnly:
            v.readOnly = 0;
            break;
        case Store::includeFileHistory:
            v.includeFileHistory = 1;
            break;
        case Store::windows:
            // Of -windows, -unix and -mac the last one typed wins here. The parser does not refuse
            // the mix; the given flags still show that more than one was used.
            v.endOfLine = "windows";
            break;
        case Store::unix:
            v.endOfLine = "unix";
            break;
        case Store::mac:
            v.endOfLine = "mac";
            break;
        case Store::ask:
            // One word covers writable local files and unchanged files at check-in, so a later
            // -skip changes the first setting and leaves the second on asking.
            v.writableHandling = "AskWritableFile";
            v.unchangedHandling = "AskCheckinUnchangedFile";
            v.undoChangedHandling = "UndoCheckOutChangedFile";
            break;
        case Store::skip:
            v.writableHandling = "SkipWritableFile";
            break;
        case Store::replace:
            v.writableHandling = "ReplaceWritableFile";
            v.localFileHandling = "ReplaceLocalFile";
            break;
        case Store::checkIn:
            v.unchangedHandling = "checkinunchangedfile";
            break;
        case Store::undo:
            v.unchangedHandling = "UndoCheckinUnchangedFile";
            break;
        case Store::leave:
            v.localFileHandling = "LeaveLocalFile";
            break;
        case Store::autoType:
            v.fileType = "autodetect";
            break;
        case Store::textType:
            v.fileType = "Text";
            break;
        case Store::binType:
            v.fileType = "binary";
            break;
        case Store::help:
            // Set by hand because the rule has no flag of its own. Parsing goes on afterwards, so
            // "-h -port 0" still fails on the port.
            m_paramNames[kParamHelp].given = 1;
            break;
        case Store::commandFile:
            // Kept outside m_values, so clearing or restoring the command's values does not touch
            // it.
            m_commandFile = value;
            break;
    }
    return 0;
}

}  // namespace qst
