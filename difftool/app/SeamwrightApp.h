#pragma once

// The application object of Seamwright, the diff and merge program the clients start with a
// command line. It holds the one open comparison (its paths, four pane buffers, difference
// blocks, folder results, options and labels), reads and checks the command line, runs the
// requested comparison before any window exists, and decides the exit code by which the
// starting client learns whether a three-way merge was completed: 0 when the result was
// written (automatic merge without conflicts, manual merge, or saved by the user), 1 in
// every other case. A file that is not text (binary content) is refused with a message and
// exit code 1, so that a merge never rewrites its bytes.
//
// Command line: arguments starting with "-" are switches (compared whole, ignoring case);
// every other argument is a path, so an absolute path is never taken for a switch.
//
//     first second [output]                two-way merge
//     -Diff first second                   plain diff
//     -Merge base theirs yours result      three-way merge (automatic unless -VisualMerge
//                                          or -ManualMerge)
//     folder1 folder2 [-R]                 folder comparison (into subfolders with -R)
//
// Further switches: -LeftLabel text, -RightLabel text, -IgnoreEOL, -IgnoreCase,
// -IgnoreWhiteSpace, -IgnoreTabstop, -ShowIdenticalFiles, -ShowDifferentFiles,
// -ShowLeftOnlyFiles, -ShowRightOnlyFiles, -DiffBinary (accepted, no effect) and -? (ends
// at once). Windows are reached only through ISeamwrightFrontEnd.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "difftool/engine/DiffBlocks.h"
#include "difftool/engine/DiffTextBuffer.h"
#include "difftool/engine/FolderCompare.h"
#include "difftool/engine/LineHash.h"
#include "difftool/engine/SharedEnds.h"

namespace qst::difftool {

class CSeamwrightApp;

inline constexpr char kAppName[] = "Seamwright";
inline constexpr char kTextNotEnoughFiles[] =
    "Invalid parameters: There are not enough file to operate.";
inline constexpr char kTextNotTwoFolders[] =
    "Invalid parameters: A folder comparison takes two folders.";
inline constexpr char kTextFilesIdentical[] = "The selected files are identical.";
inline constexpr char kTextNoGraphicalInterface[] = "This Seamwright is built without its windows.";
inline constexpr char kTextNoDisplay[] =
    "There is no display to show the window on (DISPLAY is not set).";

// ParseCommandLine and CheckArguments results.
inline constexpr int kParseHelp = 5;     // "-?": the process ends without a message
inline constexpr int kParseInvalid = 6;  // the message is shown or in the error text
inline constexpr int kParseValid = 7;

// Mode bits.
inline constexpr int kModeThreeWayMerge = 2;

// What the application needs of the windows.
class ISeamwrightFrontEnd {
public:
    virtual ~ISeamwrightFrontEnd() = default;
    // A message box without owner window, caption "Seamwright".
    virtual void ShowMessage(const std::string& text) = 0;
    // Creates and shows the main window with the application's title, and opens the
    // command line's comparison in it when the application's show-result flag is set;
    // false when no main window could be made.
    virtual bool CreateMainWindow(CSeamwrightApp& app) = 0;
    // Runs until the main window closes; the quit code of the message loop.
    virtual int RunMessageLoop() = 0;
    // Whether this process can show a window at all: what only a window uses is not made
    // otherwise.
    virtual bool ShowsWindows() const { return true; }
};

// The front end of a build without windows: messages go to standard error as
// "Seamwright: text", and a run that needs the main window says that there is none.
class CConsoleFrontEnd : public ISeamwrightFrontEnd {
public:
    void ShowMessage(const std::string& text) override;
    bool CreateMainWindow(CSeamwrightApp& app) override;
    int RunMessageLoop() override { return 0; }
    bool ShowsWindows() const override { return false; }
};

// True when the environment names a display (X11 or Wayland) to show windows on.
bool DisplayNamed();

// The program beside Seamwright that has its windows.
inline constexpr char kWindowsProgramName[] = "SeamwrightWindows";

// The front end of the program linked without windows (the one the clients start for every
// merge, kept small so that it starts fast). When a run needs the user (a message or the
// main window) and a display is named, the process becomes SeamwrightWindows beside it with
// the same command line, which runs it again from the start: everything before the first
// message or window only reads. Without a display or without that program, it is the
// console front end (a run that needs the main window says which of the two is missing).
class CHandOverFrontEnd : public CConsoleFrontEnd {
public:
    // The command line as main has it.
    CHandOverFrontEnd(int argc, char** argv);
    void ShowMessage(const std::string& text) override;
    bool CreateMainWindow(CSeamwrightApp& app) override;

private:
    // Returns only when the process stays as it is.
    void HandOver();

    std::vector<std::string> m_arguments;  // without the program's name
};

class CSeamwrightApp {
public:
    explicit CSeamwrightApp(ISeamwrightFrontEnd& frontEnd);
    CSeamwrightApp(const CSeamwrightApp&) = delete;
    CSeamwrightApp& operator=(const CSeamwrightApp&) = delete;
    ~CSeamwrightApp();

    // The whole process: start-up, the main window when one is needed, clean-up; the exit
    // code. arguments are those after the program name.
    [[nodiscard]] int Run(const std::vector<std::string>& arguments);
    // Start-up: the command line's comparison, then the main window. False when the
    // process is to end without a message loop.
    [[nodiscard]] bool InitInstance(const std::vector<std::string>& arguments);
    // Clean-up; the exit code from the message loop's quit code.
    int ExitInstance(int quitCode);

