#pragma once

// Menu ids of every command of Seamwright's windows. The commands keep their own numbers
// in the rules; a menu id must stay below 0x7fff, so the windows use the toolkit's stock ids
// where one fits and ids of their own otherwise.

namespace qst::difftool {

// The menu id of a command (view, comparison window or main window); 0 for none.
int WxIdOfFrameCommand(int command);
// The command of a menu id; 0 for none.
int FrameCommandOfWxId(int id);

}  // namespace qst::difftool
