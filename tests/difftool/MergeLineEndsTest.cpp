// Merges of files whose lines end in more than one way, run as the clients run them
// (Seamwright -Merge, with and without -ManualMerge): every line taken from a file keeps its
// own bytes, as GNU diff3 -m writes them, and the conflict markers end as most of yours'
// lines do.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "difftool/engine/ThreeWayMerge.h"
#include "tests/difftool/DiffTestSupport.h"
#include "tests/difftool/MergeTestSupport.h"
#include "tests/support/MixedLineEnds.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TempDir.h"

namespace qst::difftool {
namespace {

using test::MixedLineEndMerge;
using test::ReadIfExists;
using test::TempDir;

TEST(MergeLineEndsTest, TheProgramKeepsEveryTakenLinesBytesAsDiff3Does) {
    const bool diff3 = test::HaveTool("diff3");
    for (const MixedLineEndMerge& c : test::MixedLineEndMerges()) {
        SCOPED_TRACE(c.name);
        if (c.asDiff3 && diff3) {
            const test::Diff3Written peer = test::RunDiff3Merge(c.base, c.theirs, c.yours);
            EXPECT_EQ(peer.exitCode, c.conflict ? 1 : 0);
            EXPECT_EQ(test::MarkersReduced(peer.merged), test::MarkersReduced(c.merged));
        }
        for (const bool manual : {false, true}) {
            SCOPED_TRACE(manual ? "-ManualMerge" : "-Merge");
            TempDir dir;
            std::vector<std::string> argv = {SEAMWRIGHT_PATH,
                                             "-Merge",
                                             dir.WriteFile("base", c.base),
                                             dir.WriteFile("theirs", c.theirs),
                                             dir.WriteFile("yours", c.yours),
                                             dir / "result"};
            if (manual) {
                argv.push_back("-ManualMerge");
            }
            // Without a display a conflict left to the window ends the run with 1.
            const test::ProgramResult run = test::Spawn(argv);
            const bool written = manual || !c.conflict;
            EXPECT_EQ(run.exitCode, written ? 0 : 1) << run.err;
            EXPECT_EQ(ReadIfExists(dir / "result"),
                      written ? std::optional<std::string>(c.merged) : std::nullopt);
        }
    }
}

// The merge in the window: the result's lines keep their own line ends, and lines made in it
// (typed, or a conflict's markers) end as most of yours' lines do; when yours has no line
// end, as most of theirs' do.
TEST(MergeLineEndsTest, TheResultKeepsEachLinesEndAndEndsNewLinesAsYoursMostly) {
    struct Case {
        const char* name;
        std::string yours;
        int newLines;
    };
    const Case cases[] = {
        {"mostly CR LF", "a\r\nb\nc\r\n", kLineEndDos},
        {"mostly LF", "a\r\nb\nc\n", kLineEndUnix},
        {"as many of each", "a\r\nb\n", kLineEndDos},
        {"CR line ends only", "a\rb\rc\r", kLineEndMac},
        {"no line end: theirs decide", "x", kLineEndUnix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CMergedFiles merged("a\nb\n", "a\nb\nt\n", c.yours, kMergeVisual);
        ASSERT_TRUE(merged.ok) << merged.message;
        EXPECT_EQ(merged.result.GetLineEndMode(), kLineEndKeep);
        EXPECT_EQ(merged.result.GetNewLineEndMode(), c.newLines);
    }
}

}  // namespace
}  // namespace qst::difftool
