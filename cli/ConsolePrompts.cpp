#include "cli/ConsolePrompts.h"

#include <istream>
#include <ostream>

#include "cli/CmdLineParams.h"
#include "cli/TextHelpers.h"
#include "client/engine/EngineInterfaces.h"

namespace qst {
namespace {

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
    CPromptScope(const CPromptScope&) = delete;
    CPromptScope& operator=(const CPromptScope&) = delete;

private:
    IConsoleInputGuard* m_guard;
};

bool ReadAnswer(CConsolePromptIo& io, std::string& answer) {
    io.out.flush();
    return static_cast<bool>(io.in >> answer);
}

// The letter menus: a and c give the first decision, b and d the second, c and d for
// every later file, e cancels.
void AskMenu(CConsolePromptIo io, const std::string& question, const char* menu, int& choice,
             int& applyToAll) {
    CPromptScope scope(io.guard);
    io.out << ShownText(question, LineBreaks::keep) << "\n";
    for (;;) {
        io.out << menu;
        std::string answer;
        if (!ReadAnswer(io, answer)) {
            choice = kAnswerCancel;
            applyToAll = 1;
            return;
        }
        struct Entry {
            const char* letter;
            int choice;
            int applyToAll;
        };
        constexpr Entry kEntries[] = {{"a", kAnswerYes, 0},
                                      {"b", kAnswerNo, 0},
                                      {"c", kAnswerYes, 1},
                                      {"d", kAnswerNo, 1},
                                      {"e", kAnswerCancel, 1}};
        for (const Entry& entry : kEntries) {
            if (EqualsNoCase(answer, entry.letter)) {
                choice = entry.choice;
                applyToAll = entry.applyToAll;
                return;
            }
        }
        io.out << kWrongChoice;
    }
}

}  // namespace

void AskWritableFile(CConsolePromptIo io, const std::string& question, int& choice,
                     int& applyToAll) {
    AskMenu(io, question, kWritableMenu, choice, applyToAll);
}

void AskUnchangedFile(CConsolePromptIo io, const std::string& question, int& choice,
                      int& applyToAll) {
    AskMenu(io, question, kUnchangedMenu, choice, applyToAll);
}

void AskUndoChangedFile(CConsolePromptIo io, const std::string& question, int& choice,
                        int& applyToAll) {
    CPromptScope scope(io.guard);
    io.out << ShownText(question, LineBreaks::keep) << "\n";
    std::string answer;
    for (;;) {
        io.out << "Yes or No or Cancel?(Y/N/C)";
        if (!ReadAnswer(io, answer)) {
            choice = kAnswerCancel;
            applyToAll = 1;
            return;
        }
        if (EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes")) {
            choice = kAnswerYes;
        } else if (EqualsNoCase(answer, "n") || EqualsNoCase(answer, "no")) {
            choice = kAnswerNo;
        } else if (EqualsNoCase(answer, "c") || EqualsNoCase(answer, "cancel")) {
            choice = kAnswerCancel;
        } else {
            continue;
        }
        break;
    }
    // Asked after a cancel too.
    for (;;) {
        io.out << "Apply to all(Y/N)?";
        if (!ReadAnswer(io, answer)) {
            applyToAll = 1;
            return;
        }
        if (EqualsNoCase(answer, "y") || EqualsNoCase(answer, "yes")) {
            applyToAll = 1;
            return;
        }
        if (EqualsNoCase(answer, "n") || EqualsNoCase(answer, "no")) {
            applyToAll = 0;
            return;
        }
    }
}

}  // namespace qst
