// The provider's rules that need no server: the guard of the exports, the result an IDE
// gets for a run, the project path text and the mapping of local folders, the answer
// words of the scripted interface, the clock file and the small dialog rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/FileOperations.h"
#include "plugin/scc/FileStatus.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/ProviderCore.h"
#include "plugin/scc/ScriptedSccUi.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

// The outer call holds the guard while its body runs, so the inner call answers
// SCC_E_ACCESSFAILURE although its own body would return SCC_OK. The outer result passes through
// unchanged.
TEST(ProviderGuard, ANestedCallAndAnExceptionAnswerErrorsNeverSuccess) {
    // The start value differs from the expected code, so the later check also fails if the inner
    // call never assigns it.
    SCCRTN nested = 12345;
    EXPECT_EQ(RunGuarded([&] {
                  nested = RunGuarded([] { return SCC_OK; });
                  EXPECT_TRUE(IsProviderBusy());
                  return SCC_I_RELOADFILE;
              }),
              SCC_I_RELOADFILE);
    EXPECT_EQ(nested, SCC_E_ACCESSFAILURE);
    // The exception must end inside RunGuarded and come out as a result code. The explicit return
    // type is needed because a lambda that only throws would be deduced to return void.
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
    // Status 0 is looked at first: a run that succeeded is SCC_OK even with the cancelled flag
    // set. For other statuses either the flag or one of the two cancel statuses gives
    // SCC_I_OPERATIONCANCELED, which is why kStatusSocketError appears with both results. What
    // remains is a plain error.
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
    // Each separator closes a piece, even an empty one, while the text after the last separator
    // counts only if there is some. So "a:b:" gives two pieces, ":a" gives an empty one and "a",
    // and an empty text gives none.
    for (const Case& c : {Case{"a:b:", {"a", "b"}}, Case{":a", {"", "a"}}, Case{"", {}},
                          Case{"a::b", {"a", "", "b"}}, Case{"abc", {"abc"}}}) {
        // The old entry shows that SplitString replaces what the vector held instead of appending
        // to it.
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
    // The port is read up to the first character that is not a digit, so "8877abc" is 8877, while
    // "x" and "0" are both refused. Only the low 16 bits are kept: 73413 - 65536 = 7877. By the
    // rule of SplitString "host:8877:" has just two pieces, and "host:8877::" has three with an
    // empty database; neither names a database.
    for (const Case& c :
         {Case{"host:8877:Main", true, "host", 8877, "Main"},
          Case{"host:8877abc:Main", true, "host", 8877, "Main"},
          Case{"host:0:Main", false, "", 0, ""}, Case{"host:x:Main", false, "", 0, ""},
          Case{"host:8877", false, "", 0, ""}, Case{"host:8877:Main:more", false, "", 0, ""},
          Case{"host:73413:Main", true, "host", 73413 & 0xFFFF, "Main"},
          // No database: the provider's own text for it ("host:8877:") would not read back.
          Case{"host:8877::", false, "", 0, ""}, Case{"", false, "", 0, ""}}) {
        AuxProjectPath aux;
        EXPECT_EQ(ParseAuxProjPath(c.text, aux), c.parses) << c.text;
        // After a refusal the fields are not compared, so nothing here fixes what aux holds then.
        if (c.parses) {
            EXPECT_EQ(aux.host, c.host);
            EXPECT_EQ(aux.port, c.port);
            EXPECT_EQ(aux.database, c.database);
        }
    }
}

TEST(ProjectBinding, LocalFoldersMapToServerProjectsWithoutAServer) {
    // One engine and one cache serve all the cases. The folder /work/Other occurs with $/Top/App
    // and with $/App and must give two different answers, so a result kept from one case must not
    // leak into the next.
    CQSTSccEngine engine;
    CSccStatusCache cache;
    struct Case {
        const char* projectFolder;
        const char* folder;
        const char* serverProject;
        bool maps;
        const char* serverPath;
    };
    // Below the project folder the remaining steps are appended to the server project. Beside it,
    // each step up locally takes one step off the server project: from /work/App to /work/Other,
    // $/Top/App loses App and gains Other. /elsewhere/x would need two steps up where $/App has
    // only one to give, so it is refused. The root keeps its single slash, giving $/a and not
    // $//a.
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
             // Repeated separators count once; "." and ".." steps are never guessed at.
             Case{"/work//App", "/work/App//src/", "$/App", true, "$/App/src"},
             Case{"/work/App", "/work/App/../Other", "$/App", false, ""},
             Case{"/work/App", "/work/App/./src", "$/App", false, ""},
             // A folder whose name would make a server project of control characters.
             Case{"/work/App", "/work/App/a\x1b[31m/src", "$/App", false, ""},
             Case{"/work/App", "/work/Ot\nher", "$/Top/App", false, ""},
         }) {
        // The path starts empty in each pass, so a refusal shows that nothing was put into it, not
        // that an older value would be cleared.
        std::string path;
        EXPECT_EQ(MapLocalFolderToServerProject(nullptr, c.projectFolder, c.folder, c.serverProject,
                                                path, engine, cache, false),
                  c.maps)
            << c.folder;
        EXPECT_EQ(path, c.serverPath) << c.folder;
    }
}

