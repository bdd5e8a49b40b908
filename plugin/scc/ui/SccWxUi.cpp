/*
 * Shows each dialog by passing a lambda to OnWindowThread, together with a fallback result where
 * the method returns one. The lambda builds the dialog on the stack, shows it modally and turns
 * the way it ended into the method's result. The lambdas capture the parameters and locals by
 * reference, so they rely on having finished before the method returns. The fallbacks equal a
 * cancelled or closed dialog, which means a caller cannot tell that case from a user's Cancel.
 */
#include "plugin/scc/ui/SccWxUi.h"

#include <wx/app.h>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/UiThread.h"
#include "plugin/common/QueuedProgressView.h"
#include "plugin/common/ui/HostToolkit.h"
#include "plugin/common/ui/WindowThread.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/OptionsSheet.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/ShareDialogs.h"
#include "plugin/scc/ui/SccHistoryDialogs.h"
#include "plugin/scc/ui/SccLoginDialogs.h"
#include "plugin/scc/ui/SccProjectDialogs.h"
#include "plugin/scc/ui/SccPromptDialogs.h"
#include "plugin/scc/ui/SccShareDialogs.h"
#include "plugin/scc/ui/SccSheets.h"

namespace qst::scc {

MessageBoxResult CWxSccUi::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                          MessageBoxButtons buttons) {
    return ShowOwnMessageBox(text, icon, buttons);
}

void CWxSccUi::OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) {
    OnWindowThread([&] { m_help.OpenHelpTopic(helpFile, topic, owner); });
}

// The help id passes through the message box as an int and is cast back in the callback, which
// restores the same unsigned value. The callback holds its own copy of the window pointer, so the
// help opens against the same window that owns the box.
void CWxSccUi::ShowMessageBoxWithHelp(const std::string& text, MessageBoxIcon icon, unsigned helpId,
                                      HostWindow owner) {
    OnWindowThread([&] {
        wxWindow* window = OwnerFor(owner);
        CHelpMessageBox::Show(
            window, text, icon, MessageBoxButtons::ok, static_cast<int>(helpId), [window](int id) {
                ShowHelpTopicForDialog(static_cast<unsigned>(id), HostWindowOf(window));
            });
    });
}

void CWxSccUi::ShowFaqMessage(const std::string& text) {
    OnWindowThread([&] {
        // As the login shows it: without a parent.
        CDialogFAQMessage dialog(nullptr);
        dialog.SetMessage(text);
        dialog.ShowModal();
    });
}

// True means the dialog ended with OK. Any other ending gives false, the same as the fallback in
// the last argument.
bool CWxSccUi::RunConnectDialog(CSccConnectToServerRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogConnectToServer dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

// The result comes from End(), not from the modal return code, because LoginDialogEnd is what the
// caller needs. It is read after ShowModal, while the dialog object still exists.
LoginDialogEnd CWxSccUi::RunLoginDialog(CSccLoginRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogSccLogin dialog(OwnerFor(parent), rules);
            dialog.ShowModal();
            return dialog.End();
        },
        LoginDialogEnd::closed);
}

bool CWxSccUi::RunChangePasswordDialog(CSccChangePasswordRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogSccChangePassword dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

// projectPath is written only after OK; on any other ending the caller's string keeps its old
// value.
bool CWxSccUi::RunSelectProjectDialog(CQSTSccEngine& engine, std::string& projectPath,
                                      HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogSccSelectProject dialog(OwnerFor(parent), engine);
            if (dialog.ShowModal() != wxID_OK) {
                return false;
            }
            projectPath = dialog.ChosenProject();
            return true;
        },
        false);
}

// The dialog takes the engine as a separate argument, and here it is the one the rules already
// hold.
bool CWxSccUi::RunAddToServerProjectDialog(CAddToServerProjectRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogAddToServerProject dialog(OwnerFor(parent), rules.Engine(), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

bool CWxSccUi::RunGetProjectToLocalDialog(CGetProjectToLocalRules& rules, HostWindow parent) {
    // No engine is passed in, so it is taken from the provider's state. Without a state there is
    // no engine to give the dialog, and the method returns false as for a cancel, before any
    // window is made.
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return false;
    }
    return OnWindowThread(
        [&] {
            CDialogGetProjectToLocal dialog(OwnerFor(parent), state->m_engine, rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

// When this returns true, the sheet's own OK handler has already given the values to the rules, so
// the caller does not have to pass them on.
bool CWxSccUi::RunOptionsSheet(COptionsSheetRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CPropertySheetOptions sheet(OwnerFor(parent), rules);
            return sheet.ShowModal() == wxID_OK;
        },
        false);
}

// The three integers go both ways: they preset the dialog and are replaced together after OK. On
// any other ending all three stay as they were.
bool CWxSccUi::RunCheckOutOptionsDialog(int& writableEntry, int& timeEntry, int& dontGetLocalCopy,
                                        HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogCheckOutOptions dialog(OwnerFor(parent), writableEntry, timeEntry,
                                          dontGetLocalCopy);
            if (dialog.ShowModal() != wxID_OK) {
                return false;
            }
            writableEntry = dialog.WritableEntry();
            timeEntry = dialog.TimeEntry();
            dontGetLocalCopy = dialog.DontGetLocalCopy();
            return true;
        },
        false);
}

bool CWxSccUi::RunAddFromServerDialog(CQSTSccEngine& engine, const std::string& startProject,
                                      std::vector<std::string>& files,
                                      std::vector<std::string>& projects, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CShareDialogRules rules(engine, startProject);
            CDialogShare dialog(OwnerFor(parent), rules);
            // The ending is ignored on purpose of the result below: what counts is what the rules
            // report as shared, so closing the window does not hide it.
            dialog.ShowModal();
            // Both lists are overwritten, even with empty ones. One shared project and no files
            // still gives true; false from here means that both are empty.
            files = rules.SharedFiles();
            projects = rules.SharedProjects();
            return !files.empty() || !projects.empty();
        },
        false);
}

