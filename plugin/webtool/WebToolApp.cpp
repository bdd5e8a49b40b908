/*
 * Builds the handler and the engine as a pair, links them by a plain pointer and copies the
 * configured server time zone offset into the engine. Shutdown undoes the link before either
 * object goes.
 */
#include "plugin/webtool/WebToolApp.h"

#include <new>

#include "client/foundation/ClientSettings.h"
#include "plugin/webtool/WebToolUi.h"

namespace qst {

bool CQSTMXSCCApp::InitInstance(const std::string& programPath, const ITickClock* clock) {
    try {
        m_handler = std::make_unique<CSCSHandler>(programPath);
        m_engine = std::make_unique<CQSTIDEShowLevel>(clock);
    } catch (...) {
        m_engine.reset();
        WebToolUi().ShowMessageBox(kTextInitFailed, MessageBoxIcon::error, MessageBoxButtons::ok);
        return false;
    }
    m_handler->SetEngine(m_engine.get());
    CClientSettings settings;
    std::string message;
    // Settings that cannot be read leave the engine's offset as it is.
    if (settings.LoadFromRegistry(message) != 0) {
        m_engine->SetTimeZoneOffset(settings.GetServerTimeZoneOffset());
    }
    return true;
}

// The handler's pointer is cleared first, so that its destructor cannot reach a deleted engine. A
// second call, as from the destructor, finds both null.
int CQSTMXSCCApp::ExitInstance() {
    if (m_handler != nullptr) {
        m_handler->SetEngine(nullptr);
    }
    m_engine.reset();
    m_handler.reset();
    return 0;
}

}  // namespace qst