TEST(FileOperations, LocalFilesMapToServerPathsThroughTheirFolders) {
    CQSTSccEngine engine;
    CSccStatusCache cache;
    struct Case {
        const char* projectFolder;
        const char* file;
        const char* serverProject;
        bool maps;
        const char* serverPath;
    };
    // The folder part follows the rules of the test above and the file name is added as the last
    // step. /work/a.txt lies one level above the project folder, so $/App goes up to $/ and gives
    // $/a.txt. /a.txt would need a second step up. A bare main.c has no folder to map, and a path
    // ending in a slash has no file name.
    for (const Case& c : {
             Case{"/work/App", "/work/App/main.c", "$/App", true, "$/App/main.c"},
             Case{"/work/App/", "/work/App/src/main.c", "$/App/", true, "$/App/src/main.c"},
             Case{"/work", "/work/a.txt", "$/", true, "$/a.txt"},
             Case{"/work/App", "/work/Other/b.txt", "$/Top/App", true, "$/Top/Other/b.txt"},
             Case{"/work/App", "/elsewhere/a.txt", "$/App", false, ""},
             Case{"/work/App", "/work/a.txt", "$/App", true, "$/a.txt"},
             // Above the server's root.
             Case{"/work/App", "/a.txt", "$/App", false, ""},
             Case{"/work/App", "main.c", "$/App", false, ""},
             // A name that cannot be one step of a server path.
             Case{"/work/App", "/work/App/", "$/App", false, ""},
             Case{"/work/App", "/work/App/..", "$/App", false, ""},
             Case{"/work/App", "/work/App/sub/../x.c", "$/App", false, ""},
         }) {
        std::string path;
        EXPECT_EQ(MapLocalFileToServerPath(nullptr, c.projectFolder, c.file, c.serverProject, path,
                                           engine, cache, false),
                  c.maps)
            << c.file;
        EXPECT_EQ(path, c.serverPath) << c.file;
    }
}

// File type, kept versions and keeping the check-out are read from separate bits, so they combine
// freely, as the case with all three shows. If both the text and the binary bit are set, text
// wins.
TEST(FileOperations, AddOptionsGiveTypeStoreLatestAndKeepPerFile) {
    struct Case {
        std::int32_t option;
        AddedFileType type;
        KeptVersions kept;
        bool keep;
    };
    constexpr auto kAuto = AddedFileType::autoDetect;
    constexpr auto kEvery = KeptVersions::every;
    constexpr auto kLatest = KeptVersions::latestOnly;
    for (const Case c :
         {Case{SCC_FILETYPE_AUTO, kAuto, kEvery, false},
          Case{SCC_FILETYPE_TEXT, AddedFileType::text, kEvery, false},
          Case{SCC_FILETYPE_BINARY, AddedFileType::binary, kEvery, false},
          Case{SCC_FILETYPE_TEXT | SCC_FILETYPE_BINARY, AddedFileType::text, kEvery, false},
          Case{SCC_ADD_STORELATEST, kAuto, kLatest, false},
          Case{SCC_KEEP_CHECKEDOUT, kAuto, kEvery, true},
          Case{SCC_FILETYPE_BINARY | SCC_ADD_STORELATEST | SCC_KEEP_CHECKEDOUT,
               AddedFileType::binary, kLatest, true},
          // Bits the provider does not know change nothing.
          Case{0x00F00000L, kAuto, kEvery, false}}) {
        const SccAddFlags flags = AddFlagsOfOption(c.option);
        EXPECT_EQ(flags.fileType, c.type) << c.option;
        EXPECT_EQ(flags.keptVersions, c.kept) << c.option;
        EXPECT_EQ(flags.keepCheckedOut, c.keep) << c.option;
    }
}

