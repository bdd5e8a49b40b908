// The project difference windows' and Reconcile's flows without windows, driven through a
// host and window double that records what they ask, which engine call they make with
// which arguments, and what follows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "client/foundation/ProjectTreeCache.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "explorer/shell/rules/ReconcileRules.h"
#include "tests/explorer/ExplorerHostDouble.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using test::EngineCall;

using Lines = std::vector<std::string>;

// Builds one log word from a list, so that a whole list can be compared inside a single log line.
// The comma goes in front of a part once some text exists: {"a", "b"} gives "a,b", one part gives
// itself and an empty list gives "". The parts are not escaped, so the names in the tests hold no
// commas.
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}

// These words do two jobs: they appear in the log lines and they are the keys under which a test
// scripts a command's status. Changing "get" here would therefore also make statuses such as
// {"get", 100} go unnoticed, and the scripted failure would turn into a success.
const char* CommandName(EverydayCommand command) {
    switch (command) {
        case EverydayCommand::getLatest:
            return "get";
        case EverydayCommand::checkOut:
            return "checkout";
        case EverydayCommand::checkIn:
            return "checkin";
        case EverydayCommand::undoCheckOut:
            return "undo";
    }
    // Reached just for a value outside the four enumerators. The switch has no default, which lets
    // a compiler warn when a new command is added without its word.
    return "?";
}

// An engine call as one line: the command, its files or project, and the switches that
// differ between the flows.
std::string Describe(const EverydayCall& call) {
    const EverydayCommand command = CommandOf(call.options);
    std::string text = std::string("run ") + CommandName(command);
    // A call has one of two forms. Without a project it names parallel lists of server and local
    // files, as in "run get $/a/x.txt -> /w/a/x.txt"; with one it names a single project and its
    // local folder.
    if (!call.project) {
        text +=
            " " + Joined(ServerPathsOf(call.options)) + " -> " + Joined(LocalPathsOf(call.options));
    } else {
        // The words "recursive" and "tree" are left out when their switch is off, so an expected
        // line without them also claims that the switch is off. "tree" stands for the presence of
        // localFoldersBelow; its contents are not written.
        text += " project " + call.project->projectPath + " -> " + call.project->localFolder +
                (call.project->recursive ? " recursive" : "") +
                (call.project->localFoldersBelow ? " tree" : "");
    }
    // Turns both booleans and enumerators into digits, so the expected lines hold the raw values
    // the flow passed, such as writable=0 or replace=2.
    const auto number = [](auto value) { return std::to_string(static_cast<int>(value)); };
    // The visitor picks the switches by the option type held in the variant. Check Out matches
    // none of the branches and so shows just its end of line, which the last return adds for every
    // command.
    return text + std::visit(
                      [&](const auto& options) {
                          using Options = std::decay_t<decltype(options)>;
                          std::string more;
                          if constexpr (std::is_same_v<Options, CGetLatestOptions>) {
                              more = " writable=" + number(options.makeWritable) +
                                     " replace=" + number(options.writableFile);
                          } else if constexpr (std::is_same_v<Options, CCheckInOptions>) {
                              more = " keep=" + number(options.keepCheckedOut) +
                                     " remove=" + number(options.removeLocalCopy) +
                                     " readonly=" + number(options.makeReadOnly) +
                                     " unchanged=" + number(options.unchangedFile) + " '" +
                                     options.comment + "'";
                          } else if constexpr (std::is_same_v<Options, CUndoCheckOutOptions>) {
                              more = " copy=" + number(options.localCopy) +
                                     " changed=" + number(options.changedFile) +
                                     " readonly=" + number(options.makeReadOnly);
                          }
                          return more + " eol=" + number(options.endOfLine);
                      },
                      call.options);
}

// One object plays the explorer host and the windows of both flows, which is why the tests pass
// the same host twice. Because all roles write to the one log, a test can check the order between
// a dialog, an engine call and a refill. Set the script fields before the flow runs, and use a
// fresh host for each run, since nothing clears the log.
class CRecordingDiffHost final : public test::CExplorerHostDouble,
                                 public IProjectDiffHost,
                                 public IProjectDiffWindow,
                                 public IReconcileWindow {
public:
    IExplorerHost& Explorer() override { return *this; }
    CRecordingDiffHost() {
        user = "alice";
        settings.SetEndOfLine(1);
        settings.SetReadOnlyFlagForNotCheckout(1);
        settings.SetCheckInUnchangedFiles(2);
        ListCommandDialogFlags flags;
        flags.getLatest = flags.checkOut = flags.undoCheckOut = 0;
        settings.SetListCommandDialogFlags(flags);
        // Looked up by exact path, with no fallback to a parent project. That is why $/P/S has an
        // entry of its own beside $/P.
        workingFolders = {{"$/a", "/w/a"}, {"$/b", "/w/b"}, {"$/P", "/w/P"}, {"$/P/S", "/w/P/S"}};
    }

    // The script.
    std::map<std::string, std::string> workingFolders;
    std::string temp = "/t";
    bool folderMade = true;
    // The status of each kind of engine call: get, checkout, checkin, undo, add, binary,
    // difference.
    std::map<std::string, int> statuses;
    // The server files the engine finds binary.
    std::vector<std::string> binaryFiles;
    bool shift = false;
    // Each dialog's answer; none: cancelled.
    std::optional<OptionDialogResult> options = OptionDialogResult{};
    std::optional<AddFolderChoices> folderAnswer;
    std::optional<AddFilesChoices> filesAnswer;
    bool viewerChosen = true;
    bool answerYes = true;
    bool loaded = true;
    bool propertiesChanged = false;
    bool cancelAddFolder = false;

    // What happened, in order, is the common double's log.
    std::optional<OptionDialogInput> askedInput;
    std::optional<CClientSettings> saved;
    // Set: the settings cannot be saved, for this reason.
    std::string saveFailure;
    // The difference calls made, in order.
    std::vector<EngineCall> differences;

    // The engine's calls as lines of the log, answered from the statuses.
    IFrameForFlows& Views() override { return *this; }
    // The base's Run still does the running, but the engine it hands over is ignored and the steps
    // get m_engine instead. That is how the calls end up in this host's log and take their status
    // from its script.
    int Run(const std::function<int(IEngineCalls&)>& steps) override {
        return CExplorerHostDouble::Run([&](IEngineCalls&) { return steps(m_engine); });
    }
    // Success is 1 here, while the engine calls report success as 0. On failure the message is
    // filled and saved stays empty, so a test can tell an attempt, which is logged either way,
    // from settings that were really stored.
    int SaveSettings(const CClientSettings& written, std::string& message) override {
        log.push_back("save settings");
        if (!saveFailure.empty()) {
            message = saveFailure;
            return 0;
        }
        saved = written;
        return 1;
    }
    // An unknown project gives an empty string, which the flows read as having no working folder.
    // The question is logged before the lookup, so an unsuccessful one shows too.
    std::string AskWorkingFolder(const std::string& project, GivenFolder) override {
        log.push_back("working folder " + project);
        const auto found = workingFolders.find(project);
        return found == workingFolders.end() ? std::string() : found->second;
    }
    std::string PrivateTempFolder() const override { return temp; }
    bool CreateFolder(const std::string& folder) override {
        log.push_back("make " + folder);
        return folderMade;
    }
    // Records what would be compared and builds nothing. As the result is null for any input, a
    // test has to look at the log to learn whether a comparison was asked for.
    std::unique_ptr<CProjectCompare> MakeCompare(const ProjectDiffLocations& locations,
                                                 const ProjectDiffOptions&,
                                                 EndOfLine endOfLine) override {
        log.push_back("compare " + locations.comparePath + " with " + locations.toPath +
                      " eol=" + std::to_string(static_cast<int>(endOfLine)));
        return nullptr;
    }
    bool OpenInViewer(const std::string& file, const std::string& program,
                      const std::string&) override {
        log.push_back("view " + file + " in " + program);
        return true;
    }

    // The windows' boxes: a question is answered from the script, an error noted.
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        // Keeps the text up to the first line break, or the whole text when there is none. Lists
        // of files below the first line therefore never reach the log, and expected lines can stay
        // short.
        const std::string first = text.substr(0, text.find('\n'));
        // Only a yes/no question takes the scripted answer. Other boxes fall through to the line
        // below, are logged with a prefix that tells an error with a lone OK from the rest, and
        // are answered with OK.
        if (icon == MessageBoxIcon::question && IsYesNo(buttons)) {
            // A question whose Yes loses the user's work says so: Enter answers No.
            log.push_back(std::string(LosesWork(buttons, MessageBoxResult::yes)
                                          ? "ask, No on Enter, "
                                          : "ask ") +
                          first);
            return answerYes ? MessageBoxResult::yes : MessageBoxResult::no;
        }
        log.push_back((icon == MessageBoxIcon::error && buttons == MessageBoxButtons::ok
                           ? "error "
                           : "other box ") +
                      first);
        return MessageBoxResult::ok;
    }
    // The two lines bracket the work, so whatever a test finds between "busy" and "idle" ran while
    // the window was locked. The status of the work is passed on unchanged.
    int Locked(const std::function<int()>& work) override {
        log.push_back("busy");
        const int status = work();
        log.push_back("idle");
        return status;
    }
    bool ShiftDown() override { return shift; }
    // The input is stored even when the dialog is cancelled, so a test can inspect what was asked
    // in both cases. On cancel the result is left as the caller gave it.
    bool AskOptions(EverydayCommand command, const OptionDialogInput& input,
                    OptionDialogResult& result) override {
        log.push_back(std::string("dialog ") + CommandName(command));
        askedInput = input;
        if (options) {
            result = *options;
        }
        return options.has_value();
    }
    std::optional<AddFolderChoices> AskAddFolder(const std::string& localFolder,
                                                 const std::string& project) override {
        log.push_back("add folder dialog " + localFolder + " -> " + project);
        return folderAnswer;
    }
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override {
        log.push_back("add files dialog " + lastName + " " + firstServerPath +
                      (singleFile ? " single" : ""));
        return filesAnswer;
    }
    // The program is set to "less" even when the answer is no, so a flow that went on after a
    // refusal would show up as a "view" line in the log.
    bool ChooseViewer(const std::string& path, std::string& program, std::string&) override {
        log.push_back("choose viewer " + path);
        program = "less";
        return viewerChosen;
    }
    // An empty list of names means that the project as a whole is to go. It is logged as "[]",
    // with the project's own path after it.
    bool DeleteOnServer(const std::vector<std::string>& names,
                        const std::string& project) override {
        log.push_back("delete dialog [" + Joined(names) + "] in " + project);
        return answerYes;
    }
    bool AskDeleteLocal(const std::string& question) override {
        log.push_back("ask " + question);
        return answerYes;
    }
    void ShowFileProperties(const FilePropertiesData&, const std::string& project) override {
        log.push_back("file properties in " + project);
    }
    bool ShowProjectProperties(const ProjectPropertiesData&) override {
        log.push_back("project properties");
        return propertiesChanged;
    }

    // The check-in dialog of Reconcile shares its scripted answer with AskOptions, but it logs its
    // input in the line itself and does not fill askedInput.
    bool AskCheckIn(const OptionDialogInput& input, OptionDialogResult& result) override {
        log.push_back("check in dialog " + input.itemPath + " " + input.fileName + " [" +
                      Joined(input.selectedNames) + "]");
        if (options) {
            result = *options;
        }
        return options.has_value();
    }

