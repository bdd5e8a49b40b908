/*
 * Checks a queue that accepts progress and status reports from several threads and replays them
 * later into another sink. Reports enter through the ordinary sink methods, a callback announces
 * that a batch is waiting, and Drain passes the batch to a CWordSink whose words are compared. The
 * first test fixes the order, the merging and the wake count on one thread; the second drains
 * while other threads are still reporting.
 */
#include "client/engine/QueuedOperationSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qst {
namespace {

// Records the replayed reports as words.
class CWordSink final : public IOperationSink {
public:
    std::vector<std::string> words;
    void ShowProgressPosition(int position) override { words.push_back(std::to_string(position)); }
    void BeginProgress() override { words.push_back("begin"); }
    void EndProgress() override { words.push_back("end"); }
    void ShowStatusLines(const CRequestResultArray& lines) override {
        for (const RequestResult& line : lines) {
            // The slash sets lines apart from positions, which the threaded test uses to skip the
            // latter.
            words.push_back(line.message + "/" + std::to_string(line.status));
        }
    }
};

TEST(QueuedOperationSink, KeepsOrderCollapsesRunsOfPositionsAndWakesOncePerBatch) {
    int wakes = 0;
    CQueuedOperationSink queue([&] { ++wakes; });
    queue.BeginProgress();
    queue.ShowProgressPosition(10);
    queue.ShowProgressPosition(20);
    queue.ShowProgressPosition(30);
    queue.ShowStatusLines({{1, "Getting $/A..."}});
    // An empty set of lines adds nothing. The line before it still separates the two runs of
    // positions, so 10, 20, 30 become 30, and 40, 50 become 50.
    queue.ShowStatusLines({});
    queue.ShowProgressPosition(40);
    queue.ShowProgressPosition(50);
    queue.EndProgress();
    EXPECT_EQ(wakes, 1);
    // The five are begin, 30, the line, 50 and end.
    EXPECT_EQ(queue.Pending(), 5u);

    CWordSink target;
    queue.Drain(target);
    EXPECT_EQ(target.words,
              (std::vector<std::string>{"begin", "30", "Getting $/A.../1", "50", "end"}));
    EXPECT_EQ(queue.Pending(), 0u);

    queue.ShowStatusLines({{0, "Failed"}});
    // The drain emptied the queue, so the next report starts a new batch and wakes again.
    EXPECT_EQ(wakes, 2);
}

TEST(QueuedOperationSink, LinesFromManyThreadsAllArriveAndEachThreadsStayInOrder) {
    std::atomic<int> wakes{0};
    CQueuedOperationSink queue([&] { ++wakes; });
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int line = 0; line < kLines; ++line) {
                // The status carries the thread's number and the message its line number, so the
                // drain can check each thread's order separately.
                queue.ShowStatusLines({{thread, std::to_string(line)}});
                queue.ShowProgressPosition(line % 100);
            }
        });
    }
    CWordSink target;
    std::vector<int> next(kThreads, 0);
    int seen = 0;
    auto drain = [&] {
        CWordSink batch;
        queue.Drain(batch);
        for (const std::string& word : batch.words) {
            const auto slash = word.find('/');
            if (slash == std::string::npos) {
                continue;
            }
            const int thread = std::stoi(word.substr(slash + 1));
            EXPECT_EQ(std::stoi(word.substr(0, slash)), next[thread]) << "thread " << thread;
            ++next[thread];
            ++seen;
        }
    };
    // Draining overlaps with the reporting threads on purpose. A lost line would keep this loop
    // from ending.
    while (seen < kThreads * kLines) {
        drain();
        if (seen < kThreads * kLines) {
            std::this_thread::yield();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Takes what was queued after the last drain; a line delivered twice would fail here.
    drain();
    EXPECT_EQ(seen, kThreads * kLines);
    // How many batches form depends on timing, so only the minimum is certain.
    EXPECT_GE(wakes.load(), 1);
}

}  // namespace
}  // namespace qst
