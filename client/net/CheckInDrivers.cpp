// The add, check-out and check-in drivers of the session. Each is one transaction on the
// main connection, held under the session's busy mark from its opening request to its
// closing one, with the file bodies moving over the transfer pool in between:
//
//   add        bodies up, then 40 registers the files that arrived
//   check-out  72 checks out, bodies down, then 73 tells the server each file's outcome
//   check-in   80 opens, bodies up, then 81 completes the files that arrived
//
// Each driver reports per-file outcomes on the caller's items (19000 for a body that did
// not move, else the server's status) and one status line per file. A cancel during the
// bodies ends the transaction without its closing request and closes every connection.
//
// An add in which not one upload succeeded sends no add request, as nothing could be
// registered, and says so with 19000 rather than success, so that a caller that looks only
// at the status never takes a failed add for a done one.

#include "client/foundation/StatusCodes.h"
#include "client/net/ClientSession.h"
#include "client/net/ParallelTransfer.h"
#include "client/net/SessionFileHelpers.h"

namespace qst {
namespace {

constexpr int kAddScale = 90;
constexpr int kCheckOutScale = 80;
constexpr int kCheckOutBodiesBase = 15;
constexpr int kCheckOutBodiesEnd = 95;
constexpr int kCheckInScale = 80;
constexpr int kCheckInBodiesBase = 5;

inline constexpr char kTextNothingAdded[] =
    "None of the files could be sent to the server; nothing was added.";

// Every job's outcome on the item at its index: 0 for a body that moved, else 19000.
template <typename Item>
void ApplyJobOutcomes(const CTransferJobArray& jobs, std::vector<Item>& items) {
    for (const CTransferJob& job : jobs) {
        Item& item = items[static_cast<std::size_t>(job.index)];
        item.status = job.done == 1 ? kStatusSuccess : kStatusFileNotArrived;
        item.message = job.message;
    }
}

CTransferJob UploadJob(std::size_t index, const std::string& localPath, std::uint64_t size) {
    CTransferJob job;
    job.index = static_cast<std::int32_t>(index);
    job.localPath = localPath;
    job.size = size;
    job.progressText = "Sending " + localPath + " to server";
    return job;
}

platform::COleDateTime ValidDate(platform::COleDateTime date) {
    date.SetStatus(platform::COleDateTime::valid);
    return date;
}

// One status line per item: "<action> <server path> : <message>", marked 1 for status 0.
template <typename Item>
CRequestResultArray OutcomeLines(const std::vector<Item>& items, const char* action) {
    CRequestResultArray lines;
    for (const Item& item : items) {
        lines.push_back({item.status == kStatusSuccess ? 1 : 0,
                         action + item.serverPath + " : " + item.message});
    }
    return lines;
}

}  // namespace

int CQSTClientSession::AddFiles(std::vector<CAddFileItem>& items, const std::string& projectPath,
                                int option, bool& requestDone, bool& cancelled,
                                std::string& message) {
    enum class Step { upload, add, report };

    if (items.empty()) {
        return kStatusSuccess;
    }
    requestDone = false;
    if (const int status = BeginTransfer(cancelled, message); status != kStatusSuccess) {
        return status;
    }
    const CAtScopeExit endTransfer([this] { EndTransfer(); });
    SetProgressRange(kAddScale, 0);

    AddFileRequest request;
    for (Step step = Step::upload;;) {
        switch (step) {
            case Step::upload: {
                // Every file goes up, whatever its item says.
                CTransferJobArray jobs;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    jobs.push_back(UploadJob(i, items[i].localPath, items[i].size));
                }
                SendBodies(jobs);
                ApplyJobOutcomes(jobs, items);
                if (IsCancelRequested()) {
                    return CancelTransfer(cancelled, message);
                }
                SetProgress(kAddScale);
                step = Step::add;
                break;
            }
            case Step::add: {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    const CAddFileItem& item = items[i];
                    if (item.status != kStatusSuccess) {
                        continue;
                    }
                    CAddFileEntry entry;
                    entry.itemIndex = static_cast<std::int32_t>(i);
                    entry.serverPath = item.serverPath;
                    entry.option1 = item.option1;
                    entry.option2 = item.option2;
                    request.entries.push_back(std::move(entry));
                }
                if (request.entries.empty()) {
                    // Nothing arrived, so nothing can be registered; the items keep their
                    // upload failures.
                    message = kTextNothingAdded;
                    return kStatusFileNotArrived;
                }
                request.projectPath = projectPath;
                request.option = option;
                request.loginId = m_loginId;
                const bool ran = RunTransferRecord(request);
                for (const CAddFileEntry& entry : request.entries) {
                    CAddFileItem& item = items[static_cast<std::size_t>(entry.itemIndex)];
                    if (!ran) {
                        item.status = kStatusThreadOrBufferError;
                        item.message = kTextThreadNotCreated;
                        continue;
                    }
                    // An element the reply did not fill still says "Error occured".
                    item.date = ValidDate(ToLocalTime(entry.date));
                    item.status = entry.status;
                    item.message = entry.message;
                }
                step = Step::report;
                break;
            }
            case Step::report: {
                CRequestResultArray lines;
                for (const CAddFileEntry& entry : request.entries) {
                    const CAddFileItem& item = items[static_cast<std::size_t>(entry.itemIndex)];
                    lines.push_back({item.status == kStatusSuccess ? 1 : 0,
                                     "Adding " + item.localPath + " : " + item.message});
                }
                ShowStatusMessagesLocked(lines);
                requestDone = request.requestDone;
                if (IsCancelRequested()) {
                    cancelled = true;
                }
                SetProgress(100);
                return FinishRequest(request.result.status, request.result.message, message);
            }
        }
    }
}

