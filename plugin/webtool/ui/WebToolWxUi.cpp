// The web-tool plug-in's user interface with windows. The toolkit starts inside the host
// on the first window (CHostToolkit); windows run modally on the host's thread. A question
// asked on an operation's worker is handed to that thread, where the "Processing..."
// dialog's modal loop runs, and the worker waits for the answer. Without a display every
// dialog ends as its Cancel or Close would.

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include "client/engine/OperationTypes.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/UiThread.h"
#include "plugin/common/QueuedProgressView.h"
#include "plugin/common/ui/HostToolkit.h"
#include "plugin/common/ui/PluginWindows.h"
#include "plugin/common/ui/WindowThread.h"
#include "plugin/webtool/ui/WebToolWindows.h"

namespace qst::webtool {
namespace {

// A status window that cannot be shown (no display): the log still grows.
class CNoStatusWindow final : public IStatusWindow {
public:
    bool IsVisible() const override { return false; }
    void ShowLog(const std::string&) override {}
    void Reveal() override {}
    void AllowDestroy() override {}
};

// The status window's owner: the window lives until the plug-in ends, then is destroyed.
class CStatusWindowHandle final : public IStatusWindow {
public:
    // The pointer must not be null: only the destructor tests for that, while the forwarding
    // members use it directly.
    explicit CStatusWindowHandle(CDlgSourceControlStatus* window) : m_window(window) {}
    // Off the toolkit's thread the window is left alone, because wxWidgets windows may be touched
    // only by the thread that runs the GUI. Destroy, not delete, is how wxWidgets ends a window,
    // since events for it may still be pending.
    ~CStatusWindowHandle() override {
        if (CHostToolkit::IsToolkitThread() && m_window != nullptr) {
            m_window->AllowDestroy();
            m_window->Destroy();
        }
    }
    // These calls go straight to the window without OnWindowThread, so the caller must already be
    // on the toolkit's thread.
    bool IsVisible() const override { return m_window->IsVisible(); }
    void ShowLog(const std::string& log) override { m_window->ShowLog(log); }
    void Reveal() override { m_window->Reveal(); }
    void AllowDestroy() override { m_window->AllowDestroy(); }

private:
    CDlgSourceControlStatus* m_window;
};

}  // namespace

MessageBoxResult CWxWebToolUi::ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                              MessageBoxButtons buttons) {
    return ShowOwnMessageBox(text, icon, buttons);
}

void CWxWebToolUi::OpenHelpTopic(const std::string& helpFile, int topic, HostWindow owner) {
    OnWindowThread([&] { CPluginHelpViewer().OpenHelpTopic(helpFile, topic, owner); });
}

// The dialog is built, run and destroyed inside the lambda. Capturing by reference works because
// the call waits for the lambda's result. Only wxID_OK gives true; the trailing false is the
// answer when no window can be shown, so the caller cannot tell that from a Cancel.
bool CWxWebToolUi::RunConnectDialog(CConnectToServerRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDialogConnectToServer dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

bool CWxWebToolUi::RunDatabaseSettingsDialog(CDatabaseSettingsRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDatabaseSettingsDialog dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

// Both output arguments are written only after OK; on Cancel, or without a display, they keep what
// the caller put in them. The values are read while the dialog and its controls still exist.
bool CWxWebToolUi::RunAddFileDialog(std::string& comment, int& keepCheckedOut, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CAddFileDialog dialog(OwnerFor(parent));
            if (dialog.ShowModal() != wxID_OK) {
                return false;
            }
            comment = dialog.Comment();
            keepCheckedOut = dialog.KeepCheckedOut();
            return true;
        },
        false);
}

