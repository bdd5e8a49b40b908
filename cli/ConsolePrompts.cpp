/*
 * Puts a question to the user and turns the typed word into a reply for the engine. The
 * writable-file and unchanged-file questions share AskMenu and differ only in the menu text; the
 * undo question asks twice, first for the choice and then for its reach. Each holds a CPromptScope
 * from before the question is written until it returns, and reads through ReadAnswer, whose false
 * result ends the asking.
 */
#include "cli/ConsolePrompts.h"

#include <istream>
#include <ostream>

#include "cli/CmdLineParams.h"
#include "cli/TextHelpers.h"
#include "client/engine/EngineInterfaces.h"

namespace qst {
namespace {

// The letters here and in kUnchangedMenu must agree with kEntries in AskMenu, which gives them
// their meaning.
constexpr char kWritableMenu[] =
    "\ta --- replace writable file.\n"
    "\tb --- skip writable file.\n"
    "\tc --- replace all writable file.\n"
    "\td --- skip all writable file.\n"
    " \te --- cancel.\n"
    "Please enter your choice: ";

constexpr char kUnchangedMenu[] =
    "\ta --- check in unchanged file.\n"
    "\tb --- not check in unchanged file.\n"
    "\tc --- check in all unchanged file.\n"
    "\td --- not check in all unchanged file.\n"
    "\te --- cancel check in.\n"
    "Please enter your choice: ";

constexpr char kWrongChoice[] = "Please input the correct choice!\n";

// Holds the watcher off the console for the question's lifetime.
class CPromptScope {
public:
    explicit CPromptScope(IConsoleInputGuard* guard) : m_guard(guard) {
        if (m_guard != nullptr) {
            m_guard->BeginPromptInput();
        }
    }
    ~CPromptScope() {
        if (m_guard != nullptr) {
            m_guard->EndPromptInput();
        }
    }
    // A copy would call EndPromptInput a second time for one BeginPromptInput.
    CPromptScope(const CPromptScope&) = delete;
    CPromptScope& operator=(const CPromptScope&) = delete;

private:
    IConsoleInputGuard* m_guard;
};

bool ReadAnswer(CConsolePromptIo& io, std::string& answer) {
    // The prompts end without a line end, so they are flushed before the read blocks. False means
    // that no word could be read.
    io.out.flush();
    return static_cast<bool>(io.in >> answer);
}

// The letter menus: a and c give the first decision, b and d the second, c and d for
// every later file, e cancels.
CPromptReply AskMenu(CConsolePromptIo io, const std::string& question, const char* menu) {
    CPromptScope scope(io.guard);
    io.out << ShownText(question, LineBreaks::keep) << "\n";
    for (;;) {
        io.out << menu;
        std::string answer;
        if (!ReadAnswer(io, answer)) {
            return {Answer::cancel, true};
        }
        struct Entry {
            const char* letter;
            CPromptReply reply;
        };
        constexpr Entry kEntries[] = {{"a", {Answer::yes, false}},
                                      {"b", {Answer::no, false}},
                                      {"c", {Answer::yes, true}},
                                      {"d", {Answer::no, true}},
                                      {"e", {Answer::cancel, true}}};
        // The whole word must match, so "ab" asks again. Reading goes by words, not lines: "x b"
        // shows the menu once more and then takes b, and a word left after a valid answer stays in
        // the stream for the next read.
        for (const Entry& entry : kEntries) {
            if (EqualsNoCase(answer, entry.letter)) {
                return entry.reply;
            }
        }
        io.out << kWrongChoice;
    }
}

}  // namespace

CPromptReply AskWritableFile(CConsolePromptIo io, const std::string& question) {
    return AskMenu(io, question, kWritableMenu);
}

CPromptReply AskUnchangedFile(CConsolePromptIo io, const std::string& question) {
    return AskMenu(io, question, kUnchangedMenu);
}

CPromptReply AskUndoChangedFile(CConsolePromptIo io, const std::string& question) {
    CPromptScope scope(io.guard);
    io.out << ShownText(question, LineBreaks::keep) << "\n";
    CPromptReply reply;
    std::string answer;
    for (;;) {
        io.out << "Yes or No or Cancel?(Y/N/C)";
        if (!ReadAnswer(io, answer)) {
            return {Answer::cancel, true};
        }
        if (EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes")) {
            reply.choice = Answer::yes;
        } else if (EqualsNoCase(answer, "n") || EqualsNoCase(answer, "no")) {
            reply.choice = Answer::no;
        } else if (EqualsNoCase(answer, "c") || EqualsNoCase(answer, "cancel")) {
            reply.choice = Answer::cancel;
        } else {
            continue;
        }
        break;
    }
    // Asked after a cancel too.
    for (;;) {
        io.out << "Apply to all(Y/N)?";
        if (!ReadAnswer(io, answer)) {
            // The first answer is kept when the input ends here: "y" and then the end of input
            // gives yes for every later file, not cancel.
            reply.applyToAll = true;
            return reply;
        }
        if (EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes")) {
            reply.applyToAll = true;
            return reply;
        }
        if (EqualsNoCase(answer, "n") || EqualsNoCase(answer, "no")) {
            reply.applyToAll = false;
            return reply;
        }
    }
}

}  // namespace qst
