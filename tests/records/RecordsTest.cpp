/*
 * Checks what the record types hold before anyone fills them, built singly or as elements of
 * arrays created with a size, and how a file history entry becomes the texts of one list row. The
 * default tests pin starting values that other code may rely on: unknown status, zero versions and
 * dates at the origin. The row test sends the same entries through three row forms and compares
 * whole text vectors, so column order and column count are checked along with the contents. Apart
 * from a zero digest constant and the date helper the tests share nothing, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/records/CompareRecords.h"
#include "client/records/FileItem.h"
#include "client/records/HistoryRecords.h"
#include "client/records/ProjectRecords.h"
#include "client/records/ServerFileRecords.h"

namespace qst {
namespace {

using platform::COleDateTime;

constexpr Digest kZeroDigest{};

// The value 0.0 is the date origin, 1899-12-30 00:00, and it counts as valid. A date nobody set
// can therefore be recognised by its value only, not by its status.
void ExpectDateOrigin(const COleDateTime& date) {
    EXPECT_EQ(date.GetValue(), 0.0);
    EXPECT_TRUE(date.IsValid());
}

TEST(RecordDefaults, NewFileRecordsKnowNothingYet) {
    const CFileItemInfo item;
    EXPECT_STREQ(GetFileStatusName(item.status), "Unknown");
    EXPECT_EQ(item.localVersion, 0);
    EXPECT_EQ(item.iconCode, kIconNotCheckedOut);
    EXPECT_EQ(item.digest, kZeroDigest);
    EXPECT_TRUE(item.localCopies.empty());
    ExpectDateOrigin(item.date);
    ExpectDateOrigin(item.localModification);
    ExpectDateOrigin(item.localCopyTime);

    // Callers fill work items field by field; whatever they leave must read as zero.
    CFileItemInfoArray items(2);
    // Compares a whole array element with the record checked field by field above, so sized arrays
    // and plain construction have to agree.
    EXPECT_EQ(items[1], item);
    const CGetFileItem work;
    EXPECT_EQ(work.version, 0);
    EXPECT_EQ(work.replyNumber, 0);
    EXPECT_EQ(work.workWord, 0);
    EXPECT_EQ(work.resultCode, 0);
    ExpectDateOrigin(work.secondDate);
}

TEST(RecordDefaults, ResultsDoNotClaimSuccessOrSameness) {
    const CCompareResultItem result;
    EXPECT_EQ(result.status, CompareStatus::CompareDifferent);
    // Pins the number beside the name: reordering the enumerators would leave the line above
    // passing and fail here.
    EXPECT_EQ(static_cast<std::int32_t>(result.status), 3);
    EXPECT_EQ(result.kind, kCompareKindFile);
    EXPECT_EQ(result.imageCode, 0);
    EXPECT_EQ(result.digest, kZeroDigest);

    // An operation result reads as success until the server says otherwise.
    const COperationResultItem operation;
    // Unlike the comparison result above, an untouched operation record reports success, with a
    // status and a message that match.
    EXPECT_EQ(operation.status, 0);
    EXPECT_EQ(operation.message, "Completed");
    COperationResultItemArray operations(1);
    EXPECT_EQ(operations[0].message, "Completed");
}

TEST(RecordDefaults, GrownArraysHoldZeroedRecords) {
    CServerFileInfoArray infos(1);
    const CServerFileInfo& info = infos[0];
    // The flags are joined, so a single set flag fails the check without the message telling which
    // one it was.
    EXPECT_FALSE(info.firstRequestFlag || info.secondRequestFlag || info.checkedOutByUser ||
                 info.secondReplyFlag);
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.itemStatus, 0);
    EXPECT_EQ(info.replyNumber, 0);
    EXPECT_EQ(info.digest, kZeroDigest);

    // A project the cache does not know: its sub-projects count as not fetched.
    CProjectInfoArray projects(1);
    EXPECT_FALSE(projects[0].subProjectsFetched);
    EXPECT_FALSE(projects[0].cloaked || projects[0].webProject);

    CCheckOutStatusEntryArray checkOuts(1);
    ExpectDateOrigin(checkOuts[0].date);
    EXPECT_EQ(checkOuts[0].version, 0);
}

TEST(RecordDefaults, HistoryDatesShowTheDateOrigin) {
    EXPECT_EQ(CFileHistoryEntry().date.Format(kHistoryDateFormat), "1899-12-30 00:00");
    EXPECT_EQ(CProjectHistoryEntry().date.Format(kHistoryDateFormat), "1899-12-30 00:00");
    // With 59 seconds a rounding format would give 09:06; the expected 09:05 shows that the
    // seconds are cut off.
    const COleDateTime date(2024, 3, 1, 9, 5, 59);
    EXPECT_EQ(date.Format(kHistoryDateFormat), "2024-03-01 09:05");
}

TEST(FileHistoryRow, EachClientsFormAndNoVersionRule) {
    // Only the inputs of the version column vary. The other fields stay fixed so that the rest of
    // each expected row is constant, and the 7 seconds tell the web tool's date format from the
    // shorter one.
    const auto entry = [](int version, const std::string& label, bool noVersion) {
        CFileHistoryEntry e;
        e.version = version;
        e.user = "alice";
        e.date = COleDateTime(2024, 3, 1, 9, 5, 7);
        e.action = "Checked in $/P";
        e.label = label;
        e.comment = "fix";
        e.noVersion = noVersion;
        return e;
    };
    struct Case {
        CFileHistoryEntry entry;
        // The version column for the explorer, the IDE provider and the web tool.
        std::string explorer;
        std::string ideProvider;
        std::string webTool;
    };
    // The noVersion flag empties the column in all three forms. Otherwise the explorer prints any
    // number here, even 0 and -1, and the IDE provider leaves out 0 but prints -1. The web tool
    // leaves out 0 and -1 when the entry has a label, yet shows 0 without one.
    const Case cases[] = {
        {entry(12, "", false), "12", "12", "12"},
        {entry(12, "v1", true), "", "", ""},
        {entry(0, "", false), "0", "", "0"},
        {entry(0, "v1", false), "0", "", ""},
        {entry(-1, "v1", false), "-1", "-1", ""},
        {entry(3, "v1", false), "3", "3", "3"},
    };
    for (const Case& c : cases) {
        // The label belongs in the message because versions 12 and 0 each occur twice in the
        // table.
        const std::string what = std::to_string(c.entry.version) + " '" + c.entry.label + "'";
        EXPECT_EQ(FileHistoryRowTexts(c.entry, kExplorerHistoryRow),
                  (std::vector<std::string>{c.explorer, "alice", "2024-03-01 09:05",
                                            "Checked in $/P", "fix"}))
            << what;
        EXPECT_EQ(FileHistoryRowTexts(c.entry, kIdeProviderHistoryRow),
                  (std::vector<std::string>{c.ideProvider, "alice", "2024-03-01 09:05",
                                            "Checked in $/P", "fix"}))
            << what;
        // The web tool shows the seconds and has no comment column.
        EXPECT_EQ(FileHistoryRowTexts(c.entry, kWebToolHistoryRow),
                  (std::vector<std::string>{c.webTool, "alice", "2024-03-01 09:05:07",
                                            "Checked in $/P"}))
            << what;
    }
    // Marking the date invalid must give an empty text, not the origin or the old day. Index 2 is
    // the date in each form because an empty version still keeps its column.
    CFileHistoryEntry undated = entry(4, "", false);
    undated.date.SetStatus(COleDateTime::invalid);
    for (const FileHistoryRowForm& form :
         {kExplorerHistoryRow, kIdeProviderHistoryRow, kWebToolHistoryRow}) {
        EXPECT_EQ(FileHistoryRowTexts(undated, form)[2], "");
    }
}

}  // namespace
}  // namespace qst