// Picks the dialog for the question and turns its outcome into a reply. answered becomes true only
// on OK, so the caller has to test it before using choice; applyToAll can be set on an unanswered
// reply too. A default reply stands for having no display.
CQuestionReply CWxWebToolUi::AskQuestion(WebToolQuestion question, const std::string& text,
                                         IOperationProgressView* parent) {
    return OnWindowThread(
        [&]() -> CQuestionReply {
            wxWindow* owner = WindowOfView(parent);
            CQuestionReply reply;
            switch (question) {
                case WebToolQuestion::writableFile:
                case WebToolQuestion::deletedCopy: {
                    std::unique_ptr<CRadioQuestionDialog> dialog;
                    if (question == WebToolQuestion::writableFile) {
                        dialog = std::make_unique<CLocalWritableFileDialog>(owner, text);
                    } else {
                        dialog = std::make_unique<CAddFileDeletedCopyDialog>(owner, text);
                    }
                    const bool ok = dialog->ShowModal() == wxID_OK;
                    // The box's state counts even when the dialog was cancelled.
                    reply.applyToAll = dialog->ApplyToAllBox()->GetValue();
                    if (ok) {
                        reply.answered = true;
                        // Only the choice is taken from the answer; assigning the whole reply
                        // would overwrite the box's state read above. With the box ticked, OK
                        // gives answered and applyToAll both true, Cancel gives applyToAll alone.
                        reply.choice = ReplyOf(dialog->Answer()).choice;
                    }
                    return reply;
                }
                case WebToolQuestion::writableFileMerge: {
                    CDialogHandlingThreeWayMerge dialog(owner, text);
                    const bool ok = dialog.ShowModal() == wxID_OK;
                    reply.applyToAll = dialog.ApplyToAllBox()->GetValue();
                    if (ok) {
                        reply.answered = true;
                        reply.choice = ReplyOf(dialog.Answer()).choice;
                    }
                    return reply;
                }
                case WebToolQuestion::unchangedFile:
                case WebToolQuestion::changedFile: {
                    // One dialog class serves both questions. The flag selects the title and the
                    // number together: unchangedFile gets "Unchanged File Handling" with 1051,
                    // changedFile the other title with 1062.
                    const bool unchanged = question == WebToolQuestion::unchangedFile;
                    CYesNoAllWebDialog dialog(owner,
                                              unchanged ? "Unchanged File Handling"
                                                        : "Undo Check Out Changed File Handling",
                                              text, unchanged ? 1051 : 1062);
                    if (dialog.ShowModal() != wxID_OK) {
                        // Cancel returns the untouched reply. There is no box to read here:
                        // applyToAll comes from the answer itself, through ReplyOf.
                        return reply;
                    }
                    const CPromptReply given = ReplyOf(dialog.Answer());
                    reply.answered = true;
                    reply.choice = given.choice;
                    reply.applyToAll = given.applyToAll;
                    return reply;
                }
            }
            // Reached only for a value outside the cases above. The switch has no default label,
            // so a compiler can warn when a new enumerator lacks a case.
            return reply;
        },
        CQuestionReply{});
}

void CWxWebToolUi::ShowErrorReport(const std::string& text, HostWindow parent) {
    OnWindowThread([&] {
        CDialogErrorReport dialog(OwnerFor(parent), text);
        dialog.ShowModal();
    });
}

