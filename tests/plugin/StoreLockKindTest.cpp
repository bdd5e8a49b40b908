// The in-memory file store built on either lock kind: critical sections (the clients) or
// reader/writer locks (the diff tool). Each kind runs the same threaded workload in a
// child process of its own, since the kind is fixed for a process once the store is used;
// the store takes some locks while holding others, so a lock it took twice would hang,
// and the child's alarm turns a hang into a failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryFileEntry.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

constexpr unsigned kReadShared = kModeRead | kShareDenyWrite | kTypeBinary;
constexpr unsigned kCreateWrite = kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary;
// The child's alarm, and the shorter wait for its workers that reports a hang by name.
constexpr unsigned kChildAlarmSeconds = 60;
constexpr auto kWorkerBound = 40s;

// Exit codes of the child.
constexpr int kChildPassed = 0;
constexpr int kChildKindRefused = 2;
constexpr int kChildWrongBytes = 3;
constexpr int kChildStuck = 4;
constexpr int kChildKindChanged = 5;
constexpr int kChildThrew = 6;

void WriteThroughStore(const std::string& path, const Bytes& bytes) {
    CCachedFile file;
    StoreOpenFile(path, kCreateWrite, file);
    // In two pieces, so a small budget spills some files to disk half-way.
    const std::size_t half = bytes.size() / 2;
    file.Write(bytes.data(), half);
    file.Write(bytes.data() + half, bytes.size() - half);
    file.Close();
}

Bytes ReadThroughStore(const std::string& path) {
    CCachedFile file;
    StoreOpenFile(path, kReadShared, file);
    Bytes bytes(static_cast<std::size_t>(file.GetLength()));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

// One worker's rounds: its own files checked byte for byte, and a file shared by all that
// is read and rewritten under contention (sharing violations are expected there).
bool RunWorker(const std::string& folder, int worker, const std::string& shared) {
    const std::string own = folder + "/own" + std::to_string(worker);
    for (int round = 0; round < 40; ++round) {
        const Bytes bytes = test::RandomBytes(1000 + 3000 * (round % 7), 100u * worker + round);
        WriteThroughStore(own, bytes);
        if (ReadThroughStore(own) != bytes) {
            return false;
        }
        StoreCopyFile(own, own + ".copy", false);
        StoreMoveFile(own + ".copy", own + ".moved", kMoveReplaceExisting);
        if (StoreGetFileSize(own + ".moved") != bytes.size() ||
            ReadThroughStore(own + ".moved") != bytes) {
            return false;
        }
        StoreFlushFile(own + ".moved");
        StoreDeleteFile(own + ".moved");
        try {
            if (round % 5 == worker % 5) {
                WriteThroughStore(shared, bytes);
            } else {
                ReadThroughStore(shared);
                StoreGetFileAttributes(shared);
            }
        } catch (const CQSTException&) {
            // Another worker has the shared file open in a way that excludes this one.
        }
    }
    StoreFlushFile(own);
    return true;
}

int RunStoreWorkload(StoreLockKind kind) {
    alarm(kChildAlarmSeconds);  // a hang ends the child instead of the test run
    if (!StoreSetLockKind(kind) || StoreGetLockKind() != kind) {
        return kChildKindRefused;
    }
    test::TempDir folder;
    const std::string shared = folder.WriteFile("shared", std::string(5000, 's'));
    // Room for a few images only, so files move between memory and disk.
    StoreSetMemoryBudget(48 * 1024);

    try {
        // An image's own lock, taken by an append that writes at the end.
        std::future<bool> appended = std::async(std::launch::async, [&folder] {
            CMemoryFileEntry entry(folder / "appended");
            entry.Append("abc", 3);
            entry.Append("def", 3);
            return entry.GetLength() == 6;
        });
        if (appended.wait_for(kWorkerBound) != std::future_status::ready) {
            std::_Exit(kChildStuck);
        }
        if (!appended.get()) {
            return kChildWrongBytes;
        }

        constexpr int kWorkers = 6;
        std::vector<std::future<bool>> workers;
        for (int worker = 0; worker < kWorkers; ++worker) {
            workers.push_back(std::async(std::launch::async, [&, worker] {
                return RunWorker(folder.Path(), worker, shared);
            }));
        }
        for (std::future<bool>& worker : workers) {
            if (worker.wait_for(kWorkerBound) != std::future_status::ready) {
                std::_Exit(kChildStuck);  // returning would wait for the stuck worker
            }
            if (!worker.get()) {
                return kChildWrongBytes;
            }
        }
    } catch (const CQSTException& e) {
        std::fprintf(stderr, "store workload: %s\n", e.GetMessage().c_str());
        return kChildThrew;
    }

    const StoreLockKind other = kind == StoreLockKind::readWrite ? StoreLockKind::criticalSection
                                                                 : StoreLockKind::readWrite;
    if (StoreSetLockKind(other) || StoreGetLockKind() != kind || !StoreSetLockKind(kind)) {
        return kChildKindChanged;
    }
    return kChildPassed;
}

class StoreLockKinds : public testing::TestWithParam<StoreLockKind> {};

TEST_P(StoreLockKinds, StoreRunsThreadedWorkOnThatKind) {
    // A fresh process, whatever this one has done with the store already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const StoreLockKind kind = GetParam();
    EXPECT_EXIT(std::_Exit(RunStoreWorkload(kind)), testing::ExitedWithCode(kChildPassed), "");
}

INSTANTIATE_TEST_SUITE_P(BothForms, StoreLockKinds,
                         testing::Values(StoreLockKind::criticalSection, StoreLockKind::readWrite),
                         [](const testing::TestParamInfo<StoreLockKind>& kindInfo) {
                             return kindInfo.param == StoreLockKind::readWrite
                                        ? std::string("ReaderWriter")
                                        : std::string("CriticalSection");
                         });

TEST(StoreLockKind, FixedOnceTheStoreHasMadeALock) {
    const std::unique_ptr<CLockBase> lock = StoreNewLock();
    ASSERT_NE(lock, nullptr);
    const StoreLockKind kind = StoreGetLockKind();
    const StoreLockKind other = kind == StoreLockKind::readWrite ? StoreLockKind::criticalSection
                                                                 : StoreLockKind::readWrite;
    EXPECT_TRUE(StoreSetLockKind(kind));
    EXPECT_FALSE(StoreSetLockKind(other));
    EXPECT_EQ(StoreGetLockKind(), kind);
}

}  // namespace
}  // namespace qst
