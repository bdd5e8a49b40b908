#pragma once

// Everything the provider shows the user, behind one interface: message boxes, its
// dialogs, the engine's questions and the progress view of a running operation. The
// dialogs' rules live in the provider (ProviderConnection.h, ProjectDialogs.h); an
// implementation only shows the dialog and hands each of the user's presses to the rules.
// The scripted implementation (ScriptedSccUi.h) answers from a file for test hosts.

#include <memory>
#include <string>
#include <vector>

#include "client/foundation/MessageBoxPrompt.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/OperationProgressRunner.h"

namespace qst {

class CSccConnectToServerRules;
class CSccLoginRules;
class CSccChangePasswordRules;
class CAddToServerProjectRules;
class CGetProjectToLocalRules;
class CQSTSccEngine;
class CSccHistoryOptionsRules;
class CSccFileHistoryRules;
class COptionsSheetRules;
struct CSccFilePropertySheet;

// The questions of the engine's prompt slots, by the dialog that asks them.
enum class SccQuestion {
    unchangedFile,      // yes / no (all): check in anyway, or not
    changedFile,        // yes / no (all): undo the check-out of a changed file
    checkedOutFile,     // yes / no (all): go on with a file checked out elsewhere
    deletedCopy,        // recover / purge (all)
    writableFile,       // leave / replace (all)
    writableFileMerge,  // replace / merge / leave (all)
};

enum class LoginDialogEnd { loggedIn, closed, changeServer };

class ISccUserInterface : public IMessageBoxPrompt, public IHelpViewer {
public:
    // Connect To Server: true once the rules connected (OK), false for Close.
    virtual bool RunConnectDialog(CSccConnectToServerRules& rules, HostWindow parent) = 0;
    // Login: how the dialog ended.
    virtual LoginDialogEnd RunLoginDialog(CSccLoginRules& rules, HostWindow parent) = 0;
    // Change Password: true after a change the server accepted.
    virtual bool RunChangePasswordDialog(CSccChangePasswordRules& rules, HostWindow parent) = 0;
    // Select Project from SourceSafe: true with the chosen project.
    virtual bool RunSelectProjectDialog(CQSTSccEngine& engine, std::string& projectPath,
                                        HostWindow parent) = 0;
    // Add to SourceSafe Project: true once the rules accepted the choice.
    virtual bool RunAddToServerProjectDialog(CAddToServerProjectRules& rules,
                                             HostWindow parent) = 0;
    // Get Project from SourceSafe to Local: true once the rules accepted the choice.
    virtual bool RunGetProjectToLocalDialog(CGetProjectToLocalRules& rules, HostWindow parent) = 0;
    // The options sheet: true for OK, once the rules saved the pages.
    virtual bool RunOptionsSheet(COptionsSheetRules& rules, HostWindow parent) = 0;
    // Advanced Check Out Options: the writable-file entry (0 ask, 1 replace, 2 skip,
    // 3 merge), the file-time entry (0 current, 1 modification, 2 check-in) and the
    // don't-get-local-copy box; true for OK with the choices, false for Cancel.
    virtual bool RunCheckOutOptionsDialog(int& writableEntry, int& timeEntry, int& dontGetLocalCopy,
                                          HostWindow parent) = 0;
    // Share, as SccAddFromScc shows it: the server files and projects chosen below the
    // starting project; false (nothing chosen) for Close.
    virtual bool RunAddFromServerDialog(CQSTSccEngine& engine, const std::string& startProject,
                                        std::vector<std::string>& files,
                                        std::vector<std::string>& projects, HostWindow parent) = 0;
    // One of the engine's questions, asked on the operation's thread: the answer (yes, no,
    // merge) and its apply-to-all flag, or Answer::cancel without the flag for Cancel.
    virtual CPromptReply AskQuestion(SccQuestion question, const std::string& text,
                                     IOperationProgressView* parent) = 0;
    // An OK message box with a Help button that opens the help topic of helpId.
    virtual void ShowMessageBoxWithHelp(const std::string& text, MessageBoxIcon icon,
                                        unsigned helpId, HostWindow owner) = 0;
    // History Options: true for OK, once the rules took the choices.
    virtual bool RunHistoryOptionsDialog(CSccHistoryOptionsRules& rules, HostWindow parent) = 0;
    // History of File: shown until the user closes it; its actions go to the rules.
    virtual void RunFileHistoryDialog(CSccFileHistoryRules& rules, HostWindow parent) = 0;
    // The file property sheet: information only, shown until closed.
    virtual void RunFilePropertySheet(const CSccFilePropertySheet& sheet) = 0;
    // The message box with a help link that one server answer to a login gets.
    virtual void ShowFaqMessage(const std::string& text) = 0;
    // The progress view of the next operation of the engine.
    virtual std::unique_ptr<IOperationProgressView> CreateProgressView(CQSTSccEngine& engine,
                                                                       HostWindow parent) = 0;
    // Every text the provider sends to the IDE.
    virtual void NoteOutput(const std::string& text) = 0;
};

// The interface of the process; set once when the library starts.
ISccUserInterface& SccUi();
void SetSccUi(ISccUserInterface* ui);

}  // namespace qst
