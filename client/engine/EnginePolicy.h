#pragma once

// The rules in which the explorer and the plug-in clients differ while doing the same work.
// The engine reads them from here, so each difference is one named field with both values
// side by side rather than a branch for one front end.

#include <string>

#include "client/engine/OperationTypes.h"

namespace qst {

// The status lines whose wording differs between the front ends while the work is the same.
// A summary is the text a failed or cancelled step's message follows on one failure line.
// A line is a pattern for one file: "{path}" stands for the server path, "{local}" for the
// local path and "{message}" for the step's text; a "|" ends an information line shown
// before the rest, which shows with the step's kind. The defaults are the plug-in's.
struct CStatusTexts {
    // Get latest: the line of an empty list, the summary of a failed request, a folder in
    // the place of a file, and a file the information reply refuses.
    std::string getLatestEmpty = "Getting files...: |{message}";
    std::string getLatestSummary = "Getting files ... : ";
    std::string getFolderInTheWay = "Getting {path}...: {message}";
    std::string getItemRefused = "Getting {path} ...: {message}";
    // One file at a version: a local path too long, a folder in the file's place, the file
    // refused by the information reply.
    std::string getFileTooLong = "Getting file {path}...|{message}";
    std::string getFileFolderInTheWay = "Getting {path} ... : {message}";
    std::string getFileItemRefused = "Getting {path} ...: {message}";
    // Check out: the empty list, the summary, a file not on the server or already checked
    // out here, a folder in the file's place, a file the information reply refuses, a
    // folder that cannot be made.
    std::string checkOutEmpty = "Checking out files...: |{message}";
    std::string checkOutSummary = "Checking out files ...: ";
    std::string checkOutRefused = "Checking out file {path}...|{message}";
    std::string checkOutFolderInTheWay = "Checking out {path}...|{message}";
    std::string checkOutItemRefused = "Checking out {path} ...: {message}";
    std::string checkOutFolderFailed = "Checking out {path} file...|{message}";
    // Check in: the empty list, the summary, a file dropped (no local copy, a failed merge),
    // a folder in the file's place, a file not checked out by the user, the summary of the
    // undo of unchanged files and the line of each of them.
    std::string checkInEmpty = "Checking in files...: |{message}";
    std::string checkInSummary = "Checking in files ... : ";
    std::string checkInFileFailed = "Checking in {path} ...|{message}";
    std::string checkInFolderInTheWay = "Checking in {path}...|{message}";
    std::string checkInNotCheckedOut = "Checking in {path} file...|{message}";
    std::string checkInUndoSummary = "Undoing check out files ... : ";
    std::string checkInUndoItem = "Undoing check out {path} ...|{message}";
    // Delete of files: the line of an empty list, and the summary of a failed request.
    std::string deleteFilesEmpty = "{message}";
    std::string deleteFilesSummary = "Deleting files ...:|{message}";
    // Rename of a project: its action line ("{path}" the old path, "{name}" the old name,
    // "{new}" the new name).
    std::string renameProjectAction = "Renaming {name} to {new}...";
    // Pin: the line of the outcome. Unpin: its action line, and the one over a failed
    // unpin request.
    std::string pinLine = "Pinning the file {path} ... : {message}";
    std::string unpinAction = "Unpinning the file {path}...";
    std::string unpinFailedAction = "Unpinning the file {path}...";
    // Share of files: a file's action line, and the lines of a file the cache lacks.
    std::string shareFileAction = "Sharing file {path}...";
    std::string shareFileNotFound = "Sharing file {path}...|File {path} not found";
    // Add: a missing local file, a folder in a file's place, a live server file of the name,
    // a type the server excludes ("{path}" the server path, "{local}" the local one); the
    // summary of a failed purge and each purged deleted copy; the summary of a failed
    // recovery and each recovered copy.
    std::string addFileMissing = "Adding {local}...|{local} not found";
    std::string addFolderInTheWay =
        "Adding {local}...|A directory with the name {local} already exists. The file can not "
        "be added";
    std::string addNameTaken =
        "Adding {local}... : A file with the name {path} already exist. The file can not be "
        "added";
    std::string addTypeExcluded = "Adding {local}... : The file type have been excluded in server";
    std::string addPurgeSummary = "Purging files...|{message}";
    std::string addPurgeItem = "Purging {path}...|{message}";
    std::string addRecoverSummary = "Recovering files...|{message}";
    std::string addRecoverItem = "Recovering {path}...|{message}";
    // A difference that needs the private temporary folder while the engine has none.
    std::string differenceNoTempFolder = "Temp directory is not availabel";
    // Label of one item: its line.
    std::string labelLine = "Labeling {path}...: {message}";
    // The action line of a full refresh ("{path}" the project).
    std::string refreshFullAction = "Updating {path}...";
};

// The rules of the entries around the work: which lines they show and what they do first or
// after.
struct CEntryPolicy {
    // The database list shows its action line and result line (plug-in); the explorer's
    // login dialog shows it silently and only a failure, on one line after "Getting database
    // alias...: ".
    bool databaseAliasLines = true;
    // A history read runs in the entry frame with its action and result lines (plug-in); the
    // explorer's history window reads it as a plain request of the session, lineless.
    bool historyInEntryFrame = true;
    // A refresh of a project the cache does not hold caches it (with its parents) first
    // (plug-in); the explorer refuses it with 30002 "Project not found".
    bool refreshCachesProject = true;
    // A tree, project or full refresh that succeeded reads the web projects again, so the
    // cache marks them (explorer); the plug-in clients show no such mark.
    bool refreshReadsWebProjects = false;
};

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
    // A Cancel at the writable-copy question of get latest or of one file at a version shows
    // the get's summary with "Canceled" as a failure line (explorer true); the plug-in's front
    // ends report the 30016 themselves (false).
    bool questionCancelShowsLine = false;
    // A get latest leaves in the cache what it knew of the copies it put in place (that they
    // are there, with the time it gave them), for the file list's refill right after it
    // (explorer true); the plug-in's hosts show no list, and keep nothing.
    bool keepsWrittenCopies = false;
};

