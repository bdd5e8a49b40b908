/*
 * Plays the user's part in the plug-in's dialogs from prepared answers. A dialog method typically
 * records what it would show, takes an answer line, and passes its words to the rules object it
 * was given, which decides whether the input is accepted. The first word picks the button; later
 * words are fields by position, key=value pairs or flags. Lines are consumed in order, so a method
 * that takes one more or one fewer shifts the answers of the dialogs after it. Operations run
 * behind a queued progress view that has this object as its observer, and the functions at the end
 * hand out the interface the process uses.
 */
#include "plugin/webtool/ScriptedWebToolUi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "client/engine/OperationTypes.h"
#include "plugin/common/OptionCodes.h"
#include "plugin/webtool/ConnectDialogs.h"
#include "plugin/webtool/ProcessingDialog.h"
#include "plugin/webtool/WebToolWindowRules.h"

namespace qst {
namespace {

// The value of a "key=value" word, when there is one.
bool KeyedWord(const std::vector<std::string>& words, const std::string& key, std::string& value) {
    // The "=" belongs to the prefix, so the key "to" matches "to=x" but not "tool=x".
    const std::string prefix = key + "=";
    // Word 0 is the button or command, so the search starts at 1. The first match wins.
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Searching backwards from position 0 can match only at the start of the word, which makes
        // this a starts-with test.
        if (words[i].rfind(prefix, 0) == 0) {
            value = words[i].substr(prefix.size());
            return true;
        }
    }
    // Without a match value keeps what it held, which may be left over from an earlier key;
    // callers must test the result before they use it.
    return false;
}

// Reads year, month and day separated by dashes. On false the date is untouched, so a caller may
// ignore the result and keep its old value. Text after the third number is not looked at.
bool ParseDay(const std::string& text, platform::COleDateTime& date) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day) != 3) {
        return false;
    }
    const platform::COleDateTime parsed(year, month, day, 0, 0, 0);
    if (!parsed.IsValid()) {
        return false;
    }
    date = parsed;
    return true;
}

// The title AskQuestion puts before the question's text in the record. The two writable-file
// titles differ, so the record shows whether a merge was on offer.
const char* QuestionName(WebToolQuestion question) {
    switch (question) {
        case WebToolQuestion::writableFile:
            return "Local Writable File Handling";
        case WebToolQuestion::writableFileMerge:
            return "Local Writable File Handling (merge possible)";
        case WebToolQuestion::unchangedFile:
            return "Unchanged File Handling";
        case WebToolQuestion::changedFile:
            return "Undo Check Out Changed File Handling";
        case WebToolQuestion::deletedCopy:
            return "Add File Deleted Copy Handling";
    }
    return "question";
}

// The status window of a host without windows: always visible once made.
class CRecordedStatusWindow : public IStatusWindow {
public:
    explicit CRecordedStatusWindow(CScriptedWebToolUi& ui) : m_ui(ui) {}
    bool IsVisible() const override { return true; }
    void ShowLog(const std::string& /*log*/) override {}
    void Reveal() override { m_ui.Record("dialog", "Source Control Status shown"); }
    void AllowDestroy() override {}

private:
    // Not owned. Reveal writes through it, so the interface must outlive the status windows it
    // creates.
    CScriptedWebToolUi& m_ui;
};

// "Processing..." without a window: the queued view, which handles the worker's reports on
// the host's thread, with the dialog's rules and the host's idle handler run once while the
// operation runs.
class CScriptedProcessingView : public IOperationProgressView {
public:
    CScriptedProcessingView(COperationProgressRunner& runner, IProgressObserver* observer,
                            const std::string& firstText, void (*idle)())
        : m_view(runner, observer), m_rules(firstText), m_idle(idle) {}

