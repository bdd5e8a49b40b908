/*
 * Carries one comparison from the command line to the exit code, and implements the front ends for
 * a program without windows. Run goes through InitInstance, which parses and checks the arguments,
 * compares or merges, and asks the front end for a main window if one is still needed;
 * ExitInstance then clears the state and derives the exit code. The steps share m_paths, whose
 * positions mean different things in each mode, and the mode fields, so parsing and checking must
 * come before comparing. The hand-over front end may replace the whole process when asked for a
 * message or a window, so code after such a call may not run.
 */
#include "difftool/app/SeamwrightApp.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "difftool/engine/SharedEnds.h"
#include "difftool/engine/ThreeWayMerge.h"
#include "platform/DiskFile.h"
#include "platform/SystemError.h"
#include "platform/TempFolder.h"

namespace qst::difftool {
namespace {

constexpr char kTitleDiffAndMerge[] = " -- Files Diff and Merge";
constexpr char kTitleDiffOnly[] = " -- Files Diff Only";
constexpr char kTitleDirectoryCompare[] = " -- Directory Compare";
constexpr char kWhiteSpace[] = " \t\n\v\f\r";

// Skips the first character without looking at it, so the caller must have made sure that the
// argument is not empty and starts with "-". "-r" matches the name "R"; "--R" does not, because
// its second dash is compared too.
bool IsSwitch(const std::string& argument, const char* name) {
    return strcasecmp(argument.c_str() + 1, name) == 0;
}

// Stops at one character so that the root survives: "/a/b//" becomes "/a/b", and "///" becomes
// "/".
std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    // For "  a b " the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
    // remain: "a b". Inner blanks stay.
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    return stat(path.c_str(), &info) == 0;
}

// Makes one folder; one made meanwhile by someone else counts as made. Anything else in
// the way (a file) fails with EEXIST.
bool MakeFolder(const std::string& path) {
    // The process's umask narrows the 0777. errno is only meaningful after mkdir has failed, hence
    // the order of the tests.
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && platform::FolderExists(path));
}

}  // namespace

// ---- Console front end ------------------------------------------------------------------------

void CConsoleFrontEnd::ShowMessage(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kAppName, text.c_str());
    std::fflush(stderr);
}

bool CConsoleFrontEnd::CreateMainWindow(CSeamwrightApp& /*app*/) {
    ShowMessage(kTextNoGraphicalInterface);
    // False makes InitInstance end the run without a message loop; the exit code then depends on
    // what the comparison left in m_conflicts and the merge fields.
    return false;
}

// ---- Hand-over to the windows --------------------------------------------------------------

bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty names no display.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// Copies the arguments into strings of its own, which HandOver later passes on as writable
// character pointers. With argc 0 both ends of the range are argv, so the list stays empty.
CHandOverFrontEnd::CHandOverFrontEnd(int argc, char** argv)
    : m_arguments(argv + (argc > 0 ? 1 : 0), argv + argc) {}

void CHandOverFrontEnd::ShowMessage(const std::string& text) {
    // If the hand-over succeeds, this call does not return and the new program runs the command
    // line again; the text is printed only when the process stays as it is.
    HandOver();
    CConsoleFrontEnd::ShowMessage(text);
}

bool CHandOverFrontEnd::CreateMainWindow(CSeamwrightApp& app) {
    // Tested before the hand-over so that the user is told about the missing display rather than
    // about missing windows.
    if (!DisplayNamed()) {
        CConsoleFrontEnd::ShowMessage(kTextNoDisplay);
        return false;
    }
    HandOver();
    // Reached only when the hand-over failed. The base class calls the virtual ShowMessage, which
    // lands in this class again and tries the hand-over once more before it prints.
    return CConsoleFrontEnd::CreateMainWindow(app);
}

