#include "explorer/dialogs/rules/EngineWindows.h"
#include "explorer/shell/rules/ExplorerController.h"
#include "explorer/shell/rules/SearchRules.h"

namespace qst {

ISearchWindowHost& CExplorerController::WindowsHost() {
    if (!m_windowsHost) {
        m_windowsHost = std::make_shared<CExplorerWindowsHost>(*this);
    }
    return *m_windowsHost;
}

void CExplorerController::SetEngineWindows(std::shared_ptr<IExplorerEngineWindows> windows) {
    m_engineWindows = std::move(windows);
    m_engine->SetEngineWindows(m_engineWindows.get());
}

}  // namespace qst
