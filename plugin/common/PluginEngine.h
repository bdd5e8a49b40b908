#pragma once

// The engine as the clients without an explorer window bind it (the IDE provider, the
// web-tool plug-in and the console client): their policy, and slots a front end fills.
// Progress and status lines go to the slots; the engine's questions are those of
// IEnginePrompts, asked through this object. A front end fills them with a progress runner
// and its dialog, console questions, or a scripted answerer in tests; they are called on
// the thread that runs the operation, and a front end with windows carries the call to its
// own thread and waits for the answer.
//
// Every entry is the engine's (client/engine/Engine.h).

#include <memory>
#include <string>

#include "client/engine/Engine.h"
#include "client/engine/EngineInterfaces.h"
#include "client/records/ServerFileRecords.h"

namespace qst {

class CQSTPluginEngine : public CQSTEngine, public IEnginePrompts {
public:
    // No connection, no user, a cache holding only "$/", no temporary folder yet.
    CQSTPluginEngine();
    ~CQSTPluginEngine() override;

    // ---- Slots -------------------------------------------------------------------------

    // Slot 1: maps the percent of the current step into the sub-range, keeps it as the last
    // progress value and hands it to slot 3. The session's transfer code reports through it
    // too.
    virtual void SetSubRangeProgress(int percent);
    void SetProgress(int percent) final { SetSubRangeProgress(percent); }
    // Slot 2: shows every line in order; a line's status word is its kind (1 information
    // or success, 0 failure). May be called on a transfer thread, one call at a time.
    void ShowStatusMessages(const CRequestResultArray& lines) override = 0;
    // The cache file could not be saved after an operation's own work: a failure line
    // unless a front end tells this step apart.
    virtual void ShowCacheSaveFailure(const std::string& message) {
        ShowStatusMessages({{kLineFailure, message}});
    }
    // Slot 3: shows the bar at that percent (0 to 100).
    virtual void SetProgressPercent(int percent) = 0;
    // The questions are those of IEnginePrompts: each front end implements them and returns
    // when the user has answered, with the Answer (yes, no, merge where offered, or cancel)
    // and whether it holds for every later file of the run. The question text is shown as
    // given; the continue question gets the operation that asks it, from which a front end
    // may pick its help topic. A front end that does not put a question to its user returns
    // Answer::ask, which the units take for no answer (they end the run as cancelled), never
    // for a Cancel the user did not give.

private:
    class CSlotAdapter;

    std::unique_ptr<CSlotAdapter> m_slots;
};

}  // namespace qst
