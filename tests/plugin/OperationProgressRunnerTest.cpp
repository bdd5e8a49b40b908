// The progress runner's protocol with a view that handles every report at once: the
// operation starts only once the view is shown, its reports reach the view in order, a
// second Run while one runs is refused as busy, a cancel keeps the view until the
// operation has returned, and inputs are the operation's own copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/StatusCodes.h"
#include "plugin/common/OperationProgressRunner.h"
#include "plugin/common/QueuedProgressView.h"

namespace qst {
namespace {

// The view calls back into the runner and the runner creates the view, so the runner is declared
// first and the view's methods are defined after both classes.
class CTestRunner;

// Handles each report on the reporting thread and writes it into the runner's event list.
class CFakeView : public IOperationProgressView {
public:
    CFakeView(CTestRunner& owner, int number) : m_owner(owner), m_number(number) {}

    void RunModal(const std::function<void()>& shown) override;
    void ShowProgress(int percent) override;
    void ShowStatus(const std::string& text, int kind) override;
    void Finish() override;

private:
    CTestRunner& m_owner;
    // Prefixes the shown and closed events, so that a list covering several runs tells which view
    // they belong to.
    int m_number;
    // Guards m_done, which Finish sets while the caller's thread waits for it in RunModal.
    std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_done = false;
};

// The operations under test are member functions of this class, handed to Run as member pointers.
// The hooks and the fake view write into one event list, so a single comparison checks the order
// of events across the caller's and the operation's threads.
class CTestRunner : public COperationProgressRunner {
public:
    // What a view does on the caller's thread before and after it is shown (the handlers
    // of a modal loop would run there).
    std::function<void()> beforeShown;
    // Runs after the operation has been started and before the view waits for its end, so it
    // overlaps with the operation.
    std::function<void()> afterShown;
    int viewsMade = 0;
    // Switches CreateProgressView from the fake view to CQueuedProgressView.
    bool useQueuedView = false;

    // Called from the caller's thread and from the operation's, hence the lock.
    void Note(const std::string& event) {
        std::lock_guard guard(m_lock);
        m_events.push_back(event);
    }
    // Returns a copy taken under the lock, so a test can go through it without holding anything.
    std::vector<std::string> Events() {
        std::lock_guard guard(m_lock);
        return m_events;
    }

    void OutputText(const std::string& text) override {
        // Note has to release m_lock before the guard below takes it: std::mutex is not recursive,
        // so calling Note with the guard held would lock it twice on one thread.
        Note("output:" + text);
        std::lock_guard guard(m_lock);
        outputThreads.push_back(std::this_thread::get_id());
    }
    // One thread id per output text, used to tell on which thread a view delivered it.
    std::vector<std::thread::id> outputThreads;
    // Answered yes for all, noting whether the running operation's view was there to be the
    // parent of a question window.
    CPromptReply AskCheckInOrUndoUnchangedFile(const std::string& question) override {
        Note(std::string("ask:") + (GetCurrentView() == nullptr ? "no parent" : "view") + ":" +
             question);
        return {Answer::yes, true};
    }
    CPromptReply AskLeaveOrReplaceWritableFile(bool, const std::string&) override { return {}; }
    CPromptReply AskUndoCheckOutChangedFile(const std::string&) override { return {}; }
    CPromptReply AskRecoverOrPurgeDeletedCopy(const std::string&) override { return {}; }
    CPromptReply AskContinueCheckedOutFile(ContinueQuestion, const std::string&) override {
        return {};
    }

