/*
 * Turns the add-in's numbered events into marks on the state that IdeCommandState returns. The
 * marks outlive each call: a begin event may ask for a refresh, and the end event resets both
 * cache marks for the next command.
 */
#include "plugin/scc/IdeAddIn.h"

#include "plugin/scc/ProviderCore.h"

namespace qst {

void CIdeAddIn::OnConnection(int hookedCommands) {
    if (hookedCommands > 0) {
        IdeCommandState().SetAddInActive(1);
    }
}

void CIdeAddIn::OnDisconnection() {
    IdeCommandState().SetAddInActive(0);
}

void CIdeAddIn::OnBeforeExecute() {
    CIdeCommandState& state = IdeCommandState();
    state.SetAddInActive(1);
    // A second begin event before the end event must not ask for another emptying once the first
    // was served.
    if (state.IsCacheCleared() == 0) {
        state.SetRefreshPending(1);
    }
}

void CIdeAddIn::OnAfterExecute() {
    CIdeCommandState& state = IdeCommandState();
    state.SetCacheCleared(0);
    state.SetRefreshPending(0);
}

bool CIdeAddIn::Handle(int event, int value) {
    switch (static_cast<IdeAddInEvent>(event)) {
        case IdeAddInEvent::connection:
            OnConnection(value);
            return true;
        case IdeAddInEvent::disconnection:
            OnDisconnection();
            return true;
        case IdeAddInEvent::beforeExecute:
            OnBeforeExecute();
            return true;
        case IdeAddInEvent::afterExecute:
            OnAfterExecute();
            return true;
    }
    return false;
}

}  // namespace qst