// The rules of check out, check in and undo check out.
struct CCheckOutPolicy {
    // Check out of a file the user already has checked out at this location fails with
    // 30020; whether its local copy is also made writable or left alone. Plug-in true;
    // explorer false.
    bool alreadyCheckedOutHereMakesWritable = true;
    // Cancel at the question whether to go on with a file checked out elsewhere (check
    // out) or to another project (check in): the run ends with 30016 before anything is
    // sent (false), or this file and, without asking again, every later such file are
    // skipped (their records read 30016 "Canceled"), the run goes on with the others, and
    // then ends with 30016 "Canceled" and its failure line all the same (true). Plug-in
    // false; explorer true.
    bool continueCancelSkipsSuchFiles = false;
    // Cancel at an undo check-out's question about a file checked out by others or to
    // another location stops the choice of files: no later file is looked at, and the
    // files accepted before it are undone. The run then reports "Completed" and 0, the
    // user having chosen which files to undo (false), or ends with 30016 "Canceled" and its
    // failure line all the same (true). Plug-in false; explorer true.
    bool undoContinueCancelEndsAsCanceled = false;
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
struct CItemPolicy {
    // The date an added file's cached record shows.
    enum class AddedFileDate {
        serverCheckIn,  // the check-in date the add request returns
        localFileTime,  // the local file's last-write time
    };

