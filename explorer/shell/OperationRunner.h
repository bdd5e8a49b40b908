#pragma once

// The frame's side of an engine operation that runs on a worker thread: reports cross to
// the window thread through a queue (progress coalesced, lines in order) drained by one
// queued call on the owning window, and the engine's questions are shown on the window
// thread while the worker waits for the answer. The lines of one drain reach the target
// as one batch after the other reports, in their order: nothing is painted within a drain,
// so the window shows the same, and its output is written once. The queued drains come at
// most ten times a second: a window that keeps up with a worker would otherwise take and
// draw its reports one file at a time, which for thousands of small files cost more than
// the files; and a batch of a tenth of a second holds more lines than the Output pane
// keeps, so those that would go again at once are never laid out.

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>

#include "client/engine/QueuedOperationSink.h"
#include "explorer/dialogs/rules/QuestionDialogs.h"

namespace qst {

// Reports from any thread, replayed into target on the window thread of owner. Both must
// outlive the sink; a drain still queued when owner goes is dropped with it.
class CUiOperationSink final : public IOperationSink {
public:
    CUiOperationSink(wxEvtHandler& owner, IOperationSink& target);

    void ShowProgressPosition(int position) override { m_queue.ShowProgressPosition(position); }
    void BeginProgress() override { m_queue.BeginProgress(); }
    void EndProgress() override { m_queue.EndProgress(); }
    void ShowStatusLines(const CRequestResultArray& lines) override {
        m_queue.ShowStatusLines(lines);
    }

    // Replays what is queued now.
    void Drain();
    // Nothing is queued and no drain waits for its frame: every report so far has reached
    // the target.
    bool IsSettled() const { return m_queue.Pending() == 0 && !m_frameTimer.IsRunning(); }

    // The least time between two queued drains: still live to the eye.
    static constexpr std::chrono::milliseconds kDrainInterval{100};

private:
    // The queued call: drains when a frame has passed since the last drain, else once the
    // frame is over.
    void DrainWhenDue();

    IOperationSink& m_target;
    CQueuedOperationSink m_queue;
    wxTimer m_frameTimer;
    std::chrono::steady_clock::time_point m_lastDrain{};
};

// The explorer's question dialogs as a worker asks them: shown on the window thread, the
// worker blocked until the user answers. Without dialogs every question is cancelled.
class CUiThreadQuestionDialogs final : public IQuestionDialogs {
public:
    void SetDialogs(IQuestionDialogs* dialogs) { m_dialogs = dialogs; }
    IQuestionDialogs* Dialogs() const { return m_dialogs; }
    CQuestionOutcome Ask(const CQuestion& question) override;

private:
    IQuestionDialogs* m_dialogs = nullptr;
};

}  // namespace qst
