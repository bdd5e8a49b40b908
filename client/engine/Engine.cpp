// The engine's object: its bindings to the shared core, its identity, cache and private
// temporary folder, the connection entries and the request entries.

#include "client/engine/Engine.h"

#include <utility>

#include "client/engine/EngineHelpers.h"
#include "client/engine/EntryFrame.h"
#include "client/engine/OperationUnit.h"
#include "platform/AsciiCase.h"

namespace qst {

// The session's requests, with the listing wrappers the engine's session adds.
class CQSTEngine::CRequests final : public CSessionRequests {
public:
    // The same session is passed on twice: the base class takes it for the requests it serves
    // itself, and m_session keeps the listing type, whose label wrappers the two overrides below
    // need.
    explicit CRequests(CQSTListingSession& session)
        : CSessionRequests(session), m_session(session) {}

    // Goes to the listing session's wrapper rather than the base class, so units that work through
    // the request interface can look up a version by its label. Status, cancel flag and message
    // come back exactly as the wrapper left them.
    int GetFileVersionByLabel(const std::string& filePath, const std::string& label, int& version,
                              bool& cancelled, std::string& message) override {
        return m_session.GetFileVersionByLabel(filePath, label, version, cancelled, message);
    }
    int GetLabelDate(const std::string& projectPath, const std::string& label,
                     platform::COleDateTime& date, bool& cancelled, std::string& message) override {
        return m_session.GetLabelDate(projectPath, label, date, cancelled, message);
    }

private:
    // Not owned. The engine passes itself here and also owns this object, so the session outlives
    // the reference.
    CQSTListingSession& m_session;
};

// The front end's sink, passed through; it notes whether the progress begun last was ended,
// and reads the front end's sub-range, which its own mapping uses.
class CQSTEngine::CSinkWatch final : public IOperationSink {
public:
    explicit CSinkWatch(IOperationSink& sink) : m_sink(sink) {}

    // Must run before each operation's work. Without it the flag left by the previous operation
    // would make the new one look already ended, and its progress would never be closed.
    void Restart() { m_ended = false; }
    bool Ended() const { return m_ended; }
    const IOperationSink& Front() const { return m_sink; }

