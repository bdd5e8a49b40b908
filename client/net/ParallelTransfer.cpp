/*
 * Spreads one transfer over several connections, one worker thread for each, and waits for them to
 * end. RunTransfer sorts the jobs by size, deals them out, gives each thread its own copy of its
 * jobs and a slot, and copies the outcomes back once WaitAll has joined the threads. Meanwhile the
 * workers report bytes through the progress counters, which WaitAll turns into a percentage for
 * the session. Slots stay open for the next transfer unless a failure or CloseAll closes them, and
 * m_running, guarded by m_lock, admits one transfer at a time.
 */
#include "client/net/ParallelTransfer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <numeric>
#include <system_error>
#include <thread>

#include "client/net/ClientSession.h"
#include "client/net/PackageTransfer.h"
#include "client/net/SslInterface.h"
#include "platform/WaitHook.h"

namespace qst {

// ---- Slots ------------------------------------------------------------------------------

CTransferSlot::~CTransferSlot() {
    Close();
}

void CTransferSlot::Close() {
    socket.Close();
    // The TLS connection went with the socket; the context it was made with goes now.
    CSSLInterface::DestroyCtx(sslContext);
    // Cleared so that a second Close does not hand DestroyCtx the same context again.
    sslContext = nullptr;
}

// ---- Thread entries ---------------------------------------------------------------------

int ReceiveWorkerThreadProc(CTransferThreadParams& params) {
    CTransferWorker worker(params.connectionIndex, params.pool);
    return worker.RunReceive(params) == kStatusSuccess ? 0 : -1;
}

int SendWorkerThreadProc(CTransferThreadParams& params) {
    CTransferWorker worker(params.connectionIndex, params.pool);
    return worker.RunSend(params) == kStatusSuccess ? 0 : -1;
}

// ---- The pool ---------------------------------------------------------------------------

struct CParallelTransfer::CWorkerThread {
    // Holds a copy of the dealt jobs, so a worker does not write to the caller's list; RunTransfer
    // carries the outcomes back afterwards.
    CTransferThreadParams params;
    // Where each of params.jobs stands in the caller's list.
    std::vector<std::size_t> positions;
    std::thread thread;
};

// How many workers still run; each worker counts itself out as its last step.
struct CParallelTransfer::CCompletion {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};

CParallelTransfer::CParallelTransfer() = default;

CParallelTransfer::~CParallelTransfer() {
    CloseAll();
}

CTransferProfile CParallelTransfer::GetProfile(int connectionType) {
    TransferProfile profile;
    if (!GetTransferProfileFor(connectionType, profile)) {
        // The local profile is always there.
        static_cast<void>(GetTransferProfileFor(kConnectionLocal, profile));
    }
    return {profile.connections, static_cast<std::uint64_t>(profile.packageSize),
            static_cast<std::uint64_t>(profile.deltaThreshold), profile.deltaAllowed};
}

void CParallelTransfer::CloseAll() {
    std::lock_guard guard(m_lock);
    if (m_running) {
        // The workers own their sockets until they end.
        m_closeWhenDone = true;
        // RunTransfer acts on the mark once its workers are joined, so the slots may still be open
        // when this returns.
        return;
    }
    for (CTransferSlot& slot : m_slots) {
        slot.Close();
    }
}

bool CParallelTransfer::IsSlotOpen(int slot) const {
    std::lock_guard guard(m_lock);
    return slot >= 0 && slot < kTransferSlots &&
           m_slots[static_cast<std::size_t>(slot)].socket.IsOpen();
}

void CParallelTransfer::SetConnectionProgress(std::uint64_t bytes, int connection) {
    if (connection >= 0 && connection < kTransferSlots) {
        m_progress[static_cast<std::size_t>(connection)].store(bytes);
    }
}

std::uint64_t CParallelTransfer::ProgressSum() const {
    std::uint64_t sum = 0;
    for (const auto& counter : m_progress) {
        sum += counter.load();
    }
    return sum;
}

int CParallelTransfer::TransferPercent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) {
        return 0;
    }
    // Dividing total first keeps done * 100 from overflowing on large transfers, at the price of
    // overshoot: 199 of 199 bytes give 199 / 1 = 199, which the next line cuts to 100. With 40 of
    // 80 bytes the other form gives 4000 / 80 = 50.
    const std::uint64_t percent = total <= 100 ? done * 100 / total : done / (total / 100);
    return static_cast<int>(std::min<std::uint64_t>(percent, 100));
}

