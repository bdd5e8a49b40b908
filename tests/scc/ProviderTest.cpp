// The provider's rules that need no server: the guard of the exports, the result an IDE
// gets for a run, the project path text and the mapping of local folders, the answer
// words of the scripted interface, the clock file and the small dialog rules.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/ProviderCore.h"
#include "plugin/scc/ScriptedSccUi.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

TEST(ProviderGuard, ANestedCallAndAnExceptionAnswerErrorsNeverSuccess) {
    SCCRTN nested = 12345;
    EXPECT_EQ(RunGuarded([&] {
                  nested = RunGuarded([] { return SCC_OK; });
                  EXPECT_TRUE(IsProviderBusy());
                  return SCC_I_RELOADFILE;
              }),
              SCC_I_RELOADFILE);
    EXPECT_EQ(nested, SCC_E_ACCESSFAILURE);
    EXPECT_EQ(RunGuarded([]() -> SCCRTN { throw std::runtime_error("worker failed"); }),
              SCC_E_NONSPECIFICERROR);
    // The guard is free again after both.
    EXPECT_FALSE(IsProviderBusy());
    EXPECT_EQ(RunGuarded([] { return SCC_OK; }), SCC_OK);
}

TEST(ProviderGuard, ResultsOfARunForTheIde) {
    struct Case {
        int status;
        bool cancelled;
        SCCRTN result;
    };
    for (const Case c : {Case{0, false, SCC_OK}, Case{0, true, SCC_OK},
                         Case{kStatusCanceledByUser, false, SCC_I_OPERATIONCANCELED},
                         Case{kStatusTransferCanceled, false, SCC_I_OPERATIONCANCELED},
                         Case{kStatusSocketError, true, SCC_I_OPERATIONCANCELED},
                         Case{kStatusSocketError, false, SCC_E_NONSPECIFICERROR},
                         Case{kStatusBusy, false, SCC_E_NONSPECIFICERROR},
                         Case{1, false, SCC_E_NONSPECIFICERROR}}) {
        EXPECT_EQ(SccResultOfRun(c.status, c.cancelled), c.result) << c.status;
    }
}

