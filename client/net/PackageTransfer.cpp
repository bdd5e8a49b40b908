/*
 * Moves one connection's share of a transfer, package by package, on the calling worker thread.
 * Begin marks the jobs as failed in advance, connects the slot if needed and groups the jobs;
 * ReceivePackages or SendPackages then loops over the packages. A receive runs its request first
 * and cuts the file afterwards, a send builds the file first and runs its request afterwards. Byte
 * counts reach the pool through SetCounter, outcomes stay on params.jobs, and EndWork is the way
 * out after a failed request or split.
 */
#include "client/net/PackageTransfer.h"

#include <algorithm>
#include <new>

#include "client/foundation/MemoryStore.h"
#include "client/net/ClientSession.h"
#include "client/net/FileTransfer.h"
#include "client/net/MessageBuffer.h"
#include "client/net/PackageFiles.h"
#include "client/net/ServerRequest.h"
#include "client/net/TransferConnection.h"

namespace qst {
namespace {

// Adds up the sizes the jobs hold at the moment of the call. SendPackages calls it before
// BuildPackage replaces them with measured sizes, so the packages add up to the m_total that Begin
// took from the same sizes.
std::uint64_t SizeOf(const CTransferThreadParams& params,
                     const std::vector<std::int32_t>& members) {
    std::uint64_t bytes = 0;
    for (const std::int32_t member : members) {
        bytes += params.jobs[static_cast<std::size_t>(member)].size;
    }
    return bytes;
}

void DeleteTemporary(const std::string& path) {
    if (!path.empty()) {
        TryStoreDeleteFile(path);
    }
}

// Runs a package request on the slot; a malformed reply or a lack of memory becomes the
// request's status at the stage it was reached.
void RunPackageRequest(CTransferSlot& slot, PackageRequest& request) {
    request.channel = &slot.socket;
    request.receiveBuffer = slot.receive.get();
    request.sendBuffer = slot.send.get();
    try {
        DispatchRequest(&request);
    } catch (const CCancelableSocketBufferException& e) {
        request.result = {kStatusThreadOrBufferError,
                          e.GetMessage().empty() ? "Malformed reply: a message is shorter than "
                                                   "its fields."
                                                 : e.GetMessage()};
    } catch (const std::bad_alloc&) {
        request.result = {kStatusOutOfMemory, kTextOutOfMemoryIncompatible};
    }
    // A request that failed without naming a stage, for example by an exception before any stage
    // was set, counts as failed at the request stage. ReceivePackages and EndWork choose by
    // failedAt, so a failure must not reach them as none.
    if (request.result.status != kStatusSuccess && request.failedAt == PackageStage::none) {
        request.failedAt = PackageStage::request;
    }
}

}  // namespace

CTransferWorker::CTransferWorker(int connectionIndex, CParallelTransfer* pool)
    : m_connection(connectionIndex), m_pool(pool) {}

void CTransferWorker::SetCounter(std::uint64_t bytes) {
    if (m_pool != nullptr) {
        m_pool->SetConnectionProgress(bytes, m_connection);
    }
}

void CTransferWorker::OnFileProgress(int percent) {
    const auto p = static_cast<std::uint64_t>(std::clamp(percent, 0, 100));
    // Larger packages are divided before multiplying, so the product never exceeds the package
    // size. 50 bytes at 50 percent give 25; 1050 bytes at 50 percent give 10 * 50 = 500, and at
    // 100 percent 1000, the missing 50 being added by FinishPackage.
    const std::uint64_t part =
        m_packageBytes <= 100 ? m_packageBytes * p / 100 : (m_packageBytes / 100) * p;
    SetCounter(m_bytesBefore + part);
}

// Moves the base up by the full package size, whether or not its files succeeded, so the next
// package's percentages start where this one ended.
void CTransferWorker::FinishPackage() {
    m_bytesBefore += m_packageBytes;
    SetCounter(m_bytesBefore);
}

void CTransferWorker::ShowLines(CTransferThreadParams& params,
                                const std::vector<std::int32_t>& members) {
    if (params.session == nullptr) {
        return;
    }
    CRequestResultArray lines;
    for (const std::int32_t member : members) {
        const CTransferJob& job = params.jobs[static_cast<std::size_t>(member)];
        lines.push_back({job.done, job.progressText + " : " + job.message});
    }
    params.session->ShowStatusMessagesLocked(lines);
}

bool CTransferWorker::EnsureConnection(CTransferThreadParams& params, bool sending, int& status) {
    if (params.slot->socket.IsConnected()) {
        return true;
    }
    std::string text;
    status = AttachTransferConnection(params, text);
    if (status == kStatusSuccess) {
        return true;
    }
    params.slot->Close();
    // Only a send writes the connection error to its jobs; a receive's jobs keep the text Begin
    // gave them, although the status lines below show the connection error in both cases.
    if (sending) {
        for (CTransferJob& job : params.jobs) {
            job.done = 0;
            job.message = text;
        }
    }
    SetCounter(m_total);
    if (params.session != nullptr) {
        CRequestResultArray lines;
        for (const CTransferJob& job : params.jobs) {
            lines.push_back({0, job.progressText + " : " + text});
        }
        params.session->ShowStatusMessagesLocked(lines);
    }
    return false;
}

std::vector<std::int32_t> CTransferWorker::Begin(CTransferThreadParams& params, bool sending,
                                                 int& status) {
    m_total = 0;
    // Every job starts as failed, so when EndWork stops the loop early, the jobs of later packages
    // already hold their outcome.
    for (CTransferJob& job : params.jobs) {
        job.done = 0;
        job.message = kTextErrorCreatingTemp;
        m_total += job.size;
    }
    m_bytesBefore = 0;
    m_packageBytes = 0;
    status = kStatusSuccess;
    std::vector<std::int32_t> packages;
    if (EnsureConnection(params, sending, status)) {
        GroupPackages(params.jobs, packages, params.packageSize, params.delta,
                      params.deltaThreshold);
    }
    return packages;
}

int CTransferWorker::RunReceive(CTransferThreadParams& params) {
    int status = kStatusSuccess;
    const std::vector<std::int32_t> packages = Begin(params, false, status);
    return status != kStatusSuccess ? status : ReceivePackages(params, packages);
}

int CTransferWorker::RunSend(CTransferThreadParams& params) {
    int status = kStatusSuccess;
    const std::vector<std::int32_t> packages = Begin(params, true, status);
    return status != kStatusSuccess ? status : SendPackages(params, packages);
}

int CTransferWorker::EndWork(CTransferThreadParams& params,
                             const std::vector<std::int32_t>& members, PackageStage stage,
                             bool sending, int status, const std::string& text,
                             const std::string& packagePath) {
    if (stage != PackageStage::reply || sending) {
        SetCounter(m_total);
    }
    // Only the given members are marked. In a send, a file that BuildPackage dropped is no longer
    // among them and keeps its own reason.
    for (const std::int32_t member : members) {
        CTransferJob& job = params.jobs[static_cast<std::size_t>(member)];
        job.done = 0;
        job.message = text;
    }
    ShowLines(params, members);
    DeleteTemporary(packagePath);
    // The connection is in an unknown state; the next transfer opens a new one.
    params.slot->Close();
    return status;
}

int CTransferWorker::ReceivePackages(CTransferThreadParams& params,
                                     const std::vector<std::int32_t>& packages) {
    const bool zipped = params.compression == kCompressionZipped;
    for (const std::vector<std::int32_t>& members : PackagesOf(packages)) {
        m_packageBytes = SizeOf(params, members);
        // GroupPackages makes no empty package, so there is a first member.
        const CTransferJob& first = params.jobs[static_cast<std::size_t>(members.front())];

        GetPackageRequest request;
        request.compression = zipped;
        // A receive asks for a delta from the threshold itself on.
        request.delta =
            params.delta == 1 && members.size() == 1 && first.size >= params.deltaThreshold;
        request.loginId = params.loginId;
        // The members go out in the order SplitPackage later cuts them by; a different order would
        // put bytes into the wrong files.
        for (const std::int32_t member : members) {
            const CTransferJob& job = params.jobs[static_cast<std::size_t>(member)];
            request.members.push_back({job.index, job.serverName});
        }
        request.announcedSize = m_packageBytes;
        request.packagePath = MakeTransferTempName(params.tempFolder, kTagGetFile);
        request.tempFolder = params.tempFolder;
        request.deltaBase = request.delta ? first.localPath : std::string();
        request.progress = this;
        RunPackageRequest(*params.slot, request);
        if (request.result.status != kStatusSuccess) {
            // A failure at the request stage passes no path, so DeleteTemporary does nothing; from
            // the body stage on, the package path is handed over for deletion.
            return EndWork(
                params, members, request.failedAt, false, request.result.status,
                request.result.message,
                request.failedAt == PackageStage::request ? std::string() : request.packagePath);
        }

        std::vector<platform::COleDateTime> times;
        for (const platform::COleDateTime& time : request.times) {
            // The offset is added as a fraction of a day: timeZoneHours of 6 adds 6 / 24 = 0.25
            // day. SendPackages subtracts the same amount, so the two directions cancel out.
            times.push_back(time + static_cast<double>(params.timeZoneHours) / 24.0);
        }
        if (const int split = SplitPackage(params.jobs, request.packagePath, members, times);
            split != kStatusSuccess) {
            // Counted like a body that did not arrive.
            return EndWork(params, members, PackageStage::body, false, split,
                           kTextErrorReceivingPackage, request.packagePath);
        }
        DeleteTemporary(request.packagePath);
        FinishPackage();
        ShowLines(params, members);
    }
    return kStatusSuccess;
}

int CTransferWorker::SendPackages(CTransferThreadParams& params,
                                  const std::vector<std::int32_t>& packages) {
    const bool zipped = params.compression == kCompressionZipped;
    // Taken by value because BuildPackage removes the members it cannot read.
    for (std::vector<std::int32_t> members : PackagesOf(packages)) {
        m_packageBytes = SizeOf(params, members);
        const std::string packagePath = MakeTransferTempName(params.tempFolder, kTagSendBig);
        std::vector<platform::COleDateTime> times;
        CRequestResultArray failures;
        const std::vector<std::int32_t> allMembers = members;
        // A failed build has sent nothing, so the connection stays open and the loop goes on; the
        // counter still moves past the package.
        if (BuildPackage(packagePath, params.jobs, members, times, failures) != kStatusSuccess) {
            FinishPackage();
            ShowLines(params, allMembers);
            DeleteTemporary(packagePath);
            continue;
        }
        // Shown now because dropped members are gone from the list that ShowLines prints at the
        // end.
        if (params.session != nullptr) {
            params.session->ShowStatusMessagesLocked(failures);
        }
        if (members.empty()) {
            FinishPackage();
            DeleteTemporary(packagePath);
            continue;
        }

        DeliverPackageRequest request;
        request.compression = zipped;
        // By now first.size is the size BuildPackage measured, not the one the package was grouped
        // by.
        const CTransferJob& first = params.jobs[static_cast<std::size_t>(members.front())];
        // A send offers a delta only above the threshold.
        request.delta =
            params.delta == 1 && members.size() == 1 && first.size > params.deltaThreshold;
        request.loginId = params.loginId;
        // times runs parallel to members, since BuildPackage leaves a dropped member out of both.
        // It also drops files too large for a 32-bit body, so the cast of size loses nothing.
        for (std::size_t i = 0; i < members.size(); ++i) {
            const CTransferJob& job = params.jobs[static_cast<std::size_t>(members[i])];
            request.members.push_back(
                {job.index, static_cast<std::uint32_t>(job.size),
                 times[i] - static_cast<double>(params.timeZoneHours) / 24.0});
        }
        request.packagePath = packagePath;
        request.tempFolder = params.tempFolder;
        request.progress = this;
        RunPackageRequest(*params.slot, request);
        if (request.result.status != kStatusSuccess) {
            return EndWork(params, members, request.failedAt, true, request.result.status,
                           request.result.message, packagePath);
        }
        // Outcomes are matched to members by position. A refused member only gets done 0 and the
        // text; the loop goes on with the next package.
        for (std::size_t i = 0; i < members.size(); ++i) {
            CTransferJob& job = params.jobs[static_cast<std::size_t>(members[i])];
            job.done = request.outcomes[i].accepted ? 1 : 0;
            job.message = request.outcomes[i].text;
        }
        DeleteTemporary(packagePath);
        FinishPackage();
        ShowLines(params, members);
    }
    return kStatusSuccess;
}

}  // namespace qst