    // kParseHelp, kParseInvalid (the message has been shown) or kParseValid.
    [[nodiscard]] int ParseCommandLine(const std::vector<std::string>& arguments);
    // kParseInvalid (with the error text) or kParseValid.
    [[nodiscard]] int CheckArguments();
    // Whether the path names an existing file or folder; otherwise the error text is
    // "\"path\" reason".
    bool CheckPathExists(const std::string& path);
    // Creates every missing folder of the path from the "/" at or after start onwards.
    [[nodiscard]] bool CreateFolderPath(std::size_t start, const std::string& path);
    // Drops each path's memory image from the file store and empties the path list.
    void ClearPaths();
    // Empties the buffers and clears the comparison's flags and labels.
    void ResetComparison();
    // Loads the listed files and compares or merges them as the mode asks; conflicts (may
    // be null) tells whether a three-way merge left conflicts. False after the failure
    // was shown.
    [[nodiscard]] bool RunFileCompare(bool* conflicts);
    // Compares the two listed folders; false after the failure was shown.
    [[nodiscard]] bool RunFolderCompare();

    // Copies of the merged result's lines of every two-sided block, to put back by
    // RestoreOriginalLines after the user took them out. RunFileCompare makes them only
    // when a window may follow.
    void SaveOriginalMergedLines(const CDiffBlockArray& blocks);
    void FreeOriginalMergedLines();
    void RestoreOriginalLines(int mergedPosition, int blockIndex);

    // ---- The comparison's state, which the windows read and change.
    std::vector<std::string>& Paths() { return m_paths; }
    const std::vector<std::string>& Paths() const { return m_paths; }
    CDiffTextBuffer& Buffer(int pane) { return m_buffers[static_cast<std::size_t>(pane)]; }
    CDiffBlockArray& Blocks() { return m_blocks; }
    CFolderCompareItemArray& FolderResults() { return m_folderResults; }
    CompareOptions& Options() { return m_options; }
    const CompareOptions& Options() const { return m_options; }
    const std::string& ErrorText() const { return m_errorText; }
    const std::string& Title() const { return m_title; }
    const std::string& LeftLabel() const { return m_leftLabel; }
    const std::string& RightLabel() const { return m_rightLabel; }
    int ModeBits() const { return m_modeBits; }
    void SetModeBits(int bits) { m_modeBits = bits; }
    bool IsFolderMode() const { return m_folderMode; }
    void SetFolderMode(bool folderMode) { m_folderMode = folderMode; }
    bool IsTwoWayMerge() const { return m_twoWayMerge; }
    void SetTwoWayMerge(bool twoWayMerge) { m_twoWayMerge = twoWayMerge; }
    bool IsRecursive() const { return m_recursive; }
    void SetRecursive(bool recursive) { m_recursive = recursive; }
    int MergeType() const { return m_mergeType; }
    void SetMergeType(int mergeType) { m_mergeType = mergeType; }
    bool HasConflicts() const { return m_conflicts; }
    bool IsMergeAccepted() const { return m_mergeAccepted; }
    void SetMergeAccepted(bool accepted) { m_mergeAccepted = accepted; }
    bool ShowResult() const { return m_showResult; }
    bool IsIdentical() const { return m_identical; }
    const std::vector<TextLine>& SavedLines() const { return m_savedLines; }
    // Saved-line slots (first, last) of a block; none when the block has no entry.
    const std::pair<int, int>* SavedLinesOfBlock(int blockIndex) const;

private:
    // The stored path itself loses leading and trailing white space unless it names
    // something as it is.
    bool CheckStoredPath(std::size_t index);
    // Makes sure the folder of an output or result path exists.
    [[nodiscard]] bool EnsureFolderOfFile(const std::string& path);
    // Whether a window may show the comparison being made: only a window uses what the
    // windowless run leaves out.
    bool WindowMayFollow() const;
    // Writes the three-way merge's files without the lines they share at their start and
    // end into temporary files (middles: base, theirs, yours) when that leaves much aside.
    bool SetSharedEndsAside(SharedEnds& ends, std::vector<std::string>& middles);

    ISeamwrightFrontEnd& m_frontEnd;
    bool m_folderMode = false;
    int m_modeBits = 0;
    std::string m_errorText;
    // Two files: first, second, output. Three-way merge: base, theirs, yours, result.
    // Folders: first, second.
    std::vector<std::string> m_paths;
    bool m_twoWayMerge = true;
    // By pane number: kPaneYours, kPaneTheirs, kPaneMerged, kPaneBase.
    CDiffTextBuffer m_buffers[4];
    CDiffBlockArray m_blocks;
    CFolderCompareItemArray m_folderResults;
    bool m_recursive = false;
    CompareOptions m_options;
    std::string m_leftLabel;
    std::string m_rightLabel;
    bool m_conflicts = true;
    bool m_mergeAccepted = false;
    std::string m_title = kAppName;
    bool m_showResult = false;
    bool m_identical = false;
    int m_mergeType = kMergeAutomatic;
    std::unordered_map<int, std::pair<int, int>> m_savedLineMap;
    std::vector<TextLine> m_savedLines;
};

}  // namespace qst::difftool
