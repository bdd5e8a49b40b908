// The plug-in clients' choice of the external diff and merge tool (see ToolSettings.h).

#include "plugin/common/ToolSettings.h"

#include <sys/stat.h>

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "plugin/common/PluginChecks.h"

namespace qst {
namespace {

// Decides which program compares and merges files, and builds the argument template that goes with
// it. The three builders call GetExternalDiffToolPath only for its isOwnTool flag: 1 selects a
// fixed Seamwright template, 0 the user's own arguments or an empty string. The templates hold
// placeholders, not real file names, and nothing is kept between calls.
constexpr char kWhiteSpace[] = " \t\r\n";

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// A setting of only slashes, such as "/", becomes empty and so counts as not configured.
std::string StripTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Anything that is not a directory passes, with symbolic links followed; execute permission is not
// checked.
bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The leading blank lets callers append arguments without adding separators.
std::string Quoted(const char* placeholder) {
    return std::string(" \"") + placeholder + "\"";
}

// trailingBlank matters only when the show-identical switch is on; otherwise the text ends without
// a blank either way.
std::string OptionSwitches(const CClientSettings& settings, bool trailingBlank) {
    std::string text;
    if (settings.GetIgnoreEOL() != 0) {
        text += " -IgnoreEOL";
    }
    if (settings.GetIgnoreCase() != 0) {
        text += " -IgnoreCase";
    }
    if (settings.GetShowIdenticalFiles() != 0) {
        text += trailingBlank ? " -ShowIdenticalFiles " : " -ShowIdenticalFiles";
    }
    return text;
}

std::string LabelSwitches() {
    return " -LeftLabel" + Quoted(kPlaceholderFirstLabel) + " -RightLabel" +
           Quoted(kPlaceholderSecondLabel);
}

}  // namespace

std::string FindMergeTool() {
    return FindExplorerInstallFile(kSeamwrightProgramName);
}

std::string GetExternalDiffToolPath(std::string& path, int* isOwnTool) {
    if (isOwnTool != nullptr) {
        *isOwnTool = 0;
    }
    // Blanks go first, since a slash followed by a blank would not be at the end: "/opt/tool/ "
    // becomes "/opt/tool".
    path = StripTrailingSlashes(Trim(CClientSettings::Loaded().GetCompareTool()));
    if (path.empty()) {
        if (isOwnTool != nullptr) {
            *isOwnTool = 1;
        }
        // The flag is already 1 here even if nothing is found, so a fixed template does not prove
        // there is a program to run; check the path for empty.
        path = FindMergeTool();
        return path;
    }
    // A configured path that does not exist is still returned, but with the flag at 0.
    if (isOwnTool != nullptr && IsExistingFile(path) && NamesSeamwright(path)) {
        *isOwnTool = 1;
    }
    return path;
}

std::string BuildDiffToolArguments() {
    std::string path;
    int isOwnTool = 0;
    GetExternalDiffToolPath(path, &isOwnTool);
    const CClientSettings settings = CClientSettings::Loaded();
    if (isOwnTool == 0) {
        return settings.GetDiffFileArguments();
    }
    return "-Diff" + Quoted(kPlaceholderFirstFile) + Quoted(kPlaceholderSecondFile) +
           LabelSwitches() + OptionSwitches(settings, false);
}

std::string BuildCompareWithResultToolArguments() {
    std::string path;
    int isOwnTool = 0;
    GetExternalDiffToolPath(path, &isOwnTool);
    if (isOwnTool == 0) {
        return {};
    }
    // The first placeholder is quoted by hand because Quoted would start the template with a
    // blank.
    return std::string("\"") + kPlaceholderFirstFile + "\"" + Quoted(kPlaceholderSecondFile) +
           Quoted(kPlaceholderResultFile) + LabelSwitches() +
           OptionSwitches(CClientSettings::Loaded(), true);
}

std::string BuildMergeToolArguments() {
    std::string path;
    int isOwnTool = 0;
    GetExternalDiffToolPath(path, &isOwnTool);
    const CClientSettings settings = CClientSettings::Loaded();
    if (isOwnTool == 0) {
        return settings.GetMergeThreeFileArguments();
    }
    return "-Merge" + Quoted(kPlaceholderBaseFile) + Quoted(kPlaceholderTheirsFile) +
           Quoted(kPlaceholderYoursFile) + Quoted(kPlaceholderResultFile) + LabelSwitches() +
           OptionSwitches(settings, true);
}

}  // namespace qst
