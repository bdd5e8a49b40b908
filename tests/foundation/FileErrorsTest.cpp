/*
 * Checks how system errors become internal file error codes, texts and CQSTException objects, and
 * how a file's read-only mode is cleared. An errno value is mapped to a code and the code to a
 * text; the throwing functions put both into the exception and can add " File: " and the path.
 * Where the mapping finds only the general code 1, the system's own wording is used if there is
 * one. The last tests change the modes of real files in a temporary folder.
 */
#include "client/foundation/FileErrors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

TEST(FileErrorTexts, EveryCodeHasItsText) {
    // Codes 101 to 115 and code 2 have texts of their own. The other values tried, among them the
    // neighbours 100 and 116, fall back to "General error".
    const std::pair<int, const char*> cases[] = {
        {101, "The system cannot find the file specified"},
        {102, "The system cannot find the path specified"},
        {103, "The system cannot open the file"},
        {104, "Access is denied"},
        {105, "The handle is invalid"},
        {106, "The directory cannot be removed"},
        {107, "Space to store the file waiting to be printed is not available on the server"},
        {108, "The drive cannot locate a specific area or track on the disk"},
        {109, "The system cannot find the device specified"},
        {110, "The process cannot access the file because it is being used by another process"},
        {111,
         "The process cannot access the file because another process has locked a portion of "
         "the file"},
        {112, "There is not enough space on the disk"},
        {113, "Reached the end of the file"},
        {114, "A required privilege is not held by the client"},
        {115, "The file exists"},
        {2, "Not enough storage is available to process this command"},
        {0, "General error"},
        {1, "General error"},
        {100, "General error"},
        {116, "General error"},
        {-1, "General error"},
        {12006, "General error"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_STREQ(GetInternalErrorText(code), text) << "code " << code;
    }
}

TEST(FileErrorMapping, SystemErrorsTakeTheirCounterpartsCode) {
    // Several errors share a code, so a code cannot be turned back into its errno: EACCES, EPERM,
    // EEXIST, EROFS and EISDIR all give 104. 0 stays 0, while errors without a counterpart, such
    // as EINVAL or a negative number, give 1.
    const std::pair<int, int> cases[] = {
        {0, 0},        {ENOENT, 101}, {EBADF, 101},   {ENOTDIR, 102},   {ENAMETOOLONG, 102},
        {EXDEV, 102},  {EMFILE, 103}, {ENFILE, 103},  {EACCES, 104},    {EPERM, 104},
        {EEXIST, 104}, {EROFS, 104},  {EISDIR, 104},  {ENOTEMPTY, 106}, {ESPIPE, 108},
        {EINTR, 109},  {ENODEV, 109}, {ETXTBSY, 110}, {EAGAIN, 111},    {ENOSPC, 112},
        {EDQUOT, 112}, {EINVAL, 1},   {ENOMEM, 1},    {EIO, 1},         {99999, 1},
        {-5, 1},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(MapWin32ErrorToFileError(error), code) << std::strerror(error);
    }
}

TEST(FileErrorMapping, NoSystemErrorGivesThePrivilegeOrExistsCodes) {
    // The loop runs well past the errno values that Linux defines. EEXIST is the likely one to
    // slip: it has to give access denied and not the exists code.
    for (int error = 0; error < 4096; ++error) {
        const int code = MapWin32ErrorToFileError(error);
        EXPECT_NE(code, kStatusPrivilegeNotHeld) << error;
        EXPECT_NE(code, kStatusFileExists) << error;
    }
}

// Runs a throwing call and returns what it threw; fails the test when nothing was thrown.
template <class Call>
CQSTException Thrown(Call call) {
    try {
        call();
    } catch (const CQSTException& e) {
        return e;
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a value must still be returned.
    // Its code -1 matches none of the codes the callers expect.
    ADD_FAILURE() << "nothing thrown";
    return CQSTException("", -1);
}

TEST(FileErrorThrow, ThrowsCodeAndTextWithOptionalPath) {
    struct Case {
        const char* name;
        CQSTException thrown;
        int code;
        std::string text;
    };
    // The calls run while this table is being filled, so every exception is caught before the loop
    // compares any. A path given as "" still adds " File: ", whereas leaving it out adds nothing.
    // An error without a system text gives a bare "General error", even with a path.
    const Case cases[] = {
        {"missing file with path", Thrown([] { ThrowWin32FileError(ENOENT, "/w/a.txt"); }), 101,
         "The system cannot find the file specified File: /w/a.txt"},
        {"exists is access denied", Thrown([] { ThrowWin32FileError(EEXIST, "/w/b"); }), 104,
         "Access is denied File: /w/b"},
        {"unmapped error shows the system text",
         Thrown([] { ThrowWin32FileError(EINVAL, "/w/c"); }), 1, "Invalid argument File: /w/c"},
        {"unmapped error without path", Thrown([] { ThrowWin32FileError(EINVAL); }), 1,
         "Invalid argument"},
        {"unknown error has no system text", Thrown([] { ThrowWin32FileError(99999, "/w/d"); }), 1,
         "General error"},
        {"file error without path", Thrown([] { ThrowFileError(113); }), 113,
         "Reached the end of the file"},
        {"file error with empty path", Thrown([] { ThrowFileError(115, ""); }), 115,
         "The file exists File: "},
        {"system text", Thrown([] { ThrowSystemErrorText(ENOENT, "/x"); }), 1,
         "No such file or directory File: /x"},
        {"system text of 0", Thrown([] { ThrowSystemErrorText(0, "/x"); }), 1, "General error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.thrown.GetCode(), c.code) << c.name;
        EXPECT_EQ(c.thrown.GetMessage(), c.text) << c.name;
        EXPECT_STREQ(c.thrown.what(), c.text.c_str()) << c.name;
    }
}

TEST(FileErrorThrow, SuccessThrowsNothing) {
    // 0 means success to these two functions, with or without a path. ThrowSystemErrorText
    // differs: the table above shows it throwing "General error" for 0.
    EXPECT_NO_THROW(ThrowFileError(0, "/w/a"));
    EXPECT_NO_THROW(ThrowWin32FileError(0, "/w/a"));
    EXPECT_NO_THROW(ThrowWin32FileError(0));
}

TEST(FileErrorThrow, FormatSystemErrorText) {
    EXPECT_EQ(FormatSystemErrorText(EACCES, "/p"), "Permission denied File: /p");
    EXPECT_EQ(FormatSystemErrorText(EACCES), "Permission denied");
    // With no system text to show, the path is dropped as well.
    EXPECT_EQ(FormatSystemErrorText(0, "/p"), "General error");
    EXPECT_EQ(FormatSystemErrorText(99999, "/p"), "General error");
}

// The mask 07777 removes the file type bits and keeps the permission, set-id and sticky bits. If
// stat fails, the test is marked as failed and the zeroed struct makes the result 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ClearReadOnly, MakesReadOnlyFileWritableAndLeavesOthersAlone) {
    test::TempDir dir;
    const std::string readOnly = dir.WriteFile("ro.txt", "x");
    const std::string writable = dir.WriteFile("rw.txt", "y");
    // Setting the modes outright makes the results independent of the umask in force when the
    // files were created.
    chmod(readOnly.c_str(), 0444);
    chmod(writable.c_str(), 0640);

    bool existed = false;
    ClearReadOnlyIfExists(readOnly, existed);
    EXPECT_TRUE(existed);
    // Only the owner's write bit is added: 0444 becomes 0644, and 0400 further down becomes 0600.
    // Group and others gain nothing.
    EXPECT_EQ(ModeOf(readOnly), 0644u);

    ClearReadOnlyIfExists(writable, existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(ModeOf(writable), 0640u);

    chmod(readOnly.c_str(), 0400);
    ClearReadOnlyAttribute(readOnly);
    EXPECT_EQ(ModeOf(readOnly), 0600u);
}

TEST(ClearReadOnly, MissingFileIsNoError) {
    test::TempDir dir;
    // Starts as true, so the check below proves that the call itself wrote false.
    bool existed = true;
    EXPECT_NO_THROW(ClearReadOnlyIfExists(dir / "missing", existed));
    EXPECT_FALSE(existed);
    // Here the parent folder is missing too, which must be no error either.
    EXPECT_NO_THROW(ClearReadOnlyAttribute(dir / "missing/below"));
}

TEST(ClearReadOnly, FailedChangeThrowsAccessDenied) {
    // Only the owner may change a file's mode: a user who is not the owner sees it fail.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the change as another user";
    }
    test::TempDir dir;
    // Other users need to pass through the folder; without this the child below could fail to
    // reach the file, and the mode change would not be what is tested.
    chmod(dir.Path().c_str(), 0755);
    const std::string path = dir.WriteFile("owned-by-root", "x");
    chmod(path.c_str(), 0444);
    // The block runs in a child process, so root rights are given up there alone. The child exits
    // with 0 for the expected exception, 1 for any other outcome of the call and 2 if the user
    // could not be changed.
    EXPECT_EXIT(
        {
            if (setuid(65534) != 0) {
                std::exit(2);
            }
            const CQSTException e = Thrown([&] { ClearReadOnlyAttribute(path); });
            std::exit(e.GetCode() == 104 && e.GetMessage() == "Access is denied File: " + path ? 0
                                                                                               : 1);
        },
        testing::ExitedWithCode(0), "");
    // The child worked on this same file, so the mode seen here shows that the failed change left
    // it as it was.
    EXPECT_EQ(ModeOf(path), 0444u);
}

}  // namespace
}  // namespace qst
