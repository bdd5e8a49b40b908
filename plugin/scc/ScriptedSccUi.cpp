/*
 * Plays the user for the provider: dialogs, message boxes and the engine's questions are answered
 * from scripted words, and what was shown and answered goes to a record. A typical dialog method
 * records its title, takes an answer, records that, then hands the words to the rules object or to
 * the caller's output arguments. Where the rules refuse an input, several dialogs loop and take
 * another answer, as a user would try again. All of them share one answer source and one record,
 * so the order of their calls matters. The progress view can press its own Cancel from a second
 * thread. The process-wide interface pointer lives at the end, with a scripted fallback while none
 * is set.
 */
#include "plugin/scc/ScriptedSccUi.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "client/engine/OperationTypes.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/OptionsSheet.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderConnection.h"

namespace qst {
namespace {

// These words open the record line that AskQuestion writes, so a change here changes the record of
// every run that asks the question.
const char* QuestionName(SccQuestion question) {
    switch (question) {
        case SccQuestion::unchangedFile:
            return "unchanged file";
        case SccQuestion::changedFile:
            return "changed file";
        case SccQuestion::checkedOutFile:
            return "checked-out file";
        case SccQuestion::deletedCopy:
            return "deleted copy";
        case SccQuestion::writableFile:
            return "writable file";
        case SccQuestion::writableFileMerge:
            return "writable file (merge possible)";
    }
    // Reached only by a value outside the enumerators, since each of them returns above. With no
    // default label, a compiler's switch warning can still point out an enumerator added later.
    return "question";
}

constexpr char kCancelProgressWord[] = "cancel-progress";

// The progress view of a test host: the queued view, whose Cancel button the answer file
// may press a while after the operation started.
class CScriptedProgressView : public CQueuedProgressView {
public:
    // A negative cancelAfterMs means that Cancel is not pressed; 0 means it is pressed as soon as
    // the helper thread gets to run.
    CScriptedProgressView(COperationProgressRunner& owner, IProgressObserver* observer,
                          int cancelAfterMs)
        : CQueuedProgressView(owner, observer), m_cancelAfterMs(cancelAfterMs) {}

