#pragma once

// The work of one transfer thread on its own connection: make sure the connection is up,
// group the thread's jobs into packages and move them one package at a time. Receiving,
// it asks for a package with request 65 and cuts the arriving package file into the
// member files; sending, it builds the package file from the local files and delivers it
// with request 64. After every package it records the outcome on its jobs and shows one
// status line per file.
//
// A failure that leaves the connection in doubt ends the thread's work and closes the
// connection; the packages after it are not tried and keep "Error creating local temp
// file.". The four such failures, and what each leaves:
//
//   stage            counter          members of the package       temporary file
//   A request        whole total      done 0, the socket's text     deleted (if made)
//   B body           whole total      done 0, the transfer's text   deleted
//   C reply          receive: as is;  done 0, the socket's text     deleted
//                    send: total
//   D split (recv)   whole total      done 0, "Error receiving file." deleted
//
// Failures of single members (a local file that cannot be read or written, a member the
// server refused) stay on their jobs, and the work goes on.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/ParallelTransfer.h"

namespace qst {

inline constexpr char kTextErrorReceivingPackage[] = "Error receiving file.";

class CTransferWorker : public ITransferProgressSink {
public:
    CTransferWorker(int connectionIndex, CParallelTransfer* pool);
    ~CTransferWorker() override = default;
    CTransferWorker(const CTransferWorker&) = delete;
    CTransferWorker& operator=(const CTransferWorker&) = delete;

    // 0 when every package was handled, else the status of the failure that ended the
    // work. The outcome of every job is on the job.
    [[nodiscard]] int RunReceive(CTransferThreadParams& params);
    [[nodiscard]] int RunSend(CTransferThreadParams& params);

    // The package's share of the connection's counter: percent of the package's bytes on
    // top of the bytes of the packages before it.
    void OnFileProgress(int percent) override;

private:
    // Marks the jobs, connects and groups the jobs into a package list; on a failure to
    // connect, the status and an empty list.
    std::vector<std::int32_t> Begin(CTransferThreadParams& params, bool sending, int& status);
    // Connects the slot when its connection is not alive; false (with the failure handled)
    // when it cannot.
    [[nodiscard]] bool EnsureConnection(CTransferThreadParams& params, bool sending, int& status);
    [[nodiscard]] int ReceivePackages(CTransferThreadParams& params,
                                      const std::vector<std::int32_t>& packages);
    [[nodiscard]] int SendPackages(CTransferThreadParams& params,
                                   const std::vector<std::int32_t>& packages);
    // Ends the work after a failure at the given stage; returns the status.
    [[nodiscard]] int EndWork(CTransferThreadParams& params,
                              const std::vector<std::int32_t>& members, PackageStage stage,
                              bool sending, int status, const std::string& text,
                              const std::string& packagePath);
    void SetCounter(std::uint64_t bytes);
    void FinishPackage();
    static void ShowLines(CTransferThreadParams& params, const std::vector<std::int32_t>& members);

    int m_connection;
    CParallelTransfer* m_pool;
    std::uint64_t m_total = 0;
    std::uint64_t m_bytesBefore = 0;
    std::uint64_t m_packageBytes = 0;
};

}  // namespace qst
