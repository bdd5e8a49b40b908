#pragma once

// What the client session needs of its pool of transfer connections: the connections
// that carry file bodies beside the main one. The session closes them whenever it drops
// its own connection (idle time-out, a broken connection, a new connect), so that the
// next transfer opens fresh ones that log in with the session's current identity. The
// transfer drivers hand it the bodies of a transaction.

#include <cstdint>
#include <string>

#include "client/net/RequestRecords.h"

namespace qst {

class CQSTClientSession;

inline constexpr char kTextTransferNotRun[] = "Error transfering file";

class ITransferPool {
public:
    virtual ~ITransferPool() = default;
    // Closes every open transfer connection; the pool stays usable.
    virtual void CloseAll() = 0;

    // Move the jobs' bodies from or to the server and return 1; each job's done flag and
    // message tell its outcome. A pool that moves nothing leaves every job not done.
    [[nodiscard]] virtual int ReceiveFiles(CTransferJobArray& jobs, int compression, int delta,
                                           std::int32_t loginId, float timeZoneHours,
                                           int connectionType, const std::string& tempFolder,
                                           CConnectionInfo connection, CQSTClientSession* session);
    [[nodiscard]] virtual int SendFiles(CTransferJobArray& jobs, int compression, int delta,
                                        std::int32_t loginId, float timeZoneHours,
                                        int connectionType, const std::string& tempFolder,
                                        CConnectionInfo connection, CQSTClientSession* session);
};

inline int ITransferPool::ReceiveFiles(CTransferJobArray& jobs, int, int, std::int32_t, float, int,
                                       const std::string&, CConnectionInfo, CQSTClientSession*) {
    for (CTransferJob& job : jobs) {
        job.done = 0;
        job.message = kTextTransferNotRun;
    }
    return 1;
}

inline int ITransferPool::SendFiles(CTransferJobArray& jobs, int compression, int delta,
                                    std::int32_t loginId, float timeZoneHours, int connectionType,
                                    const std::string& tempFolder, CConnectionInfo connection,
                                    CQSTClientSession* session) {
    return ITransferPool::ReceiveFiles(jobs, compression, delta, loginId, timeZoneHours,
                                       connectionType, tempFolder, std::move(connection), session);
}

}  // namespace qst
