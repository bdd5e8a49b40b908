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
    policy.get.statusRequestFailureEndsProgress = false;
    policy.get.getVersionSeparateAnswerPairs = true;

    // Check out, check in, undo.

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
    policy.get.statusRequestFailureEndsProgress = true;
    policy.get.getVersionSeparateAnswerPairs = false;

    // Check out, check in, undo.

    // Items.

    // Tools.

    return policy;
}

}  // namespace qst
