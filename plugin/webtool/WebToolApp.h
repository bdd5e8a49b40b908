#pragma once

// The plug-in's start and end: the handler (which loads the site list and patches the
// host's menus) and the engine are made when the library starts and deleted when it ends,
// which saves the site list once more.
//
// The engine's status texts reach the status window on the host's thread: the running
// operation's dialog hands each text over there (QueuedProgressView.h and the windowed
// view alike), so no hidden message window is needed between the worker and the handler.

#include <memory>
#include <string>

#include "plugin/common/Clocks.h"
#include "plugin/webtool/ScsHandler.h"
#include "plugin/webtool/WebToolEngine.h"

namespace qst {

inline constexpr char kTextInitFailed[] = "Failed to initialize dll.";

class CQSTMXSCCApp {
public:
    CQSTMXSCCApp() = default;
    ~CQSTMXSCCApp() { ExitInstance(); }
    CQSTMXSCCApp(const CQSTMXSCCApp&) = delete;
    CQSTMXSCCApp& operator=(const CQSTMXSCCApp&) = delete;

    // False (after the message box) when the handler or the engine cannot be made.
    // programPath: the host's program file (empty: this process's); clock: the item
    // cache's (null: the system's; it must outlive the application).
    bool InitInstance(const std::string& programPath = {}, const ITickClock* clock = nullptr);
    // Deletes the engine, then the handler (which saves the site list).
    int ExitInstance();

    CSCSHandler* GetHandler() const { return m_handler.get(); }
    CQSTIDEShowLevel* GetEngine() const { return m_engine.get(); }

private:
    std::unique_ptr<CSCSHandler> m_handler;
    std::unique_ptr<CQSTIDEShowLevel> m_engine;
};

}  // namespace qst