    // Entries of the test.
    int Report(const std::string& input, std::string& seen, bool& /*cancelled*/) {
        // The pause gives the view's afterShown handler time to run while this operation is still
        // under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = input;
        // The line in the middle has an empty text on purpose: it must arrive as an event of its
        // own, neither dropped nor merged with its neighbours.
        CRequestResultArray lines{
            {kLineInformation, "first"}, {kLineFailure, ""}, {kLineInformation, "third"}};
        ShowStatusMessages(lines);
        SetProgressPercent(0);
        SetProgressPercent(40);
        return 7;
    }
    int WaitForCancel(std::string& message) {
        // Gives up after 500 rounds of 10 ms, about five seconds, so a cancel that never arrives
        // cannot hang the test.
        for (int i = 0; i < 500 && !IsCancelRequested(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Note("operation saw cancel");
        // A view that closed as soon as cancel was pressed would have time to note its closing
        // here, ahead of the status below, and the event order would show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ReportStatus({}, "stopping", kLineFailure);
        message = "Canceled";
        return kStatusCanceledByUser;
    }
    int Ask(CPromptReply& reply) {
        reply = AskCheckInOrUndoUnchangedFile("unchanged?");
        return 0;
    }
    // Leaves the operation by an exception instead of a status, so Run has to supply the status
    // itself.
    int Throw() { throw std::runtime_error("boom"); }

protected:
    std::unique_ptr<IOperationProgressView> CreateProgressView(HostWindow parent) override {
        // Counts the views asked for. A run that is refused as busy must not get this far, which
        // the busy test checks through this number.
        ++viewsMade;
        Note("view " + std::to_string(viewsMade) + (parent == nullptr ? "" : " with parent"));
        if (useQueuedView) {
            return std::make_unique<CQueuedProgressView>(*this, nullptr);
        }
        return std::make_unique<CFakeView>(*this, viewsMade);
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

void CFakeView::RunModal(const std::function<void()>& shown) {
    const std::string prefix = "view " + std::to_string(m_number) + ": ";
    // At this point Run has been entered but the operation has not started, since only the shown
    // callback starts it.
    if (m_owner.beforeShown) {
        m_owner.beforeShown();
    }
    // Noted before the callback, because the operation may report as soon as it is started and its
    // events could otherwise come first.
    m_owner.Note(prefix + "shown");
    shown();
    if (m_owner.afterShown) {
        m_owner.afterShown();
    }
    std::unique_lock guard(m_lock);
    // The condition is checked before waiting, so a Finish that came while afterShown was still
    // running is not missed.
    m_finished.wait(guard, [this] { return m_done; });
    m_owner.Note(prefix + "closed");
}

void CFakeView::ShowProgress(int percent) {
    m_owner.Note("progress:" + std::to_string(percent));
}

void CFakeView::ShowStatus(const std::string& text, int kind) {
    // Each status line leaves two events, for example "status:first:1" from here and
    // "output:first" from OutputText.
    m_owner.Note("status:" + text + ":" + std::to_string(kind));
    m_owner.OutputText(text);
}

void CFakeView::Finish() {
    // Noted before m_done is set, since the waiting thread may note "closed" right after that.
    m_owner.Note("finish");
    std::lock_guard guard(m_lock);
    m_done = true;
    // Notifying with the lock held keeps RunModal from returning, and the view from being
    // destroyed, while this call still uses the condition variable.
    m_finished.notify_all();
}

using Events = std::vector<std::string>;

TEST(OperationProgressRunner, ReportsReachTheViewInOrderAfterItIsShown) {
    CTestRunner runner;
    std::string seen;
    bool cancelled = false;
    // The member function's inputs come first and its outputs after them; the operation's return
    // value, 7, becomes the result of Run and the last status.
    EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("input"), seen, cancelled), 7);
    EXPECT_EQ(seen, "input");
    EXPECT_EQ(runner.GetLastStatus(), 7);
    EXPECT_FALSE(runner.IsRunning());
    // The percent 0 never reaches the view; the empty line does.
    EXPECT_EQ(runner.Events(), (Events{"view 1", "view 1: shown", "status:first:1", "output:first",
                                       "status::0", "output:", "status:third:1", "output:third",
                                       "progress:40", "finish", "view 1: closed"}));
}

TEST(OperationProgressRunner, TwoRunsInARowEachGetAFreshView) {
    CTestRunner runner;
    // Any non-null value would do as the parent: the test runner only notes whether there is one.
    runner.SetParentWindow(&runner);
    std::string first;
    std::string second;
    bool cancelled = false;
    EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("one"), first, cancelled), 7);
    EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("two"), second, cancelled), 7);
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "two");
    EXPECT_EQ(runner.viewsMade, 2);
    const Events events = runner.Events();
    EXPECT_EQ(events.front(), "view 1 with parent");
    EXPECT_NE(std::find(events.begin(), events.end(), "view 2: closed"), events.end());
}

TEST(OperationProgressRunner, ASecondRunWhileOneRunsIsRefusedAsBusy) {
    CTestRunner runner;
    int nestedStatus = -1;
    std::string nestedMessage = "untouched";
    std::string nestedSeen = "untouched";
    // Starts as true so that a refused run resetting it to false would be noticed.
    bool nestedCancelled = true;
    // As a handler of the modal view would, before and while the operation runs.
    runner.beforeShown = [&] {
        // The runner already counts as busy here, although the outer operation has not started
        // yet.
        nestedStatus = runner.Run(&CTestRunner::WaitForCancel, nestedMessage);
    };
    runner.afterShown = [&] {
        EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("x"), nestedSeen, nestedCancelled),
                  kStatusBusy);
    };
    std::string seen;
    bool cancelled = false;
    EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("outer"), seen, cancelled), 7);
    EXPECT_EQ(nestedStatus, kStatusBusy);
    EXPECT_EQ(nestedMessage, kTextBusy);
    // A refused run writes the busy text into its text outputs and touches nothing else.
    EXPECT_EQ(nestedSeen, kTextBusy);
    EXPECT_TRUE(nestedCancelled);
    EXPECT_EQ(seen, "outer");
    EXPECT_EQ(runner.viewsMade, 1);
}