    // The caller's callback runs first and the idle handler after it, inside the same callback of
    // the queued view. The lambda holds shown by reference, so the queued view must call it before
    // its RunModal returns.
    void RunModal(const std::function<void()>& shown) override {
        m_view.RunModal([&] {
            shown();
            if (m_idle != nullptr) {
                m_idle();
            }
        });
    }
    void ShowProgress(int percent) override {
        m_view.ShowProgress(percent);
        m_rules.OnPercent(percent);
    }
    void ShowStatus(const std::string& text, int kind) override {
        m_view.ShowStatus(text, kind);
        m_rules.OnStatusText(text);
    }
    // The rules hear of the end first, so closing is already allowed by the time the queued view
    // finishes.
    void Finish() override {
        m_rules.OnFinished();
        m_view.Finish();
    }

private:
    CQueuedProgressView m_view;
    CProcessingDialogRules m_rules;
    // Null when there is nothing to run, as for a hidden view.
    void (*m_idle)();
};

}  // namespace

CScriptedWebToolUi::CScriptedWebToolUi(std::string answersPath, std::string recordPath,
                                       void (*idle)())
    : m_answers(std::move(answersPath)), m_record(std::move(recordPath)), m_idle(idle) {}

// The word in none stands for a missing line. Callers pass the button that ends their dialog in
// that case, "cancel" or "close", so the record reads as if that button had been pressed.
void CScriptedWebToolUi::RecordAnswer(const std::vector<std::string>& answer, const char* none) {
    Record("answer", answer.empty() ? std::string(none) : JoinedAnswerWords(answer));
}

MessageBoxResult CScriptedWebToolUi::ShowMessageBox(const std::string& text,
                                                    MessageBoxIcon /*icon*/,
                                                    MessageBoxButtons buttons) {
    return ScriptedMessageBox(m_answers, m_record, text, buttons);
}

void CScriptedWebToolUi::OpenHelpTopic(const std::string& /*helpFile*/, int topic,
                                       HostWindow /*owner*/) {
    Record("help", std::to_string(topic));
}

bool CScriptedWebToolUi::RunConnectDialog(CConnectToServerRules& rules, HostWindow /*parent*/) {
    return RunScriptedConnect(m_answers, m_record, "Connect to Server", rules);
}

// Answer words by position: 0 the button, 1 database, 2 project, 3 user, 4 password, then
// "remember". The loop ends when OnOk accepts the form or when the first word is neither "ok" nor
// "browse", which includes running out of answers. A form that OnOk refuses makes the loop take
// the next line.
bool CScriptedWebToolUi::RunDatabaseSettingsDialog(CDatabaseSettingsRules& rules,
                                                   HostWindow /*parent*/) {
    Record("dialog", "Database Settings: " + rules.EncryptionStatus());
    std::string browsed;
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        const std::string word = AnswerWordAt(answer, 0);
        // The password's place is masked whatever the line says.
        std::vector<std::string> shown = answer;
        // The mask goes into the copy, because the form below still needs the real word from
        // answer. Record shown and never answer in this method, or the password ends up in the
        // record.
        if (shown.size() > 4) {
            shown[4] = kMaskedSecret;
        }
        if (word != "ok" && word != "browse") {
            RecordAnswer(shown, "close");
            return false;
        }
        // Each round starts again from the initial form. Fields given on an earlier line are not
        // carried over, apart from a browsed project.
        CDatabaseForm form = rules.InitialForm();
        // The browsed project replaces the initial one, and a project word on the line replaces
        // both. After browsing to "$/A", an "ok" line with an empty project word uses "$/A", while
        // one with "$/B" uses "$/B".
        if (!browsed.empty()) {
            form.project = browsed;
        }
        if (!AnswerWordAt(answer, 1).empty()) {
            form.database = answer[1];
        }
        if (!AnswerWordAt(answer, 2).empty()) {
            form.project = answer[2];
        }
        if (!AnswerWordAt(answer, 3).empty()) {
            form.user = answer[3];
        }
        // Unlike the three fields above, an empty word counts here: it clears the password. A line
        // that stops before this word keeps the initial one.
        if (answer.size() > 4) {
            form.password = answer[4];
        }
        // Set on every round, so a line without the word turns remembering off even if the initial
        // form had it on.
        form.rememberPassword = AnswerHasWord(answer, 5, "remember") ? 1 : 0;
        Record("answer", JoinedAnswerWords(shown));
        if (word == "browse") {
            // OnBrowse is reached only if CanBrowse accepts the form. Its choice comes back in
            // form.project and is kept in browsed, because the form is rebuilt in the next round.
            if (CDatabaseSettingsRules::CanBrowse(form) && rules.OnBrowse(form)) {
                browsed = form.project;
                Record("project", browsed);
            }
            continue;
        }
        if (rules.OnOk(form)) {
            return true;
        }
    }
}

