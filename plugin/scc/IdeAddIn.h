#pragma once

// What the Visual Studio add-in of the provider tells it about the IDE's commands. On the
// platform it was made for, the add-in is a COM object that the IDE loads; it watches three
// IDE commands and marks when one begins and ends, so that cached file statuses stay while
// no such command runs and are dropped once when one starts (SccQueryInfo). There is no COM
// and no such IDE here: the add-in's event handling is kept, and a test export drives it
// (QSTVSCC_IdeCommandEvent of SccApi.h).

namespace qst {

// The events, as the test export numbers them.
enum class IdeAddInEvent {
    connection = 1,  // value: the number of watched commands the IDE could hook
    disconnection = 2,
    beforeExecute = 3,
    afterExecute = 4,
};

class CIdeAddIn {
public:
    // The add-in counts as active once at least one watched command was hooked.
    static void OnConnection(int hookedCommands);
    static void OnDisconnection();
    // A watched command begins: the next status query empties the status cache, unless it
    // was emptied already during this command.
    static void OnBeforeExecute();
    // It ended: both marks cleared.
    static void OnAfterExecute();
    // Handles one numbered event; false for an unknown number.
    static bool Handle(int event, int value);
};

}  // namespace qst
