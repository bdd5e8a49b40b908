#pragma once

// The main window's login commands (Connect to Server, Change Password, Import Blowfish User
// Key) over the rules of rules/LoginCommands.h: the dialogs and boxes they show.

#include <memory>

#include "explorer/shell/rules/LoginCommands.h"

class wxWindow;

namespace qst {

// The three commands' dialogs and boxes over parent, through host.
std::unique_ptr<ILoginCommandWindows> MakeLoginCommandWindows(wxWindow& parent,
                                                              ILoginDialogsHost& host,
                                                              ILoginFrame& frame);

}  // namespace qst
