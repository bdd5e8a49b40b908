// The difference units under both engines' policies: what each refuses before it starts the
// comparison program.

#include "client/engine/DifferenceUnit.h"

#include <gtest/gtest.h>

#include "client/engine/EngineHelpers.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;

// A program that starts and ends at once, whatever it is given.
constexpr char kQuietProgram[] = "/bin/true";

// Both engines run the same comparison with the temporary folder's path blanked. The explorer's
// policy must stop with kStatusTempFolderUnavailable and two lines, the starting one and the
// reason; the plug-in's must succeed and show no line.
TEST(DifferenceUnit, ALocalComparisonWithoutTheTemporaryFolderIsRefusedOnlyByTheExplorer) {
    struct Expected {
        int status;
        std::vector<std::string> lines;
    };
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        const bool explorer = std::string(c.engine) == "explorer";
        const Expected expected =
            explorer ? Expected{kStatusTempFolderUnavailable,
                                {"1 Showing differences...", "0 Temp directory is not available"}}
                     : Expected{kStatusSuccess, {}};
        CUnitTestBed bed;
        // The two files and the program are in place, so the blank folder is the only thing the
        // unit can object to.
        bed.tempFolder.clear();
        CLocalDifferenceOptions options;
        options.firstFile = bed.folder.WriteFile("a.txt", "one");
        options.secondFile = bed.folder.WriteFile("b.txt", "two");
        options.tool = {.program = kQuietProgram, .argumentTemplate = "%FIRST_FILE% %SECOND_FILE%"};
        const COperationResult result = RunLocalDifference(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, expected.status) << result.message;
        EXPECT_EQ(bed.sink.LineTexts(), expected.lines);
    }
}

// Neither engine takes a comparison whose program is missing for one shown: the failure
// comes back before anything is fetched.
TEST(DifferenceUnit, AMissingProgramIsReportedBeforeAnythingIsFetched) {
    // One bed serves both tool cases of a policy, so the request check at the end covers six runs:
    // two tools times three units.
    for (const test::CPolicyCase& c : BothPolicies()) {
        CUnitTestBed bed;
        const std::string missing = bed.folder / "no-such-tool";
        struct ToolCase {
            std::string program;
            std::string message;
        };
        // An empty program has a message of its own: putting an empty name into the first form
        // would leave two spaces in a row.
        const ToolCase tools[] = {
            {missing, "Diff tool " + missing + " not found"},
            {"", "Diff tool not found"},
        };
        for (const ToolCase& tc : tools) {
            SCOPED_TRACE(std::string(c.engine) + ", program \"" + tc.program + "\"");
            CFileDifferenceOptions file;
            file.localFile = bed.folder.WriteFile("a.txt", "one");
            file.serverPath = "$/P/a.txt";
            file.tool = {.program = tc.program, .argumentTemplate = "%FIRST_FILE% %SECOND_FILE%"};
            CVersionDifferenceOptions versions;
            versions.firstPath = "$/P/a.txt";
            versions.firstVersion = 1;
            versions.secondPath = "$/P/a.txt";
            versions.tool = file.tool;
            CLocalDifferenceOptions local;
            local.firstFile = file.localFile;
            local.secondFile = bed.folder.WriteFile("b.txt", "two");
            local.tool = file.tool;
            // The braced list runs all three units before the first result is checked, and the
            // array behind it lives until the loop ends, so the results can be held by reference.
            for (const COperationResult& result :
                 {RunFileDifference(bed.Core(c.policy), file),
                  RunVersionDifference(bed.Core(c.policy), versions),
                  RunLocalDifference(bed.Core(c.policy), local)}) {
                EXPECT_EQ(result.status, kStatusLocalFileMissing);
                EXPECT_EQ(result.message, tc.message);
            }
        }
        EXPECT_TRUE(bed.requests.calls.empty());
    }
}

}  // namespace
}  // namespace qst

namespace qst {
namespace {

// The filesInfo handler plays the server by filling digests and item errors into the records it is
// handed, and the test checks what RunBinaryCompare makes of them under both policies.
TEST(DifferenceUnit, BinaryVersionsAreComparedByTheirDigests) {
    struct Case {
        const char* what;
        // The digests' first bytes the server gives (the local file's digest is its own).
        std::uint8_t first;
        std::uint8_t second;
        // The second file's error word, and whether the second side is a local file.
        int secondError;
        bool local;
        int status;
        bool identical;
    };
    // The third case gives equal digests (1 and 1) together with an item error, so it shows that
    // the error outranks the digests: the status is the item's 1 and identical stays false.
    const Case cases[] = {
        {"equal", 1, 1, 0, false, kStatusSuccess, true},
        {"different", 1, 2, 0, false, kStatusSuccess, false},
        {"a version the server does not have", 1, 1, 1, false, 1, false},
        {"a local file equal", 0, 0, 0, true, kStatusSuccess, true},
    };
    for (const Case& c : cases) {
        for (const test::CPolicyCase& engine : BothPolicies()) {
            SCOPED_TRACE(std::string(c.what) + " / " + engine.engine);
            CUnitTestBed bed;
            const std::string local = bed.folder.WriteFile("l.bin", "bytes");
            Digest localDigest{};
            std::string text;
            // The digest the server will claim for a matching local file is taken from the file
            // itself; the unit has to arrive at the same one for the last case to be equal.
            ASSERT_EQ(GetLocalChecksum(local, localDigest, text), 0);
            bed.requests.filesInfo = [&](CServerFileInfoArray& infos, bool) {
                // With a local second side only the first path goes to the server, so one record
                // is expected instead of two.
                EXPECT_EQ(infos.size(), c.local ? 1U : 2U);
                for (std::size_t k = 0; k < infos.size(); ++k) {
                    EXPECT_TRUE(infos[k].secondRequestFlag);
                    infos[k].digest = Digest{};
                    // All other bytes stay zero, so 1 and 1 make equal digests and 1 and 2 differ
                    // in the first byte alone.
                    infos[k].digest[0] = k == 0 ? c.first : c.second;
                    infos[k].itemStatus = k == 1 ? c.secondError : 0;
                    infos[k].itemMessage = k == 1 && c.secondError != 0 ? "no version" : "";
                }
                if (c.local) {
                    infos[0].digest = localDigest;
                }
                // The request as a whole succeeds even in the error case, so the failure can be
                // found only in the second record's itemStatus.
                return kStatusSuccess;
            };
            CBinaryCompareOptions options;
            options.firstPath = "$/P/b.bin";
            options.secondPath = "$/P/b.bin";
            options.secondVersion = 3;
            options.localFile = c.local ? local : "";
            const CBinaryCompareResult result = RunBinaryCompare(bed.Core(engine.policy), options);
            EXPECT_EQ(result.status, c.status) << result.message;
            EXPECT_EQ(result.identical, c.identical);
            if (c.status != kStatusSuccess) {
                EXPECT_EQ(bed.sink.LineTexts(),
                          (std::vector<std::string>{"1 Showing differences...", "0 no version"}));
            }
        }
    }
}

}  // namespace
}  // namespace qst