std::vector<std::size_t> CParallelTransfer::SortJobsBySize(const CTransferJobArray& jobs) {
    std::vector<std::size_t> positions(jobs.size());
    // Sorts positions instead of the jobs, so the caller's list keeps its order and each outcome
    // can find its way back. Sizes 30, 10, 20 give positions 1, 2, 0; equal sizes keep their list
    // order.
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t left, std::size_t right) {
        return jobs[left].size < jobs[right].size;
    });
    return positions;
}

void CParallelTransfer::InitJobResults(CTransferJobArray& jobs) {
    for (CTransferJob& job : jobs) {
        job.done = 0;
        job.message = kTextTransferNotRun;
    }
}

std::vector<std::vector<std::size_t>> CParallelTransfer::DealJobs(
    const std::vector<std::size_t>& sorted, int connections) {
    std::vector<std::vector<std::size_t>> dealt;
    const auto count = static_cast<std::size_t>(std::max(connections, 1));
    for (std::size_t j = 0; j < count && j < sorted.size(); ++j) {
        std::vector<std::size_t> mine;
        // Taking every count-th position gives each connection a similar mix of small and large
        // files. Five sorted jobs on two connections give entries 0, 2, 4 and 1, 3; three jobs on
        // eight connections give three lists of one, with no empty list.
        for (std::size_t k = j; k < sorted.size(); k += count) {
            mine.push_back(sorted[k]);
        }
        dealt.push_back(std::move(mine));
    }
    return dealt;
}

int CParallelTransfer::ReceiveFiles(CTransferJobArray& jobs, int compression, int delta,
                                    std::int32_t loginId, float timeZoneHours, int connectionType,
                                    const std::string& tempFolder, CConnectionInfo connection,
                                    CQSTClientSession* session) {
    return RunTransfer(false, jobs, compression, delta, loginId, timeZoneHours, connectionType,
                       tempFolder, connection, session);
}

int CParallelTransfer::SendFiles(CTransferJobArray& jobs, int compression, int delta,
                                 std::int32_t loginId, float timeZoneHours, int connectionType,
                                 const std::string& tempFolder, CConnectionInfo connection,
                                 CQSTClientSession* session) {
    return RunTransfer(true, jobs, compression, delta, loginId, timeZoneHours, connectionType,
                       tempFolder, connection, session);
}