int CQSTClientSession::CheckOutFiles(std::vector<CCheckOutFileItem>& items,
                                     const std::string& comment, int endOfLine, int fileTimeMode,
                                     bool& cancelled, std::string& message) {
    enum class Step { checkOut, fetch, report };

    if (items.empty()) {
        return kStatusSuccess;
    }
    if (const int status = BeginTransfer(cancelled, message); status != kStatusSuccess) {
        return status;
    }
    const CAtScopeExit endTransfer([this] { EndTransfer(); });
    SetProgressRange(kCheckOutScale, 0);

    for (Step step = Step::checkOut;;) {
        switch (step) {
            case Step::checkOut: {
                CheckOutFileRequest request;
                request.items = items;
                request.comment = comment;
                request.endOfLine = endOfLine;
                request.fileTimeMode = fileTimeMode;
                request.loginId = m_loginId;
                request.computerName = m_computerName;
                RunTransferRecord(request);
                const int status = FinishRecord(request, cancelled, message);
                if (status != kStatusSuccess) {
                    return status;
                }
                for (CCheckOutFileItem& item : request.items) {
                    item.date1 = ValidDate(ToLocalTime(item.date1));
                    item.date2 = ValidDate(ToLocalTime(item.date2));
                    item.date3 = ValidDate(ToLocalTime(item.date3));
                }
                items = std::move(request.items);
                SetProgress(kCheckOutBodiesBase);
                SetProgressRange(kCheckOutScale, kCheckOutBodiesBase);
                ShowStatusMessagesLocked(OutcomeLines(items, "Checking out "));
                step = Step::fetch;
                break;
            }
            case Step::fetch: {
                CTransferJobArray jobs;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    CCheckOutFileItem& item = items[i];
                    if (item.status != kStatusSuccess || item.getLocalCopy == 0) {
                        continue;
                    }
                    // The outcome goes back to the server with the second step, so a
                    // refused path is reported there like a body that did not arrive.
                    std::string why;
                    if (!CheckLocalTargetPath(item.localPath, why)) {
                        item.status = kStatusPathNotFound;
                        item.message = why;
                        ShowStatusMessagesLocked(
                            {{0, "Receiving " + item.serverPath + " : " + why}});
                        continue;
                    }
                    CTransferJob job;
                    job.index = static_cast<std::int32_t>(i);
                    job.localPath = item.localPath;
                    job.size = static_cast<std::uint32_t>(item.size);
                    job.serverName = item.transferName;
                    job.progressText = "Receiving " + item.serverPath + " from server to client";
                    jobs.push_back(std::move(job));
                }
                if (!jobs.empty()) {
                    ReceiveBodies(jobs);
                    for (const CTransferJob& job : jobs) {
                        if (fileTimeMode == kFileTimeCurrent && job.done != 0) {
                            SetLocalFileTime(job.localPath,
                                             platform::COleDateTime::GetCurrentTime());
                        }
                    }
                    ApplyJobOutcomes(jobs, items);
                }
                if (IsCancelRequested()) {
                    return CancelTransfer(cancelled, message);
                }
                SetProgress(kCheckOutBodiesEnd);
                step = Step::report;
                break;
            }
            case Step::report: {
                // Every item's status goes back, so the server learns which check-outs
                // got their bodies.
                CheckOutItemCodesRequest request(true);
                request.items = items;
                RunTransferRecord(request);
                const int status = FinishRecord(request, cancelled, message);
                if (status != kStatusSuccess) {
                    return status;
                }
                SetProgress(100);
                return kStatusSuccess;
            }
        }
    }
}