bool CScriptedWebToolUi::RunAddFileDialog(std::string& comment, int& keepCheckedOut,
                                          HostWindow /*parent*/) {
    Record("dialog", "Add File");
    // As the window: a refused comment leaves the dialog open for the next try.
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        RecordAnswer(answer, "cancel");
        // This is also the way out when the answers have run out; without it a refused comment
        // could keep the loop going forever.
        if (AnswerWordAt(answer, 0) != "ok") {
            return false;
        }
        if (AcceptAddFileComment(AnswerWordAt(answer, 1))) {
            // The outputs are written only after the comment is accepted, so a cancelled dialog
            // leaves the caller's values as they were.
            comment = AnswerWordAt(answer, 1);
            keepCheckedOut = AnswerHasWord(answer, 2, "keep") ? 1 : 0;
            return true;
        }
    }
}

// Turns one answer line into a reply. The words accepted depend on the question, and any other
// word returns early, before answered is set. Callers should therefore look at answered before
// choice or applyToAll.
CQuestionReply CScriptedWebToolUi::AskQuestion(WebToolQuestion question, const std::string& text,
                                               IOperationProgressView* /*parent*/) {
    Record("dialog", std::string(QuestionName(question)) + ": " + text);
    const std::vector<std::string> answer = NextAnswer();
    const std::string word = AnswerWordAt(answer, 0);
    RecordAnswer(answer, "cancel");
    CQuestionReply reply;
    // For the deleted-copy and writable-file questions "all" is a word of its own, as in "replace
    // all".
    reply.applyToAll = AnswerHasWord(answer, 1, "all");
    switch (question) {
        case WebToolQuestion::unchangedFile:
        case WebToolQuestion::changedFile:
            // For these two questions the first word carries the scope and overrides the value set
            // above: "yes-all" gives yes for all, while "yes all" gives yes for this file alone.
            reply.applyToAll = word == "yes-all" || word == "no-all";
            if (word == "yes" || word == "yes-all") {
                reply.choice = Answer::yes;
            } else if (word == "no" || word == "no-all") {
                reply.choice = Answer::no;
            } else {
                return {};
            }
            break;
        case WebToolQuestion::deletedCopy:
            if (word == "recover") {
                reply.choice = Answer::yes;
            } else if (word == "purge") {
                reply.choice = Answer::no;
            } else {
                // The reply goes back without answered being set here, although applyToAll may
                // already be true from the word "all".
                return reply;
            }
            break;
        case WebToolQuestion::writableFile:
        case WebToolQuestion::writableFileMerge:
            if (word == "leave") {
                reply.choice = Answer::no;
            } else if (word == "replace") {
                reply.choice = Answer::yes;
            } else if (word == "merge" && question == WebToolQuestion::writableFileMerge) {
                // Merging counts only when the question offered it; for the plain writable-file
                // question the word falls through to the unanswered reply.
                reply.choice = Answer::merge;
            } else {
                return reply;
            }
            break;
    }
    reply.answered = true;
    return reply;
}

// Takes no answer line, so an error report does not shift the answers meant for later dialogs.
void CScriptedWebToolUi::ShowErrorReport(const std::string& text, HostWindow /*parent*/) {
    Record("box", text);
}