void CHandOverFrontEnd::HandOver() {
    if (!DisplayNamed()) {
        return;
    }
    std::error_code error;
    // The link gives the running program's real location; argv[0] may be a bare name that was
    // found through PATH.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return;
    }
    std::string program = (self.parent_path() / kWindowsProgramName).string();
    // The pointers lead into program and m_arguments, so neither may be changed between here and
    // execv.
    std::vector<char*> argv{program.data()};
    for (std::string& argument : m_arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // A successful exec discards whatever the stdio buffers still hold, so all output streams are
    // flushed first.
    std::fflush(nullptr);
    // Returns only on failure, for instance when there is no such program beside this one; the
    // caller then carries on in this process.
    execv(program.c_str(), argv.data());
}

// ---- Application ------------------------------------------------------------------------------

CSeamwrightApp::CSeamwrightApp(ISeamwrightFrontEnd& frontEnd) : m_frontEnd(frontEnd) {
    // ParseCommandLine sets these again, but it is not called for an empty command line, whose
    // main window relies on the values given here.
    m_options.showLeftOnlyFiles = true;
    m_options.showRightOnlyFiles = true;
    m_options.showDifferentFiles = true;
    for (int pane = 0; pane < 4; ++pane) {
        m_buffers[pane].SetPaneIndex(pane);
    }
}

CSeamwrightApp::~CSeamwrightApp() = default;

int CSeamwrightApp::Run(const std::vector<std::string>& arguments) {
    // A false InitInstance does not by itself mean failure: a cleanly written merge also ends that
    // way. ExitInstance tells the two apart, so it runs in both cases.
    const int quitCode = InitInstance(arguments) ? m_frontEnd.RunMessageLoop() : 0;
    return ExitInstance(quitCode);
}

bool CSeamwrightApp::InitInstance(const std::vector<std::string>& arguments) {
    ResetComparison();
    // A command line of one character at most is no request: the empty main window opens.
    std::size_t commandLineLength = 0;
    for (const std::string& argument : arguments) {
        // Counts the arguments as if joined by single blanks: "a" and "b" give 1, then 1 + 1 + 1 =
        // 3, which is a request, while "a" alone gives 1 and is not.
        commandLineLength += (commandLineLength == 0 ? 0 : 1) + argument.size();
    }
    if (commandLineLength > 1) {
        // No message here: ParseCommandLine has already shown its own, and help is meant to end
        // silently. CheckArguments, in contrast, only fills m_errorText, so its failure is shown
        // below.
        if (ParseCommandLine(arguments) != kParseValid) {
            return false;
        }
        if (CheckArguments() != kParseValid) {
            m_frontEnd.ShowMessage(m_errorText);
            return false;
        }
        if (m_folderMode) {
            // A folder comparison started from the command line lists identical files too.
            m_options.showIdenticalFiles = true;
            if (!RunFolderCompare()) {
                return false;
            }
        } else {
            bool conflicts = false;
            if (!RunFileCompare(&conflicts)) {
                return false;
            }
            if ((m_modeBits & kModeThreeWayMerge) != 0) {
                // A manual merge, and an automatic one without conflicts, has written its
                // result: nothing is left for a window.
                if (m_mergeType == kMergeManual || (m_mergeType == kMergeAutomatic && !conflicts)) {
                    return false;
                }
            }
        }
        // Stays false for the empty main window, which has no comparison to open. Plain diffs,
        // two-way merges, folder comparisons, visual merges and automatic merges with conflicts
        // get here.
        m_showResult = true;
    }
    if (m_folderMode) {
        m_title = std::string(kAppName) + kTitleDirectoryCompare;
    }
    return m_frontEnd.CreateMainWindow(*this);
}

int CSeamwrightApp::ExitInstance(int quitCode) {
    m_modeBits = 0;
    ClearPaths();
    for (CDiffTextBuffer& buffer : m_buffers) {
        buffer.ResetBuffer();
    }
    FreeOriginalMergedLines();
    // Tested before the conflicts, because a manual merge counts as accepted even when conflicts
    // were found. Without acceptance, a visual merge gives 1 whatever m_conflicts says.
    if (m_mergeAccepted) {
        return quitCode;
    }
    if (m_conflicts || m_mergeType == kMergeVisual) {
        return 1;
    }
    return quitCode;
}

