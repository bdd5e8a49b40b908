#pragma once

// A progress view without a window. The caller's thread waits in RunModal and handles the
// worker's reports there, one at a time and in order, as a modal dialog's loop would: the
// worker waits until its report is handled, status texts reach the owner's OutputText on
// the caller's thread, and the view ends only with the worker's Finish. What it shows goes
// to an observer (a test host's recorder, or nothing).

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/common/OperationProgressRunner.h"

namespace qst {

class IProgressObserver {
public:
    virtual ~IProgressObserver() = default;
    virtual void OnProgress(int percent) = 0;
    virtual void OnStatus(const std::string& text, int kind) = 0;
};

class CQueuedProgressView : public IOperationProgressView {
public:
    CQueuedProgressView(COperationProgressRunner& owner, IProgressObserver* observer);

    void RunModal(const std::function<void()>& shown) override;
    void ShowProgress(int percent) override;
    void ShowStatus(const std::string& text, int kind) override;
    void Finish() override;

    // The Cancel button: raises the owner's cancel flag; the view stays until Finish.
    void PressCancel();

private:
    enum class ReportKind { progress, status, finish };
    struct Report {
        ReportKind kind;
        int number = 0;
        std::string text;
        bool handled = false;
    };
    // Shows one report: the observer, and the owner's OutputText for a status text.
    void Handle(const Report& report);
    // Queues the report and waits until the view's thread has handled it.
    void Post(Report& report);

    COperationProgressRunner& m_owner;
    IProgressObserver* m_observer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Report*> m_reports;
    std::thread::id m_viewThread;
};

}  // namespace qst
