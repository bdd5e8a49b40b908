#pragma once

// The main window's login commands (Connect to Server, Change Password, Import Blowfish User
// Key) over the rules of rules/LoginCommands.h: the dialogs and boxes they show.

#include <functional>
#include <map>

#include "explorer/shell/rules/LoginCommands.h"

class wxWindow;

namespace qst {

// The three commands' handlers put into the frame's table; parent owns their dialogs.
void InstallLoginCommands(std::map<int, std::function<void()>>& handlers, wxWindow& parent,
                          CExplorerController& controller, ILoginFrame& frame);

}  // namespace qst
