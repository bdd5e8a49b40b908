#pragma once

// The parameter object of the console client: everything one command needs, filled by
// the parser from the program's command line or from a prompt or command-file line, and
// the dispatcher that runs the command.
//
// A command is a name followed by parameters, each a dash and a name, some followed by a
// value. The parser records which parameters were given (the "given" flags of the
// parameter-name table) and stores their values; it does not judge which parameters a
// command takes. The dispatcher does: it settles the working folder, applies the
// per-command settings of interactive mode, runs the checks of the command's kind and
// hands the command to its driver, or prints the help text.
//
// The parameters that make the connection (server, port, proxy, database alias, user
// name, password), the temp folder and the zone offset belong to the Interactive command
// and survive every reset while the prompt loop runs: the connection of interactive mode
// cannot change, and the dispatcher refuses them on later commands.
//
// Everything the object prints goes to the streams it was given, so tests read it back;
// console output ends its lines with "\n".

#include <atomic>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandTable.h"
#include "platform/OleDateTime.h"

namespace qst {

class CCmdLineParams;

// The longest prompt or command-file line, in words, and the longest word.
inline constexpr std::size_t kMaxCommandArguments = 70;
inline constexpr std::size_t kMaxArgumentLength = 4095;

// The streams of the console: commands and prompts print to out and read answers from in.
struct CConsoleIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Lets a prompt read the console while an operation runs: the cancel-key watcher stops
// reading the terminal between the two calls, so an answer "c" is never taken as cancel.
class IConsoleInputGuard {
public:
    virtual ~IConsoleInputGuard() = default;
    virtual void BeginPromptInput() = 0;
    virtual void EndPromptInput() = 0;
};

// What the dispatcher needs beyond the parameters: the drivers of the commands and the
// two engine settings that interactive mode applies to every command. The console
// engine's front implements it; dispatcher tests put a recorder in.
class ICommandDrivers {
public:
    virtual ~ICommandDrivers() = default;
    // Runs the command's driver after the dispatcher's checks passed; the driver sets the
    // status to 0 when its operation succeeds.
    virtual void RunCommand(CmdCommand command, CCmdLineParams& params) = 0;
    virtual void SetTempFolder(const std::string& folder) = 0;
    virtual void SetServerTimeZoneOffset(float hours) = 0;
    // Called by the cancel watcher on its own thread while an operation runs.
    virtual void RequestCancel() = 0;
};

// The values of one command as the parser stored them.
struct CmdLineValues {
    // Flags.
    int interactiveRequested = 0;  // the command is Interactive
    int noZip = 0;
    int noDelta = 0;
    int verbose = 0;
    int recursive = 0;
    int branch = 0;
    int permanent = 0;
    int keep = 0;
    int readOnly = 1;  // cleared by -notreadonly
    int includeFileHistory = 0;
    int writable = 0;

    std::string command;
    std::string project;
    std::string file;
    std::string workDir;      // the current folder when none was given
    std::string userWorkDir;  // -workdir as the user gave it
    std::string revision;
    std::string comment;
    std::string label;
    std::string newName;
    std::string shareTo;
    std::string localTimeMode;  // -time: "Current", "Modi" or "checkin"
    std::string endOfLine;
    std::string userFilter;  // -user
    std::string writableHandling;
    std::string deletedCopyHandling;
    std::string unchangedHandling;
    std::string undoChangedHandling;
    std::string localFileHandling;
    std::string zoneOffsetText;  // -zoneoff as typed
    int deleteLocal = 0;         // -del
    std::string fileType;
    std::string dateTimeFilter;  // -datetime
    platform::COleDateTime dateTime;

    // Kept while the prompt loop runs.
    std::string tempFolder;      // -tempdir
    std::string tempFolderCopy;  // the temp folder the last connect used
    int zoneOffset = 0;          // hours
    std::string server;
    std::string port;
    std::string proxyType = "None";
    std::string proxyServer;
    std::string proxyPort;
    std::string proxyUser;
    std::string proxyPassword;
    std::string alias;
    std::string userName;
    std::string password;
};

class CCmdLineParams {
public:
    // drivers may be null; a command run without drivers does nothing.
    explicit CCmdLineParams(CConsoleIo io, ICommandDrivers* drivers = nullptr);
    virtual ~CCmdLineParams();
    CCmdLineParams(const CCmdLineParams&) = delete;
    CCmdLineParams& operator=(const CCmdLineParams&) = delete;

    // Prepares for the next command: every given flag and per-command value back to its
    // default; the connection values, temp folder and zone offset to those of the
    // Interactive command in interactive mode, else to empty. The command-file path stays.
    void Reset();