    // Runs the base view on the calling thread while a helper thread waits to press Cancel. The
    // wait ends early when the operation finishes first: with 200 ms and an operation of 50 ms,
    // the helper wakes at about 50 ms and presses nothing.
    void RunModal(const std::function<void()>& shown) override {
        if (m_cancelAfterMs < 0) {
            CQueuedProgressView::RunModal(shown);
            return;
        }
        // The helper captures these locals by reference, so it must be joined before this method
        // leaves.
        std::mutex lock;
        std::condition_variable changed;
        bool ended = false;
        std::thread presser([&] {
            std::unique_lock guard(lock);
            // Returns the value of ended: false only when the time ran out with the operation
            // still running. Testing the flag also covers an operation that ended before the
            // helper began to wait, when the notification alone would be missed.
            if (!changed.wait_for(guard, std::chrono::milliseconds(m_cancelAfterMs),
                                  [&] { return ended; })) {
                PressCancel();
            }
        });
        const auto end = [&] {
            {
                // The flag changes under the same mutex the helper tests it under; otherwise the
                // change could fall between its test and its sleep, and it would wait out the full
                // time.
                std::lock_guard guard(lock);
                ended = true;
            }
            changed.notify_all();
            // After the join no press can still be under way, so the view and the locals may go.
            presser.join();
        };
        try {
            CQueuedProgressView::RunModal(shown);
        } catch (...) {
            // A thread object destroyed while still joinable terminates the process, so the helper
            // is ended on this path too before the exception goes on.
            end();
            throw;
        }
        end();
    }

private:
    int m_cancelAfterMs;
};

// A date word "YYYY-MM-DD"; an empty or malformed word keeps the date given.
platform::COleDateTime DateOfWord(const std::string& word, const platform::COleDateTime& date) {
    int year = 0;
    int month = 0;
    int day = 0;
    char end = 0;
    // The trailing %c catches anything after the day: "2024-05-01" converts 3 items and passes,
    // "2024-05-01x" converts 4 and "2024-05" only 2, so both of those keep the given date.
    if (std::sscanf(word.c_str(), "%d-%d-%d%c", &year, &month, &day, &end) != 3) {
        return date;
    }
    const platform::COleDateTime parsed(year, month, day, 0, 0, 0);
    // Three numbers need not make a real date; a month of 13, say, is left to this check.
    return parsed.IsValid() ? parsed : date;
}

}  // namespace

CScriptedSccUi::CScriptedSccUi(std::string answersPath, std::string recordPath)
    : m_answers(std::move(answersPath)), m_record(std::move(recordPath)) {}

MessageBoxResult CScriptedSccUi::ShowMessageBox(const std::string& text, MessageBoxIcon /*icon*/,
                                                MessageBoxButtons buttons) {
    return ScriptedMessageBox(m_answers, m_record, text, buttons);
}

void CScriptedSccUi::OpenHelpTopic(const std::string& /*helpFile*/, int topic,
                                   HostWindow /*owner*/) {
    // Only the topic number is recorded; the help file's name is not.
    Record("help", std::to_string(topic));
}

bool CScriptedSccUi::RunConnectDialog(CSccConnectToServerRules& rules, HostWindow /*parent*/) {
    return RunScriptedConnect(m_answers, m_record, "Connect To Server", rules);
}

LoginDialogEnd CScriptedSccUi::RunLoginDialog(CSccLoginRules& rules, HostWindow /*parent*/) {
    Record("dialog", "Login");
    // Each round takes one answer. A login the rules refuse leads to the next round; any first
    // word other than "login" ends the dialog.
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        const std::string word = AnswerWordAt(answer, 0);
        if (word == "change-server") {
            Record("answer", word);
            return LoginDialogEnd::changeServer;
        }
        // The password's place is masked whatever the line says.
        std::vector<std::string> shown = answer;
        // Only the copy for the record is masked; the form below takes the real password from the
        // untouched answer.
        if (shown.size() > 2) {
            shown[2] = kMaskedSecret;
        }
        if (word != "login") {
            Record("answer", answer.empty() ? "close" : JoinedAnswerWords(shown));
            return LoginDialogEnd::closed;
        }
        // The words after "login" are user, password and database in that order, with "remember"
        // looked for after them.
        LoginForm form;
        form.user = AnswerWordAt(answer, 1);
        form.password = AnswerWordAt(answer, 2);
        form.database = AnswerWordAt(answer, 3);
        form.rememberPassword = AnswerHasWord(answer, 4, "remember") ? 1 : 0;
        // Recorded before the rules run, so whatever they cause to be recorded follows the answer
        // that led to it.
        Record("answer", JoinedAnswerWords(shown));
        if (rules.OnLogin(form)) {
            return LoginDialogEnd::loggedIn;
        }
    }
}

bool CScriptedSccUi::RunChangePasswordDialog(CSccChangePasswordRules& rules,
                                             HostWindow /*parent*/) {
    Record("dialog", "Change Password");
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        if (AnswerWordAt(answer, 0) != "change-password") {
            Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
            return false;
        }
        // Written out with fixed masks instead of joining the answer's words, so neither password
        // reaches the record.
        Record("answer", std::string("change-password ") + kMaskedSecret + " " + kMaskedSecret);
        if (rules.OnOk(AnswerWordAt(answer, 1), AnswerWordAt(answer, 2))) {
            return true;
        }
        // Asked only after a refused change: the rules may end the dialog here without another
        // answer being taken.
        if (rules.ShouldClose()) {
            return false;
        }
    }
}