// Appends the paths to m_paths in the order given, so the list must be empty beforehand. Switches
// may stand before, between or after paths. Of several merge type switches the last one wins, and
// neither -VisualMerge nor -ManualMerge turns on three-way merging without -Merge.
int CSeamwrightApp::ParseCommandLine(const std::vector<std::string>& arguments) {
    m_options.ignoreEol = false;
    m_options.ignoreCase = false;
    m_options.showIdenticalFiles = false;
    m_options.ignoreWhiteSpace = false;
    m_options.ignoreTabstop = false;
    m_options.showLeftOnlyFiles = true;
    m_options.showRightOnlyFiles = true;
    m_options.showDifferentFiles = true;

    bool diffSeen = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only "-" starts a switch: "/" starts every absolute path.
        if (argument.empty() || argument[0] != '-') {
            m_paths.push_back(argument);
            continue;
        }
        // Returns at once, so the number of paths is not checked and no message appears.
        if (IsSwitch(argument, "?")) {
            return kParseHelp;
        }
        if (IsSwitch(argument, "Diff")) {
            // Leaves the three-way bit alone. If -Merge is given as well, the three-way merge is
            // what runs, since RunFileCompare tests that bit first.
            m_twoWayMerge = false;
            diffSeen = true;
        } else if (IsSwitch(argument, "Merge")) {
            m_modeBits |= kModeThreeWayMerge;
        } else if (IsSwitch(argument, "VisualMerge")) {
            m_mergeType = kMergeVisual;
        } else if (IsSwitch(argument, "ManualMerge")) {
            m_mergeType = kMergeManual;
        } else if (IsSwitch(argument, "R")) {
            m_recursive = true;
        } else if (IsSwitch(argument, "LeftLabel") || IsSwitch(argument, "RightLabel")) {
            // The label is the next argument, whatever it looks like; a label switch at
            // the very end has none and changes nothing.
            if (i + 1 < arguments.size()) {
                (IsSwitch(argument, "LeftLabel") ? m_leftLabel : m_rightLabel) = arguments[++i];
            }
        } else if (IsSwitch(argument, "IgnoreEOL")) {
            m_options.ignoreEol = true;
        } else if (IsSwitch(argument, "IgnoreCase")) {
            m_options.ignoreCase = true;
        } else if (IsSwitch(argument, "ShowIdenticalFiles")) {
            m_options.showIdenticalFiles = true;
        } else if (IsSwitch(argument, "IgnoreWhiteSpace")) {
            m_options.ignoreWhiteSpace = true;
        } else if (IsSwitch(argument, "IgnoreTabstop")) {
            m_options.ignoreTabstop = true;
        } else if (IsSwitch(argument, "ShowDifferentFiles")) {
            m_options.showDifferentFiles = true;
        } else if (IsSwitch(argument, "ShowLeftOnlyFiles")) {
            m_options.showLeftOnlyFiles = true;
        } else if (IsSwitch(argument, "ShowRightOnlyFiles")) {
            m_options.showRightOnlyFiles = true;
        }
        // DiffBinary and unknown switches change nothing but the title.
        m_title = std::string(kAppName) + (diffSeen ? kTitleDiffOnly : kTitleDiffAndMerge);
    }
    if (m_paths.size() < 2) {
        m_frontEnd.ShowMessage(kTextNotEnoughFiles);
        return kParseInvalid;
    }
    return kParseValid;
}

// Settles the mode first, then makes the result's folder, then checks the inputs. It changes
// m_folderMode, m_twoWayMerge and m_modeBits, on which InitInstance and RunFileCompare branch
// afterwards.
int CSeamwrightApp::CheckArguments() {
    if (m_paths.size() >= 2 && platform::FolderExists(m_paths[0]) &&
        platform::FolderExists(m_paths[1])) {
        // A folder pair overrides -Merge and -Diff.
        m_folderMode = true;
        m_twoWayMerge = false;
        m_modeBits = 0;
    }
    // The number of leading paths that must exist. A result path is left out of it: a three-way
    // merge checks paths 0 to 2, and a two-way merge with an output checks 0 and 1. In the other
    // modes the whole list is checked.
    std::size_t checked = m_paths.size();
    if ((m_modeBits & kModeThreeWayMerge) != 0) {
        if (m_paths.size() < 4) {
            m_errorText = kTextNotEnoughFiles;
            return kParseInvalid;
        }
        // The result file need not exist yet, but its folder is made.
        if (!EnsureFolderOfFile(m_paths[3])) {
            return kParseInvalid;
        }
        checked = 3;
    } else if (m_twoWayMerge && m_paths.size() >= 3) {
        if (!EnsureFolderOfFile(m_paths[2])) {
            return kParseInvalid;
        }
        checked = 2;
    }
    for (std::size_t i = 0; i < checked; ++i) {
        if (!CheckStoredPath(i)) {
            return kParseInvalid;
        }
    }
    return kParseValid;
}