TEST(FileStatus, StateBytesBecomeStatusWords) {
    struct Case {
        std::uint8_t state;
        std::int32_t word;
    };
    // The low four bits choose the word: 1 gives 0x1, 2 and 4 give 0x5, 3 gives 0x1003, and the
    // other values tried give 0. The top bit adds 0x10, but only to a word that is not 0: 0x83
    // becomes 0x1003 + 0x10 = 0x1013, while 0x80 and 0x87 stay 0.
    for (const Case c : {Case{0x00, 0}, Case{0x01, 0x1}, Case{0x02, 0x5}, Case{0x03, 0x1003},
                         Case{0x04, 0x5}, Case{0x05, 0}, Case{0x07, 0}, Case{0x0F, 0},
                         Case{0x83, 0x1013}, Case{0x82, 0x15}, Case{0x81, 0x11},
                         // Bits 4 to 6 are not looked at; a file not controlled is out by
                         // nobody.
                         Case{0x71, 0x1}, Case{0x80, 0}, Case{0x87, 0}}) {
        // Without the cast the stream would print the byte as a character instead of a number.
        EXPECT_EQ(StatusWordOfState(c.state), c.word) << static_cast<int>(c.state);
    }
}

TEST(FileStatus, CompanionFilesOfVisualBasic) {
    struct Case {
        const char* name;
        const char* companion;
    };
    // The extension is matched without regard to case and the companion gets a lower case one, so
    // Form1.FRM leads to Form1.frx. The pair pag and pgx shows that swapping the last letter for
    // an x is not enough. A name that is only an extension has no companion, and a companion has
    // none of its own.
    for (const Case c : {Case{"/w/Form1.frm", "/w/Form1.frx"}, Case{"Form1.FRM", "Form1.frx"},
                         Case{"a.ctl", "a.ctx"}, Case{"a.dob", "a.dox"}, Case{"a.pag", "a.pgx"},
                         Case{"a.dsr", "a.dsx"}, Case{".frm", ""}, Case{"a.frx", ""},
                         Case{"a.txt", ""}, Case{"", ""}}) {
        EXPECT_EQ(CompanionFileOf(c.name), c.companion) << c.name;
    }
}

TEST(FileDetails, HistoryOptionsCoverWholeDaysFromAYearBefore) {
    using platform::COleDateTime;
    struct Case {
        COleDateTime now;
        COleDateTime from;
    };
    // The proposed start is the same day one year earlier at midnight. 2023 has no 29 February, so
    // a leap day falls back to the 28th. The proposed end is the current moment, time of day
    // included.
    for (const Case& c :
         {Case{COleDateTime(2024, 7, 2, 15, 30, 0), COleDateTime(2023, 7, 2, 0, 0, 0)},
          Case{COleDateTime(2024, 2, 29, 9, 0, 0), COleDateTime(2023, 2, 28, 0, 0, 0)}}) {
        CSccHistoryOptionsRules rules(c.now);
        EXPECT_EQ(rules.InitialFrom(), c.from) << c.now.Format();
        EXPECT_EQ(rules.InitialTo(), c.now);
    }
    CSccHistoryOptionsRules rules(COleDateTime(2024, 7, 2, 15, 30, 0));
    // The times that were picked, 13:00 and 08:00, are dropped and the range is widened to full
    // days. If the end kept its 08:00, entries made later on 1 March would be missing from the
    // history.
    rules.OnOk(COleDateTime(2024, 1, 5, 13, 0, 0), COleDateTime(2024, 3, 1, 8, 0, 0), "bob");
    EXPECT_EQ(rules.m_from, COleDateTime(2024, 1, 5, 0, 0, 0));
    EXPECT_EQ(rules.m_to, COleDateTime(2024, 3, 1, 23, 59, 59));
    EXPECT_EQ(rules.m_user, "bob");
}