bool CScriptedSccUi::RunSelectProjectDialog(CQSTSccEngine& /*engine*/, std::string& projectPath,
                                            HostWindow /*parent*/) {
    Record("dialog", "Select Project from SourceSafe");
    const std::vector<std::string> answer = NextAnswer();
    Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
    // "select" needs a project after it; without one the dialog counts as closed and projectPath
    // keeps the caller's value.
    if (AnswerWordAt(answer, 0) != "select" || answer.size() < 2) {
        return false;
    }
    projectPath = answer[1];
    return true;
}

bool CScriptedSccUi::RunAddToServerProjectDialog(CAddToServerProjectRules& rules,
                                                 HostWindow /*parent*/) {
    Record("dialog", "Add to SourceSafe Project: " + rules.ProposedName());
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
        if (AnswerWordAt(answer, 0) != "ok") {
            return false;
        }
        // When the rules refuse the two words, the loop takes another answer; the title is not
        // recorded again.
        if (rules.OnOk(AnswerWordAt(answer, 1), AnswerWordAt(answer, 2))) {
            return true;
        }
    }
}

bool CScriptedSccUi::RunGetProjectToLocalDialog(CGetProjectToLocalRules& rules,
                                                HostWindow /*parent*/) {
    Record("dialog", "Get Project from SourceSafe to Local: " + rules.ProposedFolder());
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
        if (AnswerWordAt(answer, 0) != "ok") {
            return false;
        }
        // A refused choice leads to the next answer, so a script can give a bad folder first and a
        // good one after it.
        if (rules.OnOk(AnswerWordAt(answer, 1), AnswerWordAt(answer, 2))) {
            return true;
        }
    }
}

bool CScriptedSccUi::RunOptionsSheet(COptionsSheetRules& rules, HostWindow /*parent*/) {
    Record("dialog", "Options");
    const std::vector<std::string> answer = NextAnswer();
    Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    // OK with the pages as they opened.
    rules.OnOk(rules.Initial());
    return true;
}

bool CScriptedSccUi::RunCheckOutOptionsDialog(int& writableEntry, int& timeEntry,
                                              int& dontGetLocalCopy, HostWindow /*parent*/) {
    // The values the caller passed in are part of the record, which shows what the dialog would
    // have opened with.
    Record("dialog", "Advanced Check Out Options: " + std::to_string(writableEntry) + " " +
                         std::to_string(timeEntry) + " " + std::to_string(dontGetLocalCopy));
    const std::vector<std::string> answer = NextAnswer();
    Record("answer", answer.empty() ? "cancel" : JoinedAnswerWords(answer));
    // Both list entries must be given. With fewer than three words all three arguments keep their
    // values, as for Cancel.
    if (AnswerWordAt(answer, 0) != "ok" || answer.size() < 3) {
        return false;
    }
    const int writable = std::atoi(answer[1].c_str());
    const int time = std::atoi(answer[2].c_str());
    // The lists hold four and three entries.
    if (writable >= 0 && writable <= 3) {
        writableEntry = writable;
    }
    if (time >= 0 && time <= 2) {
        timeEntry = time;
    }
    // Unlike the two entries, this one is overwritten on each OK: leaving out "dont-get" clears
    // it.
    dontGetLocalCopy = AnswerHasWord(answer, 3, "dont-get") ? 1 : 0;
    return true;
}

bool CScriptedSccUi::RunAddFromServerDialog(CQSTSccEngine& /*engine*/,
                                            const std::string& startProject,
                                            std::vector<std::string>& files,
                                            std::vector<std::string>& projects,
                                            HostWindow /*parent*/) {
    Record("dialog", "Share: " + startProject);
    const std::vector<std::string> answer = NextAnswer();
    Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    // The words after "ok" are read in pairs of kind and path. "ok file A project B" has five
    // words, so i is 1 and then 3. A last word without a partner is left out, and a pair of
    // another kind is skipped.
    for (std::size_t i = 1; i + 1 < answer.size(); i += 2) {
        if (answer[i] == "file") {
            // Paths are appended; what the caller's lists already hold stays.
            files.push_back(answer[i + 1]);
        } else if (answer[i] == "project") {
            projects.push_back(answer[i + 1]);
        }
    }
    return true;
}