bool CSeamwrightApp::CheckStoredPath(std::size_t index) {
    std::string& path = m_paths[index];
    // A name may begin or end with blanks; only a path that names nothing as it is loses
    // the blanks that quoting picked up.
    if (!Exists(path)) {
        // The trimmed text replaces the stored path, so the later comparison opens the same name
        // that was checked here. A path of blanks only becomes empty and is then refused by
        // CheckPathExists.
        path = Trim(path);
    }
    return CheckPathExists(path);
}

bool CSeamwrightApp::EnsureFolderOfFile(const std::string& path) {
    const std::string file = TrimTrailingSlashes(path);
    const std::size_t slash = file.rfind('/');
    // "/x/out/r.txt" has its last slash at 6 and needs the folder "/x/out"; "r.txt" has no slash,
    // and "/r.txt" has it at 0, so neither needs a folder made.
    if (slash == std::string::npos || slash == 0) {
        return true;  // the current folder, or the root
    }
    const std::string folder = file.substr(0, slash);
    if (!CreateFolderPath(0, folder)) {
        // Saved at once, because building the strings below may change errno.
        const int error = errno;
        m_errorText = "Failed to create '" + folder + "'.";
        const std::string reason = platform::SystemErrorText(error);
        if (!reason.empty()) {
            m_errorText += " " + reason;
        }
        return false;
    }
    return true;
}

bool CSeamwrightApp::CheckPathExists(const std::string& path) {
    struct stat info {};
    if (stat(TrimTrailingSlashes(path).c_str(), &info) != 0) {
        const int error = errno;
        m_errorText = "\"" + path + "\" " + platform::SystemErrorText(error);
        return false;
    }
    return true;
}

