#pragma once

// Help in the explorer goes through its main window: a dialog's Help button, the Help
// button of a message box and a help link all ask the main window for help with a number
// that names where the user is (a dialog's resource number or a message's context help
// number) and, for a few dialogs, a variant. The main window maps the pair to a topic of
// the help file and opens the file there; this is the mapping, and the rules of the small
// layer that opens it.
//
// The help book is a wxHTML help book ("QSTVHelp.htb", a zip of HTML pages with its
// project, contents and index files) beside the program; its project file's [MAP] section
// gives the topic numbers. Without the book the user is told which topic was asked for
// and where the book was looked for, instead of nothing happening.

#include <string>

namespace qst {

// The help request's message number, as the senders and the main window know it.
inline constexpr int kHelpRequestMessage = 1124;
// The help book's file name beside the program.
inline constexpr char kHelpFileName[] = "QSTVHelp.htb";
// The context help number of the message box shown when the server refuses a login with
// status 16000.
inline constexpr int kLoginRefusedHelpId = 60000;

// The topic for a dialog or message number and its variant. A number the table does not
// list maps to itself, and so does a listed number with a variant that its row does not
// list.
int GetHelpTopicForDialog(int number, int variant);

// The help book beside the program in programFolder.
std::string HelpFilePath(const std::string& programFolder);

// What the user is told when the help book is not installed: the topic asked for and
// the path where the book was looked for.
std::string HelpMissingMessage(const std::string& helpFile, int topic);

}  // namespace qst
