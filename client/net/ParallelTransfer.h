#pragma once

// The session's pool of transfer connections. File bodies do not travel on the main
// connection: the pool keeps up to 20 connections of its own (five are used), deals a
// transfer's jobs over them and runs each connection on a thread of its own, while the
// calling thread waits in 100 ms steps, keeps its front end alive and reports the overall
// progress. Connections outlive a transfer and are reused by the next one.
//
// Dealing: the jobs are ordered by size, stably (equal sizes keep list order), and dealt
// round robin, so every connection gets a similar mix and moves its small files first and
// its largest last. Only min(5, jobs) connections run.
//
// Threads and sharing: each worker owns its slot (socket, buffers, TLS context) and its
// copies of its jobs for the whole transfer; the caller's list is touched only before the
// threads start and after all have ended. Progress counters are atomics written by the
// workers and read by the waiting thread. CloseAll while a transfer runs never touches a
// worker's socket: the slots are closed when the transfer ends.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/net/MessageBuffer.h"
#include "client/net/RequestRecords.h"
#include "client/net/SocketChannel.h"
#include "client/net/TransferPool.h"

namespace qst {

class CParallelTransfer;
class CQSTClientSession;
class CSslContext;

inline constexpr int kTransferSlots = 20;
// How often the waiting thread reports progress.
inline constexpr int kTransferWaitMs = 100;

inline constexpr char kTextThreadNotCreated[] = "Error creating thread while adding file";

// One connection of the pool with its message buffers and, in TLS mode, the context its
// TLS connection was made with.
struct CTransferSlot {
    CTransferSlot() = default;
    ~CTransferSlot();
    CTransferSlot(const CTransferSlot&) = delete;
    CTransferSlot& operator=(const CTransferSlot&) = delete;

    // Closes the socket and forgets the TLS context.
    void Close();

    CSocketChannel socket;
    std::unique_ptr<CMessageBuffer> receive;
    std::unique_ptr<CMessageBuffer> send;
    CSslContext* sslContext = nullptr;
};

// What one worker thread works with, held by the scheduler for the whole transfer.
struct CTransferThreadParams {
    CTransferSlot* slot = nullptr;
    CTransferJobArray jobs;
    // The session's "Compression" option (1: zipped) and this transfer's delta flag.
    int compression = 0;
    int delta = 0;
    std::string tempFolder;
    int connectionIndex = 0;
    std::uint64_t packageSize = 0;
    std::uint64_t deltaThreshold = 0;
    float timeZoneHours = 0.0F;
    std::int32_t loginId = 0;
    CConnectionInfo connection;
    CQSTClientSession* session = nullptr;
    CParallelTransfer* pool = nullptr;
};

struct CTransferProfile {
    int connections = 0;
    std::uint64_t packageSize = 0;
    std::uint64_t deltaThreshold = 0;
    int deltaAllowed = 0;
};

class CParallelTransfer : public ITransferPool {
public:
    CParallelTransfer();
    ~CParallelTransfer() override;
    CParallelTransfer(const CParallelTransfer&) = delete;
    CParallelTransfer& operator=(const CParallelTransfer&) = delete;

    // The profile of a connection type; an unknown type gets the Local profile.
    static CTransferProfile GetProfile(int connectionType);

    [[nodiscard]] int ReceiveFiles(CTransferJobArray& jobs, int compression, int delta,
                                   std::int32_t loginId, float timeZoneHours, int connectionType,
                                   const std::string& tempFolder, CConnectionInfo connection,
                                   CQSTClientSession* session) override;
    [[nodiscard]] int SendFiles(CTransferJobArray& jobs, int compression, int delta,
                                std::int32_t loginId, float timeZoneHours, int connectionType,
                                const std::string& tempFolder, CConnectionInfo connection,
                                CQSTClientSession* session) override;

    void CloseAll() override;

    // A worker's bytes done so far.
    void SetConnectionProgress(std::uint64_t bytes, int connection);

    // Job positions in ascending order of size; equal sizes keep list order.
    static std::vector<std::size_t> SortJobsBySize(const CTransferJobArray& jobs);
    // Done 0 and "Error transfering file" on every job.
    static void InitJobResults(CTransferJobArray& jobs);
    // The sorted positions of each connection that gets any: connection j takes the
    // positions k (in sorted order) with k % connections == j.
    static std::vector<std::vector<std::size_t>> DealJobs(const std::vector<std::size_t>& sorted,
                                                          int connections);
    // The overall percentage of done out of total bytes, at most 100.
    static int TransferPercent(std::uint64_t done, std::uint64_t total);

    // For tests, while no transfer runs: whether a slot's connection is open, and how many
    // connects the pool made.
    bool IsSlotOpen(int slot) const;
    int GetConnectCount() const { return m_connects.load(); }
    void CountConnect() { ++m_connects; }

private:
    struct CWorkerThread;
    struct CCompletion;

    [[nodiscard]] int RunTransfer(bool sending, CTransferJobArray& jobs, int compression, int delta,
                                  std::int32_t loginId, float timeZoneHours, int connectionType,
                                  const std::string& tempFolder, const CConnectionInfo& connection,
                                  CQSTClientSession* session);
    // Waits for the threads in kTransferWaitMs steps, reporting progress and keeping the
    // front end alive; joins them all.
    void WaitAll(std::vector<std::unique_ptr<CWorkerThread>>& threads, CQSTClientSession* session,
                 CCompletion& completion);
    std::uint64_t ProgressSum() const;

    std::array<CTransferSlot, kTransferSlots> m_slots;
    std::array<std::atomic<std::uint64_t>, kTransferSlots> m_progress{};
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<int> m_connects{0};

    // Guards the running mark and the closing of slots.
    mutable std::mutex m_lock;
    bool m_running = false;
    bool m_closeWhenDone = false;
    bool m_pump = false;
};

// Thread entries: run the worker on the block; 0 when it succeeded, else -1.
[[nodiscard]] int ReceiveWorkerThreadProc(CTransferThreadParams& params);
[[nodiscard]] int SendWorkerThreadProc(CTransferThreadParams& params);

}  // namespace qst
