#pragma once

// Everything the web-tool plug-in shows the user, behind one interface: message boxes, the
// connection dialogs, the comment of a batch of puts, the engine's questions, the
// "Processing..." dialog of a running operation, the status window, and the history,
// difference, property and option windows of the extra features. The rules of each window
// live in the plug-in (ConnectDialogs.h, the engine); an implementation only shows the
// window and hands the user's presses to the rules. The scripted implementation
// (ScriptedWebToolUi.h) answers from a file for test hosts.

#include <memory>
#include <string>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/OperationProgressRunner.h"
#include "plugin/webtool/WebToolDialogData.h"

namespace qst {

class CConnectToServerRules;
class CDatabaseSettingsRules;
class CDifferenceDialogRules;
class CFileHistoryRules;
class CItemPropertySheetRules;
class COptionsPagesRules;
class CProjectHistoryRules;
class CSelectSourceSafeProjectRules;

// The engine's questions, by the dialog that asks them.
enum class WebToolQuestion {
    writableFile,       // "Local Writable File Handling": leave / replace
    writableFileMerge,  // the same with Merge: replace / skip / merge
    unchangedFile,      // "Unchanged File Handling": yes / no (all)
    changedFile,        // "Undo Check Out Changed File Handling": yes / no (all)
    deletedCopy,        // "Add File Deleted Copy Handling": recover / purge
};

// A question's end: answered (a choice of kAnswerYes ... kAnswerMerge) or cancelled, and
// the state of its apply-to-all box, which a cancel keeps too.
struct CQuestionReply {
    bool answered = false;
    Answer choice = Answer::cancel;
    bool applyToAll = false;
    // What the engine is given: the choice with its box, or a cancel without the box.
    CPromptReply Given() const {
        return answered ? CPromptReply{choice, applyToAll} : CPromptReply{};
    }
};

// The status window: created once, hidden by its Close button, shown again on demand.
class IStatusWindow {
public:
    virtual ~IStatusWindow() = default;
    virtual bool IsVisible() const = 0;
    // Shows the whole log, scrolled to its end (only while visible).
    virtual void ShowLog(const std::string& log) = 0;
    // Shows a hidden window again.
    virtual void Reveal() = 0;
    // From now on Close destroys the window instead of hiding it.
    virtual void AllowDestroy() = 0;
};

class IWebToolUi : public IMessageBoxPrompt, public IHelpViewer {
public:
    // Connect to Server: true once the rules connected (the dialog ends with OK).
    virtual bool RunConnectDialog(CConnectToServerRules& rules, HostWindow parent) = 0;
    // Database Settings: true once the rules logged in.
    virtual bool RunDatabaseSettingsDialog(CDatabaseSettingsRules& rules, HostWindow parent) = 0;
    // Add File, once per batch of puts: true for OK with the comment and the box.
    virtual bool RunAddFileDialog(std::string& comment, int& keepCheckedOut, HostWindow parent) = 0;
    // One of the engine's questions, asked on the operation's thread.
    virtual CQuestionReply AskQuestion(WebToolQuestion question, const std::string& text,
                                       IOperationProgressView* parent) = 0;
    // The error report with its help link (a database the server cannot open).
    virtual void ShowErrorReport(const std::string& text, HostWindow parent) = 0;
    // History Options of a file or a project: true for OK with the options.
    virtual bool RunHistoryOptionsDialog(bool project, CHistoryOptions& options,
                                         HostWindow parent) = 0;
    // The history windows; their buttons act through the rules.
    virtual void ShowFileHistory(CFileHistoryRules& rules, HostWindow parent) = 0;
    virtual void ShowProjectHistory(CProjectHistoryRules& rules, HostWindow parent) = 0;
    // Difference Options (two files) or Project Difference (two folders): true for OK with
    // the rules' request as the user left it.
    virtual bool RunDifferenceDialog(CDifferenceDialogRules& rules, HostWindow parent) = 0;
    virtual void ShowPropertySheet(CItemPropertySheetRules& rules, HostWindow parent) = 0;
    // The options sheet; its pages load and save the settings through the rules.
    virtual bool RunOptionsSheet(COptionsPagesRules& rules, HostWindow parent) = 0;
    // Select SourceSafe Project, from Database Settings' Browse: true for OK with the
    // rules' outcome.
    virtual bool RunSelectSourceSafeProjectDialog(CSelectSourceSafeProjectRules& rules,
                                                  HostWindow parent) = 0;
    // A save (or open) file dialog for a report: true with the chosen paths.
    virtual bool PromptForReportFile(const std::string& filter, bool multiple, bool open,
                                     const std::string& defaultExtension,
                                     std::vector<std::string>& paths) = 0;
    // Whether the Shift key is held now.
    virtual bool IsShiftDown() = 0;
    // Makes the host's window active again after a call.
    virtual void ActivateHostWindow(HostWindow host) = 0;
    // The status window, over the host's window; null when it cannot be made.
    virtual std::unique_ptr<IStatusWindow> CreateStatusWindow(HostWindow host) = 0;
    // Every line appended to the status log, window or not.
    virtual void NoteStatusLine(const std::string& text) = 0;
    // The "Processing..." dialog of the next operation of the runner, with its first text;
    // a hidden one is never shown (for the short requests that run while another window
    // of the plug-in stays in front), and its operation starts at once.
    virtual std::unique_ptr<IOperationProgressView> CreateProgressView(
        COperationProgressRunner& runner, HostWindow parent, const std::string& firstText,
        bool hidden) = 0;
    // A program the plug-in started.
    virtual void NoteProgramStarted(const std::string& program,
                                    const std::vector<std::string>& arguments) = 0;
};

// The interface of the process; set once when the library starts.
IWebToolUi& WebToolUi();
void SetWebToolUi(IWebToolUi* ui);

}  // namespace qst
