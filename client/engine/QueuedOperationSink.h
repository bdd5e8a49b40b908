#pragma once

// Carries an engine's progress and status lines from the thread that runs an operation to
// the thread that owns the windows. The engine reports into this sink from any thread; the
// sink keeps the reports in order and calls its wake-up once each time the queue stops
// being empty, so the front end posts one event to its own thread, which then replays
// everything queued into the real sink (Drain). Progress positions that follow each other
// without a line between them collapse into the last one: a busy transfer reports far more
// often than a window can repaint, and only the newest position means anything. Lines,
// begins and ends are never dropped or reordered.

#include <functional>
#include <mutex>
#include <vector>

#include "client/engine/EngineInterfaces.h"

namespace qst {

class CQueuedOperationSink final : public IOperationSink {
public:
    // wake is called (on the reporting thread, outside the lock) when a report arrives in
    // an empty queue; it must only arrange for Drain to run on the window's thread.
    explicit CQueuedOperationSink(std::function<void()> wake) : m_wake(std::move(wake)) {}

    void ShowProgressPosition(int position) override;
    void BeginProgress() override;
    void EndProgress() override;
    void ShowStatusLines(const CRequestResultArray& lines) override;

    // Replays every queued report into target, in order, and empties the queue. Reports
    // that arrive meanwhile wake the front end again.
    void Drain(IOperationSink& target);

    // How many reports wait (a run of positions counts once).
    std::size_t Pending() const;

private:
    enum class Kind { position, begin, end, lines };
    struct Report {
        Kind kind;
        int position = 0;
        CRequestResultArray lines;
    };

    void Push(Report report);

    std::function<void()> m_wake;
    mutable std::mutex m_lock;
    std::vector<Report> m_reports;
};

}  // namespace qst