TEST(OperationProgressRunner, ACancelKeepsTheViewUntilTheOperationReturns) {
    CTestRunner runner;
    // The handler runs on the caller's thread while the operation polls IsCancelRequested on its
    // own.
    runner.afterShown = [&] {
        runner.Note("cancel pressed");
        runner.RequestCancel();
    };
    std::string message;
    EXPECT_EQ(runner.Run(&CTestRunner::WaitForCancel, message), kStatusCanceledByUser);
    EXPECT_EQ(message, "Canceled");
    // The status "stopping" is sent after the cancel and must still reach the view; "finish" and
    // "closed" come only once the operation has returned.
    EXPECT_EQ(runner.Events(),
              (Events{"view 1", "view 1: shown", "cancel pressed", "operation saw cancel",
                      "status:stopping:0", "output:stopping", "finish", "view 1: closed"}));
}

TEST(OperationProgressRunner, InputsAreTheOperationsOwnCopies) {
    CTestRunner runner;
    std::string input = "before";
    // Changes the caller's variable after Run was entered but before the operation starts, so
    // "before" can only come from a copy made earlier.
    runner.beforeShown = [&] { input = "changed by a handler"; };
    std::string seen;
    bool cancelled = false;
    EXPECT_EQ(runner.Run(&CTestRunner::Report, input, seen, cancelled), 7);
    EXPECT_EQ(seen, "before");
}

TEST(OperationProgressRunner, QuestionsGoToTheAskSlotsWithTheViewAsParent) {
    CTestRunner runner;
    CPromptReply reply;
    EXPECT_EQ(runner.Run(&CTestRunner::Ask, reply), 0);
    EXPECT_EQ(reply.choice, Answer::yes);
    EXPECT_TRUE(reply.applyToAll);
    // Outside an operation there is no view to be the parent, and no report is shown.
    static_cast<void>(runner.AskCheckInOrUndoUnchangedFile("outside"));
    runner.ShowStatusMessages({{kLineInformation, "nobody sees this"}});
    runner.SetProgressPercent(50);
    const Events events = runner.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "ask:view:unchanged?"), events.end());
    // The status line and the percent sent after the question left no event, so the question is
    // still the last one.
    EXPECT_EQ(events.back(), "ask:no parent:outside");
}

TEST(OperationProgressRunner, AnOperationThatThrowsStillEndsItsViewWithAFailure) {
    CTestRunner runner;
    // Without the finish that follows a throw, RunModal would wait forever and Run would not
    // return.
    EXPECT_EQ(runner.Run(&CTestRunner::Throw), kStatusThreadOrBufferError);
    EXPECT_EQ(runner.Events().back(), "view 1: closed");
    EXPECT_FALSE(runner.IsRunning());
}

TEST(OperationProgressRunner, TheQueuedViewShowsReportsOnTheCallersThread) {
    CTestRunner runner;
    runner.useQueuedView = true;
    std::string seen;
    bool cancelled = false;
    EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("queued"), seen, cancelled), 7);
    // The view and run events of the fake view are missing because only that class notes them.
    // What remains are the three texts, in order.
    EXPECT_EQ(runner.Events(), (Events{"view 1", "output:first", "output:", "output:third"}));
    // Run has returned, so nothing adds to the list any more and it can be read without the lock.
    for (const std::thread::id thread : runner.outputThreads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST(OperationProgressRunner, TheTempFolderIsNotChangedWhileAnOperationRuns) {
    CTestRunner runner;
    const std::string base = std::getenv("XDG_RUNTIME_DIR");
    // The call during the run is ignored without an error, and the folder stays empty. The same
    // call after the run takes effect, which shows that the path itself was not the reason.
    runner.afterShown = [&] { runner.SetTempFolderGuarded(base); };
    std::string seen;
    bool cancelled = false;
    EXPECT_EQ(runner.Run(&CTestRunner::Report, std::string("x"), seen, cancelled), 7);
    EXPECT_TRUE(runner.GetTempFolder().empty());
    runner.SetTempFolderGuarded(base);
    EXPECT_FALSE(runner.GetTempFolder().empty());
}

}  // namespace
}  // namespace qst