    // An operation on an item the cache does not hold is refused before any request with
    // the item's "not found" text and 30002 (30006 for a new project's parent) (explorer): the
    // parent of a new project or of an added folder, a file or project to delete, the project
    // or file renamed, the project moved, the file moved to another project, the file
    // branched, pinned or unpinned, the files shared and their target project (other than
    // "$/"), the project shared (other than "$/"). The plug-in sends the request and lets the
    // server decide.
    bool requiresCachedItems = false;
    // A new name or target the cache already holds is refused before any request, with
    // "... already exists" and 30011 (explorer): a project to create, the new name of a
    // renamed project or file (a rename that changes only letter case is allowed), the new
    // path of a moved project, a namesake of a moved file in its target project (its own
    // project included). The plug-in leaves the refusal to the server.
    bool refusesCachedNames = false;
    // Renaming "$/" is refused with "You can not rename the root project" and 30013
    // (explorer); the plug-in refuses it as a name that is no single path step (30024).
    bool renameRefusesRoot = false;
    // After a branch the explorer asks for the file's server version (67) and stores the
    // branch's date and state code with that version in the cache; a failure of 67 ends the
    // branch with its status. The plug-in sends no 67 and leaves the cache to the next
    // refresh.
    bool branchUpdatesCache = false;
    // A cancel raised while the unpin request ran ends the unpin with 30016 before the
    // version request and the cache update (plug-in); the explorer takes an unpin that
    // returned 0 as done and goes on to 67 and the cache.
    bool unpinStopsOnCancelFlag = true;
    // Sharing a project recursively into itself or one of its descendants, or sharing "$/"
    // recursively, is refused with 30023 before any request (plug-in); the explorer leaves
    // that check to the callers that offer the share.
    bool shareProjectRefusesDescendant = true;
    // The plug-in caches an added file with the server's check-in date; the explorer with
    // the local file's last-write time.
    AddedFileDate addCacheDateSource = AddedFileDate::serverCheckIn;
    // The explorer remembers the local file time of every added file, so a copy added from
    // outside the working folder still reads as unchanged; the plug-in remembers it (with
    // the local version) only for a copy in the project's working folder.
    bool addRemembersTimeOutsideWorkingFolder = false;
    // A file an add recovers, or that recover brings back, enters the cache with its project
    // and the project's missing parents (plug-in); the explorer enters it only into a project
    // the cache already holds.
    bool recoverEnsuresProject = true;
    // Every path of a project creation (also the projects of an added folder) is checked as
    // a project path before any request, the first bad one ending the run with 30024
    // (explorer); the plug-in checks only the single name of a project it is asked to make.
    bool validateProjectNames = false;
    // A created project whose parent the cache lacks is cached with its missing parents
    // (plug-in); the explorer stops there with 30002, the project left out of the cache.
    bool createAddsMissingParents = true;
    // Recovered files and projects enter the cache at once (explorer); the plug-in leaves
    // the cache alone and they appear with the next refresh.
    bool recoverUpdatesCache = false;
};

// The rules of the merge-tool start and the differences.
struct CToolPolicy {
    // A comparison of two local files is refused without the engine's private temporary
    // folder, with 30015 (explorer), although it fetches nothing into it; the plug-in starts
    // it regardless.
    bool localDifferenceNeedsTempFolder = false;
    // The copies of server versions a comparison hands its program go into a folder of the
    // comparison's own beside the engine's, which goes when the program ends (plug-in: its
    // host's next call may start the engine's folder afresh while the program still reads
    // them); the explorer keeps them in its engine's folder, which lives with the explorer.
    bool comparisonOwnsItsCopies = false;
};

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
    // A project-tree reply that arrived whole although the user cancelled meanwhile is still
    // merged into the cache (explorer); the plug-in throws it away. Either way the refresh
    // ends as cancelled.
    bool mergesCancelledRefreshReply = false;
    // The IDE project files an operation fetches, checks out or adds are entered into their
    // folder's "MSSCCPRJ.SCC" (CSccBindingWriter), bound to the login (explorer); the
    // plug-in clients leave the bindings to their host IDE.
    bool writesSccBindings = false;

    CEntryPolicy entries;
    CGetPolicy get;
    CCheckOutPolicy checkOut;
    CItemPolicy items;
    CToolPolicy tools;
    CStatusTexts texts;

    bool MarksFetchedBeforeRequest(RefreshMode mode) const {
        return (fetchedBeforeRequestModes & ModeBit(mode)) != 0;
    }
    static unsigned ModeBit(RefreshMode mode) { return 1U << static_cast<unsigned>(mode); }
};

CEnginePolicy PluginEnginePolicy();
CEnginePolicy ExplorerEnginePolicy();

}  // namespace qst