    void SetSubRange(int low, int high) override { m_sink.SetSubRange(low, high); }
    void ReportStepProgress(int percent) override { m_sink.ReportStepProgress(percent); }
    void ShowProgressPosition(int position) override { m_sink.ShowProgressPosition(position); }
    void BeginProgress() override { m_sink.BeginProgress(); }
    // The only forwarded call that leaves a trace here. The flag is set before the front end is
    // told, and it stays set until the next Restart, however often the work ends its progress.
    void EndProgress() override {
        m_ended = true;
        m_sink.EndProgress();
    }
    void ShowStatusLines(const CRequestResultArray& lines) override {
        m_sink.ShowStatusLines(lines);
    }
    void ShowCacheSaveFailure(const std::string& message) override {
        m_sink.ShowCacheSaveFailure(message);
    }

private:
    IOperationSink& m_sink;
    // Starts as true because no operation has begun yet, so there is no progress waiting to be
    // ended.
    bool m_ended = true;
};

// Handing out *this here is possible because the listing session is a base class and is fully
// built before any member. m_core and m_sinkWatch stay null until BindFront, so an entry that
// calls Core() before then would dereference a null pointer.
CQSTEngine::CQSTEngine(const std::string& instanceCode)
    : m_tempFolder(MakeEngineInstanceName(instanceCode)),
      m_requests(std::make_unique<CRequests>(*this)) {
    m_identity.computerName = GetComputerName();
}

// Defined here because CRequests and CSinkWatch are incomplete types in the header, and unique_ptr
// needs the full type to delete them. Members go in reverse order of declaration: the core first,
// then the sink watch and the requests it was built on, and the cache after them. Keep that order
// when adding members.
CQSTEngine::~CQSTEngine() = default;

// The watch is made first because the core is built on it, not on the front end's sink. That is
// how an EndProgress call made by a unit gets noticed.
void CQSTEngine::BindFront(CEnginePolicy policy, IOperationSink& sink, IEnginePrompts& prompts) {
    m_sinkWatch = std::make_unique<CSinkWatch>(sink);
    m_core = std::make_unique<CEngineCore>(*m_requests, *m_sinkWatch, prompts, m_cache, m_userName,
                                           std::move(policy));
    m_core->BindTempFolder(m_tempFolder.Path());
    m_core->BindIdentity(m_identity);
}

void CQSTEngine::UseRequestLayer(IEngineRequests* requests) {
    // Only the core's target changes. Entries that call the session's methods directly, such as
    // the history reads and ChangePassword, do not pass through a replaced layer; those that use
    // Core().Requests() do.
    m_core->SetRequests(requests != nullptr ? *requests : *m_requests);
}

// ---- Set-up, progress and status ---------------------------------------------------------

void CQSTEngine::SetTempFolder(const std::string& base) {
    m_tempFolder.Recreate(base);
    // Receives base itself, not the private folder just made inside it, so the message buffers'
    // files do not depend on whether Recreate succeeded.
    ApplyCompressionSettings(base);
}

void CQSTEngine::SetSubRange(int low, int high) {
    m_core->Sink().SetSubRange(low, high);
}

int CQSTEngine::GetSubRangeLow() const {
    // Asks the front end's sink, not the watch. The watch is a sink too, but its SetSubRange and
    // ReportStepProgress only forward, so a range read from the watch itself would not follow
    // those calls.
    return m_sinkWatch->Front().Range().Low();
}

int CQSTEngine::GetSubRangeHigh() const {
    return m_sinkWatch->Front().Range().High();
}

int CQSTEngine::GetLastProgress() const {
    return m_sinkWatch->Front().Range().Last();
}

void CQSTEngine::ReportStatus(const std::string& first, const std::string& second, int kind) {
    m_core->ReportStatus(first, second, kind);
}

// ---- File operations --------------------------------------------------------------------

COperationResult CQSTEngine::RunFileOperation(const std::function<COperationResult()>& unit) {
    // Declared first so that it is destroyed last: the entry frame still covers the EndProgress
    // call below.
    const CEntryFrame frame(*this, Core());
    IOperationSink& sink = Core().Sink();
    sink.BeginProgress();
    // From here on, only an end that comes from the unit counts.
    m_sinkWatch->Restart();
    COperationResult result = unit();
    // Closes the progress exactly when the unit has not. A unit that calls EndProgress before
    // showing its results leaves Ended() true and nothing is sent here; one that returns early on
    // an error leaves it false and the bar is closed now.
    if (!m_sinkWatch->Ended()) {
        sink.EndProgress();
    }
    return result;
}

// ---- Cache -------------------------------------------------------------------------------

int CQSTEngine::LockAndReloadCache(std::string& message) {
    return m_core->LockAndReloadCache(message);
}

int CQSTEngine::SaveAndCloseCache(std::string& message) {
    return m_core->SaveAndCloseCache(message);
}

bool CQSTEngine::IsProjectCached(const std::string& projectPath) const {
    // The qst:: prefix is required: inside the class the plain name finds this member, which hides
    // the free function of the same name.
    return qst::IsProjectCached(m_cache, projectPath);
}

void CQSTEngine::CollectSubProjectPaths(const std::string& projectPath,
                                        std::vector<std::string>& paths, bool recursive) const {
    // The free function takes its arguments in another order than this method: recursive comes
    // second and the output list last.
    qst::CollectSubProjectPaths(projectPath, recursive, m_cache, paths);
}

std::string CQSTEngine::GetLocalCheckOutFolder(const std::string& filePath) const {
    // The lookup below is made only for a path the cache holds; an uncached file gives an empty
    // folder. The computer name then decides whether a recorded folder belongs to this machine.
    if (m_cache.HasItemByPath(filePath) == 0) {
        return {};
    }
    return LocalCheckOutFolder(m_cache.GetItemByPath(filePath), m_identity.computerName);
}

// ---- Connection ----------------------------------------------------------------------------

int CQSTEngine::ConnectToServer(const ServerAddress& server, int& encryptionMode,
                                ServerValue& serverValue, bool& cancelled, std::string& message) {
    // No entry frame is opened here, unlike in the other request entries. The identity is passed
    // along so that host and port can be stored in it.
    return ConnectEngineSession(*this, Core(), m_identity, server, encryptionMode, serverValue,
                                cancelled, message);
}

int CQSTEngine::LoginDatabase(const CLoginRequest& login, const UserKey& userKey,
                              bool& mustChangePassword, int& passwordDaysLeft, bool& cancelled,
                              std::string& message) {
    return LoginEngineSession(*this, Core(), m_identity, m_userName, login, userKey,
                              mustChangePassword, passwordDaysLeft, cancelled, message);
}

int CQSTEngine::GetDatabaseAlias(std::vector<std::string>& aliases, bool& cancelled,
                                 std::string& message) {
    // The policy chooses how much is shown. With the alias lines on, the common request entry
    // shows an action line and a result line; otherwise the code below stays silent unless the
    // request fails.
    if (Core().Policy().entries.databaseAliasLines) {
        return RunRequestEntry("Getting database alias...", aliases, cancelled, message,
                               [&](std::vector<std::string>& got) {
                                   return GetDatabaseAliases(got, cancelled, message);
                               });
    }
    const CEntryFrame frame(*this, Core());
    std::vector<std::string> got;
    int status = GetDatabaseAliases(got, cancelled, message);
    // Folds a cancel into the status before the test below, so a request that was cancelled but
    // returned 0 is treated as a failure and the caller's aliases stay as they were.
    status = CanceledOr(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, "Getting database alias...: " + message, kLineFailure);
        return status;
    }
    aliases = std::move(got);
    return status;
}