// Turns the first word into the engine's answer. Words that do not fit the question end in the
// default reply, which is Cancel.
CPromptReply CScriptedSccUi::AskQuestion(SccQuestion question, const std::string& text,
                                         IOperationProgressView* /*parent*/) {
    Record("dialog", std::string(QuestionName(question)) + ": " + text);
    const std::vector<std::string> answer = NextAnswer();
    const std::string word = AnswerWordAt(answer, 0);
    Record("answer", answer.empty() ? "cancel" : JoinedAnswerWords(answer));
    const bool all = AnswerHasWord(answer, 1, "all");
    switch (question) {
        case SccQuestion::unchangedFile:
        case SccQuestion::changedFile:
        case SccQuestion::checkedOutFile: {
            // The yes/no questions carry the apply-to-all flag in the word itself: "yes-all" sets
            // it, while "yes all" answers for one file. The other questions take a separate word
            // "all".
            const bool forAll = word == "yes-all" || word == "no-all";
            if (word == "yes" || word == "yes-all") {
                return {Answer::yes, forAll};
            }
            if (word == "no" || word == "no-all") {
                return {Answer::no, forAll};
            }
            break;
        }
        case SccQuestion::deletedCopy:
            if (word == "recover") {
                return {Answer::yes, all};
            }
            if (word == "purge") {
                return {Answer::no, all};
            }
            break;
        case SccQuestion::writableFile:
        case SccQuestion::writableFileMerge:
            if (word == "leave") {
                return {Answer::no, all};
            }
            if (word == "replace") {
                return {Answer::yes, all};
            }
            // Merge is accepted only where the question offered it; for the plain writable-file
            // question the word falls through to Cancel.
            if (word == "merge" && question == SccQuestion::writableFileMerge) {
                return {Answer::merge, all};
            }
            break;
    }
    return {};
}

void CScriptedSccUi::ShowMessageBoxWithHelp(const std::string& text, MessageBoxIcon /*icon*/,
                                            unsigned /*helpId*/, HostWindow /*owner*/) {
    // Takes no answer from the script, since the box has only OK and Help and returns nothing.
    Record("box", text);
}

bool CScriptedSccUi::RunHistoryOptionsDialog(CSccHistoryOptionsRules& rules,
                                             HostWindow /*parent*/) {
    Record("dialog", "History Options: " + rules.InitialFrom().Format("%Y-%m-%d") + " " +
                         rules.InitialTo().Format("%Y-%m-%d"));
    const std::vector<std::string> answer = NextAnswer();
    Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    // The script's order differs from the rules' order: word 1 is passed last, words 2 and 3 are
    // the from and to dates. A date that cannot be read falls back to the one the dialog opened
    // with.
    rules.OnOk(DateOfWord(AnswerWordAt(answer, 2), rules.InitialFrom()),
               DateOfWord(AnswerWordAt(answer, 3), rules.InitialTo()), AnswerWordAt(answer, 1));
    return true;
}

void CScriptedSccUi::RunFileHistoryDialog(CSccFileHistoryRules& rules, HostWindow parent) {
    Record("dialog", "History of " + rules.ServerPath() + ": " +
                         std::to_string(rules.Entries().size()) + " items");
    for (std::size_t row = 0; row < rules.Entries().size(); ++row) {
        const std::vector<std::string> texts = rules.RowTexts(row);
        // The first four texts of a row are recorded, so RowTexts must give at least four.
        Record("row", JoinedAnswerWords({texts[0], texts[1], texts[2], texts[3]}));
    }
    // Each "get" with a row number runs the action and keeps the dialog open; any other answer, or
    // "get" alone, closes it.
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        Record("answer", answer.empty() ? "close" : JoinedAnswerWords(answer));
        if (AnswerWordAt(answer, 0) != "get" || answer.size() < 2) {
            return;
        }
        const long row = std::atol(answer[1].c_str());
        // Rows count from 0. A negative number would become a huge index in the cast to size_t, so
        // it is passed over and the next answer is taken.
        if (row >= 0) {
            rules.OnGet(static_cast<std::size_t>(row), parent);
        }
    }
}

