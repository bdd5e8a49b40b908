// The get drivers of the session (38, 61, 62) and the transaction steps that every transfer
// driver shares.
//
// A get is one transaction on the main connection, held under the session's busy mark from
// start to end: one request names every file of the batch; the reply says per file whether
// the server will deliver it and under which body name and size; the bodies then travel
// over the transfer pool's own connections straight into the local paths (each through a
// temporary file that replaces the target only when whole); and a single byte 0 on the main
// connection closes the transaction. Files fail one by one, on their items; the driver's
// status is that of the opening request, or 12007 after a cancel during the bodies.
//
// Before a body may land, the item's local path is checked: the engine builds it from
// names the server gave, and a path that does not end in a plain file name, or that steps
// through "." or "..", could put the file somewhere else. Such an item fails alone with
// 102 and a message naming the path; nothing is fetched for it.

#include <optional>

#include "client/foundation/StatusCodes.h"
#include "client/net/ClientSession.h"
#include "client/net/SessionFileHelpers.h"

namespace qst {
namespace {

// The progress of a get: the opening request, then the bodies from 20 to 100.
constexpr int kGetScale = 80;
constexpr int kGetBodiesBase = 20;

// The last-write time a file-time mode gives a copy written now; none for a mode that
// keeps the time the body came with.
std::optional<platform::FileTime> TimeOfMode(int fileTimeMode, const CGetFileItem& item,
                                             platform::FileTime now) {
    const auto fileTimeOf = [](const platform::COleDateTime& date) {
        platform::FileTime time = 0;
        // A date with no file time (null or out of range) gives 0, as it does where the
        // engine stamps a copy after the transfer.
        static_cast<void>(platform::OleDateTimeToFileTime(date, time));
        return time;
    };
    switch (fileTimeMode) {
        case kFileTimeCurrent:
            return now;
        case kFileTimeModification:
            return fileTimeOf(item.firstDate);
        case kFileTimeCheckIn:
            return fileTimeOf(item.secondDate);
        default:
            return std::nullopt;
    }
}

}  // namespace

// ---- The transaction steps every driver shares ----------------------------------------

int CQSTClientSession::BeginTransfer(bool& cancelled, std::string& message) {
    cancelled = false;
    {
        std::lock_guard guard(m_lock);
        if (m_busy.exchange(true)) {
            message = kTextBusy;
            return kStatusBusy;
        }
    }
    const int status = EnsureConnectedBusy(cancelled, message);
    if (status != kStatusSuccess) {
        EndTransfer();
    }
    return status;
}

void CQSTClientSession::EndTransfer() {
    std::lock_guard guard(m_lock);
    m_busy.store(false);
}

bool CQSTClientSession::RunTransferRecord(SessionRequest& request) {
    FillHead(request);
    if (RunThreadWithMessagePump([&request] { RequestThreadProc(request); }, request.result,
                                 this) != 0) {
        if (request.result.status == kStatusSuccess) {
            request.result = {kStatusThreadOrBufferError,
                              "System error. A thread terminated abnormally."};
        }
        return false;
    }
    return true;
}

int CQSTClientSession::CancelTransfer(bool& cancelled, std::string& message) {
    // The closing request is not sent: the server's side of the transaction ends with the
    // connections, and the next request reconnects.
    CloseConnections();
    cancelled = true;
    ClearCancel();
    message = kTextCanceled;
    return kStatusTransferCanceled;
}

void CQSTClientSession::ReceiveBodies(CTransferJobArray& jobs) {
    CConnectionInfo connection;
    GetConnectionInfo(connection);
    // Each job's done flag and message tell its outcome; the pool's own result adds nothing.
    static_cast<void>(GetTransferPool()->ReceiveFiles(jobs, m_compression, m_delta, m_loginId,
                                                      m_timeZoneOffset, m_connectionType,
                                                      m_compressionFolder, connection, this));
}

void CQSTClientSession::SendBodies(CTransferJobArray& jobs) {
    CConnectionInfo connection;
    GetConnectionInfo(connection);
    static_cast<void>(GetTransferPool()->SendFiles(jobs, m_compression, m_delta, m_loginId,
                                                   m_timeZoneOffset, m_connectionType,
                                                   m_compressionFolder, connection, this));
}

// ---- The get drivers ----------------------------------------------------------------

int CQSTClientSession::GetFileWithProgress(CGetFileItemArray& items, int endOfLine,
                                           int fileTimeMode, bool& cancelled,
                                           std::string& message) {
    if (items.empty()) {
        return kStatusSuccess;
    }
    GetFileRequest request;
    request.endOfLine = endOfLine;
    request.fileTimeMode = fileTimeMode;
    return RunGetFiles(request, items, cancelled, message);
}

int CQSTClientSession::GetFileVersion(const std::string& path, int version, bool flag,
                                      CGetFileItemArray& items, int endOfLine, int fileTimeMode,
                                      bool& cancelled, std::string& message) {
    if (items.empty()) {
        return kStatusGeneralError;
    }
    GetFileVersionRequest request;
    request.path = path;
    request.version = version;
    request.flag = flag;
    request.endOfLine = endOfLine;
    request.fileTimeMode = fileTimeMode;
    return RunGetFiles(request, items, cancelled, message);
}

int CQSTClientSession::GetFileByDate(const std::string& path, const platform::COleDateTime& date,
                                     bool flag, CGetFileItemArray& items, int endOfLine,
                                     int fileTimeMode, bool& cancelled, std::string& message) {
    if (items.empty()) {
        return kStatusGeneralError;
    }
    GetFileByDateRequest request;
    request.path = path;
    request.date = ToServerTime(date);
    request.date.SetStatus(platform::COleDateTime::valid);
    request.flag = flag;
    request.endOfLine = endOfLine;
    request.fileTimeMode = fileTimeMode;
    return RunGetFiles(request, items, cancelled, message);
}

int CQSTClientSession::RunGetFiles(GetFilesRequest& request, CGetFileItemArray& items,
                                   bool& cancelled, std::string& message) {
    enum class Step { ask, report, fetch, close, settle };

    if (const int status = BeginTransfer(cancelled, message); status != kStatusSuccess) {
        return status;
    }
    const CAtScopeExit endTransfer([this] { EndTransfer(); });
    SetProgressRange(kGetScale, 0);

    CTransferJobArray jobs;
    for (Step step = Step::ask;;) {
        switch (step) {
            case Step::ask: {
                // One request for the whole batch. The caller's list changes only once
                // it has succeeded.
                request.items = items;
                request.loginId = m_loginId;
                RunTransferRecord(request);
                const int status = FinishRecord(request, cancelled, message);
                if (status != kStatusSuccess) {
                    return status;
                }
                step = Step::report;
                break;
            }
            case Step::report: {
                for (CGetFileItem& item : request.items) {
                    item.firstDate = ToLocalTime(item.firstDate);
                    item.firstDate.SetStatus(platform::COleDateTime::valid);
                    item.secondDate = ToLocalTime(item.secondDate);
                    item.secondDate.SetStatus(platform::COleDateTime::valid);
                }
                items = std::move(request.items);
                SetProgressRange(kGetScale, kGetBodiesBase);
                SetProgress(kGetBodiesBase);
                // The files the server refused, and those whose local path cannot take a
                // body, fail now; the others get a job.
                CRequestResultArray refused;
                const platform::FileTime now = platform::GetCurrentFileTime();
                for (std::size_t i = 0; i < items.size(); ++i) {
                    CGetFileItem& item = items[i];
                    if (item.resultCode != kStatusSuccess) {
                        refused.push_back({0, "Getting " + item.serverPath +
                                                  " from VSS server : " + item.resultMessage});
                        continue;
                    }
                    std::string why;
                    if (!CheckLocalTargetPath(item.localPath, why)) {
                        item.resultCode = kStatusPathNotFound;
                        item.resultMessage = why;
                        refused.push_back({0, "Getting " + item.serverPath + " : " + why});
                        continue;
                    }
                    CTransferJob job;
                    job.index = static_cast<std::int32_t>(i);
                    job.localPath = item.localPath;
                    // The wire's sizes are 32 bits read as unsigned.
                    job.size = static_cast<std::uint32_t>(item.replyNumber);
                    job.serverName = item.transferName;
                    job.progressText = "Getting " + item.serverPath + " from server to client";
                    if (item.writeBits != platform::WriteBits::keep) {
                        job.writeBits = item.writeBits;
                        job.lastWrite = TimeOfMode(request.fileTimeMode, item, now);
                    }
                    jobs.push_back(std::move(job));
                }
                ShowStatusMessagesLocked(refused);
                step = Step::fetch;
                break;
            }
            case Step::fetch: {
                ReceiveBodies(jobs);
                step = Step::close;
                break;
            }
            case Step::close: {
                // The one-byte 0 message ends the transaction on the server; it has no
                // reply. A connection that cannot take it is in doubt and is closed, so the
                // next request starts on a fresh one.
                int sent = kStatusSocketClosed;
                if (m_send != nullptr) {
                    m_send->Reset();
                    sent = m_send->PutByte(0);
                    if (sent == kStatusSuccess) {
                        sent = m_send->Send(m_channel, false);
                    }
                }
                if (sent != kStatusSuccess) {
                    CloseConnections();
                }
                step = Step::settle;
                break;
            }
            case Step::settle: {
                for (const CTransferJob& job : jobs) {
                    CGetFileItem& item = items[static_cast<std::size_t>(job.index)];
                    if (job.writeBits != platform::WriteBits::keep) {
                        // Written with its final bits and time already.
                        item.writtenFinal = job.done == 1;
                        item.writtenTime = job.lastWrite.value_or(0);
                    } else if (request.fileTimeMode == kFileTimeCurrent && job.done != 0) {
                        // The file's time is the end of the transfer; a file that cannot
                        // take it keeps the one it has.
                        SetLocalFileTime(job.localPath, platform::COleDateTime::GetCurrentTime());
                    }
                    item.resultCode = job.done == 1 ? kStatusSuccess : kStatusFileNotArrived;
                    item.resultMessage = job.message;
                }
                if (IsCancelRequested()) {
                    return CancelTransfer(cancelled, message);
                }
                SetProgress(100);
                return kStatusSuccess;
            }
        }
    }
}

}  // namespace qst
