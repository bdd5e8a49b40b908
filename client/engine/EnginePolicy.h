#pragma once

// The rules in which the explorer's engine and the plug-in clients' engine differ while
// doing the same work. The shared work reads them from here, so each difference is one
// named field with both values side by side rather than a branch inside either engine.

#include "client/engine/OperationTypes.h"

namespace qst {

// The rules of the gets: get latest, one file at a version or label, a project as of a
// date, a version or a label.
struct CGetPolicy {};

// The rules of check out, check in and undo check out.
struct CCheckOutPolicy {
    // Check out of a file the user already has checked out at this location fails with
    // 30020; whether its local copy is also made writable or left alone. Plug-in true;
    // explorer false.
    bool alreadyCheckedOutHereMakesWritable = true;
    // Cancel at the question whether to go on with a file checked out elsewhere (check
    // out) or to another project (check in): the run ends with 30016 before anything is
    // sent (false), or this file and, without asking again, every later such file are
    // skipped and the run goes on with the others (true). Plug-in false; explorer true.
    bool continueCancelSkipsSuchFiles = false;
    // Check in of an unchanged file answered with neither yes, no nor cancel: the run ends
    // with 30016 "Canceled" before anything is sent (true), or the file is left out and the
    // run goes on (false). Plug-in true; explorer false.
    bool unchangedPromptUnexpectedAnswerEndsRun = true;
    // The base and latest copies fetched for a check-in merge take the caller's end-of-line
    // and file-time modes (true), or always Windows line ends and the current time (false).
    // Plug-in true; explorer false.
    bool checkInMergeCopiesUseCallerModes = true;
    // Check in with keep-checked-out: the local copy of a checked-in file is made writable
    // (true) or left as it is (false). Plug-in false; explorer true.
    bool keepCheckedOutMakesWritable = false;
    // Check in with keep-checked-out: the cache records the session's computer and the local
    // folder as the file's check-out location when the server has the extension (true), or
    // only the check-out state (false). Plug-in false; explorer true.
    bool keepCheckedOutRecordsCheckOutFolder = false;
    // A cancel raised during the status request (68) of a check-in ends the run with 30016
    // (true), or only a failed status does (false). Plug-in true; explorer false.
    bool checkInStatusRequestHonoursCancel = true;
    // The local copies an undo check-out fetches again get their time by the caller's
    // file-time mode (true), or always the current time (false). Plug-in true; explorer
    // false.
    bool undoFetchUsesFileTimeMode = true;
    // A failed file-information request of an undo check-out also ends the progress (the
    // explorer's window closes its bar, true), or only sets it to 100 (false). Plug-in
    // false; explorer true.
    bool undoInfoFailureEndsProgress = false;
    // The undo check-out's question about a file checked out to another location passes
    // the check-out's question kind, so a front end shows that question's help (true), or
    // the undo's kind, as the checked-out-by-others question does (false). Plug-in false;
    // explorer true.
    bool undoLocationQuestionSetsHelpTopic = false;
};

// The rules of the operations on items: add, create, delete, rename, recover, branch,
// label, move, pin, unpin and share.
struct CItemPolicy {};

// The rules of the merge-tool start and the differences.
struct CToolPolicy {};

struct CEnginePolicy {
    // Bit n set: a refresh in mode n marks the project's sub-projects as fetched before the
    // request goes out (the mark stays when the request then fails). The plug-in marks in
    // the full and project-and-files modes; the explorer also in the two-levels mode.
    unsigned fetchedBeforeRequestModes = 0;
    // A reply version of 0 means "no version given" and leaves the cached server version
    // (explorer); the plug-in stores it as it comes.
    bool zeroVersionKeepsCached = false;
    // A cached project or item whose name differs from the server's only in letter case
    // takes the server's spelling (explorer); the plug-in keeps the cached spelling.
    bool adoptServerSpelling = false;
    // The explorer keeps a check-out folder only while the logged-in user is the one who
    // holds the check-out; the plug-in keeps it for every checked-out code.
    bool folderOnlyForOwnCheckOut = false;
    // The status a failed write of the cache file gives the operation. The failure is shown
    // as a failure line either way; the plug-in goes on (0), the explorer stops (30026).
    int cacheWriteFailureStatus = 0;
    // Loading a project's sub-items for a selection needs the project in the engine's own
    // cache (explorer, 30002 before any request); the plug-in asks the server regardless.
    bool subItemsNeedCachedProject = false;
    // The IDE project files an operation fetches, checks out or adds are entered into their
    // folder's "MSSCCPRJ.SCC" (CSccBindingWriter), bound to the login (explorer); the
    // plug-in clients leave the bindings to their host IDE.
    bool writesSccBindings = false;

    CGetPolicy get;
    CCheckOutPolicy checkOut;
    CItemPolicy items;
    CToolPolicy tools;

    bool MarksFetchedBeforeRequest(RefreshMode mode) const {
        return (fetchedBeforeRequestModes & ModeBit(mode)) != 0;
    }
    static unsigned ModeBit(RefreshMode mode) { return 1U << static_cast<unsigned>(mode); }
};

CEnginePolicy PluginEnginePolicy();
CEnginePolicy ExplorerEnginePolicy();

}  // namespace qst