TEST(ProjectBinding, SplitStringKeepsEmptyPiecesButNoEmptyRest) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    for (const Case& c : {Case{"a:b:", {"a", "b"}}, Case{":a", {"", "a"}}, Case{"", {}},
                          Case{"a::b", {"a", "", "b"}}, Case{"abc", {"abc"}}}) {
        std::vector<std::string> pieces{"old"};
        SplitString(c.text, ':', pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(ProjectBinding, AuxPathsParseOnlyWithThreePartsAndAPort) {
    struct Case {
        const char* text;
        bool parses;
        std::string host;
        int port;
        std::string database;
    };
    for (const Case& c :
         {Case{"host:8877:Main", true, "host", 8877, "Main"},
          Case{"host:8877abc:Main", true, "host", 8877, "Main"},
          Case{"host:0:Main", false, "", 0, ""}, Case{"host:x:Main", false, "", 0, ""},
          Case{"host:8877", false, "", 0, ""}, Case{"host:8877:Main:more", false, "", 0, ""},
          Case{"host:73413:Main", true, "host", 73413 & 0xFFFF, "Main"},
          Case{"", false, "", 0, ""}}) {
        AuxProjectPath aux;
        EXPECT_EQ(ParseAuxProjPath(c.text, aux), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(aux.host, c.host);
            EXPECT_EQ(aux.port, c.port);
            EXPECT_EQ(aux.database, c.database);
        }
    }
}

TEST(ProjectBinding, LocalFoldersMapToServerProjectsWithoutAServer) {
    CQSTSccEngine engine;
    CSccStatusCache cache;
    struct Case {
        const char* projectFolder;
        const char* folder;
        const char* serverProject;
        bool maps;
        const char* serverPath;
    };
    for (const Case& c : {
             Case{"/work/App", "/work/App", "$/App", true, "$/App"},
             Case{"/work/App", "/work/App/", "$/App", true, "$/App"},
             Case{"/work/App", "/work/App/src/lib", "$/App", true, "$/App/src/lib"},
             Case{"/work/App/", "/work/App/src", "$/App/", true, "$/App/src"},
             Case{"/work/App", "/work/Other", "$/Top/App", true, "$/Top/Other"},
             Case{"/work/App", "/work/Other", "$/App", true, "$/Other"},
             Case{"/work/App", "/elsewhere/x", "$/App", false, ""},
             Case{"/work", "/work/a", "$/", true, "$/a"},
             // Local names compare exactly: "app" is a sibling of "App".
             Case{"/work/App", "/work/app/src", "$/App", true, "$/app/src"},
             Case{"", "/work", "$/App", false, ""},
         }) {
        std::string path;
        EXPECT_EQ(MapLocalFolderToServerProject(nullptr, c.projectFolder, c.folder, c.serverProject,
                                                path, engine, cache, false),
                  c.maps)
            << c.folder;
        EXPECT_EQ(path, c.serverPath) << c.folder;
    }
}

TEST(ScriptedUi, AnswerWordsSplitAtBlanksAndGroupInQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    for (const Case& c : {Case{"login admin secret Main", {"login", "admin", "secret", "Main"}},
                          Case{"  ok \"$/My Project\"  /tmp/x\r", {"ok", "$/My Project", "/tmp/x"}},
                          Case{"login admin \"\" Main", {"login", "admin", "", "Main"}},
                          Case{"x \"a\\\"b\\\\c\"", {"x", "a\"b\\c"}}, Case{"   ", {}}}) {
        EXPECT_EQ(SplitAnswerWords(c.line), c.words) << c.line;
    }
}

TEST(ScriptedUi, QuestionsTakeTheirLinesInOrderAndCancelWhenTheyRunOut) {
    test::TempDir folder;
    const std::string answers = folder.WriteFile("answers.txt",
                                                 "# the engine's questions\n\nyes-all\nmerge\n"
                                                 "replace all\npurge\nno\n");
    CScriptedSccUi ui(answers, folder / "record.txt");
    struct Case {
        SccQuestion question;
        bool answered;
        int choice;
        int applyToAll;
    };
    for (const Case c : {Case{SccQuestion::unchangedFile, true, kAnswerYes, 1},
                         Case{SccQuestion::writableFile, false, kAnswerCancel, 7},
                         Case{SccQuestion::writableFileMerge, true, kAnswerYes, 1},
                         Case{SccQuestion::deletedCopy, true, kAnswerNo, 0},
                         Case{SccQuestion::changedFile, true, kAnswerNo, 0},
                         Case{SccQuestion::checkedOutFile, false, kAnswerCancel, 7}}) {
        int choice = kAnswerCancel;
        int applyToAll = 7;
        EXPECT_EQ(ui.AskQuestion(c.question, "?", choice, applyToAll, nullptr), c.answered);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(applyToAll, c.applyToAll);
    }
    // An OK box takes no line; a yes/no box without an answer is a "no".
    EXPECT_EQ(ui.ShowMessageBox("note", MessageBoxIcon::error, MessageBoxButtons::ok),
              MessageBoxResult::ok);
    EXPECT_EQ(ui.ShowMessageBox("sure?", MessageBoxIcon::question, MessageBoxButtons::yesNo),
              MessageBoxResult::no);
    EXPECT_EQ(ui.ShowMessageBox("go?", MessageBoxIcon::warning, MessageBoxButtons::okCancel),
              MessageBoxResult::cancel);
}

TEST(ScriptedUi, TheClockFileGivesTheTimeWhileItIsReadable) {
    test::TempDir folder;
    CFileClock clock(folder / "clock");
    const double before = SystemLocalClock().Now().GetValue();
    EXPECT_GE(clock.Now().GetValue(), before);
    folder.WriteFile("clock", "86400\n");
    // 1970-01-02 00:00:00 in the tests' time zone (UTC).
    EXPECT_DOUBLE_EQ(clock.Now().GetValue(), 25570.0);
}

TEST(ProviderDialogs, PortNumbersAndTheGetToLocalChoiceAreNormalised) {
    struct PortCase {
        const char* text;
        int port;
    };
    for (const PortCase c : {PortCase{" 8877 ", 8877}, PortCase{"0", 0}, PortCase{"65535", 65535},
                             PortCase{"65536", 0}, PortCase{"abc", 0}, PortCase{"12ab", 12}}) {
        EXPECT_EQ(PortNumberOf(c.text), c.port) << c.text;
    }
    struct LocalCase {
        const char* path;
        const char* folder;
        bool ok;
        const char* normalisedPath;
        const char* normalisedFolder;
    };
    for (const LocalCase c :
         {LocalCase{"$/", "/", true, "$/", "/"}, LocalCase{"$/a/", "/work/", true, "$/a", "/work"},
          LocalCase{" $ ", " /w ", true, "$/", "/w"}, LocalCase{"$/a", "  ", false, "", ""}}) {
        CGetProjectToLocalRules rules("/proposed", true);
        EXPECT_EQ(rules.OnOk(c.path, c.folder), c.ok) << c.path;
        EXPECT_EQ(rules.m_projectPath, c.normalisedPath);
        EXPECT_EQ(rules.m_folder, c.normalisedFolder);
    }
    // A folder the caller fixed stays.
    CGetProjectToLocalRules fixed("/fixed/", false);
    EXPECT_TRUE(fixed.OnOk("$/a", "/typed"));
    EXPECT_EQ(fixed.m_folder, "/fixed");
}

}  // namespace
}  // namespace qst
