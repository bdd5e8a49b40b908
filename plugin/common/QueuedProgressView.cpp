/*
 * Passes progress reports from other threads to the thread running RunModal and holds each sender
 * until its report is handled. The queue keeps pointers to reports on the senders' stacks, which
 * that wait keeps alive. m_lock guards the queue, the handled flags and the view's thread id.
 */
#include "plugin/common/QueuedProgressView.h"

namespace qst {

CQueuedProgressView::CQueuedProgressView(COperationProgressRunner& owner,
                                         IProgressObserver* observer)
    : m_owner(owner), m_observer(observer) {}

void CQueuedProgressView::RunModal(const std::function<void()>& shown) {
    {
        // Set before shown runs, so a progress or status report made inside it on this thread is
        // handled directly.
        std::lock_guard guard(m_lock);
        m_viewThread = std::this_thread::get_id();
    }
    shown();
    for (;;) {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return !m_reports.empty(); });
        Report* report = m_reports.front();
        m_reports.pop_front();
        guard.unlock();

        // Copied now, because once handled is set the sender may return and its report is gone.
        const ReportKind kind = report->kind;
        Handle(*report);

        guard.lock();
        report->handled = true;
        guard.unlock();
        // Senders and the loop share one condition variable, so all are woken and each checks its
        // own condition.
        m_changed.notify_all();
        if (kind == ReportKind::finish) {
            return;
        }
    }
}

void CQueuedProgressView::ShowProgress(int percent) {
    Report report{ReportKind::progress, percent, {}};
    Post(report);
}

void CQueuedProgressView::ShowStatus(const std::string& text, int kind) {
    Report report{ReportKind::status, kind, text};
    Post(report);
}

void CQueuedProgressView::Finish() {
    Report report{ReportKind::finish, 0, {}};
    Post(report);
}

void CQueuedProgressView::PressCancel() {
    m_owner.RequestCancel();
}

// Status text reaches the owner even without an observer; a finish report needs nothing here.
void CQueuedProgressView::Handle(const Report& report) {
    if (report.kind == ReportKind::progress) {
        if (m_observer != nullptr) {
            m_observer->OnProgress(report.number);
        }
    } else if (report.kind == ReportKind::status) {
        if (m_observer != nullptr) {
            m_observer->OnStatus(report.text, report.number);
        }
        m_owner.OutputText(report.text);
    }
}

void CQueuedProgressView::Post(Report& report) {
    std::unique_lock guard(m_lock);
    if (std::this_thread::get_id() == m_viewThread && report.kind != ReportKind::finish) {
        // Reported from the view's own thread (a handler of its loop): handled at once,
        // since waiting for the loop there would wait for itself.
        guard.unlock();
        Handle(report);
        return;
    }
    m_reports.push_back(&report);
    m_changed.notify_all();
    m_changed.wait(guard, [&report] { return report.handled; });
}

}  // namespace qst
