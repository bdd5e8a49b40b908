// The two engines' values of the rules in which they differ.

#include "client/engine/EnginePolicy.h"

#include "client/foundation/StatusCodes.h"

namespace qst {

CEnginePolicy PluginEnginePolicy() {
    CEnginePolicy policy;
    policy.fetchedBeforeRequestModes = CEnginePolicy::ModeBit(RefreshMode::full) |
                                       CEnginePolicy::ModeBit(RefreshMode::projectAndFiles);
    policy.zeroVersionKeepsCached = false;
    policy.adoptServerSpelling = false;
    policy.folderOnlyForOwnCheckOut = false;
    policy.cacheWriteFailureStatus = kStatusSuccess;
    policy.subItemsNeedCachedProject = false;
    policy.mergesCancelledRefreshReply = false;
    policy.writesSccBindings = false;
    // Gets.
    policy.get.statusRequestFailureEndsProgress = false;
    policy.get.getVersionSeparateAnswerPairs = true;

    // Check out, check in, undo.
    policy.checkOut.alreadyCheckedOutHereMakesWritable = true;
    policy.checkOut.continueCancelSkipsSuchFiles = false;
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

    return policy;
}

CEnginePolicy ExplorerEnginePolicy() {
    CEnginePolicy policy;
    policy.fetchedBeforeRequestModes = CEnginePolicy::ModeBit(RefreshMode::twoLevels) |
                                       CEnginePolicy::ModeBit(RefreshMode::full) |
                                       CEnginePolicy::ModeBit(RefreshMode::projectAndFiles);
    policy.zeroVersionKeepsCached = true;
    policy.adoptServerSpelling = true;
    policy.folderOnlyForOwnCheckOut = true;
    policy.cacheWriteFailureStatus = kStatusCacheWriteFailed;
    policy.subItemsNeedCachedProject = true;
    policy.mergesCancelledRefreshReply = true;
    policy.writesSccBindings = true;
    // Gets.
    policy.get.statusRequestFailureEndsProgress = true;
    policy.get.getVersionSeparateAnswerPairs = false;

    // Check out, check in, undo.
    policy.checkOut.alreadyCheckedOutHereMakesWritable = false;
    policy.checkOut.continueCancelSkipsSuchFiles = true;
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
    policy.items.addCacheDateSource = CItemPolicy::AddedFileDate::localFileTime;
    policy.items.addRemembersTimeOutsideWorkingFolder = true;
    policy.items.recoverEnsuresProject = false;
    policy.items.validateProjectNames = true;
    policy.items.createAddsMissingParents = false;
    policy.items.recoverUpdatesCache = true;

    // Tools.
    policy.tools.localDifferenceNeedsTempFolder = true;

    return policy;
}

}  // namespace qst