// Options change only after "ok", and then only where a word asks for it. The two flags can be
// switched on here but not off, so a flag that came in set stays set.
bool CScriptedWebToolUi::RunHistoryOptionsDialog(bool project, CHistoryOptions& options,
                                                 HostWindow /*parent*/) {
    Record("dialog", project ? "Project History Options" : "History Options");
    const std::vector<std::string> answer = NextAnswer();
    RecordAnswer(answer, "cancel");
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    std::string value;
    if (KeyedWord(answer, "user", value)) {
        options.userFilter = value;
    }
    if (KeyedWord(answer, "from", value)) {
        // A day that cannot be read leaves the limit as it came in.
        ParseDay(value, options.from);
    }
    if (KeyedWord(answer, "to", value)) {
        ParseDay(value, options.to);
    }
    if (AnswerHasWord(answer, 1, "files")) {
        options.includeFileHistories = 1;
    }
    if (AnswerHasWord(answer, 1, "recursive")) {
        options.recursive = 1;
    }
    return true;
}

// Records the window's contents, then carries out one command for each "history" line until Take
// returns an empty answer. A command the window would not allow is recorded as refused and the
// loop goes on.
void CScriptedWebToolUi::ShowFileHistory(CFileHistoryRules& rules, HostWindow /*parent*/) {
    const CFileHistoryWindowData& data = rules.Data();
    Record("dialog", "History of file " + data.serverPath + ": " +
                         std::to_string(data.entries.size()) + " items" +
                         (data.checkedOut != 0 ? ", checked out" : ""));
    for (const CFileHistoryEntry& entry : data.entries) {
        Record("history", std::to_string(entry.version) + " " + entry.user + " " + entry.action);
    }
    // The window's buttons, while the answers say "history ...".
    for (std::vector<std::string> answer = m_answers.Take("history"); !answer.empty();
         answer = m_answers.Take("history")) {
        RecordAnswer(answer, "close");
        const std::string command = AnswerWordAt(answer, 1);
        std::vector<std::size_t> rows;
        for (std::size_t i = 2; i < answer.size(); ++i) {
            // Words that start with a digit are row numbers, counted from 0; others are skipped.
            // The cast is needed because isdigit is undefined for negative char values.
            if (!answer[i].empty() && std::isdigit(static_cast<unsigned char>(answer[i][0]))) {
                rows.push_back(static_cast<std::size_t>(std::atoi(answer[i].c_str())));
            }
        }
        // With two entries, "history diff 0 2" gives rows 0 and 2; 2 is not below 2, so the rules
        // are not asked and a default set of buttons is used. An empty selection passes this test
        // and goes to Buttons as a count of 0.
        const bool inList = std::all_of(rows.begin(), rows.end(),
                                        [&](std::size_t row) { return row < data.entries.size(); });
        const HistoryButtons buttons = inList ? rules.Buttons(rows.size()) : HistoryButtons{};
        if (command == "get" && buttons.get) {
            // IsShiftDown is false in this class, so the rules decide as for a user who is not
            // holding Shift. When options are needed, RunGetOptions takes the next answer line, so
            // an "ok" line must follow the "history get" line. If that dialog is not confirmed,
            // nothing is fetched.
            if (CFileHistoryRules::GetNeedsOptions(IsShiftDown())) {
                CGetOptionsRules options = rules.MakeGetOptions();
                if (RunGetOptions(options)) {
                    rules.OnGet(rows[0], &options, nullptr);
                }
            } else {
                rules.OnGet(rows[0], nullptr, nullptr);
            }
        } else if (command == "pin" && buttons.pin) {
            rules.OnPin(rows[0], nullptr);
            // The button's text is read after OnPin, so the record shows it as it stands once the
            // command has run.
            Record("history", std::string("pin button: ") + rules.PinButtonText());
        } else if (command == "diff" && buttons.diff) {
            rules.OnDiff(rows, nullptr);
        } else if (command == "export" && answer.size() > 2) {
            std::string message;
            rules.OnExport(answer[2], message);
        } else {
            Record("history", "refused: " + command);
        }
    }
}

