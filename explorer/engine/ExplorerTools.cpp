// The explorer's choice of the diff and merge tool and its argument lists (see
// ExplorerTools.h).

#include "explorer/engine/ExplorerTools.h"

#include "client/engine/ToolLaunch.h"
#include "client/foundation/ClientSettings.h"
#include "client/foundation/TextNumbers.h"

namespace qst {
namespace {

// Decides which program is started for a difference or merge and builds its argument text.
// Settings or a caller's path go into ExplorerToolOf, which pairs the program with both templates;
// the template functions write Seamwright's switches or pass the user's text through. The Build
// functions take the same templates one step further and replace the placeholders, giving the
// final argument vector. A quoted placeholder brings its own leading blank, so pieces can be
// joined without separators.
std::string Quoted(const char* placeholder) {
    return std::string(" \"") + placeholder + "\"";
}

// The labels and comparison switches both of Seamwright's forms begin with.
std::string LabelsAndSwitches(bool ignoreEol, bool ignoreCase, bool showIdentical) {
    // The text starts without a blank while every later switch brings one, so a prefix put before
    // it must end in a blank, as the merge modes do. With only ignoreCase set it is the two labels
    // followed by -IgnoreCase.
    std::string text = "-RightLabel" + Quoted(kPlaceholderSecondLabel) + " -LeftLabel" +
                       Quoted(kPlaceholderFirstLabel);
    if (showIdentical) {
        text += " -ShowIdenticalFiles";
    }
    if (ignoreCase) {
        text += " -IgnoreCase";
    }
    if (ignoreEol) {
        text += " -IgnoreEOL";
    }
    return text;
}

}  // namespace

// Trims for itself because the Build functions pass toolPath on as they got it. A path of blanks
// only therefore counts as no tool and gets Seamwright's switches.
bool UsesSeamwrightSwitches(const std::string& compareTool) {
    const std::string tool = TrimBlanks(compareTool);
    return tool.empty() || NamesSeamwright(tool);
}

std::string DiffArgumentTemplate(const std::string& compareTool,
                                 const std::string& argumentTemplate, bool ignoreEol,
                                 bool ignoreCase, bool showIdentical) {
    if (!UsesSeamwrightSwitches(compareTool)) {
        return argumentTemplate;
    }
    return LabelsAndSwitches(ignoreEol, ignoreCase, showIdentical) + " -diff" +
           Quoted(kPlaceholderFirstFile) + Quoted(kPlaceholderSecondFile);
}

std::string MergeArgumentTemplate(const std::string& compareTool,
                                  const std::string& argumentTemplate, bool ignoreEol,
                                  bool ignoreCase, bool showIdentical, MergeMode mergeMode) {
    if (!UsesSeamwrightSwitches(compareTool)) {
        return argumentTemplate;
    }
    // Without a mode switch Seamwright merges by itself and shows its window only for a
    // conflict.
    std::string mode;
    switch (mergeMode) {
        case MergeMode::visual:
            mode = "-VisualMerge ";
            break;
        case MergeMode::manual:
            mode = "-ManualMerge ";
            break;
        case MergeMode::visualOnConflict:
            break;
    }
    // The four files are told apart by position: base, theirs, yours, result. For manual mode with
    // ignoreEol the text runs -ManualMerge, the labels, -IgnoreEOL, -Merge, then these four.
    return mode + LabelsAndSwitches(ignoreEol, ignoreCase, showIdentical) + " -Merge" +
           Quoted(kPlaceholderBaseFile) + Quoted(kPlaceholderTheirsFile) +
           Quoted(kPlaceholderYoursFile) + Quoted(kPlaceholderResultFile);
}

namespace {

// "Use Visual Merge" as stored; a value no mode has lets Seamwright decide, as the setting's
// default does.
MergeMode MergeModeOf(const CClientSettings& settings) {
    // A stored 0 gives visual and 1 manual; 2, 7 or -1 all end in visualOnConflict.
    switch (settings.GetMergeMode()) {
        case 0:
            return MergeMode::visual;
        case 1:
            return MergeMode::manual;
        default:
            return MergeMode::visualOnConflict;
    }
}

CExplorerTool ExplorerToolOf(const CClientSettings& settings, const std::string& toolPath) {
    const std::string compareTool = TrimBlanks(toolPath);
    const bool ignoreEol = settings.GetIgnoreEOL() != 0;
    const bool ignoreCase = settings.GetIgnoreCase() != 0;
    const bool showIdentical = settings.GetShowIdenticalFiles() != 0;
    CExplorerTool tool;
    // Only the program falls back to GetMergeToolPath; the template calls below still get the
    // empty compareTool, which is what selects Seamwright's switches whatever the fallback path
    // looks like.
    tool.program = compareTool.empty() ? GetMergeToolPath() : compareTool;
    tool.diffArguments = DiffArgumentTemplate(compareTool, settings.GetDiffFileArguments(),
                                              ignoreEol, ignoreCase, showIdentical);
    tool.mergeArguments =
        MergeArgumentTemplate(compareTool, settings.GetMergeThreeFileArguments(), ignoreEol,
                              ignoreCase, showIdentical, MergeModeOf(settings));
    return tool;
}

}  // namespace

CExplorerTool LoadExplorerTool() {
    const CClientSettings settings = CClientSettings::Loaded();
    return ExplorerToolOf(settings, settings.GetCompareTool());
}

// An empty toolPath does not fall back to the "Compare Tool" setting; it leads to
// GetMergeToolPath, while the switches and templates still come from the settings.
CExplorerTool LoadExplorerTool(const std::string& toolPath) {
    return ExplorerToolOf(CClientSettings::Loaded(), toolPath);
}

CDifferenceTool ExplorerDifferenceTool(const std::string& toolPath) {
    const CExplorerTool tool = LoadExplorerTool(toolPath);
    return {.program = tool.program, .argumentTemplate = tool.diffArguments};
}

// toolPath only chooses the form of the template and is not passed on to the expansion, so the
// caller has to supply the program itself.
std::vector<std::string> BuildDiffCommandLine(
    const std::string& toolPath, const std::string& argumentTemplate, bool ignoreEol,
    bool ignoreCase, bool showIdentical, const std::string& firstFile,
    const std::string& secondFile, const std::string& firstLabel, const std::string& secondLabel) {
    return ExpandDiffToolPlaceholders(
        DiffArgumentTemplate(toolPath, argumentTemplate, ignoreEol, ignoreCase, showIdentical),
        firstFile, secondFile, firstLabel, secondLabel);
}

std::vector<std::string> BuildMergeCommandLine(
    const std::string& toolPath, const std::string& argumentTemplate, bool ignoreEol,
    bool ignoreCase, bool showIdentical, const std::string& baseFile, const std::string& theirsFile,
    const std::string& yoursFile, const std::string& resultFile, const std::string& leftLabel,
    const std::string& rightLabel, MergeMode mergeMode) {
    return ExpandToolPlaceholders(MergeArgumentTemplate(toolPath, argumentTemplate, ignoreEol,
                                                        ignoreCase, showIdentical, mergeMode),
                                  baseFile, theirsFile, yoursFile, resultFile, leftLabel,
                                  rightLabel);
}

}  // namespace qst
