#include "client/foundation/HelpTopics.h"

#include <algorithm>
#include <iterator>

namespace qst {
namespace {

// A row of the mapping: the variant kAnyVariant maps every variant; the others map only
// their own.
constexpr int kAnyVariant = -1;

struct HelpTopicRow {
    int number;
    int variant;
    int topic;
};

// Ordered by number, then variant, for the binary search below.
constexpr HelpTopicRow kHelpTopics[] = {
    {107, kAnyVariant, 333},    // "General" options page
    {131, kAnyVariant, 354},    // "Get Latest Version"
    {132, kAnyVariant, 355},    // "Check Out"
    {133, kAnyVariant, 356},    // "Check In"
    {134, kAnyVariant, 357},    // "Undo Check Out"
    {135, kAnyVariant, 360},    // "Share"
    {136, kAnyVariant, 3601},   // new name and comment of a shared name that exists
    {137, kAnyVariant, 314},    // "Branch"
    {138, kAnyVariant, 353},    // "Delete"
    {140, kAnyVariant, 368},    // "Project History Options"
    {141, kAnyVariant, 369},    // project history
    {142, kAnyVariant, 32421},  // "History Details"
    {144, kAnyVariant, 368},    // "History Options"
    {145, kAnyVariant, 370},    // file history
    {147, kAnyVariant, 3061},   // comment of added files
    {148, kAnyVariant, 3061},   // "Add Folder"
    {149, kAnyVariant, 334},    // "View" options page
    {150, kAnyVariant, 335},    // "Files" options page
    {151, kAnyVariant, 336},    // "Proxy" options page
    {152, kAnyVariant, 337},    // "External Programs" options page
    {153, kAnyVariant, 338},    // "File Types" options page
    {154, kAnyVariant, 339},    // "Command Dialogs" options page
    {155, kAnyVariant, 372},    // "Rename "
    {156, kAnyVariant, 352},    // "Create Project"
    {157, kAnyVariant, 365},    // "Set Working Folder"
    {158, kAnyVariant, 371},    // "Label"
    {159, kAnyVariant, 358},    // "Move"
    {160, 1, 304},              // "Connect to Server", options folded
    {160, 2, 3041},             // "Connect to Server", options shown
    {161, kAnyVariant, 305},    // "Login"
    {162, kAnyVariant, 3101},   // leave or replace a writable local file
    {164, kAnyVariant, 377},    // Yes, Yes All, No, No All
    {171, kAnyVariant, 373},    // "Change Password"
    {190, kAnyVariant, 351},    // "Add File"
    {195, kAnyVariant, 3381},   // "Add File Group"
    {198, 0, 3231},             // project Properties, first tab
    {198, 1, 3232},
    {199, 0, 3233},  // file Properties, by tab
    {199, 1, 3234},
    {199, 2, 3235},
    {201, kAnyVariant, 362},    // view the server copy, or check out and edit
    {203, kAnyVariant, 363},    // "File Difference"
    {239, kAnyVariant, 3121},   // undo a changed check-out
    {240, kAnyVariant, 359},    // deploy web project
    {310, kAnyVariant, 374},    // "Search for Status"
    {313, kAnyVariant, 375},    // status "Search Result"
    {314, kAnyVariant, 364},    // "Project Difference"
    {316, kAnyVariant, 376},    // recover a deleted file or purge it
    {319, kAnyVariant, 416},    // "Difference" options page
    {321, kAnyVariant, 379},    // "Search for Wildcard"
    {322, kAnyVariant, 380},    // wildcard "Search Result"
    {323, kAnyVariant, 517},    // project difference result
    {330, 0, 518},              // continue with a file checked out: to another project
    {330, 1, 519},              // to another location
    {330, 2, 521},              // by others
    {488, kAnyVariant, 520},    // reconcile
    {1950, kAnyVariant, 3382},  // "Add File Type"
    {kLoginRefusedHelpId, kAnyVariant, 106},
};

}  // namespace

int GetHelpTopicForDialog(int number, int variant) {
    const auto first =
        std::lower_bound(std::begin(kHelpTopics), std::end(kHelpTopics), number,
                         [](const HelpTopicRow& row, int wanted) { return row.number < wanted; });
    for (auto row = first; row != std::end(kHelpTopics) && row->number == number; ++row) {
        if (row->variant == kAnyVariant || row->variant == variant) {
            return row->topic;
        }
    }
    return number;
}

std::string HelpFilePath(const std::string& programFolder) {
    if (programFolder.empty()) {
        return kHelpFileName;
    }
    return programFolder + (programFolder.back() == '/' ? "" : "/") + kHelpFileName;
}

std::string HelpMissingMessage(const std::string& helpFile, int topic) {
    return "Help topic " + std::to_string(topic) +
           " cannot be shown: the help file is not installed (looked for " + helpFile + ").";
}

}  // namespace qst
