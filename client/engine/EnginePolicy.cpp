// The two engines' values of the rules in which they differ.

#include "client/engine/EnginePolicy.h"

#include "client/engine/EngineCore.h"
#include "client/foundation/StatusCodes.h"

namespace qst {

CEnginePolicy PluginEnginePolicy() {
    CEnginePolicy policy;
    policy.fetchedBeforeRequestModes = (1U << kRefreshFull) | (1U << kRefreshProjectAndFiles);
    policy.zeroVersionKeepsCached = false;
    policy.adoptServerSpelling = false;
    policy.folderOnlyForOwnCheckOut = false;
    policy.cacheWriteFailureStatus = kStatusSuccess;
    policy.subItemsNeedCachedProject = false;
    return policy;
}

CEnginePolicy ExplorerEnginePolicy() {
    CEnginePolicy policy;
    policy.fetchedBeforeRequestModes =
        (1U << kRefreshTwoLevels) | (1U << kRefreshFull) | (1U << kRefreshProjectAndFiles);
    policy.zeroVersionKeepsCached = true;
    policy.adoptServerSpelling = true;
    policy.folderOnlyForOwnCheckOut = true;
    policy.cacheWriteFailureStatus = kStatusCacheWriteFailed;
    policy.subItemsNeedCachedProject = true;
    return policy;
}

}  // namespace qst
