// The explorer's and the plug-in clients' values of the rules in which they differ.

#include "client/engine/EnginePolicy.h"

#include "client/foundation/StatusCodes.h"

namespace qst {
namespace {

// The explorer shows each file's outcome on one line after its action, and names its
// summaries after the operation.
CStatusTexts ExplorerStatusTexts() {
    // The text starts with a space, so "Getting {path}" plus this gives "Getting {path} ... : A
    // folder with the name {local} already exists". The check-out line has no space before its
    // dots and is therefore written out in full.
    constexpr char kFolderInTheWay[] = " ... : A folder with the name {local} already exists";
    // A new CStatusTexts already holds the plug-in's wording, and the assignments below replace
    // every field of it. A field added to the struct later shows the plug-in's wording in the
    // explorer until it is assigned here too.
    CStatusTexts texts;
    texts.getLatestEmpty = "Getting latest files... : {message}";
    // A summary has no "{message}": the step's text is appended directly, so the trailing ": "
    // must stay. A step text of "Canceled" reads "Getting latest files... : Canceled".
    texts.getLatestSummary = "Getting latest files... : ";
    // One operand has to be a std::string, because + cannot join a literal to a char array.
    texts.getFolderInTheWay = std::string("Getting {path}") + kFolderInTheWay;
    texts.getItemRefused = "Getting {path} ... : {message}";
    texts.getFileTooLong = "Getting file {path}... : {message}";
    texts.getFileFolderInTheWay = std::string("Getting {path}") + kFolderInTheWay;
    texts.getFileItemRefused = "Getting {path}... : {message}";
    texts.checkOutEmpty = "Checking out files... : {message}";
    texts.checkOutSummary = "Check out files... : ";
    texts.checkOutRefused = "Checking out {path}... : {message}";
    texts.checkOutFolderInTheWay =
        "Checking out {path}... : A folder with the name {local} already exists";
    texts.checkOutItemRefused = "Checking out {path}... : {message}";
    texts.checkOutFolderFailed = "Checking out {path} ... : {message}";
    // This line keeps the "|" form: "Checking in files..." shows as an information line, and the
    // message follows it with the step's kind.
    texts.checkInEmpty = "Checking in files...|{message}";
    texts.checkInSummary = "Check in Files ... : ";
    texts.checkInFileFailed = "Checking in {path} ... : {message}";
    texts.checkInFolderInTheWay = std::string("Checking in {path}") + kFolderInTheWay;
    // The reason is fixed text here. With no "{message}" in the pattern, the step's own text has
    // no place in the line.
    texts.checkInNotCheckedOut =
        "Checking in {path} ...|You do not have file {path} currently checked out";
    texts.checkInUndoSummary = "Undoing check out Files ... : ";
    texts.checkInUndoItem = "Undoing check out {path} ... : {message}";
    texts.deleteFilesEmpty = "Deleting files... : {message}";
    // Unlike the get, check-out and check-in summaries, this one is a pattern, so the text goes
    // where "{message}" stands and not at the end by appending.
    texts.deleteFilesSummary = "Deleting files... : {message}";
    // The old name appears as its full path: renaming $/A/Old to New reads "Renaming project
    // $/A/Old to New...".
    texts.renameProjectAction = "Renaming project {path} to {new}...";
    texts.pinLine = "Pining {path}...|{message}";
    texts.unpinAction = "Unpining {path}...";
    texts.unpinFailedAction = "Unpinning {path}...";
    texts.shareFileAction = "Sharing {path}...";
    texts.shareFileNotFound = "Sharing  {path}...|File {path} not found";
    texts.addFileMissing = "Adding {local}... : {local} file not found";
    texts.addFolderInTheWay =
        "Adding {local}... : A folder with the name {local} already exists. The file can not be "
        "added";
    texts.addNameTaken =
        "Adding {local}... : A file with the name {path} already exists. The file can not be "
        "added";
    texts.addTypeExcluded = "Adding {local}... :  The file type has been excluded in server";
    texts.addPurgeSummary = "Purging files... : {message}";
    texts.addPurgeItem = "Purging {path}... : {message}";
    texts.addRecoverSummary = "Recovering files... : {message}";
    texts.addRecoverItem = "Recovering {path}... : {message}";
    texts.differenceNoTempFolder = "Temp directory is not available";
    texts.labelLine = "Labeling {path}...|{message}";
    texts.refreshFullAction = "Getting sub items info of {path}...";
    return texts;
}

}  // namespace

// Each field is set even where it equals the struct's default, so this list can be compared line
// by line with the explorer's. The defaults alone are not the plug-in's policy:
// fetchedBeforeRequestModes would be 0 and comparisonOwnsItsCopies false. A new field needs a
// value in both functions.
CEnginePolicy PluginEnginePolicy() {
    CEnginePolicy policy;
    // Modes combine as bits, 1 shifted left by the mode's number, so a mode numbered 3 would add
    // 8. MarksFetchedBeforeRequest tests the same bit, and a mode number must stay below the bit
    // width of unsigned.
    policy.fetchedBeforeRequestModes = CEnginePolicy::ModeBit(RefreshMode::full) |
                                       CEnginePolicy::ModeBit(RefreshMode::projectAndFiles);
    policy.zeroVersionKeepsCached = false;
    policy.adoptServerSpelling = false;
    policy.folderOnlyForOwnCheckOut = false;
    policy.cacheWriteFailureStatus = kStatusSuccess;
    policy.subItemsNeedCachedProject = false;
    policy.mergesCancelledRefreshReply = false;
    policy.writesSccBindings = false;
    // Entries.
    policy.entries.databaseAliasLines = true;
    policy.entries.historyInEntryFrame = true;
    policy.entries.refreshCachesProject = true;
    policy.entries.refreshReadsWebProjects = false;
    // Gets.
    policy.get.statusRequestFailureEndsProgress = false;
    // With two remembered answers, an apply-to-all given for a checked-out file does not decide
    // for other writable copies.
    policy.get.getVersionSeparateAnswerPairs = true;
    policy.get.questionCancelShowsLine = false;
    policy.get.keepsWrittenCopies = false;

    // Check out, check in, undo.
    policy.checkOut.alreadyCheckedOutHereMakesWritable = true;
    policy.checkOut.continueCancelSkipsSuchFiles = false;
    policy.checkOut.undoContinueCancelEndsAsCanceled = false;
    policy.checkOut.unchangedPromptUnexpectedAnswerEndsRun = true;
    policy.checkOut.checkInMergeCopiesUseCallerModes = true;
    policy.checkOut.keepCheckedOutMakesWritable = false;
    policy.checkOut.keepCheckedOutRecordsCheckOutFolder = false;
    policy.checkOut.checkInStatusRequestHonoursCancel = true;
    policy.checkOut.undoFetchUsesFileTimeMode = true;
    policy.checkOut.undoInfoFailureEndsProgress = false;
    policy.checkOut.undoLocationQuestionSetsHelpTopic = false;

    // Items.
    policy.items.requiresCachedItems = false;
    policy.items.refusesCachedNames = false;
    policy.items.renameRefusesRoot = false;
    policy.items.branchUpdatesCache = false;
    policy.items.unpinStopsOnCancelFlag = true;
    policy.items.shareProjectRefusesDescendant = true;
    policy.items.addCacheDateSource = CItemPolicy::AddedFileDate::serverCheckIn;
    policy.items.addRemembersTimeOutsideWorkingFolder = false;
    policy.items.recoverEnsuresProject = true;
    policy.items.validateProjectNames = false;
    policy.items.createAddsMissingParents = true;
    policy.items.recoverUpdatesCache = false;

    // Tools.
    policy.tools.localDifferenceNeedsTempFolder = false;
    // This differs from the default of false, so dropping the line would silently change where the
    // plug-in's comparison copies live.
    policy.tools.comparisonOwnsItsCopies = true;

    // The plug-in's lines are the table's defaults.
    policy.texts = CStatusTexts();
    return policy;
}

CEnginePolicy ExplorerEnginePolicy() {
    CEnginePolicy policy;
    policy.fetchedBeforeRequestModes = CEnginePolicy::ModeBit(RefreshMode::twoLevels) |
                                       CEnginePolicy::ModeBit(RefreshMode::full) |
                                       CEnginePolicy::ModeBit(RefreshMode::projectAndFiles);
    // With version 7 cached and a reply of 0, the explorer still holds 7 while the plug-in would
    // hold 0.
    policy.zeroVersionKeepsCached = true;
    // A cached "Main.cpp" becomes "main.cpp" when the server spells it that way.
    policy.adoptServerSpelling = true;
    policy.folderOnlyForOwnCheckOut = true;
    // A nonzero status here makes a failed cache write the operation's result, where the plug-in's
    // success value lets it continue.
    policy.cacheWriteFailureStatus = kStatusCacheWriteFailed;
    policy.subItemsNeedCachedProject = true;
    policy.mergesCancelledRefreshReply = true;
    policy.writesSccBindings = true;
    // Entries.
    policy.entries.databaseAliasLines = false;
    policy.entries.historyInEntryFrame = false;
    policy.entries.refreshCachesProject = false;
    policy.entries.refreshReadsWebProjects = true;
    // Gets.
    policy.get.statusRequestFailureEndsProgress = true;
    policy.get.getVersionSeparateAnswerPairs = false;
    policy.get.questionCancelShowsLine = true;
    policy.get.keepsWrittenCopies = true;

    // Check out, check in, undo.
    policy.checkOut.alreadyCheckedOutHereMakesWritable = false;
    // Say A is free and B and C are checked out elsewhere. Cancel at B skips B and C but still
    // sends A, and the run ends with 30016; under the plug-in's value nothing is sent.
    policy.checkOut.continueCancelSkipsSuchFiles = true;
    // Cancel at the third of five files undoes the accepted ones among the first two under either
    // value; only the reported end of the run differs.
    policy.checkOut.undoContinueCancelEndsAsCanceled = true;
    policy.checkOut.unchangedPromptUnexpectedAnswerEndsRun = false;
    policy.checkOut.checkInMergeCopiesUseCallerModes = false;
    policy.checkOut.keepCheckedOutMakesWritable = true;
    policy.checkOut.keepCheckedOutRecordsCheckOutFolder = true;
    policy.checkOut.checkInStatusRequestHonoursCancel = false;
    policy.checkOut.undoFetchUsesFileTimeMode = false;
    policy.checkOut.undoInfoFailureEndsProgress = true;
    policy.checkOut.undoLocationQuestionSetsHelpTopic = true;

    // Items.
    policy.items.requiresCachedItems = true;
    policy.items.refusesCachedNames = true;
    policy.items.renameRefusesRoot = true;
    policy.items.branchUpdatesCache = true;
    policy.items.unpinStopsOnCancelFlag = false;
    policy.items.shareProjectRefusesDescendant = false;
    // The cached date and the remembered file time both come from the local file in the explorer,
    // so consider this together with the next field.
    policy.items.addCacheDateSource = CItemPolicy::AddedFileDate::localFileTime;
    policy.items.addRemembersTimeOutsideWorkingFolder = true;
    policy.items.recoverEnsuresProject = false;
    policy.items.validateProjectNames = true;
    policy.items.createAddsMissingParents = false;
    policy.items.recoverUpdatesCache = true;

    // Tools.
    policy.tools.localDifferenceNeedsTempFolder = true;
    policy.tools.comparisonOwnsItsCopies = false;

    policy.texts = ExplorerStatusTexts();
    return policy;
}

}  // namespace qst