CPromptReply CWxSccUi::AskQuestion(SccQuestion question, const std::string& text,
                                   IOperationProgressView* parent) {
    return OnWindowThread(
        [&] {
            // The question is owned by the window of the progress view that asked, so it appears
            // over that operation's dialog.
            wxWindow* owner = WindowOfView(parent);
            // The dialog's answer as the engine takes it; a closed dialog is a cancel.
            auto replyOf = [](auto& dialog) {
                // The parameter is auto because the question dialogs are different classes; each
                // needs only ShowModal() and an Answer() that ReplyOf accepts. The return type is
                // deduced, so both returns must yield a CPromptReply.
                if (dialog.ShowModal() != wxID_OK) {
                    return CPromptReply{};
                }
                return ReplyOf(dialog.Answer());
            };
            // There is no default label, so a compiler that checks switches over enumerations can
            // point out a question added later without a case.
            switch (question) {
                case SccQuestion::unchangedFile:
                case SccQuestion::checkedOutFile: {
                    // The unchanged file of a check-in, the check-out of a file out elsewhere.
                    const int subKind = question == SccQuestion::unchangedFile ? 0 : 1;
                    // Two questions share this dialog and differ by the number passed: 0 for
                    // unchangedFile, 1 for checkedOutFile.
                    CDialogSccYesNoAll dialog(owner, text, subKind);
                    return replyOf(dialog);
                }
                // Each case has its own braces because it declares a dialog object; C++ does not
                // allow a jump to a later label past such an initialization in the same scope.
                case SccQuestion::changedFile: {
                    CDialogHandlingUndoCheckoutChangedFile dialog(owner, text);
                    return replyOf(dialog);
                }
                case SccQuestion::deletedCopy: {
                    CDialogRecoverOrPurgeDeletedCopy dialog(owner, text);
                    return replyOf(dialog);
                }
                case SccQuestion::writableFile: {
                    CDialogSccWritableFile dialog(owner, text);
                    return replyOf(dialog);
                }
                case SccQuestion::writableFileMerge: {
                    CDialogHandleThreeWayMerge dialog(owner, text);
                    return replyOf(dialog);
                }
            }
            // Reached only if the value matches none of the cases. The answer is then the same
            // default reply as for a cancelled dialog.
            return CPromptReply{};
        },
        CPromptReply{});
}

bool CWxSccUi::RunHistoryOptionsDialog(CSccHistoryOptionsRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogSccHistoryOptions dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

// Nothing is returned: the result of ShowModal is dropped, and whatever the dialog does goes
// through the rules it is given.
void CWxSccUi::RunFileHistoryDialog(CSccFileHistoryRules& rules, HostWindow parent) {
    OnWindowThread([&] {
        CDialogSccFileHistory dialog(OwnerFor(parent), rules);
        dialog.ShowModal();
    });
}

// The caller passes no parent, so the active window of the provider's own is asked for. The dialog
// keeps a reference into the sheet, which is fine here because the modal call ends before the
// caller's sheet can go away.
void CWxSccUi::RunFilePropertySheet(const CSccFilePropertySheet& sheet) {
    OnWindowThread([&] {
        CPropertySheetFileProperty dialog(ActiveOwnWindow(), sheet);
        dialog.ShowModal();
    });
}

std::unique_ptr<IOperationProgressView> CWxSccUi::CreateProgressView(CQSTSccEngine& engine,
                                                                     HostWindow parent) {
    // The toolkit has to be running before any window is made, so it is checked first and the
    // result picks the kind of view. The caller owns the returned view in both cases.
    if (CHostToolkit::Ensure()) {
        return std::make_unique<CPluginProgressView>(engine, OwnerFor(parent),
                                                     [](wxWindow* owner) -> CPluginProgressDialog* {
                                                         // The view takes a factory rather than a finished
                                                         // dialog, which lets the common view class work with
                                                         // the provider's own dialog class. The stated return
                                                         // type turns the pointer into one to the base class.
                                                         return new CSccProgressDialog(owner);
                                                     });
    }
    // No window can be shown: the operation still runs and its texts reach the IDE.
    return std::make_unique<CQueuedProgressView>(engine, nullptr);
}

void CWxSccUi::NoteOutput(const std::string& /*text*/) {
    // The IDE's text-output function shows every text; nothing else keeps them.
}

}  // namespace qst::scc
