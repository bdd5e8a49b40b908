// The check-out unit against the handler request layer, under both engines' policies.

#include "client/engine/CheckOutUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/net/ClientSession.h"
#include "tests/engine/UnitTestBed.h"

namespace qst {
namespace {

using test::BothPolicies;
using test::CUnitTestBed;

// A server that holds every file at version 3, checked out by nobody.
void ServeVersionThree(CUnitTestBed& bed) {
    bed.requests.filesStatus = [](CServerFileStatusArray& states) {
        for (CServerFileStatus& state : states) {
            state.exists = true;
        }
        return kStatusSuccess;
    };
    bed.requests.filesInfo = [](CServerFileInfoArray& infos, bool) {
        for (CServerFileInfo& info : infos) {
            info.version = 3;
        }
        return kStatusSuccess;
    };
    bed.requests.checkOut = [](std::vector<CCheckOutFileItem>& items) {
        for (CCheckOutFileItem& item : items) {
            item.status = kStatusSuccess;
            item.message = kTextCompleted;
            item.number1 = 3;
            item.number2 = kIconCheckedOut;
            item.text1 = "alice";
            if (item.getLocalCopy != 0) {
                test::WriteFileAt(item.localPath, "body");
            }
        }
        return kStatusSuccess;
    };
}

TEST(CheckOutUnit, ChecksOutAndRecordsTheCopyUnderEitherPolicy) {
    for (const test::CPolicyCase& c : BothPolicies()) {
        SCOPED_TRACE(c.engine);
        CUnitTestBed bed;
        ServeVersionThree(bed);
        CCheckOutOptions options;
        options.serverPaths = {"$/P/a.txt"};
        options.localPaths = {bed.folder / "work/a.txt"};
        const COperationResult result = RunCheckOut(bed.Core(c.policy), options);
        EXPECT_EQ(result.status, kStatusSuccess) << result.message;
        ASSERT_EQ(result.files.size(), 1U);
        EXPECT_EQ(result.files[0].status, kStatusSuccess);
        EXPECT_EQ(bed.requests.Codes(), (std::vector<std::string>{"68", "67", "72"}));
        EXPECT_TRUE(std::filesystem::exists(bed.folder / "work/a.txt"));
        const CFileItemInfo item = bed.cache.GetItemByPath("$/P/a.txt");
        EXPECT_EQ(item.remoteVersion, 3);
        EXPECT_EQ(item.checkOutFolder, bed.folder / "work");
    }
}

}  // namespace
}  // namespace qst
