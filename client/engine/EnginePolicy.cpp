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
    policy.writesSccBindings = false;
    // Gets.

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

    // Tools.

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
    policy.writesSccBindings = true;
    // Gets.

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

    // Tools.

    return policy;
}

}  // namespace qst
