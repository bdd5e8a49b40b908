// The web-tool engine's construction, its stored answers, its questions and status texts.

#include "plugin/webtool/WebToolEngine.h"

#include "client/engine/OperationTypes.h"
#include "client/engine/SettingModes.h"
#include "client/foundation/ClientSettings.h"
#include "platform/AsciiCase.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/webtool/WebToolUi.h"

namespace qst {

CQSTIDEShowLevel::CQSTIDEShowLevel(const ITickClock* clock) : m_cache(clock) {
    // The plug-in waits for its requests plainly; its own dialog keeps the host alive.
    SetWakeOnMessages(false);
}

CQSTIDEShowLevel::~CQSTIDEShowLevel() = default;

// Sets the three stored answers back to their defaults, unless the last question that set the flag
// had its apply-to-all box ticked. The one flag covers all three answers, so a tick on one
// question also preserves the other two. When the settings cannot be read, the reason goes to
// m_lastMessage and the answers are still taken from the settings object as it then stands.
void CQSTIDEShowLevel::LoadPromptDefaults() {
    if (m_answersKept) {
        return;
    }
    CClientSettings settings;
    std::string message;
    if (settings.LoadFromRegistry(message) == 0) {
        m_lastMessage = message;
    }
    m_deletedCopyAnswer = Answer::ask;
    m_writableFileAnswer = WritableFileAnswerOf(settings);
    m_unchangedFileAnswer = CheckInUnchangedOf(settings);
}

// The text set here is what CreateProgressView later passes to the new view.
void CQSTIDEShowLevel::SetStatusText(HostWindow parent, const std::string& text) {
    SetParentWindow(ParentOr(parent));
    SetOperationText(text);
}

// A window given by the caller wins over the host's dialog parent; without a host the result stays
// null.
HostWindow CQSTIDEShowLevel::ParentOr(HostWindow window) {
    if (window != nullptr || m_host == nullptr) {
        return window;
    }
    return m_host->GetDialogParent();
}

// Whatever does not start with "$/" counts as local, so "$/Proj/a.c" is a server path, while "$",
// "$x" and an empty path are local.
bool CQSTIDEShowLevel::IsLocalPath(const std::string& path) {
    return path.size() < 2 ||
           !platform::EqualsNoCaseAscii(std::string_view(path).substr(0, 2), "$/");
}

// Returning after the base call keeps a line from reaching OutputText twice; without a view the
// lines go there directly.
void CQSTIDEShowLevel::ShowStatusMessages(const CRequestResultArray& lines) {
    if (GetCurrentView() != nullptr) {
        // The dialog shows each text and hands it to OutputText on the host's thread.
        COperationProgressRunner::ShowStatusMessages(lines);
        return;
    }
    for (const RequestResult& line : lines) {
        OutputText(line.message);
    }
}

// Without a host the text is dropped, not kept for later.
void CQSTIDEShowLevel::OutputText(const std::string& text) {
    if (m_host != nullptr) {
        m_host->ShowStatusText(text);
    }
}

namespace {

CQuestionReply Ask(WebToolQuestion question, const std::string& text,
                   IOperationProgressView* parent) {
    try {
        return WebToolUi().AskQuestion(question, text, parent);
    } catch (...) {
        // A dialog that cannot be shown counts as cancelled.
        return {};
    }
}

}  // namespace

CPromptReply CQSTIDEShowLevel::AskLeaveOrReplaceWritableFile(bool allowMerge,
                                                             const std::string& question) {
    const CQuestionReply reply =
        Ask(allowMerge ? WebToolQuestion::writableFileMerge : WebToolQuestion::writableFile,
            question, GetCurrentView());
    // The box counts even when the dialog was cancelled.
    m_answersKept = reply.applyToAll;
    const CPromptReply given = reply.Given();
    m_writableFileAnswer = given.choice;
    return given;
}

// Unlike the writable-file question, a cancelled dialog leaves the shared flag as it was, though
// the stored answer is still overwritten.
CPromptReply CQSTIDEShowLevel::AskCheckInOrUndoUnchangedFile(const std::string& question) {
    const CQuestionReply reply = Ask(WebToolQuestion::unchangedFile, question, GetCurrentView());
    if (reply.answered) {
        m_answersKept = reply.applyToAll;
    }
    const CPromptReply given = reply.Given();
    m_unchangedFileAnswer = given.choice;
    return given;
}

// The reply serves this file only: neither a stored answer nor the shared flag changes.
CPromptReply CQSTIDEShowLevel::AskUndoCheckOutChangedFile(const std::string& question) {
    return Ask(WebToolQuestion::changedFile, question, GetCurrentView()).Given();
}

CPromptReply CQSTIDEShowLevel::AskRecoverOrPurgeDeletedCopy(const std::string& question) {
    const CQuestionReply reply = Ask(WebToolQuestion::deletedCopy, question, GetCurrentView());
    m_answersKept = reply.applyToAll;
    const CPromptReply given = reply.Given();
    m_deletedCopyAnswer = given.choice;
    return given;
}

// Shows no dialog and leaves the stored answers alone; the caller gets Answer::ask at once.
CPromptReply CQSTIDEShowLevel::AskContinueCheckedOutFile(ContinueQuestion /*kind*/,
                                                         const std::string& /*question*/) {
    return {Answer::ask, false};
}

std::unique_ptr<IOperationProgressView> CQSTIDEShowLevel::CreateProgressView(HostWindow parent) {
    return WebToolUi().CreateProgressView(*this, parent, GetOperationText(), m_hiddenView);
}

}  // namespace qst