int CParallelTransfer::RunTransfer(bool sending, CTransferJobArray& jobs, int compression,
                                   int delta, std::int32_t loginId, float timeZoneHours,
                                   int connectionType, const std::string& tempFolder,
                                   const CConnectionInfo& connection, CQSTClientSession* session) {
    {
        std::lock_guard guard(m_lock);
        if (m_running) {
            // The session's busy mark keeps this from happening; should it still, a second
            // transfer must not share the slots of the running one.
            for (CTransferJob& job : jobs) {
                job.done = 0;
                job.message = kTextBusy;
            }
            // The same value as after a finished transfer, so callers must read the outcome from
            // the jobs.
            return 1;
        }
        // Checked and set under one hold of m_lock, so two callers cannot both get past. The lock
        // is released before the transfer runs, which lets CloseAll and IsSlotOpen answer
        // meanwhile.
        m_running = true;
        m_pump = session != nullptr && session->WakesOnMessages();
        // Every wait of the workers' sockets watches the session's cancel flag.
        for (CTransferSlot& slot : m_slots) {
            slot.socket.SetOwner(session);
        }
    }
    InitJobResults(jobs);
    const CTransferProfile profile = GetProfile(connectionType);
    const int transferDelta = delta != 0 && profile.deltaAllowed != 0 ? 1 : 0;
    // Cleared before any worker starts; otherwise the last transfer's bytes would count towards
    // this one.
    for (auto& counter : m_progress) {
        counter.store(0);
    }
    std::uint64_t total = 0;
    for (const CTransferJob& job : jobs) {
        total += job.size;
    }
    m_total.store(total);

    // The list number becomes the slot number, so the profile's connection count must not exceed
    // the slots in m_slots.
    const std::vector<std::vector<std::size_t>> dealt =
        DealJobs(SortJobsBySize(jobs), profile.connections);
    std::vector<std::unique_ptr<CWorkerThread>> threads;
    CCompletion completion;
    for (std::size_t j = 0; j < dealt.size(); ++j) {
        auto worker = std::make_unique<CWorkerThread>();
        // params lives in the heap object, so the reference the thread holds stays good when the
        // pointer moves into threads.
        CTransferThreadParams& params = worker->params;
        for (const std::size_t position : dealt[j]) {
            params.jobs.push_back(jobs[position]);
        }
        worker->positions = dealt[j];
        params.slot = &m_slots[j];
        params.compression = compression;
        params.delta = transferDelta;
        params.tempFolder = tempFolder;
        params.connectionIndex = static_cast<int>(j);
        params.packageSize = profile.packageSize;
        params.deltaThreshold = profile.deltaThreshold;
        params.timeZoneHours = timeZoneHours;
        params.loginId = loginId;
        params.connection = connection;
        params.session = session;
        params.pool = this;
        try {
            {
                std::lock_guard count(completion.lock);
                // Counted in before the thread starts: a worker that ends at once could otherwise
                // count itself out first and take the count below zero.
                ++completion.running;
            }
            worker->thread = std::thread([sending, &params, &completion] {
                try {
                    (sending ? SendWorkerThreadProc : ReceiveWorkerThreadProc)(params);
                } catch (...) {
                    // The worker reports through its jobs; nothing may end the process.
                }
                // Reached after an exception too, since the catch above swallows it; a worker that
                // skipped this step would leave WaitAll waiting for ever.
                std::lock_guard ended(completion.lock);
                --completion.running;
                completion.ended.notify_all();
            });
        } catch (const std::system_error&) {
            {
                std::lock_guard count(completion.lock);
                --completion.running;
            }
            CRequestResultArray lines;
            for (const std::size_t position : dealt[j]) {
                // Marked in the caller's list directly, because this worker is not added to
                // threads and the copying at the end passes over it. The other workers carry on.
                jobs[position].done = 0;
                jobs[position].message = kTextThreadNotCreated;
                lines.push_back({0, jobs[position].progressText + " : " + kTextThreadNotCreated});
            }
            if (session != nullptr) {
                session->ShowStatusMessagesLocked(lines);
            }
            continue;
        }
        threads.push_back(std::move(worker));
    }

    WaitAll(threads, session, completion);

    // Each outcome goes back to the job it was dealt from, not to every job of the list that
    // a search for its index finds (a search per job grew with the square of the files).
    for (const auto& worker : threads) {
        for (std::size_t k = 0; k < worker->params.jobs.size(); ++k) {
            CTransferJob& job = jobs[worker->positions[k]];
            // Only done and message travel back; a size measured during a send stays in the
            // worker's copy.
            job.done = worker->params.jobs[k].done;
            job.message = std::move(worker->params.jobs[k].message);
        }
    }
    m_total.store(0);
    std::lock_guard guard(m_lock);
    // Cleared only after the joins, so no new transfer or CloseAll can touch a slot while a worker
    // still uses it.
    m_running = false;
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        for (CTransferSlot& slot : m_slots) {
            slot.Close();
        }
    }
    return 1;
}

void CParallelTransfer::WaitAll(std::vector<std::unique_ptr<CWorkerThread>>& threads,
                                CQSTClientSession* session, CCompletion& completion) {
    const bool pump = m_pump && platform::GetWaitHook() != nullptr;
    const auto slice = std::chrono::milliseconds(pump ? kPumpSliceMs : kTransferWaitMs);
    auto lastReport = std::chrono::steady_clock::now();
    std::unique_lock guard(completion.lock);
    while (completion.running > 0) {
        // The predicate ends the wait early only when the last worker is out; one worker ending,
        // or a spurious wake-up, does not run the reporting below.
        if (completion.ended.wait_for(guard, slice, [&] { return completion.running == 0; })) {
            break;
        }
        // Released while reporting and pumping, because the workers need this lock to count
        // themselves out.
        guard.unlock();
        const std::uint64_t total = m_total.load();
        const auto now = std::chrono::steady_clock::now();
        // Only empty files: nothing to report.
        if (total != 0 && session != nullptr &&
            now - lastReport >= std::chrono::milliseconds(kTransferWaitMs)) {
            session->SetScaledProgress(TransferPercent(ProgressSum(), total));
            lastReport = now;
        }
        if (pump) {
            PumpPendingMessages();
        }
        if (session != nullptr) {
            session->OnWaitWakeup();
        }
        guard.lock();
    }
    guard.unlock();
    for (auto& worker : threads) {
        // A count of zero only says that each worker has reached its last step. The join makes
        // sure it has also let go of completion, which lives on RunTransfer's stack; destroying a
        // std::thread that is still joinable would end the process.
        worker->thread.join();
    }
}

}  // namespace qst