private:
    // The engine the flows talk to. Take passes a call on to Run, where overload resolution
    // chooses by the types of the call and its reply, so each known kind gets its own log line and
    // the rest end in the template at the bottom. Nothing is carried out: a call just logs and
    // returns the scripted status.
    class CCalls final : public test::CEveryCallTaken<CCalls> {
    public:
        explicit CCalls(CRecordingDiffHost& host) : m_host(host) {}

        template <class Kind>
        int Take(const Kind& call, CallReply<Kind>& out) {
            return Run(call, out);
        }

    private:
        // Files and folders are added with the same switches, so both kinds of call share this
        // text. Booleans print as 0 or 1, and the comment stands in quotes so that an empty one
        // stays visible as ''.
        template <class Add>
        static std::string AddFlags(const Add& call) {
            return " latest=" + std::to_string(call.storeOnlyLatest) +
                   " readonly=" + std::to_string(call.makeReadOnly) +
                   " type=" + std::to_string(static_cast<int>(call.fileType)) +
                   " eol=" + std::to_string(static_cast<int>(call.endOfLine)) + " '" +
                   call.comment + "'";
        }
        int Run(const AddFilesCall& call, CallOutput&) {
            m_host.log.push_back("add files " + Joined(call.localFiles) + " -> " +
                                 Joined(call.serverPaths) + AddFlags(call));
            return m_host.Status("add");
        }
        int Run(const AddFolderCall& call, CallOutput& result) {
            m_host.log.push_back("add folder " + call.folder + " -> " + call.project +
                                 " recursive=" + std::to_string(call.recursive) + AddFlags(call));
            // Cancelling is reported through this flag and not through the status, which stays 0
            // unless "add" is scripted. A flow has to look at both to know whether it may go on.
            result.cancelled = m_host.cancelAddFolder;
            return m_host.Status("add");
        }
        // The property reads; the first of each names what is read.
        int Read(const std::string& what, CallOutput& result) {
            // Properties take several engine reads, but just the first passes a name. The
            // follow-ups pass "" and leave no line, so expected logs show one "read" line however
            // many reads the flow makes.
            if (!what.empty()) {
                m_host.log.push_back(what);
            }
            // The message is written on success as well, as an empty text, so an older message in
            // the result cannot remain. The status follows the same switch: 0 when loaded and 1
            // when not.
            result.message = m_host.loaded ? "" : "no such item";
            return m_host.loaded ? 0 : 1;
        }
        int Run(const FilePropertiesCall& call, CallOutput& result) {
            return Read("read file " + call.file, result);
        }
        int Run(const CheckOutStatusCall&, CallOutput& result) { return Read("", result); }
        int Run(const SharingProjectsCall&, CallOutput& result) { return Read("", result); }
        int Run(const ProjectPropertiesCall& call, CallOutput& result) {
            return Read("read project " + call.project, result);
        }
        int Run(const DeletedItemsCall&, CallOutput& result) { return Read("", result); }
        int Run(const EverydayCall& call, CallOutput&) {
            m_host.log.push_back(Describe(call));
            // The status is found by the command's word, so {"checkout", 30002} fails a Check Out
            // and leaves a Get on the same host successful.
            return m_host.Status(CommandName(CommandOf(call.options)));
        }
        // The call goes both into differences, as data a test can visit, and into the log, where
        // its place among the other lines can be seen. A file counts as binary when its full
        // server path is in binaryFiles.
        int Run(const CheckBinaryCall& call, BinaryOutput& result) {
            m_host.differences.push_back(call);
            m_host.log.push_back("binary? " + call.file);
            const auto& binary = m_host.binaryFiles;
            result.binary = std::find(binary.begin(), binary.end(), call.file) != binary.end();
            return m_host.Status("binary");
        }
        // The message is set even when the status is 0. A flow that wrote out the message without
        // looking at the status would thus add a "failure" line and break the expected log.
        int Shown(const std::string& first, const std::string& second, CallOutput& result) {
            m_host.log.push_back("difference " + first + " " + second);
            result.message = "no difference tool";
            return m_host.Status("difference");
        }
        int Run(const CompareBinaryCall& call, CallOutput& result) {
            m_host.differences.push_back(call);
            return Shown(call.first, call.second, result);
        }
        int Run(const VersionsDifferenceCall& call, CallOutput& result) {
            m_host.differences.push_back(call);
            return Shown(call.first, call.second, result);
        }
        int Run(const LocalFilesCall& call, CallOutput& result) {
            m_host.differences.push_back(call);
            return Shown(call.first, call.second, result);
        }
        // Logs the local file first and the server file second, whichever side of the window each
        // came from. The shown flag is true just when the scripted status is 0, so flag and status
        // agree.
        int Run(const LocalAgainstServerCall& call, ShownOutput& result) {
            m_host.differences.push_back(call);
            const int status = Shown(call.local, call.file, result);
            result.shown = status == 0;
            return status;
        }
        // Catches the call kinds without an overload above. No expected log holds "item call", so
        // a flow that makes such a call fails wherever the whole log is compared.
        template <class Other>
        int Run(const Other&, CallOutput&) {
            m_host.log.push_back("item call");
            return m_host.Status("add");
        }

        CRecordingDiffHost& m_host;
    };

    // A command without an entry succeeds with 0, so a test names just the failures it wants.
    int Status(const std::string& call) const {
        const auto found = statuses.find(call);
        return found == statuses.end() ? 0 : found->second;
    }

    // Keeps a reference to the host that contains it. A copy of the host would carry an engine
    // that still writes to the first host's log, so build each host in place.
    CCalls m_engine{*this};
};