int CQSTEngine::ChangePassword(const std::string& newPassword, bool& cancelled,
                               std::string& message) {
    const CEntryFrame frame(*this, Core(), "Changing password ... ");
    // The class name is needed: an unqualified call would find this method again and recurse
    // without end.
    const int status = CQSTClientSession::ChangePassword(newPassword, cancelled, message);
    return frame.FinishRequest(status, cancelled, message);
}

// ---- Requests ------------------------------------------------------------------------------

template <typename Outputs, typename Request>
int CQSTEngine::RunRequestEntry(const std::string& actionLine, Outputs& outputs, bool& cancelled,
                                std::string& message, Request&& request) {
    const CEntryFrame frame(*this, Core(), actionLine);
    // Value-initialised, so a plain bool or int starts as false or 0. The request fills this copy
    // and not the caller's object, which keeps its old value when the request fails or is
    // cancelled.
    Outputs got{};
    const int status = frame.FinishRequest(request(got), cancelled, message);
    if (status == kStatusSuccess) {
        outputs = std::move(got);
    }
    return status;
}

int CQSTEngine::GetProjectHistory(const CProjectHistoryQuery& query,
                                  CProjectHistoryEntryArray& entries, bool& cancelled,
                                  std::string& message) {
    // Shared by both paths below. It writes only to the list it is given: the caller's own on the
    // plain path, a fresh one inside the entry frame.
    const auto read = [&](CProjectHistoryEntryArray& got) {
        return CQSTClientSession::GetProjectHistory(query.projectPath, query.withFileHistory,
                                                    query.recursive, got, cancelled, message,
                                                    query.user, query.from, query.to);
    };
    if (!Core().Policy().entries.historyInEntryFrame) {
        // The plain path returns the session's status unchanged and shows no action or result line
        // from here.
        return read(entries);
    }
    return RunRequestEntry("Get " + query.projectPath + " history...", entries, cancelled, message,
                           read);
}

int CQSTEngine::GetFileHistory(const CFileHistoryQuery& query, bool& pinned,
                               CFileHistoryEntryArray& entries, bool& cancelled,
                               std::string& message) {
    if (!Core().Policy().entries.historyInEntryFrame) {
        return CQSTClientSession::GetFileHistory(query.filePath, pinned, entries, cancelled,
                                                 message, query.user, query.from, query.to);
    }
    // RunRequestEntry carries a single outputs object, so the pinned flag and the entries travel
    // as a pair: first is pinned, second the history.
    std::pair<bool, CFileHistoryEntryArray> outputs;
    const int status = RunRequestEntry("Get " + query.filePath + " history...", outputs, cancelled,
                                       message, [&](std::pair<bool, CFileHistoryEntryArray>& got) {
                                           return CQSTClientSession::GetFileHistory(
                                               query.filePath, got.first, got.second, cancelled,
                                               message, query.user, query.from, query.to);
                                       });
    // The pair is filled only on success, so this test keeps a failed read from overwriting the
    // caller's pinned flag with false and the entries with an empty list.
    if (status == kStatusSuccess) {
        pinned = outputs.first;
        entries = std::move(outputs.second);
    }
    return status;
}

int CQSTEngine::GetProjectGeneralInfos(const std::string& projectPath,
                                       CProjectProperties& properties, bool& cancelled,
                                       std::string& message) {
    return RunRequestEntry("Getting " + projectPath + " general info...", properties, cancelled,
                           message, [&](CProjectProperties& got) {
                               return GetProjectProperties(projectPath, got, cancelled, message);
                           });
}

int CQSTEngine::GetFileGeneralInfos(const std::string& filePath, CFileProperties& properties,
                                    bool& cancelled, std::string& message) {
    return RunRequestEntry(
        "Getting " + filePath + " general info...", properties, cancelled, message,
        [&](CFileProperties& got) { return GetFileProperties(filePath, got, cancelled, message); });
}

int CQSTEngine::GetProjectDeletedItems(const std::string& projectPath,
                                       std::vector<std::string>& names,
                                       std::vector<std::uint8_t>& kinds, bool& cancelled,
                                       std::string& message) {
    std::pair<std::vector<std::string>, std::vector<std::uint8_t>> outputs;
    const int status = RunRequestEntry("Getting deleted items in " + projectPath + "...", outputs,
                                       cancelled, message, [&](auto& got) {
                                           return GetDeletedItems(projectPath, got.first,
                                                                  got.second, cancelled, message);
                                       });
    // Both lists are replaced together or not at all, so names from one reply never stand beside
    // kinds from another.
    if (status == kStatusSuccess) {
        names = std::move(outputs.first);
        kinds = std::move(outputs.second);
    }
    return status;
}