TEST(ScriptedUi, AnswerWordsSplitAtBlanksAndGroupInQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // A carriage return at the end counts as a blank, so lines with Windows endings give the same
    // words. An empty pair of quotes is still a word, which keeps Main in fourth place when the
    // password is empty. Inside quotes a backslash makes the next quote or backslash literal.
    for (const Case& c : {Case{"login admin secret Main", {"login", "admin", "secret", "Main"}},
                          Case{"  ok \"$/My Project\"  /tmp/x\r", {"ok", "$/My Project", "/tmp/x"}},
                          Case{"login admin \"\" Main", {"login", "admin", "", "Main"}},
                          Case{"x \"a\\\"b\\\\c\"", {"x", "a\"b\\c"}}, Case{"   ", {}}}) {
        EXPECT_EQ(SplitAnswerWords(c.line), c.words) << c.line;
    }
}

TEST(ScriptedUi, QuestionsTakeTheirLinesInOrderAndCancelWhenTheyRunOut) {
    test::TempDir folder;
    // Comment lines and blank lines are skipped, which leaves five answers for the six questions
    // below.
    const std::string answers = folder.WriteFile("answers.txt",
                                                 "# the engine's questions\n\nyes-all\nmerge\n"
                                                 "replace all\npurge\nno\n");
    CScriptedSccUi ui(answers, folder / "record.txt");
    // A question without its line is a cancel, which holds for no other file.
    struct Case {
        SccQuestion question;
        Answer choice;
        bool applyToAll;
    };
    // Each question uses up one line even when the word does not suit it: "merge" is no answer to
    // writableFile and becomes a cancel, then "replace all" reaches writableFileMerge as a yes for
    // all files. "purge" gives a no for deletedCopy, "no" goes to changedFile, and checkedOutFile
    // finds nothing left. Changing the order of either list shifts all later answers.
    for (const Case c : {Case{SccQuestion::unchangedFile, Answer::yes, true},
                         Case{SccQuestion::writableFile, Answer::cancel, false},
                         Case{SccQuestion::writableFileMerge, Answer::yes, true},
                         Case{SccQuestion::deletedCopy, Answer::no, false},
                         Case{SccQuestion::changedFile, Answer::no, false},
                         Case{SccQuestion::checkedOutFile, Answer::cancel, false}}) {
        const CPromptReply reply = ui.AskQuestion(c.question, "?", nullptr);
        EXPECT_EQ(reply.choice, c.choice);
        EXPECT_EQ(reply.applyToAll, c.applyToAll);
    }
    // An OK box takes no line; a yes/no box without an answer is a "no".
    EXPECT_EQ(ui.ShowMessageBox("note", MessageBoxIcon::error, MessageBoxButtons::ok),
              MessageBoxResult::ok);
    // The answer file is used up by now, so these boxes get their fallback, which is the declining
    // button each of them offers.
    EXPECT_EQ(ui.ShowMessageBox("sure?", MessageBoxIcon::question, MessageBoxButtons::yesNo),
              MessageBoxResult::no);
    EXPECT_EQ(ui.ShowMessageBox("go?", MessageBoxIcon::warning, MessageBoxButtons::okCancel),
              MessageBoxResult::cancel);
}

TEST(ScriptedUi, TheClockFileGivesTheTimeWhileItIsReadable) {
    test::TempDir folder;
    CFileClock clock(folder / "clock");
    // No clock file exists yet, so the clock has to fall back to the system time. The reference is
    // taken first because time moves on between the two calls, hence greater or equal and not
    // equal.
    const double before = SystemLocalClock().Now().GetValue();
    EXPECT_GE(clock.Now().GetValue(), before);
    // The file appears after the clock was built and already asked once, so the clock must look
    // again on a later call instead of remembering that there was none.
    folder.WriteFile("clock", "86400\n");
    // 1970-01-02 00:00:00 in the tests' time zone (UTC).
    EXPECT_DOUBLE_EQ(clock.Now().GetValue(), 25570.0);
}

TEST(ProviderDialogs, PortNumbersAndTheGetToLocalChoiceAreNormalised) {
    struct PortCase {
        const char* text;
        int port;
    };
    // Blanks around the number are ignored and reading stops at the first other character, so
    // "12ab" is 12. A number above 65535 becomes 0 and is not cut to 16 bits as in the project
    // path text. Since "0" and "abc" also give 0, a caller cannot tell them apart by the result.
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
    // Blanks at both ends and a closing slash are removed, but a root keeps its slash: "$/" and
    // "/" stay as they are, and a lone "$" becomes "$/". A blank folder is refused, and then both
    // members are empty; the proposed folder does not step in for it.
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
