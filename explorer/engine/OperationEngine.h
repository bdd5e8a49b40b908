#pragma once

// The engine as the explorer binds it: its policy, its progress window and question
// dialogs as the engine's front end, and the few things only the explorer shows around the
// engine's entries (the offer to delete deleted files' local copies, a binary comparison's
// outcome in a message box, the File Difference dialog). The main frame owns one for its
// whole life; its windows read the cache. Every other entry is the engine's
// (client/engine/Engine.h).
//
// The engine never touches a window. It reports through a progress window, an
// IOperationSink that the front end implements: progress positions of the whole bar
// (0..100), the begin and end of an operation's progress, and status lines (kind 1 an
// information or success line, 0 a failure line; a line without text is not shown); the
// engine maps a step's percent into its sub-range itself, so the window's own SetSubRange
// and ReportStepProgress are never called. It asks its questions through the explorer's
// question dialogs (IQuestionDialogs), one dialog per question, each answer forgotten once
// given (remembering it for the rest of an operation is the operation's business):
//
// | question of the shared work | dialog |
// |---|---|
// | leave or replace a writable file, merge offered | three-way merge (328) |
// | leave or replace a writable file, no merge | writable file (162) |
// | check in or undo an unchanged file | yes/no/all (164) |
// | undo the check-out of a changed file | the compact yes/no/all (239) |
// | recover or purge a deleted copy | recover or purge (316) |
// | go on with a file checked out elsewhere | yes/no/all with the question's help topic (330) |
//
// Without question dialogs every question is answered Cancel. Entries run on the thread
// that calls them; a front end with windows runs them on a worker and carries each report
// and question to its own thread. The merge tool of a get or check-in is the one the
// settings name when it starts. The diff and merge tool the explorer starts, with its
// argument lists, is ExplorerTools.h.

#include <memory>
#include <string>

#include "client/engine/Engine.h"
#include "client/engine/EngineInterfaces.h"
#include "client/engine/ProjectUnits.h"
#include "client/foundation/ByFieldName.h"
#include "client/records/ServerFileRecords.h"
#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/dialogs/rules/QuestionDialogs.h"
#include "explorer/engine/EngineLink.h"
#include "platform/OleDateTime.h"

namespace qst {

// A delete of files as the explorer runs it: the unit's options, and whether each deleted
// file's copy in its project's working folder is offered for deletion (a Yes/No box each,
// through the engine's windows). The offer is the explorer's own: the unit never reaches a
// window, and the other clients leave local copies alone.
struct CExplorerDeleteOptions {
    [[no_unique_address]] NotByPosition<CExplorerDeleteOptions> notByPosition{};
    CDeleteItemsOptions items;
    bool offerLocalCopies = false;
};

// A local file (empty or missing: none) against the latest version of a server file.
struct CLocalAgainstServer {
    [[no_unique_address]] NotByPosition<CLocalAgainstServer> notByPosition{};
    std::string localFile;
    std::string serverPath;
};

class CQSTOperationEngine : public CQSTEngine {
public:
    // No progress window, no connection, no login, a cache holding only "$/", no temporary
    // folder yet. The questions go to questions.
    explicit CQSTOperationEngine(IQuestionDialogs* questions = nullptr);
    ~CQSTOperationEngine() override;

    // ---- The progress window, the questions and the windows -------------------------------

    // Where progress and status lines go from now on; null sends them nowhere. Nothing is
    // sent by the call itself.
    void SetProgressWindow(IOperationSink* window) { m_progressWindow = window; }
    // The dialogs the questions go to; null answers every question Cancel.
    void SetQuestionDialogs(IQuestionDialogs* questions) { m_questions = questions; }
    // The window interface of the few windows the explorer shows around an entry (null:
    // every offer is answered No, and nothing is shown).
    void SetEngineWindows(IExplorerEngineWindows* windows) { m_windows = windows; }

    // Maps a step's percent into the current sub-range, keeps it as the last progress and
    // shows it. The session's transfer code reports through it too.
    void SetProgress(int percent) override;
    // Shows every line with a text, in order; a line's status word is its kind.
    void ShowStatusMessages(const CRequestResultArray& lines) override;
    // A position of the whole bar, sent as it is; an operation's progress begins or ends.
    void SendProgressPosition(int position);
    void BeginProgress();
    void EndProgress();

    // "Getting", "Checking out", "Checking in", "Undoing Check out" for 0..3; else empty.
    static std::string GetOperationName(int operationType);

    // ---- Cache updates after file operations (in memory, inside the cache cycle) ---------

    // One file's local state after a get, check-out or check-in: the server version, and
    // for a copy in its project's working folder the local version, its entry in the
    // record's map and the remembered time.
    void UpdateCachedFileItem(const CFileResultRecord& record);
    void UpdateCachedFileItems(const CFileResultRecordArray& records);
    bool UpdateCachedItemState(const std::string& itemPath, int checkOutCode,
                               const platform::COleDateTime& date, const std::string& users,
                               int version);
    void SetCachedCheckOutFolder(const std::string& itemPath, const std::string& folder);

    // ---- What the explorer shows around the engine's entries -------------------------------

    using CQSTEngine::DeleteItems;
    // Deletes the cached files among the options' paths. With offerLocalCopies, each deleted
    // file's copy in its project's working folder is offered for deletion (a Yes/No box); a
    // file whose project has no working folder has no local copy to offer.
    [[nodiscard]] COperationResult DeleteItems(const CExplorerDeleteOptions& options);
    // Binary versions, or a version and the options' local file, compared by digest, the
    // outcome told in a message box.
    [[nodiscard]] int ShowBinaryComparison(const CBinaryCompareOptions& options,
                                           std::string& message);
    // The latest server version against a local file (empty or missing: none), by digest
    // for a binary file, else in the tool, with the line ends, file time and tool the
    // settings say. True when the comparison was shown.
    [[nodiscard]] bool CompareWithLatest(const CLocalAgainstServer& files, std::string& message);
    // A server version against its local copy (the check-out folder's, else the working
    // folder's): by digest for a binary file, else through the File Difference dialog.
    [[nodiscard]] bool CompareVersionWithLocalCopy(const std::string& serverPath, int version,
                                                   std::string& message);

protected:
    using CQSTEngine::Core;

private:
    class CLinks;

    IOperationSink* m_progressWindow = nullptr;
    IQuestionDialogs* m_questions = nullptr;
    IExplorerEngineWindows* m_windows = nullptr;
    // The progress sub-range and last position, the window and the questions as the core
    // sees them.
    std::unique_ptr<CLinks> m_links;
};

}  // namespace qst
