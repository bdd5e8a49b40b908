#include "plugin/scc/ProjectDialogs.h"

#include "client/foundation/ProjectTreeCache.h"

namespace qst {

CProjectTreeBrowser::CProjectTreeBrowser(CQSTSccEngine& engine) : m_engine(engine) {}

CProjectTreeCache& CProjectTreeBrowser::Cache() {
    return m_engine.GetProjectTreeCache();
}

bool CProjectTreeBrowser::NeedsFetch(const std::string& path) const {
    return m_engine.GetProjectTreeCache().IsProjectTreeLoaded(path) == 0;
}

bool CProjectTreeBrowser::LoadLevel(const std::string& path, bool forced,
                                    const std::function<void(const std::string&)>& refill) {
    if (!forced && !NeedsFetch(path)) {
        return false;
    }
    bool cancelled = false;
    std::string message;
    m_engine.SetParentWindow(m_window);
    if (m_engine.RunRefreshProjectTree(path, RefreshMode::twoLevels, cancelled, message) !=
        kStatusSuccess) {
        return false;
    }
    Cache().SetProjectTreeLoaded(path);
    if (refill) {
        refill(path);
    }
    return true;
}

}  // namespace qst