int CQSTClientSession::CheckInFiles(std::vector<CCheckInFileItem>& items, int checkInOption,
                                    int completeOption, const std::string& comment,
                                    bool& requestDone, bool& cancelled, std::string& message) {
    enum class Step { open, upload, complete };

    if (items.empty()) {
        return kStatusSuccess;
    }
    requestDone = false;
    if (const int status = BeginTransfer(cancelled, message); status != kStatusSuccess) {
        return status;
    }
    const CAtScopeExit endTransfer([this] { EndTransfer(); });
    SetProgressRange(kCheckInScale, 0);
    for (CCheckInFileItem& item : items) {
        item.status = kStatusSuccess;
    }
    const auto failAll = [&items] {
        for (CCheckInFileItem& item : items) {
            item.status = kStatusThreadOrBufferError;
            item.message = kTextCheckInThreadNotCreated;
        }
    };

    for (Step step = Step::open;;) {
        switch (step) {
            case Step::open: {
                // The files that may travel as deltas: only where the connection type
                // allows deltas and the user wants them, and only above its threshold.
                CheckInFileRequest request;
                TransferProfile profile;
                if (GetTransferProfile(profile) && profile.deltaAllowed != 0 && m_delta != 0) {
                    for (std::size_t i = 0; i < items.size(); ++i) {
                        if (items[i].noBody == 0 &&
                            items[i].size > static_cast<std::uint64_t>(profile.deltaThreshold)) {
                            request.entries.push_back(
                                {items[i].serverPath, static_cast<std::int32_t>(i)});
                        }
                    }
                }
                request.option = checkInOption;
                request.loginId = m_loginId;
                if (!RunTransferRecord(request)) {
                    failAll();
                    return kStatusThreadOrBufferError;
                }
                const int status = FinishRecord(request, cancelled, message);
                if (status != kStatusSuccess) {
                    return status;
                }
                SetProgressRange(kCheckInScale, kCheckInBodiesBase);
                SetProgress(kCheckInBodiesBase);
                step = Step::upload;
                break;
            }
            case Step::upload: {
                CTransferJobArray jobs;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (items[i].noBody == 0) {
                        jobs.push_back(UploadJob(i, items[i].localPath, items[i].size));
                    }
                }
                if (!jobs.empty()) {
                    SendBodies(jobs);
                    ApplyJobOutcomes(jobs, items);
                }
                if (IsCancelRequested()) {
                    return CancelTransfer(cancelled, message);
                }
                SetProgress(kCheckInBodiesBase + kCheckInScale);
                step = Step::complete;
                break;
            }
            case Step::complete: {
                // Only the files still in the run (status 0) are completed.
                CompleteCheckInRequest request;
                request.items = items;
                request.option = completeOption != 0;
                request.comment = comment;
                request.computerName = m_computerName;
                if (!RunTransferRecord(request)) {
                    failAll();
                    return FinishRequest(request.result.status, request.result.message, message);
                }
                // The copy goes back whatever the status: after a failure it holds what was
                // sent, and the dates are shifted only when they came from the server.
                if (request.result.status == kStatusSuccess) {
                    for (CCheckInFileItem& item : request.items) {
                        item.date = ValidDate(ToLocalTime(item.date));
                    }
                }
                items = std::move(request.items);
                ShowStatusMessagesLocked(OutcomeLines(items, "Checking in "));
                requestDone = request.requestDone;
                SetProgress(100);
                return FinishRecord(request, cancelled, message);
            }
        }
    }
}

}  // namespace qst