int CQSTEngine::GetFileShareLinks(const std::string& filePath, std::vector<std::string>& projects,
                                  bool& cancelled, std::string& message) {
    return RunRequestEntry("Getting share links of " + filePath + "...", projects, cancelled,
                           message, [&](std::vector<std::string>& got) {
                               return GetSharingProjects(filePath, got, cancelled, message);
                           });
}

int CQSTEngine::CheckProjectExists(const std::string& path, bool& exists, bool& cancelled,
                                   std::string& message) {
    // On failure exists keeps whatever the caller had in it, so the status must be checked before
    // the answer is used.
    return RunRequestEntry("Querying " + path + " info...", exists, cancelled, message,
                           [&](bool& got) { return ProjectExists(path, got, cancelled, message); });
}

int CQSTEngine::QueryItemInfo(const std::string& path, int& word, bool& cancelled,
                              std::string& message) {
    return RunRequestEntry("Querying " + path + " info...", word, cancelled, message,
                           [&](int& got) { return QueryItemWord(path, got, cancelled, message); });
}

int CQSTEngine::CheckBinaryFile(const std::string& path, bool& isBinary, std::string& message) {
    const CEntryFrame frame(*this, Core(), "Getting file info of " + path + "...");
    CFileProperties properties;
    // The caller gets no cancel flag from this entry; a cancel reaches it only through the status
    // and message that FinishRequest makes of this local one.
    bool cancelled = false;
    const int status = Core().Requests().GetFileProperties(path, properties, cancelled, message);
    // The flag is tested as well as the status, because a cancelled request may still carry status
    // 0. On either, isBinary is left untouched.
    if (status != kStatusSuccess || cancelled) {
        return frame.FinishRequest(status, cancelled, message);
    }
    // The comparison gives 0 for equal texts, so "BINARY" and "binary" both set true, and any
    // other type text sets false.
    isBinary = platform::CompareNoCaseAscii(properties.fileType, "Binary") == 0;
    return frame.Finish(status, message);
}

int CQSTEngine::GetWebProjects(std::string& message) {
    // The frame is opened here and not in ReadWebProjects, so that an entry already inside its own
    // frame can use that helper without opening a second one.
    const CEntryFrame frame(*this, Core());
    return ReadWebProjects(message);
}

int CQSTEngine::ReadWebProjects(std::string& message) {
    std::vector<std::string> projects;
    std::vector<std::string> folders;
    // The deployment folders arrive with the same request but are dropped here; only the projects
    // matter for the cache marks.
    const int status = FetchWebProjects(projects, folders, message);
    if (status == kStatusSuccess) {
        // Reached only on success, so a failed or cancelled request leaves the earlier marks in
        // place.
        m_cache.MarkProjects(projects);
    }
    return status;
}

int CQSTEngine::FetchWebProjects(std::vector<std::string>& projects,
                                 std::vector<std::string>& folders, std::string& message) {
    bool cancelled = false;
    int status = Core().Requests().GetWebProjects(projects, folders, cancelled, message);
    // Done before the test so that a cancel also takes the failure path: it shows the line below
    // and gives the callers a status that keeps them from using the lists.
    status = CanceledOr(status, cancelled, message);
    if (status != kStatusSuccess) {
        ReportStatus({}, "Getting web projects ... : " + message, kLineFailure);
    }
    return status;
}

int CQSTEngine::ListWebProjects(std::vector<std::string>& projects,
                                std::vector<std::string>& folders, std::string& message) {
    const CEntryFrame frame(*this, Core());
    // Fetched into local lists first, so the caller's two lists change only when the whole request
    // succeeded.
    std::vector<std::string> gotProjects;
    std::vector<std::string> gotFolders;
    const int status = FetchWebProjects(gotProjects, gotFolders, message);
    if (status == kStatusSuccess) {
        projects = std::move(gotProjects);
        folders = std::move(gotFolders);
    }
    return status;
}

int CQSTEngine::GetFilesInfo(CServerFileInfoArray& records, EndOfLine endOfLine, bool& cancelled,
                             std::string& message) {
    const CEntryFrame frame(*this, Core());
    // The frame above was given no action line, so the line is shown here, once the frame is
    // already in force.
    ReportStatus({}, "Getting files common info...", kLineInformation);
    const int status = Core().Requests().GetFilesInfo(records, static_cast<int>(endOfLine),
                                                      cancelled, message, false);
    return frame.FinishRequest(status, cancelled, message);
}

}  // namespace qst
