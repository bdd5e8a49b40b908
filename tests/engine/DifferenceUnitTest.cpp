// The difference units under both engines' policies: what each refuses before it starts the
// comparison program.

#include "client/engine/DifferenceUnit.h"

#include <gtest/gtest.h>

#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;

// A program that starts and ends at once, whatever it is given.
constexpr char kQuietProgram[] = "/bin/true";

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
        bed.tempFolder.clear();
        CLocalDifferenceOptions options;
        options.firstFile = bed.folder.WriteFile("a.txt", "one");
        options.secondFile = bed.folder.WriteFile("b.txt", "two");
        options.tool = {kQuietProgram, "%FIRST_FILE% %SECOND_FILE%"};
        const COperationResult result = RunLocalDifference(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, expected.status) << result.message;
        EXPECT_EQ(bed.sink.LineTexts(), expected.lines);
    }
}

// Neither engine takes a comparison whose program is missing for one shown: the failure
// comes back before anything is fetched.
TEST(DifferenceUnit, AMissingProgramIsReportedBeforeAnythingIsFetched) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        const std::string missing = bed.folder / "no-such-tool";
        CFileDifferenceOptions file;
        file.localFile = bed.folder.WriteFile("a.txt", "one");
        file.serverPath = "$/P/a.txt";
        file.tool = {missing, "%FIRST_FILE% %SECOND_FILE%"};
        CVersionDifferenceOptions versions;
        versions.firstPath = "$/P/a.txt";
        versions.firstVersion = 1;
        versions.secondPath = "$/P/a.txt";
        versions.tool = file.tool;
        CLocalDifferenceOptions local;
        local.firstFile = file.localFile;
        local.secondFile = bed.folder.WriteFile("b.txt", "two");
        local.tool = file.tool;
        for (const COperationResult& result : {RunFileDifference(bed.Core(c.policy), file),
                                               RunVersionDifference(bed.Core(c.policy), versions),
                                               RunLocalDifference(bed.Core(c.policy), local)}) {
            EXPECT_EQ(result.status, kStatusLocalFileMissing);
            EXPECT_EQ(result.message, "Diff tool " + missing + " not found");
        }
        EXPECT_TRUE(bed.requests.calls.empty());
    }
}

}  // namespace
}  // namespace qst
