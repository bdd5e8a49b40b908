/*
 * Turns each progress or status call into a tagged Report, appends it to one mutex-guarded vector
 * and later replays that vector into another sink. The four report methods all end in Push, which
 * alone decides on merging and waking. Drain takes the whole batch at once, so the target's
 * methods run without the lock held.
 */
#include "client/engine/QueuedOperationSink.h"

#include <utility>

namespace qst {

void CQueuedOperationSink::ShowProgressPosition(int position) {
    Push({Kind::position, position, {}});
}

void CQueuedOperationSink::BeginProgress() {
    Push({Kind::begin, 0, {}});
}

void CQueuedOperationSink::EndProgress() {
    Push({Kind::end, 0, {}});
}

void CQueuedOperationSink::ShowStatusLines(const CRequestResultArray& lines) {
    // An empty array is dropped here, so it neither wakes the front end nor splits a run of
    // positions.
    if (!lines.empty()) {
        Push({Kind::lines, 0, lines});
    }
}

void CQueuedOperationSink::Push(Report report) {
    bool wasEmpty = false;
    {
        std::lock_guard guard(m_lock);
        wasEmpty = m_reports.empty();
        // Only the last entry is compared: positions 10, 20, 30 leave one report with 30, while
        // 10, lines, 20 stay three reports.
        if (report.kind == Kind::position && !wasEmpty && m_reports.back().kind == Kind::position) {
            m_reports.back().position = report.position;
            return;
        }
        m_reports.push_back(std::move(report));
    }
    // Runs after the lock is released, since a wake that called Pending or Drain directly would
    // lock the same non-recursive mutex twice.
    if (wasEmpty && m_wake) {
        m_wake();
    }
}

void CQueuedOperationSink::Drain(IOperationSink& target) {
    std::vector<Report> reports;
    {
        std::lock_guard guard(m_lock);
        // The swap leaves the queue empty, so the next Push finds wasEmpty true and wakes again.
        reports.swap(m_reports);
    }
    for (const Report& report : reports) {
        switch (report.kind) {
            case Kind::position:
                target.ShowProgressPosition(report.position);
                break;
            case Kind::begin:
                target.BeginProgress();
                break;
            case Kind::end:
                target.EndProgress();
                break;
            case Kind::lines:
                target.ShowStatusLines(report.lines);
                break;
        }
    }
}

std::size_t CQueuedOperationSink::Pending() const {
    std::lock_guard guard(m_lock);
    return m_reports.size();
}

}  // namespace qst