bool CSeamwrightApp::CreateFolderPath(std::size_t start, const std::string& path) {
    const std::string folder = TrimTrailingSlashes(path);
    if (platform::FolderExists(folder)) {
        return true;
    }
    // Works from the outermost folder inwards, as mkdir makes only one level at a time: for "/a/b"
    // and start 0 the prefixes are "", "/a" and "/a/b". If one level fails, the levels already
    // made remain.
    for (std::size_t at = start;;) {
        const std::size_t slash = folder.find('/', at);
        const std::string prefix = slash == std::string::npos ? folder : folder.substr(0, slash);
        // An empty prefix is the root before a leading "/", which always exists.
        if (!prefix.empty() && !platform::FolderExists(prefix) && !MakeFolder(prefix)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        at = slash + 1;
    }
}

void CSeamwrightApp::ClearPaths() {
    for (const std::string& path : m_paths) {
        TryStoreDiscardFile(path);
    }
    m_paths.clear();
}

void CSeamwrightApp::ResetComparison() {
    for (int pane = 0; pane < 4; ++pane) {
        m_buffers[pane].ResetBuffer();
        m_buffers[pane].SetPaneIndex(pane);
    }
    m_modeBits = 0;
    m_folderMode = false;
    m_recursive = false;
    m_leftLabel.clear();
    m_rightLabel.clear();
    // Starts as true so that a run ending before a three-way merge has reported its outcome exits
    // with 1. Only that merge in RunFileCompare sets it otherwise.
    m_conflicts = true;
    m_mergeAccepted = false;
}

// Chooses the mode in a fixed order: the three-way bit, then m_twoWayMerge, then a plain diff. The
// blocks are built locally and reach m_blocks only on success, so a failed run leaves the earlier
// blocks in place.
bool CSeamwrightApp::RunFileCompare(bool* conflicts) {
    CDiffBlockArray blocks;
    std::string message;
    const auto fail = [&] {
        m_errorText = message;
        m_frontEnd.ShowMessage(message);
        return false;
    };
    const auto path = [&](std::size_t index) {
        return index < m_paths.size() ? m_paths[index] : std::string();
    };
    CDiffTextBuffer& yours = m_buffers[kPaneYours];
    CDiffTextBuffer& theirs = m_buffers[kPaneTheirs];
    CDiffTextBuffer& merged = m_buffers[kPaneMerged];
    CDiffTextBuffer& base = m_buffers[kPaneBase];
    // The files compared refuse binary content as they are read: a line merge of it would
    // change its bytes (line ends) while reporting success.
    for (CDiffTextBuffer* input : {&yours, &theirs, &base}) {
        input->SetTextOnly(true);
    }
    if ((m_modeBits & kModeThreeWayMerge) != 0) {
        // The command line gives base, theirs, yours, while the panes are addressed by name;
        // exchanging two of these lines would exchange the sides of the merge.
        base.SetPath(path(0));
        theirs.SetPath(path(1));
        yours.SetPath(path(2));
        if (m_paths.size() >= 4) {
            merged.SetPath(m_paths[3]);
        } else {
            // CheckArguments refuses a three-way merge with fewer than four paths, so this serves
            // calls that come without that check.
            m_mergeType = kMergeVisual;  // without a result file only the window can merge
        }
        // Without a window to show the whole files, lines all three share at their start
        // and end are left aside: the rest is merged from files of its own.
        SharedEnds ends;
        // Holds the temporary files' paths, and being empty means that the whole files are merged;
        // the steps below rely on that. Files are cut down for a manual merge in either program
        // and for an automatic one in the windowless program. With windows, an automatic merge
        // keeps them whole, as a conflict would bring them on screen.
        std::vector<std::string> middles;
        if (m_mergeType != kMergeVisual && !WindowMayFollow() &&
            SetSharedEndsAside(ends, middles)) {
            base.SetPath(middles[0]);
            theirs.SetPath(middles[1]);
            yours.SetPath(middles[2]);
        }
        bool found = false;
        bool mergedOk =
            blocks.MergeThreeBuffers(base, theirs, yours, merged, m_mergeType, found, message);
        // Done before the outcome is looked at, so that the temporary files go away on failure as
        // well. The paths themselves stay in middles, which still has to tell that shared lines
        // were left out.
        for (const std::string& middle : middles) {
            TryStoreDiscardFile(middle);
            unlink(middle.c_str());
        }
        // Only a manual merge writes a result that contains conflicts, so only there can one touch
        // the cut. Clearing middles afterwards keeps PutBackSharedEnds from adding the shared
        // lines to a result that already has them.
        if (mergedOk && !middles.empty() && m_mergeType == kMergeManual && found &&
            ConflictReachesAnEnd(ends, m_paths[3])) {
            // The conflict may reach into the lines left aside: the whole files decide.
            middles.clear();
            base.SetPath(path(0));
            theirs.SetPath(path(1));
            yours.SetPath(path(2));
            mergedOk =
                blocks.MergeThreeBuffers(base, theirs, yours, merged, m_mergeType, found, message);
        }
        if (!mergedOk) {
            return fail();
        }
        // An automatic merge that found conflicts has written no result, so there is nothing to
        // put the shared lines around.
        const bool written = m_mergeType == kMergeManual || !found;
        if (!middles.empty() && written && !PutBackSharedEnds(path(0), ends, m_paths[3])) {
            message = kTextMergeSaveFailed;
            return fail();
        }
        // Replaces the initial true: an automatic merge with found false now exits with 0, and one
        // with conflicts exits with 1 unless the merge is accepted later.
        m_conflicts = found;
        if (conflicts != nullptr) {
            *conflicts = found;
        }
        if (m_mergeType == kMergeManual) {
            m_mergeAccepted = true;
        }
    } else if (m_twoWayMerge) {
        // The first file takes the base pane and the second the yours pane; the theirs pane gets
        // no path in this mode or in a plain diff.
        base.SetPath(path(0));
        yours.SetPath(path(1));
        if (m_paths.size() >= 3) {
            merged.SetPath(m_paths[2]);
        }
        if (!blocks.MergeTwoBuffers(base, yours, merged, message)) {
            return fail();
        }
    } else {
        base.SetPath(path(0));
        yours.SetPath(path(1));
        bool identical = false;
        if (!blocks.DiffTwoBuffers(base, yours, m_options, identical, message)) {
            return fail();
        }
        m_identical = identical;
        if (identical) {
            m_frontEnd.ShowMessage(kTextFilesIdentical);
            // Returning false here skips the main window, so the message is all the user sees
            // unless -ShowIdenticalFiles was given.
            if (!m_options.showIdenticalFiles) {
                return false;
            }
        }
    }
    blocks.CopyTo(m_blocks);
    if ((m_modeBits & kModeThreeWayMerge) != 0 || m_twoWayMerge) {
        // Only a window puts saved lines back.
        if (!m_blocks.empty() && WindowMayFollow()) {
            SaveOriginalMergedLines(m_blocks);
        }
        if (merged.IsReady()) {
            merged.SetReadOnly(false);
            // The result has never been saved: no undo position is its saved state, so
            // undoing every edit still leaves it to be saved.
            merged.ForgetCleanPosition();
        }
    }
    return true;
}

bool CSeamwrightApp::WindowMayFollow() const {
    // The windowless program hands a run that needs a window over, which then runs from the
    // start; a manual merge ends once written.
    return m_frontEnd.ShowsWindows() &&
           !((m_modeBits & kModeThreeWayMerge) != 0 && m_mergeType == kMergeManual);
}

// Returns true with exactly three paths in middles, in the order base, theirs, yours, and false
// with middles empty, provided it was empty on entry. False is no error: the caller then merges
// the whole files.
bool CSeamwrightApp::SetSharedEndsAside(SharedEnds& ends, std::vector<std::string>& middles) {
    if (m_paths.size() < 4) {
        return false;
    }
    // The shared parts are read again from the base once the result is written over.
    struct stat result {};
    if (stat(m_paths[3].c_str(), &result) == 0) {
        // Compares device and inode rather than names, so "a" and "./a", or two links to one file,
        // are recognised as the same. If the result does not exist yet, it cannot be one of the
        // inputs.
        for (std::size_t i = 0; i < 3; ++i) {
            struct stat input {};
            if (stat(m_paths[i].c_str(), &input) == 0 && input.st_dev == result.st_dev &&
                input.st_ino == result.st_ino) {
                return false;
            }
        }
    }
    const std::string folder = platform::ProcessTempFolder();
    const std::string paths[3] = {m_paths[0], m_paths[1], m_paths[2]};
    try {
        if (folder.empty() || !FindSharedEnds(paths, ends)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;  // the merge of the whole files says so if it runs short too
    }
    // In the order of m_paths[0] to m_paths[2]; RunFileCompare assigns middles to the buffers by
    // these positions.
    static const char* const kNames[] = {"base", "theirs", "yours"};
    bool written = true;
    for (int f = 0; f < 3 && written; ++f) {
        middles.push_back(folder + "/middle-" + kNames[f]);
        std::ofstream out(middles.back(), std::ios::binary | std::ios::trunc);
        out.write(ends.middles[f].data(), static_cast<std::streamsize>(ends.middles[f].size()));
        // Closed before the state is tested, because buffered bytes may reach the disk only now,
        // and a failure at that point must count.
        out.close();
        written = static_cast<bool>(out);
        // Swapping with an empty string gives the memory back, which clear() need not do; the
        // merge that follows loads the text again from the file.
        std::string().swap(ends.middles[f]);
    }
    if (written) {
        return true;
    }
    // A path is added to middles before its file is written, so a partly written file is removed
    // here too.
    for (const std::string& middle : middles) {
        unlink(middle.c_str());
    }
    middles.clear();
    return false;
}

bool CSeamwrightApp::RunFolderCompare() {
    if (!m_folderMode) {
        return false;
    }
    // CheckArguments looks only at the first two paths when it recognises a folder pair, so a
    // third path is refused here.
    if (m_paths.size() != 2) {
        m_errorText = kTextNotTwoFolders;
        m_frontEnd.ShowMessage(m_errorText);
        return false;
    }
    std::string message;
    if (!RunFolderComparison(m_paths[0], m_paths[1], m_recursive, &m_folderResults, message)) {
        m_errorText = message;
        m_frontEnd.ShowMessage(message);
        return false;
    }
    return true;
}

// Goes over the blocks twice, first to collect line ids and then to copy the lines. Both passes
// must take the same blocks in the same order, because rows is matched to ids by position alone.
void CSeamwrightApp::SaveOriginalMergedLines(const CDiffBlockArray& blocks) {
    FreeOriginalMergedLines();
    const CDiffTextBuffer& merged = m_buffers[kPaneMerged];
    // The rows of every two-sided block's lines at once: a search per line would pass over
    // the whole result for each line of every conflict.
    std::vector<int> ids;
    for (const DiffBlock& block : blocks) {
        if (block.IsTwoSided()) {
            for (int id = block.mergedFirstId; id < block.mergedFirstId + block.mergedCount; ++id) {
                ids.push_back(id);
            }
        }
    }
    const std::vector<int> rows = merged.FindLinesOfIds(ids);
    m_savedLines.reserve(rows.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const DiffBlock& block = blocks[index];
        if (!block.IsTwoSided()) {
            continue;
        }
        const int first = static_cast<int>(m_savedLines.size());
        for (int n = 0; n < block.mergedCount; ++n) {
            // next moves on before the row is tested, so a line that was not found still uses up
            // its place and the following ids keep their own rows.
            const int row = rows[next++];
            if (row < 0 || row >= merged.GetLineCount()) {
                continue;
            }
            TextLine copy;
            CDynamicTextBuffer::CopyLine(copy, merged.GetLine(row), true);
            m_savedLines.push_back(std::move(copy));
        }
        // Both slots are inclusive, and a block without saved lines gets a last slot below its
        // first. Blocks with 2, 0 and 3 lines give (0,1), (2,1) and (2,4), so the loop in
        // RestoreOriginalLines does nothing for the second.
        m_savedLineMap[static_cast<int>(index)] = {first,
                                                   static_cast<int>(m_savedLines.size()) - 1};
    }
}

void CSeamwrightApp::FreeOriginalMergedLines() {
    m_savedLines.clear();
    // The map's slots would point past the emptied array.
    m_savedLineMap.clear();
}

void CSeamwrightApp::RestoreOriginalLines(int mergedPosition, int blockIndex) {
    const std::pair<int, int>* slots = SavedLinesOfBlock(blockIndex);
    // The windows can change m_blocks after the lines were saved, so the index is checked against
    // the array as well as the map. The negative test comes before the cast, which would turn -1
    // into a huge number.
    if (slots == nullptr || blockIndex < 0 ||
        static_cast<std::size_t>(blockIndex) >= m_blocks.size()) {
        return;
    }
    CDiffTextBuffer& merged = m_buffers[kPaneMerged];
    const int firstId = m_blocks[static_cast<std::size_t>(blockIndex)].mergedFirstId;
    for (int n = 0; slots->first + n <= slots->second; ++n) {
        const int row = mergedPosition + n;
        // The new row must exist before ReplaceLine, which would otherwise overwrite the line now
        // at that position. Setting the id afterwards lets the line be found by its id again.
        merged.InsertGhostLines(row, 1);
        merged.ReplaceLine(row, m_savedLines[static_cast<std::size_t>(slots->first + n)], false);
        merged.SetLineId(row, firstId + n);
    }
}

// The pointer leads into m_savedLineMap and becomes invalid once FreeOriginalMergedLines clears
// it, which a new SaveOriginalMergedLines also does.
const std::pair<int, int>* CSeamwrightApp::SavedLinesOfBlock(int blockIndex) const {
    const auto found = m_savedLineMap.find(blockIndex);
    return found == m_savedLineMap.end() ? nullptr : &found->second;
}

}  // namespace qst::difftool