// Makes a row as a comparison would deliver it. The parent must come without a trailing slash:
// "$/a" and "x.txt" give the full path "$/a/x.txt". With an empty name the full path stays empty
// too, and that is how a side shows that it lacks the row.
CCompareResultItem Row(const std::string& parent, const std::string& name, bool folder = false,
                       CompareStatus status = CompareStatus::CompareDifferent) {
    CCompareResultItem item;
    item.status = status;
    item.kind = folder ? kCompareKindFolder : kCompareKindFile;
    item.parentPath = parent;
    item.name = name;
    item.keyText = name;
    item.fullPath = name.empty() ? std::string() : parent + "/" + name;
    return item;
}
// A side's placeholder for a row it lacks: the parent only.
CCompareResultItem Missing(const std::string& parent, bool folder = false) {
    CCompareResultItem item = Row(parent, "", folder);
    item.status = CompareStatus::CompareOnlyInCompareLocation;
    return item;
}

// A project compared with a folder; the rows of the active side and their partners.
ProjectDiffSelection Selected(bool projectActive, std::vector<CCompareResultItem> items,
                              std::vector<CCompareResultItem> partners) {
    ProjectDiffSelection selection;
    selection.compareIsProject = true;
    selection.toIsProject = false;
    selection.leftActive = projectActive;
    selection.items = std::move(items);
    selection.partners = std::move(partners);
    // The count is read from selection.items because the parameter has already been moved from and
    // can no longer be relied on for its size.
    selection.leftRows = selection.rightRows = selection.items.size();
    // Equal to the user the host starts with, so files checked out by "alice" count as the user's
    // own.
    selection.loggedInUser = "alice";
    return selection;
}

// Runs a table of cases against one selection of two files from two projects. The whole log is
// compared, so a step too many, a step left out or a changed order fails the case just as a wrong
// argument does.
TEST(ProjectDiffFlows, TheServerCommandsOfFileRows) {
    CCheckInOptions checkIn;
    checkIn.comment = "why";
    checkIn.keepCheckedOut = true;
    OptionDialogResult typed;
    typed.options = checkIn;
    struct Case {
        const char* what;
        EverydayCommand command;
        bool shift;
        std::optional<OptionDialogResult> answer;
        std::map<std::string, int> statuses;
        Lines log;
        // The status first, then whether the window should compare again. An empty outcome stands
        // for a flow that ended before it ran anything.
        ProjectDiffOutcome outcome;
    };
    // The order is the same throughout: both working folders are looked up before a dialog
    // appears, the call runs inside the lock, and the refill comes after the lock is released. A
    // failed command still refills, since it may have changed some files before it stopped.
    const Case cases[] = {
        {"Get without its dialog: each file in its project's working folder",
         EverydayCommand::getLatest,
         false,
         OptionDialogResult{},
         {},
         {"working folder $/a", "working folder $/b", "busy",
          "run get $/a/x.txt,$/b/y.txt -> /w/a/x.txt,/w/b/y.txt writable=0 replace=1 eol=1", "idle",
          "refill"},
         {0, true}},
        {"Shift shows Get's dialog; cancelled nothing runs",
         EverydayCommand::getLatest,
         true,
         std::nullopt,
         {},
         {"working folder $/a", "working folder $/b", "dialog get"},
         {}},
        {"Check In always asks, and takes the dialog's answers",
         EverydayCommand::checkIn,
         false,
         typed,
         {},
         {"working folder $/a", "working folder $/b", "dialog checkin", "busy",
          "run checkin $/a/x.txt,$/b/y.txt -> /w/a/x.txt,/w/b/y.txt keep=1 remove=0 readonly=1 "
          "unchanged=2 'why' eol=1",
          "idle", "refill"},
         {0, true}},
        {"Undo takes a file where this computer has it checked out, its local copy replaced",
         EverydayCommand::undoCheckOut,
         false,
         OptionDialogResult{},
         {},
         {"working folder $/a", "working folder $/b", "busy",
          "run undo $/a/x.txt,$/b/y.txt -> /elsewhere/x.txt,/w/b/y.txt copy=1 changed=1 "
          "readonly=1 eol=1",
          "idle", "refill"},
         {0, true}},
        {"A failure refills the file list but compares nothing again",
         EverydayCommand::checkOut,
         false,
         OptionDialogResult{},
         {{"checkout", 30002}},
         {"working folder $/a", "working folder $/b", "busy",
          "run checkout $/a/x.txt,$/b/y.txt -> /w/a/x.txt,/w/b/y.txt eol=1", "idle", "refill"},
         {30002, false}},
    };
    // The folder side active: the server paths are the partners'.
    const ProjectDiffSelection selection =
        Selected(false, {Row("/w/a", "x.txt"), Row("/w/b", "y.txt")},
                 {Row("$/a", "x.txt"), Row("$/b", "y.txt")});
    for (const Case& c : cases) {
        CRecordingDiffHost host;
        // Says where the user has $/a/x.txt checked out, which differs from its working folder
        // /w/a. Undo is expected to use it and gives /elsewhere/x.txt, while y.txt has no entry
        // and falls back to /w/b/y.txt. The other commands run with the same entry and must keep
        // to /w/a.
        host.checkOutFolders = {{"$/a/x.txt", "/elsewhere"}};
        host.shift = c.shift;
        host.options = c.answer;
        host.statuses = c.statuses;
        EXPECT_EQ(RunProjectDiffServerCommand(c.command, selection, host, host), c.outcome)
            << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }

    // The dialog is told the files and that their paths are fixed.
    CRecordingDiffHost host;
    // With the dialog flags at 0 a Get asks nothing, so Shift is needed to bring up the dialog
    // whose input is checked below.
    host.shift = true;
    // What it asked shows in the host.
    static_cast<void>(
        RunProjectDiffServerCommand(EverydayCommand::getLatest, selection, host, host));
    // Stops the test here when no dialog came up, because the lines below read through the
    // optional.
    ASSERT_TRUE(host.askedInput);
    // The files come from $/a and $/b, but the dialog has room for one path and gets that of the
    // first file. The names are passed without their projects.
    EXPECT_EQ(host.askedInput->itemPath, "$/a");
    EXPECT_EQ(host.askedInput->selectedNames, (Lines{"x.txt", "y.txt"}));
    EXPECT_FALSE(host.askedInput->singleFile);
    EXPECT_TRUE(host.askedInput->fixedLocation);
    // The host's setting of 1, seen from the dialog's side as an enumerator.
    EXPECT_EQ(host.askedInput->defaultEndOfLine, EndOfLine::unixLf);
}