// Works like the file history, with one row per command. A get always goes through the options
// dialog here and so always takes a further answer line.
void CScriptedWebToolUi::ShowProjectHistory(CProjectHistoryRules& rules, HostWindow /*parent*/) {
    const CProjectHistoryWindowData& data = rules.Data();
    Record("dialog", "History of project " + data.serverPath + ": " +
                         std::to_string(data.entries.size()) + " items");
    for (const CProjectHistoryEntry& entry : data.entries) {
        Record("history", entry.itemPath + " " + entry.user + " " + entry.action);
    }
    for (std::vector<std::string> answer = m_answers.Take("history"); !answer.empty();
         answer = m_answers.Take("history")) {
        RecordAnswer(answer, "close");
        const std::string command = AnswerWordAt(answer, 1);
        // A missing or non-numeric word gives row 0. A negative number becomes a huge unsigned
        // value and fails the range check below.
        const std::size_t row =
            static_cast<std::size_t>(std::atoi(AnswerWordAt(answer, 2).c_str()));
        // The range test comes first, so Buttons is never asked about a row that does not exist.
        if (command == "get" && row < data.entries.size() && rules.Buttons({row}).get) {
            CGetOptionsRules options = rules.MakeGetOptions();
            if (RunGetOptions(options)) {
                rules.OnGet(row, options, nullptr);
            }
        } else if (command == "export" && answer.size() > 2) {
            std::string message;
            rules.OnExport(answer[2], message);
        } else {
            Record("history", "refused: " + command);
        }
    }
}

// Returns true once the choices have been handed to the rules by OnOk; on false the rules have not
// been given a form.
bool CScriptedWebToolUi::RunGetOptions(CGetOptionsRules& rules) {
    Record("dialog", rules.Caption());
    const std::vector<std::string> answer = NextAnswer();
    RecordAnswer(answer, "close");
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    CGetOptionsForm form = rules.Initial();
    std::string value;
    if (KeyedWord(answer, "to", value)) {
        form.to = value;
    }
    // Comes after "to", so when a line has both, the folder returned by OnBrowse wins.
    if (KeyedWord(answer, "browse", value)) {
        form.to = rules.OnBrowse(value);
    }
    form.makeWritable = AnswerHasWord(answer, 1, "writable") ? 1 : 0;
    form.shiftOnly = AnswerHasWord(answer, 1, "shift-only") ? 1 : 0;
    // A missing "recursive" keeps the initial setting, whereas a missing "writable" or
    // "shift-only" sets its field to 0.
    form.recursive = AnswerHasWord(answer, 1, "recursive") ? 1 : form.recursive;
    rules.OnOk(form);
    // Read back from the rules after OnOk, so the record shows what they made of the form and not
    // the raw words.
    Record("get-options", "to=" + rules.Result().to +
                              " writable-answer=" + std::to_string(CodeOf(rules.WritableAnswer())));
    return true;
}

bool CScriptedWebToolUi::RunDifferenceDialog(CDifferenceDialogRules& rules, HostWindow /*parent*/) {
    const CDifferenceRequest& request = rules.Request();
    // Written before any browsing, so the record shows the two sides as the dialog was opened
    // with.
    Record("dialog",
           std::string(rules.Folders() ? "Project Difference: " : "Difference Options: ") +
               request.firstPath + " " + std::to_string(request.firstVersion) + " " +
               request.secondPath + " " + std::to_string(request.secondVersion));
    const std::vector<std::string> answer = NextAnswer();
    RecordAnswer(answer, "cancel");
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    std::string compare = request.firstPath;
    std::string to = request.secondPath;
    std::string value;
    // A browsed path goes through OnBrowsed first, with true for the first side and false for the
    // second. The local copy is then read again from the request, so that OnOk gets the path the
    // rules settled on.
    if (KeyedWord(answer, "compare", value)) {
        rules.OnBrowsed(true, value);
        compare = request.firstPath;
    }
    if (KeyedWord(answer, "to", value)) {
        rules.OnBrowsed(false, value);
        to = request.secondPath;
    }
    const int shiftOnly = AnswerHasWord(answer, 1, "shift-only") ? 1 : 0;
    const int recursive = AnswerHasWord(answer, 1, "recursive") ? 1 : 0;
    // Recursion applies to folders only; for two files the word is ignored and 0 is passed.
    rules.OnOk(compare, to, shiftOnly, rules.Folders() ? recursive : 0);
    return true;
}