bool CWxWebToolUi::RunHistoryOptionsDialog(bool project, CHistoryOptions& options,
                                           HostWindow parent) {
    return OnWindowThread(
        [&] {
            CHistoryOptionsDialog dialog(OwnerFor(parent), project, options);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

void CWxWebToolUi::ShowFileHistory(CFileHistoryRules& rules, HostWindow parent) {
    OnWindowThread([&] {
        CFileHistoryDialog dialog(OwnerFor(parent), rules);
        dialog.ShowModal();
    });
}

void CWxWebToolUi::ShowProjectHistory(CProjectHistoryRules& rules, HostWindow parent) {
    OnWindowThread([&] {
        CProjectHistoryDialog dialog(OwnerFor(parent), rules);
        dialog.ShowModal();
    });
}

bool CWxWebToolUi::RunDifferenceDialog(CDifferenceDialogRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            CDifferenceOptionsDialog dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

void CWxWebToolUi::ShowPropertySheet(CItemPropertySheetRules& rules, HostWindow parent) {
    OnWindowThread([&] {
        CItemPropertySheet sheet(OwnerFor(parent), rules);
        sheet.ShowModal();
    });
}

bool CWxWebToolUi::RunOptionsSheet(COptionsPagesRules& rules, HostWindow parent) {
    return OnWindowThread(
        [&] {
            COptionsSheet sheet(OwnerFor(parent), rules);
            return sheet.ShowModal() == wxID_OK;
        },
        false);
}

bool CWxWebToolUi::RunSelectSourceSafeProjectDialog(CSelectSourceSafeProjectRules& rules,
                                                    HostWindow parent) {
    return OnWindowThread(
        [&] {
            CSelectSourceSafeProjectDialog dialog(OwnerFor(parent), rules);
            return dialog.ShowModal() == wxID_OK;
        },
        false);
}

// Chosen paths are added to the end of paths, which is not cleared first; Cancel adds nothing. The
// filter argument is ignored in favour of fixed wildcards, and with no HostWindow given the owner
// is our active window.
bool CWxWebToolUi::PromptForReportFile(const std::string& /*filter*/, bool multiple, bool open,
                                       const std::string& defaultExtension,
                                       std::vector<std::string>& paths) {
    return OnWindowThread(
        [&] {
            // The | binds tighter than ?:, so the overwrite prompt belongs to saving only.
            // wxWidgets defines wxFD_MULTIPLE for open dialogs, so multiple is meant to come with
            // open.
            long style = open ? wxFD_OPEN : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
            if (multiple) {
                style |= wxFD_MULTIPLE;
            }
            wxFileDialog dialog(ActiveOwnWindow(), open ? "Open" : "Save As", wxEmptyString,
                                "QSTVReport.txt", "Text Documents (*.txt)|*.txt|All Files|*",
                                style);
            if (dialog.ShowModal() != wxID_OK) {
                return false;
            }
            wxArrayString chosen;
            // wxWidgets does not allow GetPath on a dialog with wxFD_MULTIPLE, hence the two ways
            // to fill the list.
            if (multiple) {
                dialog.GetPaths(chosen);
            } else {
                chosen.Add(dialog.GetPath());
            }
            for (const wxString& path : chosen) {
                std::string text = path.utf8_string();
                // Looks for a dot in the file name only: with "txt", /tmp/v1.2/report becomes
                // /tmp/v1.2/report.txt, while /tmp/report.log stays. Without a slash find_last_of
                // gives npos, and adding 1 wraps to 0, so the whole text is searched. The
                // extension is expected without its own dot.
                if (!defaultExtension.empty() &&
                    text.find('.', text.find_last_of('/') + 1) == std::string::npos) {
                    text += "." + defaultExtension;
                }
                paths.push_back(text);
            }
            return true;
        },
        false);
}

// Asks for the key's state at the moment of the call, not at the time of an earlier click or key
// press. Without a display the key counts as up.
bool CWxWebToolUi::IsShiftDown() {
    return OnWindowThread([] { return wxGetKeyState(WXK_SHIFT); }, false);
}

void CWxWebToolUi::ActivateHostWindow(HostWindow /*host*/) {
    // The host's own windows are opaque; ours give the focus back when they close.
}

// The result is not null even when the toolkit cannot start: the caller then gets the do-nothing
// window. The real one is built on the calling thread, without OnWindowThread.
std::unique_ptr<IStatusWindow> CWxWebToolUi::CreateStatusWindow(HostWindow host) {
    if (!CHostToolkit::Ensure()) {
        return std::make_unique<CNoStatusWindow>();
    }
    wxWindow* owner = OwnWindowOf(host);
    // Created with new because Show, unlike ShowModal, returns at once and the window has to
    // outlive this call. The handle returned below ends it.
    auto* window = new CDlgSourceControlStatus(owner);
    // Over the host's window like every window of ours; it owns none of the dialogs, which
    // belong to the host's window as it does.
    MarkAsNoOwner(window);
    window->Show();
    window->Raise();
    return std::make_unique<CStatusWindowHandle>(window);
}

void CWxWebToolUi::NoteStatusLine(const std::string& /*text*/) {
    // The status window shows every line; nothing else keeps them.
}

std::unique_ptr<IOperationProgressView> CWxWebToolUi::CreateProgressView(
    COperationProgressRunner& runner, HostWindow parent, const std::string& firstText,
    bool hidden) {
    // hidden is tested first, so a hidden operation does not start the toolkit here.
    if (hidden || !CHostToolkit::Ensure()) {
        // A hidden "Processing...": the operation runs while the caller's window stays in
        // front; reports are handled on the host's thread.
        return std::make_unique<CQueuedProgressView>(runner, nullptr);
    }
    // The view receives a factory instead of a finished dialog and supplies the owner when it
    // calls it. firstText is copied into the lambda because that call may come after this method
    // has returned, when a reference to the argument could dangle.
    return std::make_unique<CPluginProgressView>(
        runner, OwnerFor(parent), [firstText](wxWindow* owner) -> CPluginProgressDialog* {
            auto* dialog = new CProcessingDialog(owner);
            dialog->SetStatusText(firstText);
            return dialog;
        });
}

void CWxWebToolUi::NoteProgramStarted(const std::string& /*program*/,
                                      const std::vector<std::string>& /*arguments*/) {}

}  // namespace qst::webtool