// Two ways in which a command must end before the lock, the engine call and the refill. In both
// the outcome is the empty one, so the window neither reports a status nor compares again.
TEST(ProjectDiffFlows, NothingRunsWithoutAWorkingFolderOrWithANameTheFolderCannotTake) {
    CRecordingDiffHost host;
    // From here on the host answers "" for $/b. One file of two without a folder is enough to stop
    // the command for both.
    host.workingFolders.erase("$/b");
    const ProjectDiffSelection two = Selected(true, {Row("$/a", "x.txt"), Row("$/b", "y.txt")},
                                              {Row("/w/a", "x.txt"), Row("/w/b", "y.txt")});
    EXPECT_EQ(RunProjectDiffServerCommand(EverydayCommand::getLatest, two, host, host),
              ProjectDiffOutcome{});
    // Both projects were asked for, and nothing follows: no lock, no call and no refill, although
    // $/a/x.txt had a folder.
    EXPECT_EQ(host.log, (Lines{"working folder $/a", "working folder $/b"}));

    // A server name that is no local file name: its line, and nothing asked of the server.
    CRecordingDiffHost bad;
    // Joined to its folder, this name would give /w/a/.., which is the parent directory and not a
    // file inside the working folder.
    const ProjectDiffSelection dots = Selected(true, {Row("$/a", "..")}, {Missing("/w/a")});
    EXPECT_EQ(RunProjectDiffServerCommand(EverydayCommand::getLatest, dots, bad, bad),
              ProjectDiffOutcome{});
    // One line for the working folder and one for the failure. The size is asserted first because
    // the next check indexes the log.
    ASSERT_EQ(bad.log.size(), 2u);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the wording of the message open.
    EXPECT_EQ(bad.log[1].rfind("failure ", 0), 0u) << bad.log[1];
}

// A folder row stands for the project $/P/S, so the flow looks up that project's own working
// folder and makes it on disk before it runs the command.
TEST(ProjectDiffFlows, AFolderRowRunsItsProjectAsTheExplorerDoes) {
    const ProjectDiffSelection folder =
        Selected(true, {Row("$/P", "S", true)}, {Row("/w/P", "S", true)});
    CRecordingDiffHost host;
    EXPECT_EQ(RunProjectDiffServerCommand(EverydayCommand::getLatest, folder, host, host),
              (ProjectDiffOutcome{0, true}));
    ASSERT_EQ(host.log.size(), 6u) << Joined(host.log);
    EXPECT_EQ(host.log[0], "working folder $/P/S");
    EXPECT_EQ(host.log[1], "make /w/P/S");
    // Compares the start of the line, so the recursion words and the switches after the paths may
    // differ without failing the test.
    EXPECT_EQ(host.log[3].rfind("run get project $/P/S -> /w/P/S", 0), 0u) << host.log[3];
    EXPECT_EQ(host.log[5], "refill");

    // Check Out with its dialog: the folder it names is made first; when that fails, its
    // line and nothing more.
    CRecordingDiffHost failing;
    failing.folderMade = false;
    OptionDialogResult elsewhere;
    // The path typed in the dialog takes the place of the working folder: /new/S is to be made,
    // and /w/P/S is not touched.
    elsewhere.path = "/new/S";
    failing.options = elsewhere;
    failing.shift = true;
    EXPECT_EQ(RunProjectDiffServerCommand(EverydayCommand::checkOut, folder, failing, failing),
              ProjectDiffOutcome{});
    // The folder is made after the dialog and before the lock. When that fails the run ends with
    // its message, without an engine call and without a refill.
    EXPECT_EQ(failing.log, (Lines{"working folder $/P/S", "dialog checkout", "make /new/S",
                                  "failure Error creating local folder /new/S"}));
}

