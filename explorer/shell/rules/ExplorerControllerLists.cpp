// The controller's part of the engine's windows.

#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/shell/rules/ExplorerController.h"

namespace qst {

void CExplorerController::SetEngineWindows(std::shared_ptr<IExplorerEngineWindows> windows) {
    m_engineWindows = std::move(windows);
    m_engine->SetEngineWindows(m_engineWindows.get());
}

}  // namespace qst
