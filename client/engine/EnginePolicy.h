#pragma once

// The rules in which the explorer's engine and the plug-in clients' engine differ while
// doing the same work. The shared work reads them from here, so each difference is one
// named field with both values side by side rather than a branch inside either engine.

#include "client/engine/OperationTypes.h"

namespace qst {

// The rules of the gets: get latest, one file at a version or label, a project as of a
// date, a version or a label.
struct CGetPolicy {
    // A get latest whose check-out state request (68) fails or is cancelled ends the
    // progress (the bar full, the whole range back, the end of the progress signalled) as
    // its other failed requests do. plug-in false (the bar stays where it was); explorer
    // true.
    bool statusRequestFailureEndsProgress = false;
    // A get of a project at a date, a version or a label remembers two answers to the
    // writable-copy question, one for the files the user has checked out and one for the
    // other writable copies; otherwise one answer (with its apply-to-all) serves both.
    // plug-in true; explorer false.
    bool getVersionSeparateAnswerPairs = true;
};

// The rules of check out, check in and undo check out.
struct CCheckOutPolicy {};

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