// The folder side is active, so the items give the local paths and the empty partners tell where
// they belong: "/w/P/x.txt" beside a partner with parent "$/P" becomes "$/P/x.txt".
TEST(ProjectDiffFlows, AddFilesAndAFolderFromTheFolderSide) {
    // The values differ from those of the folder answer below, so a mix-up of the two would show
    // in the log. Here latest=1 and type=2 are expected, there latest=0 and type=1.
    AddFilesChoices files{.byFieldName = ByFieldName{},
                          .comment = "new ones",
                          .storeOnlyLatest = true,
                          .fileType = AddedFileType::text};
    // The target project is left empty, and the expected call still goes to $/P, the parent of the
    // row's partner.
    AddFolderChoices folder{.byFieldName = ByFieldName{},
                            .comment = "a tree",
                            .recursive = true,
                            .storeOnlyLatest = false,
                            .fileType = AddedFileType::binary,
                            .targetProject = ""};
    struct Case {
        const char* what;
        std::vector<CCompareResultItem> items;
        std::vector<CCompareResultItem> partners;
        bool answered;
        Lines log;
        ProjectDiffOutcome outcome;
    };
    // Long enough to be refused by the server's limit. It stands second in its case, after a good
    // name, to show that one bad name stops the whole add and x.txt is not sent alone.
    const std::string tooLong(300, 'n');
    const Case cases[] = {
        {"two files into their project, the dialog told the last name and the first path",
         {Row("/w/P", "x.txt"), Row("/w/P", "y.txt")},
         {Missing("$/P"), Missing("$/P")},
         true,
         {"add files dialog y.txt $/P/x.txt", "busy",
          "add files /w/P/x.txt,/w/P/y.txt -> $/P/x.txt,$/P/y.txt latest=1 readonly=1 type=2 "
          "eol=1 'new ones'",
          "idle", "refill"},
         {0, true}},
        {"a file's dialog cancelled",
         {Row("/w/P", "x.txt")},
         {Missing("$/P")},
         false,
         {"add files dialog x.txt $/P/x.txt single"},
         {}},
        {"a folder as a new sub-project",
         {Row("/w/P", "S", true)},
         {Missing("$/P", true)},
         true,
         {"add folder dialog /w/P/S -> $/P", "busy",
          "add folder /w/P/S -> $/P recursive=1 latest=0 readonly=1 type=1 eol=1 'a tree'", "idle",
          "refill"},
         {0, true}},
        {"a name too long for the server stops the add before any dialog",
         {Row("/w/P", "x.txt"), Row("/w/P", tooLong)},
         {Missing("$/P"), Missing("$/P")},
         true,
         {"failure " + AddFileTooLongText("$/P/" + tooLong)},
         {}},
    };
    for (const Case& c : cases) {
        CRecordingDiffHost host;
        // Both answers are filled together, and the flow picks its dialog by the kind of row.
        // Without an answer both stay empty, which is the cancelled dialog.
        if (c.answered) {
            host.filesAnswer = files;
            host.folderAnswer = folder;
        }
        EXPECT_EQ(RunProjectDiffAdd(Selected(false, c.items, c.partners), host, host), c.outcome)
            << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

// One file seen from both sides. From the folder side it is opened where it lies, while from the
// project side a copy has to be fetched into the private folder first.
TEST(ProjectDiffFlows, ViewOpensTheFolderFileOrTheServerCopyInThePrivateFolder) {
    struct Case {
        const char* what;
        bool projectActive;
        std::string temp;
        bool chosen;
        int status;
        Lines log;
        bool opened;
    };
    // The viewer is chosen before the fetch, so a refusal costs no server call. The fetch asks for
    // replace=2 where an ordinary Get has replace=1, because an older copy under the same name
    // must give way. When the fetch fails there is no "view" line, so a stale copy is not shown.
    const Case cases[] = {
        {"a folder's own file",
         false,
         "/t",
         true,
         0,
         {"choose viewer /w/P/x.txt", "view /w/P/x.txt in less"},
         true},
        {"the server's copy fetched first, read-only, replacing an older copy",
         true,
         "/t",
         true,
         0,
         {"choose viewer $/P/x.txt", "busy",
          "run get $/P/x.txt -> /t/x.txt writable=0 replace=2 eol=1", "idle",
          "view /t/x.txt in less"},
         true},
        {"the fetch failed",
         true,
         "/t",
         true,
         100,
         {"choose viewer $/P/x.txt", "busy",
          "run get $/P/x.txt -> /t/x.txt writable=0 replace=2 eol=1", "idle"},
         false},
        {"before a login there is no private folder",
         true,
         "",
         true,
         0,
         {"choose viewer $/P/x.txt", "failure No temporary folder"},
         false},
        {"no viewer chosen", true, "/t", false, 0, {"choose viewer $/P/x.txt"}, false},
    };
    for (const Case& c : cases) {
        CRecordingDiffHost host;
        host.temp = c.temp;
        host.viewerChosen = c.chosen;
        // Has an effect just where a Get runs. The case of the folder's own file makes no engine
        // call at all.
        host.statuses = {{"get", c.status}};
        const CCompareResultItem server = Row("$/P", "x.txt");
        const CCompareResultItem local = Row("/w/P", "x.txt");
        // The same two rows change places as items and partners, so the cases differ in the active
        // side and not in the file.
        const ProjectDiffSelection selection = c.projectActive ? Selected(true, {server}, {local})
                                                               : Selected(false, {local}, {server});
        EXPECT_EQ(RunProjectDiffView(selection, host, host), c.opened) << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

// Checks the choice of call apart from running it. One row is compared with its partner; two rows
// of the active side are compared with each other, and their partners play no part.
TEST(ProjectDiffFlows, ShowDifferencePutsTheCompareLocationFirst) {
    using Kind = ProjectDiffDifferenceKind;
    const CCompareResultItem l1 = Row("/l", "a.txt");
    const CCompareResultItem l2 = Row("/l", "b.txt");
    const CCompareResultItem r1 = Row("/r", "a.txt");
    const CCompareResultItem s1 = Row("$/S", "a.txt");
    const CCompareResultItem s2 = Row("$/S", "b.txt");
    const CCompareResultItem t1 = Row("$/T", "a.txt");
    struct Case {
        bool compareProject;
        bool toProject;
        bool leftActive;
        std::vector<CCompareResultItem> items;
        std::vector<CCompareResultItem> partners;
        std::optional<ProjectDiffDifferenceCall> call;
    };
    // The first two cases swap the active side and expect the same order, /l before /r. For a
    // mixed pair the rule is another: the local file comes first even where the project is the
    // compare location, as with "/l/a.txt" before "$/S/a.txt". An empty selection gives no call.
    const Case cases[] = {
        {false,
         false,
         true,
         {l1},
         {r1},
         ProjectDiffDifferenceCall{Kind::localFiles, "/l/a.txt", "/r/a.txt"}},
        {false,
         false,
         false,
         {r1},
         {l1},
         ProjectDiffDifferenceCall{Kind::localFiles, "/l/a.txt", "/r/a.txt"}},
        {true,
         true,
         false,
         {t1},
         {s1},
         ProjectDiffDifferenceCall{Kind::serverFiles, "$/S/a.txt", "$/T/a.txt"}},
        {true,
         false,
         true,
         {s1},
         {l1},
         ProjectDiffDifferenceCall{Kind::localAgainstServer, "/l/a.txt", "$/S/a.txt"}},
        {true,
         false,
         false,
         {l1},
         {s1},
         ProjectDiffDifferenceCall{Kind::localAgainstServer, "/l/a.txt", "$/S/a.txt"}},
        {false,
         true,
         true,
         {l1},
         {s1},
         ProjectDiffDifferenceCall{Kind::localAgainstServer, "/l/a.txt", "$/S/a.txt"}},
        // Two rows of one list against each other, in the list's order.
        {true,
         false,
         true,
         {s1, s2},
         {l1, l2},
         ProjectDiffDifferenceCall{Kind::serverFiles, "$/S/a.txt", "$/S/b.txt"}},
        {true,
         false,
         false,
         {l1, l2},
         {s1, s2},
         ProjectDiffDifferenceCall{Kind::localFiles, "/l/a.txt", "/l/b.txt"}},
        {true, false, true, {}, {}, std::nullopt},
    };
    // Goes by index because these cases have no description. A failure names its position, counted
    // from 0.
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        const Case& c = cases[at];
        ProjectDiffSelection selection = Selected(c.leftActive, c.items, c.partners);
        // Selected describes a project compared with a folder, so both kinds are overwritten here
        // with those of the case.
        selection.compareIsProject = c.compareProject;
        selection.toIsProject = c.toProject;
        EXPECT_EQ(ProjectDiffDifferenceOf(selection), c.call) << "case " << at;
    }

    // A failure is written out, except for two server files, whose engine says so itself;
    // the window is locked while two server files are fetched.
    CRecordingDiffHost local;
    local.statuses = {{"difference", 1}};
    // One server row with its local partner. The log has no "busy" line because this kind runs
    // without the lock, and the engine's message is written out as a failure.
    EXPECT_FALSE(RunProjectDiffDifference(Selected(true, {s1}, {l1}), local, local));
    EXPECT_EQ(local.log, (Lines{"difference /l/a.txt $/S/a.txt", "failure no difference tool"}));
    CRecordingDiffHost server;
    server.statuses = {{"difference", 1}};
    // Two rows of the project side. The first is found not to be binary, so the second is not
    // checked and the tool is called at once. The failed status comes back as false, but no
    // "failure" line follows "idle".
    EXPECT_FALSE(RunProjectDiffDifference(Selected(true, {s1, s2}, {l1, l2}), server, server));
    EXPECT_EQ(server.log,
              (Lines{"busy", "binary? $/S/a.txt", "difference $/S/a.txt $/S/b.txt", "idle"}));
}

// Names the engine calls a difference can consist of, so that a sequence of them can be compared
// as a plain list, without building whole calls with their arguments.
enum class ShownKind { checkBinary, compareBinary, versions, localAgainstServer, localFiles };

// Joins several lambdas into one visitor by inheriting from them and bringing in their call
// operators. For a given call the lambda with the exact type is preferred over the generic one.
template <class... Kinds>
struct Overloaded : Kinds... {
    using Kinds::operator()...;
};
// Lets the template arguments be deduced from the lambdas, whose types cannot be written out.
template <class... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

// Looks at the calls themselves and not at their log lines, to check the settings they carry as
// well as their order and how many runs they were split into.
TEST(ProjectDiffFlows, EachDifferenceRunsTheEngineCallsOfItsKindWithTheSettings) {
    using Kind = ShownKind;
    const CCompareResultItem l1 = Row("/l", "a.txt");
    const CCompareResultItem l2 = Row("/l", "b.txt");
    const CCompareResultItem s1 = Row("$/S", "a.txt");
    const CCompareResultItem s2 = Row("$/S", "b.txt");
    struct Case {
        const char* what;
        ProjectDiffSelection selection;
        std::vector<std::string> binaryFiles;
        std::map<std::string, int> statuses;
        std::vector<Kind> kinds;
        // Runs on the worker; a binary check is a run of its own before the display.
        int runs;
        bool shown;
    };
    // The second server file is checked just when the first is binary, since one text file already
    // decides for the tool. Both checks share one run: in the case with a binary and a text file
    // three calls take two runs. Two binary files go to the digest comparison instead, and a
    // failed check ends after its run with nothing displayed.
    const Case cases[] = {
        {"two local files",
         Selected(false, {l1, l2}, {s1, s2}),
         {},
         {},
         {Kind::localFiles},
         1,
         true},
        {"two server text files: the first is checked, then the tool",
         Selected(true, {s1, s2}, {l1, l2}),
         {},
         {},
         {Kind::checkBinary, Kind::versions},
         2,
         true},
        {"a binary file beside a text one still goes to the tool",
         Selected(true, {s1, s2}, {l1, l2}),
         {"$/S/a.txt"},
         {},
         {Kind::checkBinary, Kind::checkBinary, Kind::versions},
         2,
         true},
        {"two binary files are compared by digest",
         Selected(true, {s1, s2}, {l1, l2}),
         {"$/S/a.txt", "$/S/b.txt"},
         {},
         {Kind::checkBinary, Kind::checkBinary, Kind::compareBinary},
         2,
         true},
        {"a failed check shows nothing",
         Selected(true, {s1, s2}, {l1, l2}),
         {},
         {{"binary", 7}},
         {Kind::checkBinary},
         1,
         false},
        {"a local file against its server file",
         Selected(true, {s1}, {l1}),
         {},
         {},
         {Kind::localAgainstServer},
         1,
         true},
    };
    for (const Case& c : cases) {
        CRecordingDiffHost host;
        // These values differ from the host's start, where the end of line is 1. A call that
        // ignored the settings would therefore not match EndOfLine::windows, the modification time
        // or the tool "meld".
        host.settings.SetEndOfLine(2);
        host.settings.SetLocalFileTimeMode(1);
        host.settings.SetCompareTool("meld");
        host.binaryFiles = c.binaryFiles;
        host.statuses = c.statuses;
        EXPECT_EQ(RunProjectDiffDifference(c.selection, host, host), c.shown) << c.what;
        std::vector<Kind> kinds;
        // Each display carries the settings its kind reads.
        for (const EngineCall& call : host.differences) {
            // Collects the kinds in the order the calls were made and checks the settings on the
            // way. The generic lambda at the end records a failure for a call that is no
            // difference, and the loop goes on.
            std::visit(Overloaded{
                           [&](const CheckBinaryCall&) { kinds.push_back(Kind::checkBinary); },
                           [&](const CompareBinaryCall& made) {
                               kinds.push_back(Kind::compareBinary);
                               EXPECT_EQ(made.endOfLine, EndOfLine::windows) << c.what;
                           },
                           [&](const VersionsDifferenceCall& made) {
                               kinds.push_back(Kind::versions);
                               EXPECT_EQ(made.endOfLine, EndOfLine::windows) << c.what;
                               EXPECT_EQ(made.fileTimeMode, FileTimeMode::modification) << c.what;
                               EXPECT_EQ(made.tool, "meld") << c.what;
                           },
                           [&](const LocalFilesCall& made) {
                               kinds.push_back(Kind::localFiles);
                               EXPECT_EQ(made.tool, "meld") << c.what;
                           },
                           [&](const LocalAgainstServerCall&) {
                               kinds.push_back(Kind::localAgainstServer);
                           },
                           [&](const auto&) { ADD_FAILURE() << "not a difference"; },
                       },
                       call);
        }
        EXPECT_EQ(kinds, c.kinds) << c.what;
        // The count is kept by the common double, one for each time the flow hands steps to the
        // worker, however many engine calls those steps make.
        EXPECT_EQ(host.runs, c.runs) << c.what;
    }
}

// The server side leaves the question and the deletion to one dialog, while the local side asks
// and then deletes real files. Both end with a new comparison when the user agreed.
TEST(ProjectDiffFlows, DeleteFromEitherSide) {
    // Server files by name in their project; one project as a whole.
    CRecordingDiffHost files;
    // Agreeing in the dialog gives status 0 and a new comparison. The single log line shows that
    // the flow itself adds no lock, no engine call and no refill.
    EXPECT_EQ(RunProjectDiffDelete(Selected(true, {Row("$/P", "a.txt"), Row("$/P", "b.txt")},
                                            {Row("/w", "a.txt"), Row("/w", "b.txt")}),
                                   files, files),
              (ProjectDiffOutcome{0, true}));
    EXPECT_EQ(files.log, Lines{"delete dialog [a.txt,b.txt] in $/P"});
    CRecordingDiffHost project;
    project.answerYes = false;
    // A folder row leads to a project of its own, so the dialog gets no names and the full path
    // $/P/S, not the parent $/P.
    EXPECT_EQ(RunProjectDiffDelete(Selected(true, {Row("$/P", "S", true)}, {Missing("/w", true)}),
                                   project, project),
              ProjectDiffOutcome{});
    EXPECT_EQ(project.log, Lines{"delete dialog [] in $/P/S"});

    // Local files after the question; what could not go is written out.
    test::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the flow runs. gone.txt is deliberately not created.
    std::ofstream(dir.Path() + "/a.txt") << "a";
    const ProjectDiffSelection local =
        Selected(false, {Row(dir.Path(), "a.txt"), Row(dir.Path(), "gone.txt")},
                 {Missing("$/P"), Missing("$/P")});
    // The refusal comes first because the later run removes the file that both runs use.
    CRecordingDiffHost no;
    no.answerYes = false;
    EXPECT_EQ(RunProjectDiffDelete(local, no, no), ProjectDiffOutcome{});
    EXPECT_EQ(no.log, Lines{std::string("ask ") + kDeleteLocalQuestion});
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/a.txt"));
    CRecordingDiffHost yes;
    // gone.txt cannot be deleted, yet the outcome is status 0 with a new comparison. The failure
    // is told by its line alone, unlike in Reconcile, where it makes the run fail.
    EXPECT_EQ(RunProjectDiffDelete(local, yes, yes), (ProjectDiffOutcome{0, true}));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/a.txt"));
    // The question and one failure. Deleting a.txt succeeded and left no line.
    ASSERT_EQ(yes.log.size(), 2u);
    EXPECT_EQ(yes.log[1].rfind("failure " + dir.Path() + "/gone.txt: ", 0), 0u) << yes.log[1];
}

// The data is read inside the lock and the dialog is shown after it is released. Just a server
// item has properties here, so a row of the folder side ends without a log line.
TEST(ProjectDiffFlows, PropertiesOfOneServerItemReadFirst) {
    struct Case {
        const char* what;
        ProjectDiffSelection selection;
        bool loaded;
        bool changed;
        Lines log;
        bool shown;
        bool compareAgain;
    };
    // A failed read writes its message before "idle" and has neither "info Completed" nor a
    // dialog. A new comparison is asked for when a project's properties were changed in the
    // dialog, not merely because they were shown.
    const Case cases[] = {
        {"a file",
         Selected(true, {Row("$/P", "a.txt")}, {Row("/w", "a.txt")}),
         true,
         false,
         {"busy", "info Getting $/P/a.txt properties...", "read file $/P/a.txt", "info Completed",
          "idle", "file properties in $/P"},
         true,
         false},
        {"a project whose properties changed",
         Selected(true, {Row("$/P", "S", true)}, {Row("/w", "S", true)}),
         true,
         true,
         {"busy", "info Getting $/P/S properties...", "read project $/P/S", "info Completed",
          "idle", "project properties"},
         true,
         true},
        {"the read failed",
         Selected(true, {Row("$/P", "a.txt")}, {Row("/w", "a.txt")}),
         false,
         false,
         {"busy", "info Getting $/P/a.txt properties...", "read file $/P/a.txt",
          "failure no such item", "idle"},
         false,
         false},
        {"a folder's file has none",
         Selected(false, {Row("/w", "a.txt")}, {Row("$/P", "a.txt")}),
         true,
         false,
         {},
         false,
         false},
    };
    for (const Case& c : cases) {
        CRecordingDiffHost host;
        host.loaded = c.loaded;
        host.propertiesChanged = c.changed;
        // Starts as true, so the cases that expect false also prove that the flow sets the value
        // itself, even when it shows nothing.
        bool compareAgain = true;
        EXPECT_EQ(RunProjectDiffProperties(c.selection, host, host, compareAgain), c.shown)
            << c.what;
        EXPECT_EQ(compareAgain, c.compareAgain) << c.what;
        EXPECT_EQ(host.log, c.log) << c.what;
    }
}

// Covers the three steps before a comparison starts: filling in the locations, reading the options
// from the settings, and checking that both locations are named.
TEST(ProjectDiffFlows, TheSetUpOpensWithTheCurrentProjectOrItsPreset) {
    CProjectTreeCache cache;
    cache.Reset();
    ASSERT_EQ(cache.AddProject("$/", "P"), 1);
    // Makes $/P the current project with a working folder. $/Q, used below, is not in the cache
    // and so has no folder to offer.
    cache.SetCurrentProject("$/P");
    cache.SetWorkingFolder("$/P", "/w/P");
    struct Case {
        std::optional<ProjectDiffLocations> preset;
        ProjectDiffLocations opened;
    };
    // Without a preset the current project is set against its working folder. A preset project
    // with an empty folder gets its folder from the cache, so $/P is completed with /w/P while $/Q
    // stays open. A preset that names a folder as its compare location is taken as it is.
    const Case cases[] = {
        {std::nullopt, {true, "$/P", false, "/w/P"}},
        {ProjectDiffLocations{true, "$/P", false, ""}, {true, "$/P", false, "/w/P"}},
        {ProjectDiffLocations{false, "/x", false, ""}, {false, "/x", false, ""}},
        {ProjectDiffLocations{false, "/x", true, "$/Q"}, {false, "/x", true, "$/Q"}},
        {ProjectDiffLocations{true, "$/Q", false, ""}, {true, "$/Q", false, ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InitialProjectDiffLocations(c.preset, cache), c.opened)
            << (c.preset ? c.preset->comparePath : "current");
    }

    CClientSettings settings;
    // The values alternate between on and off, so an option read from its neighbour's setting
    // would fail the check below.
    settings.SetRecursive(1);
    settings.SetShowFilesOnlyInCompareLocation(0);
    settings.SetShowFilesOnlyInToLocation(1);
    settings.SetShowFilesDiffInBothPlaces(0);
    settings.SetShowFilesSameInBothPlaces(1);
    EXPECT_EQ(ProjectDiffOptionsFrom(settings),
              (ProjectDiffOptions{true, false, true, false, true}));

    // OK compares only two named locations, with the settings' end of line.
    CRecordingDiffHost host;
    // The second location is empty. The double returns null even for a complete pair, so the empty
    // log on the next line is what proves that no comparison was made.
    EXPECT_EQ(MakeProjectDifference(host, {true, "$/P", false, ""}, {}), nullptr);
    EXPECT_TRUE(host.log.empty());
    // The result is not looked at, because the double has nothing but null to return. The log line
    // shows that the call was made and took its end of line from the settings.
    MakeProjectDifference(host, {true, "$/P", false, "/w/P"}, {});
    EXPECT_EQ(host.log, Lines{"compare $/P with /w/P eol=1"});
}

// ---- Reconcile -------------------------------------------------------------------------------

TEST(ReconcileFlow, TheAnswersAreRememberedAndEachStepMakesItsCall) {
    // Project rows (compare side) beside the folder's.
    CCompareResultItemArray project = {
        Row("$/P", "mine.txt", false, CompareStatus::CompareDifferent),
        Row("$/P", "", false, CompareStatus::CompareOnlyInToLocation),
        Row("$/P", "", true, CompareStatus::CompareOnlyInToLocation),
        Row("$/P", "theirs.txt", false, CompareStatus::CompareDifferent),
        Row("$/P", "new.txt", false, CompareStatus::CompareOnlyInCompareLocation),
        Row("$/P", "Sub", true, CompareStatus::CompareOnlyInCompareLocation),
    };
    // The check-out by the host's own user separates this row from theirs.txt, which has the same
    // status. mine.txt follows the answer for checked-out files, and theirs.txt goes into the Get.
    project[0].checkedOutUsers = "alice";
    // Goes with the project rows index by index. A row with an empty name has its counterpart at
    // the same index on the other side, for example added.txt at index 1.
    CCompareResultItemArray folder = {
        Row("/w/P", "mine.txt", false, CompareStatus::CompareDifferent),
        Row("/w/P", "added.txt", false, CompareStatus::CompareOnlyInToLocation),
        Row("/w/P", "Tree", true, CompareStatus::CompareOnlyInToLocation),
        Row("/w/P", "theirs.txt", false, CompareStatus::CompareDifferent),
        Row("/w/P", "", false, CompareStatus::CompareOnlyInCompareLocation),
        Row("/w/P", "", true, CompareStatus::CompareOnlyInCompareLocation),
    };
    CRecordingDiffHost host;
    // Shows up twice in the expected log: the new folder is added with recursive=1, and Sub is
    // fetched with "recursive tree".
    host.settings.SetRecursive(1);
    host.settings.SetUndoCheckOutChangedFile(1);
    CCheckInOptions checkIn;
    checkIn.comment = "done";
    // Differs from the default so that the typed answer can be recognised: the Check In must carry
    // remove=1 and the comment 'done'.
    checkIn.removeLocalCopy = true;
    OptionDialogResult typed;
    typed.options = checkIn;
    host.options = typed;
    // Set by the flow when the user stops it. The runs below reuse the variable, and none of them
    // is cancelled.
    bool cancel = false;
    const ReconcileRunResult result =
        RunReconcile({kAnswerGet, kAnswerAdd, kAnswerCheckIn, kAnswerGet}, project, folder, true,
                     host, host, cancel);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.status, 0);
    // The answers are saved before anything runs. Then come Check In, the additions with files
    // before folders, and last the Gets with files before projects. Files of one kind share a
    // call, so theirs.txt and new.txt are fetched together, while Sub needs a project call of its
    // own. The additions ask nothing and go out with an empty comment.
    const Lines expected = {
        "save settings",
        "check in dialog $/P mine.txt [$/P/mine.txt]",
        "run checkin $/P/mine.txt -> /w/P/mine.txt keep=0 remove=1 readonly=1 unchanged=2 "
        "'done' eol=1",
        "add files /w/P/added.txt -> $/P/added.txt latest=0 readonly=1 type=0 eol=1 ''",
        "add folder /w/P/Tree -> $/P recursive=1 latest=0 readonly=1 type=0 eol=1 ''",
        "run get $/P/theirs.txt,$/P/new.txt -> /w/P/theirs.txt,/w/P/new.txt writable=0 "
        "replace=1 eol=1",
        "run get project $/P/Sub -> /w/P/Sub recursive tree writable=0 replace=1 eol=1",
    };
    EXPECT_EQ(host.log, expected);
    // Guards the dereference below. The answers are then read back from the saved settings, not
    // from the arguments, so the round trip through the stored form is checked too.
    ASSERT_TRUE(host.saved);
    EXPECT_EQ(StoredReconcileAnswers(*host.saved),
              (ReconcileAnswers{kReconcileGet, kReconcileAdd, kReconcileCheckIn, kReconcileGet}));

    // Undo instead of Check In, and nothing for the rest.
    CRecordingDiffHost undo;
    undo.settings.SetUndoCheckOutChangedFile(1);
    // The third answer is the one for files the user has checked out, so of the six rows just
    // mine.txt is touched. Undo shows no dialog here, in contrast to Check In.
    EXPECT_TRUE(RunReconcile({kAnswerIgnore, kAnswerIgnore, kAnswerUndo, kAnswerIgnore}, project,
                             folder, true, undo, undo, cancel)
                    .ran);
    EXPECT_EQ(undo.log, (Lines{"save settings",
                               "run undo $/P/mine.txt -> /w/P/mine.txt copy=1 changed=1 "
                               "readonly=1 eol=1"}));

    // Answers that cannot be saved hold for this run, and the user is told why they will
    // not outlast it.
    CRecordingDiffHost unsaved;
    unsaved.settings.SetUndoCheckOutChangedFile(1);
    // A text that is not empty makes SaveSettings fail with it. The flow is expected to show it
    // word for word in an error box and then carry on with the undo.
    unsaved.saveFailure = "Error occured while saving option data: Permission denied";
    EXPECT_TRUE(RunReconcile({kAnswerIgnore, kAnswerIgnore, kAnswerUndo, kAnswerIgnore}, project,
                             folder, true, unsaved, unsaved, cancel)
                    .ran);
    EXPECT_EQ(unsaved.log, (Lines{"save settings",
                                  "error Error occured while saving option data: Permission denied",
                                  "run undo $/P/mine.txt -> /w/P/mine.txt copy=1 changed=1 "
                                  "readonly=1 eol=1"}));

    // Every answer Ignore: remembered, and nothing runs.
    CRecordingDiffHost ignored;
    const ReconcileRunResult none =
        RunReconcile({kAnswerIgnore, kAnswerIgnore, kAnswerIgnore, kAnswerIgnore}, project, folder,
                     true, ignored, ignored, cancel);
    // Saving the answers does not count as a run, so the caller can tell that the files are
    // unchanged.
    EXPECT_FALSE(none.ran);
    EXPECT_EQ(ignored.log, Lines{"save settings"});
}

TEST(ReconcileFlow, ACancelledAddFolderEndsTheRunAndDeletingAsksFirst) {
    // Tree stands before x.txt here, though files are added before folders. The order of the rows
    // does not decide the order of the steps.
    CCompareResultItemArray project = {
        Row("$/P", "", true, CompareStatus::CompareOnlyInToLocation),
        Row("$/P", "", false, CompareStatus::CompareOnlyInToLocation),
        Row("$/P", "gone.txt", false, CompareStatus::CompareOnlyInCompareLocation),
    };
    CCompareResultItemArray folder = {
        Row("/w/P", "Tree", true, CompareStatus::CompareOnlyInToLocation),
        Row("/w/P", "x.txt", false, CompareStatus::CompareOnlyInToLocation),
        Row("/w/P", "", false, CompareStatus::CompareOnlyInCompareLocation),
    };
    CRecordingDiffHost host;
    // The add itself still returns 0, so it is the cancelled flag alone that has to end the run.
    host.cancelAddFolder = true;
    bool cancel = false;
    // What ran shows in the host's log.
    static_cast<void>(RunReconcile({kAnswerGet, kAnswerAdd, kAnswerIgnore, kAnswerIgnore}, project,
                                   folder, true, host, host, cancel));
    EXPECT_TRUE(cancel);
    // The add of the folder is the third and last line. The Get for gone.txt was answered as well,
    // but it comes after the additions and is not reached.
    ASSERT_EQ(host.log.size(), 3u) << Joined(host.log);
    EXPECT_EQ(host.log[2].rfind("add folder /w/P/Tree", 0), 0u) << host.log[2];

    // Delete from folder lists the files and asks, Enter answering No; No keeps them.
    test::TempDir dir;
    std::ofstream(dir.Path() + "/x.txt") << "x";
    // A folder inside Tree, so the deletion has to remove a tree that is not empty.
    std::filesystem::create_directories(dir.Path() + "/Tree/deep");
    // Points the rows at real files. The deletion goes by the full path: the parent of Tree still
    // says /w/P, and the directory is removed nevertheless.
    folder[0].fullPath = dir.Path() + "/Tree";
    folder[1].parentPath = dir.Path();
    folder[1].fullPath = dir.Path() + "/x.txt";
    CRecordingDiffHost no;
    no.answerYes = false;
    // The cancelled run above left this true, so it is reset before the next run.
    cancel = false;
    const ReconcileRunResult kept =
        RunReconcile({kAnswerIgnore, kAnswerDelete, kAnswerIgnore, kAnswerIgnore}, project, folder,
                     true, no, no, cancel);
    // Declining the deletion is no failure: the status stays 0 and the log ends with the question.
    EXPECT_EQ(kept.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/x.txt"));
    ASSERT_EQ(no.log.size(), 2u);
    // The prefix shows that the box marks Yes as the answer that loses work, which puts Enter on
    // No. Just the start of the question is compared, as the rest may be worded freely.
    EXPECT_EQ(no.log[1].rfind("ask, No on Enter, These files and folders", 0), 0u) << no.log[1];
    CRecordingDiffHost yes;
    // The same rows with the answer Yes. Both the file and the directory with its content must be
    // gone, and the list of failures must be empty.
    const ReconcileRunResult deleted =
        RunReconcile({kAnswerIgnore, kAnswerDelete, kAnswerIgnore, kAnswerIgnore}, project, folder,
                     true, yes, yes, cancel);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Tree"));
    EXPECT_TRUE(deleted.deleteFailures.empty());
    EXPECT_EQ(deleted.status, 0);

    // What could not be deleted: a line for each, one box listing them, a failed run.
    CRecordingDiffHost again;
    // Runs over the same rows once more. The run before has removed both, so x.txt and Tree can no
    // longer be deleted and each becomes a failure.
    const ReconcileRunResult failed =
        RunReconcile({kAnswerIgnore, kAnswerDelete, kAnswerIgnore, kAnswerIgnore}, project, folder,
                     true, again, again, cancel);
    EXPECT_EQ(failed.status, 1);
    ASSERT_EQ(failed.deleteFailures.size(), 2u);
    // The saved answers, the question, two failure lines and one box. The size is asserted because
    // the checks below index the log.
    ASSERT_EQ(again.log.size(), 5u) << Joined(again.log);
    EXPECT_EQ(again.log[2], "failure " + DeleteFailureLine(failed.deleteFailures[0]));
    EXPECT_EQ(again.log[3], "failure " + DeleteFailureLine(failed.deleteFailures[1]));
    // Compared in full, since the double keeps just the first line of a box. The paths listed
    // below it do not reach the log.
    EXPECT_EQ(again.log[4], "error These could not be deleted:");
}

}  // namespace
}  // namespace qst
