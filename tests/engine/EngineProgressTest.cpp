// The progress arithmetic of the engines as tables: a step's percent inside a sub-range,
// and how a request of many records is cut into batches over a sub-range.

#include "client/engine/EngineProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qst {
namespace {

TEST(ProgressSubRange, MapsAStepsPercentIntoTheSubRange) {
    struct Case {
        int low;
        int high;
        int percent;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 0, 50, 0},
        {0, 0, 100, 0},  // before any sub-range
        {20, 30, 50, 25},
        {5, 15, 50, 10},
        {0, 100, 33, 33},
        {10, 20, 0, 10},
        {10, 20, 100, 20},
        {0, 7, 50, 3},                     // 3.5 truncated
        {10, 0, 50, 5},                    // a range may run down
        {0, -7, 50, -3},                   // truncated toward zero, not down
        {0, 2000000000, 100, 2000000000},  // no overflow on the way
    };
    for (const Case& c : cases) {
        CProgressSubRange range;
        range.Set(c.low, c.high);
        EXPECT_EQ(range.Map(c.percent), c.expected)
            << "(" << c.low << ", " << c.high << ") at " << c.percent << "%";
        EXPECT_EQ(range.Last(), c.expected);
    }
}

TEST(ProgressSubRange, AFreshRangeShowsNothingUntilItIsSet) {
    CProgressSubRange range;
    EXPECT_EQ(range.Map(73), 0);
    range.Set(20, 30);
    EXPECT_EQ(range.Map(50), 25);
    EXPECT_EQ(range.Last(), 25);
}

std::string Describe(const std::vector<CBatchPlan>& plan) {
    std::string text;
    for (const CBatchPlan& batch : plan) {
        text += "[" + std::to_string(batch.begin) + "," + std::to_string(batch.end) + ") " +
                std::to_string(batch.low) + ".." + std::to_string(batch.high) + "; ";
    }
    return text;
}

TEST(BatchPlan, SpreadsBatchesOfFiveHundredOverTheSubRange) {
    struct Case {
        std::size_t count;
        int low;
        int high;
        std::string expected;
    };
    const Case cases[] = {
        {0, 10, 20, ""},
        {1, 10, 20, "[0,1) 10..20; "},
        {500, 10, 20, "[0,500) 10..20; "},
        // step 10/1200: 4.17 per batch, truncated where each batch ends.
        {1200, 10, 20, "[0,500) 10..14; [500,1000) 14..18; [1000,1200) 18..20; "},
        // A get of 1200 files over (15, 90).
        {1200, 15, 90, "[0,500) 15..46; [500,1000) 46..77; [1000,1200) 77..90; "},
        {501, 0, 100, "[0,500) 0..99; [500,501) 99..100; "},
        // A multiple of 500: no partial batch, and the bar ends where the last one ends.
        {1000, 0, 100, "[0,500) 0..50; [500,1000) 50..100; "},
        {1500, 0, 10, "[0,500) 0..3; [500,1000) 3..6; [1000,1500) 6..9; "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(PlanBatches(c.count, c.low, c.high)), c.expected)
            << c.count << " records over (" << c.low << ", " << c.high << ")";
    }
}

}  // namespace
}  // namespace qst