    // Fills the object from one argument list. Outside interactive mode args[0] is the
    // program and args[1] the command; in interactive mode args[0] is the command. 0 on
    // success, 1 after printing the one message of the first error (values stored before
    // it stay until the next reset). At the prompt a lone "h" or "?" prints the command
    // list and gives 1.
    [[nodiscard]] int ParseParameters(const std::vector<std::string>& args);

    // Runs the parsed command and returns its status: 0 success (or a help text printed),
    // 1 failure or refusal.
    [[nodiscard]] int Execute();

    // Interactive mode's per-command settings, and its refusal of the connection
    // parameters. 1 when the command may go on, else 0 after printing the refusal.
    [[nodiscard]] int Prepare();
    // Prints "Invalid parameter "-name"." and gives 1 when the entry's flag is set.
    [[nodiscard]] int RejectParameter(int index);
    // Refuses the first given parameter the command does not take; 1 when one was refused.
    [[nodiscard]] int RejectParametersOutside(CmdCommand command);
    // Prints the message of the first exclusion group of which two or more parameters were
    // given; 1 when one was.
    [[nodiscard]] int RejectConflictingParameters(CmdCommand command);
    // The frame every driver runs before its work: Prepare, the refused parameters and the
    // exclusion checks. 1 when the command may go on.
    [[nodiscard]] int CheckCommandParameters(CmdCommand command);

    // 1 when the server parameters (and with them those of the proxy) are complete, else 0
    // after one message.
    [[nodiscard]] int ValidateServerParams();
    // The server parameters, then the database alias and the user name.
    [[nodiscard]] int ValidateLoginParams();
    // Print their message and give 1 when the project (file) is missing.
    [[nodiscard]] int RequireProjectParam();
    [[nodiscard]] int RequireFileParam();
    // 1 when the local-time mode is "Modi", "checkin" or "Current" (any case).
    [[nodiscard]] int ValidateTimeOption() const;

    // ---- State shared with the shell, the drivers and the watcher.
    const CmdLineValues& Values() const { return m_values; }
    CmdLineValues& MutableValues() { return m_values; }
    int IsGiven(int index) const;
    CmdParamSet GivenParameters() const;
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    std::string& ResultMessage() { return m_resultMessage; }
    // The interactive flag: 1 while the prompt loop runs.
    int IsInteractive() const { return m_interactive; }
    // Entering interactive mode keeps the connection values as they are now; every reset of
    // the loop restores them, so a refused line cannot leave other values behind.
    void SetInteractive(int interactive);
    // Set while a command runs; the watcher reads them on its own thread.
    std::atomic<int>& OperationRunning() { return m_operationRunning; }
    std::atomic<int>& Cancelled() { return m_cancelled; }
    const std::string& GetCommandFile() const { return m_commandFile; }

    CConsoleIo& Io() { return m_io; }
    std::ostream& Out() { return m_io.out; }
    // Prints unless -verb was given: the engine's status lines say it then. The text may
    // come from the server: it is printed as ShownText prints a message.
    void PrintResult(const std::string& text);
    // What the running operation reported as failed or left out (an item with its reason,
    // one line each), kept by the console engine whether or not -verb prints it at once.
    // The commands print it, so an operation that skipped items never reads as complete.
    std::vector<std::string>& FailureReports() { return m_failureReports; }
    // Saves of the cache file that failed after the operation's own work was done.
    std::vector<std::string>& CacheSaveFailures() { return m_cacheSaveFailures; }

private:
    struct ParamEntry {
        int given = 0;
        std::string name;
    };

    // One parameter of the command line; index is the position in args.
    [[nodiscard]] int ParseOne(const std::vector<std::string>& args, std::size_t& index);
    // The working folder for the command: the user's, else the current folder.
    void SettleWorkDir();
    // A local folder parameter's value checked and normalised (NormalizeLocalFolder); false
    // after printing why it is refused.
    // A server project path typed here, in the server's bytes; a character the server's
    // names cannot hold is refused with its message.
    [[nodiscard]] bool SettleServerPath(std::string& path);
    [[nodiscard]] bool SettleLocalFolder(std::string_view parameter, std::string& folder);

    CConsoleIo m_io;
    ICommandDrivers* m_drivers;
    std::vector<ParamEntry> m_paramNames;
    CmdLineValues m_values;
    // The connection values of the Interactive command.
    CmdLineValues m_interactiveValues;
    std::string m_resultMessage;
    std::atomic<int> m_cancelled{0};
    std::atomic<int> m_operationRunning{0};
    int m_status = 1;
    int m_interactive = 0;
    std::string m_commandFile;
    std::vector<std::string> m_failureReports;
    std::vector<std::string> m_cacheSaveFailures;
};

// Creates every missing folder of a local path, parents first. 1 when the path is a
// folder afterwards.
[[nodiscard]] int EnsureFolderExists(const std::string& path);
// The process's current folder; empty when the system does not say.
std::string CurrentFolder();

}  // namespace qst
