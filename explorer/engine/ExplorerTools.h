#pragma once

// The explorer's diff and merge tool: which program it starts for a difference or a
// three-way merge, and the argument lists it starts it with.
//
// One program serves both: the "Compare Tool" setting (blanks trimmed), or Seamwright beside
// the explorer's own program file when the setting is empty (GetMergeToolPath). For
// Seamwright (no tool configured, or one whose file is named Seamwright) the explorer
// writes Seamwright's own switches with the comparison settings ("Ignore EOL", "Ignore
// Case", "Show Identical Files") and, for a merge, the "Use Visual Merge" mode; any other
// program gets the "Diff File Arguments" or "Merge Three File Arguments" template as the
// user wrote it, with its placeholders filled.
//
// Every list is an argument vector (ToolLaunch.h): the template is split into words first
// and each placeholder replaced inside its own word, so a path or a label holding blanks,
// quotes or shell characters stays one argument, and nothing passes through a shell. A
// template without a placeholder leaves that file or label out.

#include <string>
#include <vector>

#include "client/engine/DifferenceUnit.h"
#include "explorer/engine/EngineLink.h"

namespace qst {

// The "Use Visual Merge" modes: Seamwright shows its window for every merge, lets the user
// merge by hand, or shows it only when the automatic merge meets a conflict.
enum class MergeMode : int { visual = 0, manual = 1, visualOnConflict = 2 };

// What the explorer starts for differences and merges, with the argument templates of
// each (placeholders of ToolLaunch.h).
struct CExplorerTool {
    std::string program;
    std::string diffArguments;
    std::string mergeArguments;
};

// The tool as the settings say now: they are read afresh each time (a store that cannot be
// read leaves the defaults, which serve as well).
CExplorerTool LoadExplorerTool();
// The same with toolPath in place of the "Compare Tool" setting (a caller that was handed
// the tool to use).
CExplorerTool LoadExplorerTool(const std::string& toolPath);
// The program and the argument template a difference starts with, toolPath as above.
CDifferenceTool ExplorerDifferenceTool(const std::string& toolPath);

// Whether Seamwright's switches are written for the configured program: none is
// configured, or its file is named Seamwright (in any case).
bool UsesSeamwrightSwitches(const std::string& compareTool);

// The argument template of a two-file difference (the first file on the left) and of a
// three-way merge: Seamwright's switches for compareTool as above, else argumentTemplate.
std::string DiffArgumentTemplate(const std::string& compareTool,
                                 const std::string& argumentTemplate, bool ignoreEol,
                                 bool ignoreCase, bool showIdentical);
std::string MergeArgumentTemplate(const std::string& compareTool,
                                  const std::string& argumentTemplate, bool ignoreEol,
                                  bool ignoreCase, bool showIdentical, MergeMode mergeMode);

// The argument vectors themselves. toolPath chooses the form as compareTool does above;
// the labels are the texts the tool shows over the first (left) and second (right) file.
std::vector<std::string> BuildDiffCommandLine(
    const std::string& toolPath, const std::string& argumentTemplate, bool ignoreEol,
    bool ignoreCase, bool showIdentical, const std::string& firstFile,
    const std::string& secondFile, const std::string& firstLabel, const std::string& secondLabel);
std::vector<std::string> BuildMergeCommandLine(
    const std::string& toolPath, const std::string& argumentTemplate, bool ignoreEol,
    bool ignoreCase, bool showIdentical, const std::string& baseFile, const std::string& theirsFile,
    const std::string& yoursFile, const std::string& resultFile, const std::string& leftLabel,
    const std::string& rightLabel, MergeMode mergeMode);

}  // namespace qst