// A folder and a file record different properties. Only a folder takes answer lines, and it
// returns before the file part.
void CScriptedWebToolUi::ShowPropertySheet(CItemPropertySheetRules& rules, HostWindow /*parent*/) {
    const CItemPropertySheetData& data = rules.Data();
    Record("dialog", data.caption);
    if (data.isFolder) {
        Record("properties", "files=" + data.files + " subprojects=" + data.subProjects +
                                 " version=" + data.version +
                                 " deleted=" + std::to_string(data.deletedItems.size()));
        // The Deleted Items page's buttons, while the answers say "sheet recover|purge".
        for (std::vector<std::string> answer = m_answers.Take("sheet"); !answer.empty();
             answer = m_answers.Take("sheet")) {
            RecordAnswer(answer, "close");
            // The names start at the third word. The minimum keeps the start inside the line:
            // "sheet recover a b" gives a and b, while a lone "sheet" has size 1, starts at its
            // end and gives no names.
            const std::vector<std::string> names(
                answer.begin() + std::min<std::size_t>(2, answer.size()), answer.end());
            rules.OnRecoverOrPurge(AnswerWordAt(answer, 1) == "recover", names, nullptr);
            // Asks the rules for their data again, so the count includes the effect of the command
            // just run.
            Record("properties", "deleted=" + std::to_string(rules.Data().deletedItems.size()));
        }
        return;
    }
    std::string users;
    for (const std::string& user : data.checkOutUsers) {
        // The comma goes in front of each user but the first, so a and b become "a,b" and an empty
        // list stays empty.
        users += (users.empty() ? "" : ",") + user;
    }
    std::string links;
    for (const std::string& link : data.links) {
        links += (links.empty() ? "" : ",") + link;
    }
    Record("properties", "type=" + data.typeText + " version=" + data.version +
                             " size=" + data.size + " checkouts=" + users + " links=" + links);
}

// The answer is read once, and its words decide which pages are loaded. Both pages are loaded
// before the button is looked at and saved only after "ok".
bool CScriptedWebToolUi::RunOptionsSheet(COptionsPagesRules& rules, HostWindow /*parent*/) {
    Record("dialog", "Orvanta Quillstone for VSS Options");
    const std::vector<std::string> answer = NextAnswer();
    RecordAnswer(answer, "cancel");
    // The pages a word names are the pages the user opened.
    std::string value;
    const bool general =
        KeyedWord(answer, "temp", value) || AnswerHasWord(answer, 1, "delete-temp");
    COptionsGeneralForm form;
    if (general) {
        form = rules.LoadGeneral();
        // Searched again because the page may have been opened by "delete-temp" alone; the loaded
        // folder must then stay.
        if (KeyedWord(answer, "temp", value)) {
            form.tempFolder = value;
        }
        if (AnswerHasWord(answer, 1, "delete-temp")) {
            // Runs at once, before the button is checked, so an answer that cancels the sheet does
            // not hold it back.
            rules.OnDeleteTemporaryFiles();
        }
    }
    std::string tool;
    const bool external = KeyedWord(answer, "tool", tool);
    if (external) {
        rules.LoadExternal();
    }
    if (AnswerWordAt(answer, 0) != "ok") {
        return false;
    }
    // A page that was not loaded must not be saved: form would still hold its defaults and would
    // replace the stored settings.
    if (general) {
        rules.SaveGeneral(form);
    }
    if (external) {
        rules.SaveExternal(tool);
    }
    return true;
}