// Writes the sheet page by page and returns at once; it takes no answer because the sheet only
// informs.
void CScriptedSccUi::RunFilePropertySheet(const CSccFilePropertySheet& sheet) {
    Record("dialog", "Properties of " + sheet.caption);
    const auto field = [this](const std::string& label, const std::string& value) {
        Record("field", label + " " + value);
    };
    Record("page", "General");
    field("Name:", sheet.name);
    field("Type:", sheet.type);
    field("Local Size:", sheet.localSize);
    field("Local Date:", sheet.localDate);
    field("Version:", sheet.latestVersion);
    field("Size:", sheet.latestSize);
    field("Date:", sheet.latestDate);
    field("Comment:", sheet.comment);
    // The check-out page has two forms: a single line when nobody holds the file, else one field
    // for each check-out with user and project.
    if (sheet.checkOuts.empty()) {
        Record("page", "Not checked out.");
    } else {
        Record("page", "Check Out Status");
        for (const CCheckOutStatusEntry& entry : sheet.checkOuts) {
            field("Checked out:", entry.user + " " + entry.project);
        }
    }
    Record("page", "Links");
    for (const std::string& project : sheet.sharingProjects) {
        field(sheet.linksHeading + ":", project);
    }
}

void CScriptedSccUi::ShowFaqMessage(const std::string& text) {
    Record("box", text);
}

std::unique_ptr<IOperationProgressView> CScriptedSccUi::CreateProgressView(CQSTSccEngine& engine,
                                                                           HostWindow /*parent*/) {
    // Stays -1, for no press, unless the script holds a cancel-progress answer for this operation.
    int cancelAfterMs = -1;
    if (const std::vector<std::string> answer = TakeAnswer(kCancelProgressWord); !answer.empty()) {
        Record("answer", JoinedAnswerWords(answer));
        // "cancel-progress 200" presses after 200 ms. A negative number is raised to 0, since
        // below 0 it would switch the press off.
        cancelAfterMs = std::max(0, std::atoi(AnswerWordAt(answer, 1).c_str()));
    }
    // This object is also the view's observer, which is how OnProgress and OnStatus come to be
    // called.
    return std::make_unique<CScriptedProgressView>(engine, this, cancelAfterMs);
}

// The engine calls this before it looks for the IDE's text function, so texts are recorded even
// when none is set.
void CScriptedSccUi::NoteOutput(const std::string& text) {
    Record("output", text);
}

void CScriptedSccUi::OnProgress(int percent) {
    Record("progress", std::to_string(percent));
}

void CScriptedSccUi::OnStatus(const std::string& /*text*/, int /*kind*/) {
    // The text reaches the record as output through the engine.
}

// ---- The interface of the process -----------------------------------------------------------

namespace {
// Not owned here: the code that sets the pointer also deletes the object.
ISccUserInterface* g_ui = nullptr;
}  // namespace

// Gives a usable object even before SetSccUi was called or after it was given null, so callers
// need no null check.
ISccUserInterface& SccUi() {
    static CScriptedSccUi none({}, {});
    return g_ui != nullptr ? *g_ui : none;
}

// Null brings the fallback back. Clear the pointer before deleting the object it names, as
// StopLibrary does, or SccUi would return a dangling reference.
void SetSccUi(ISccUserInterface* ui) {
    g_ui = ui;
}

}  // namespace qst