// Works through one line per user action until OnOk accepts a project, which returns true. An
// unknown word or the end of the answers returns false; a refused "ok" goes on to the next line.
bool CScriptedWebToolUi::RunSelectSourceSafeProjectDialog(CSelectSourceSafeProjectRules& rules,
                                                          HostWindow /*parent*/) {
    Record("dialog", "Select SourceSafe Project");
    for (;;) {
        const std::vector<std::string> answer = NextAnswer();
        RecordAnswer(answer, "close");
        const std::string word = AnswerWordAt(answer, 0);
        if (word == "select") {
            // The chosen path is refreshed before it is selected, in that order.
            rules.Refresh(AnswerWordAt(answer, 1), false);
            rules.OnSelect(AnswerWordAt(answer, 1));
        } else if (word == "refresh") {
            rules.Refresh(rules.m_currentPath, true);
        } else if (word == "create") {
            if (rules.OnCreate(AnswerWordAt(answer, 1))) {
                // The path is taken from the rules after a successful OnCreate, not from the
                // answer's word.
                Record("project", rules.m_currentPath);
            }
        } else if (word == "ok") {
            if (rules.OnOk(AnswerWordAt(answer, 1))) {
                return true;
            }
        } else {
            return false;
        }
    }
}

bool CScriptedWebToolUi::PromptForReportFile(const std::string& /*filter*/, bool /*multiple*/,
                                             bool open, const std::string& /*defaultExtension*/,
                                             std::vector<std::string>& paths) {
    Record("dialog", open ? "Open report" : "Save report: QSTVReport.txt");
    const std::vector<std::string> answer = NextAnswer();
    RecordAnswer(answer, "cancel");
    // An "ok" without a path counts as a cancel, so true means that at least one path was added.
    if (AnswerWordAt(answer, 0) != "ok" || answer.size() < 2) {
        return false;
    }
    // Appends to the caller's list and does not clear it first. Each word after "ok" becomes one
    // path.
    paths.insert(paths.end(), answer.begin() + 1, answer.end());
    return true;
}

// Creating the window and revealing it leave separate lines in the record, the second from Reveal.
std::unique_ptr<IStatusWindow> CScriptedWebToolUi::CreateStatusWindow(HostWindow /*host*/) {
    Record("dialog", "Source Control Status");
    return std::make_unique<CRecordedStatusWindow>(*this);
}

void CScriptedWebToolUi::NoteStatusLine(const std::string& text) {
    Record("status", text);
}

// A hidden operation leaves no "processing" line and does not run the idle handler. This object is
// passed as the observer, so it must outlive the view.
std::unique_ptr<IOperationProgressView> CScriptedWebToolUi::CreateProgressView(
    COperationProgressRunner& runner, HostWindow /*parent*/, const std::string& firstText,
    bool hidden) {
    if (!hidden) {
        Record("processing", firstText);
    }
    return std::make_unique<CScriptedProcessingView>(runner, this, firstText,
                                                     hidden ? nullptr : m_idle);
}

// The program comes first and its arguments follow, joined into one line in the same way as
// answers.
void CScriptedWebToolUi::NoteProgramStarted(const std::string& program,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    Record("start", JoinedAnswerWords(words));
}

// Records each percent it is given, including 0, which the dialog's own rules skip.
void CScriptedWebToolUi::OnProgress(int percent) {
    Record("progress", std::to_string(percent));
}

void CScriptedWebToolUi::OnStatus(const std::string& /*text*/, int /*kind*/) {
    // The text reaches the record as a status line through the engine.
}

// ---- The interface of the process ---------------------------------------------------------

namespace {
// Not owned; null until SetWebToolUi installs an interface.
IWebToolUi* g_ui = nullptr;
}  // namespace

IWebToolUi& WebToolUi() {
    // Built on the first call and kept until the process ends, so the reference stays valid. With
    // both paths empty it has no answers and no record, and its dialogs end as cancelled.
    static CScriptedWebToolUi none({}, {}, nullptr);
    return g_ui != nullptr ? *g_ui : none;
}

// The caller keeps ownership and must keep ui alive until it installs another. Null brings back
// the default interface. References already handed out do not follow the change.
void SetWebToolUi(IWebToolUi* ui) {
    g_ui = ui;
}

}  // namespace qst
