// Starting the external diff and merge tool (see ToolLaunch.h).
//
// The merge result goes to a file inside a private folder made with mkdtemp in the
// result's own folder: the tool finds no file there beforehand, so "the tool wrote a
// result" is simply "the file exists afterwards", and the rename over the working file
// stays inside one file system and is atomic.

#include "client/engine/ToolLaunch.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/ProjectPaths.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "platform/Process.h"

namespace qst {
namespace {

// mkdtemp needs the pattern to end in six X characters and replaces them with a unique suffix, so
// any text added to this name has to go before them.
constexpr char kMergeResultFolderPattern[] = "~_~MergeResultXXXXXX";

// stat follows symbolic links, so a link to a file passes and a dangling link does not. Anything
// but a directory counts; execute permission is not looked at, so a program that passes here can
// still fail to start.
bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// "/w/a.txt" gives "a.txt", a path without a slash comes back whole, and "/w/" gives an empty
// name.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result is never empty, which lets CMergeResultFolder look at its last character unchecked:
// "a.txt" gives ".", "/a.txt" gives "/", and "/w/a.txt" gives "/w".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The tool is checked as a file before it starts; a bare name would otherwise be looked
// up on PATH and could start another program than the one checked.
std::string AsFilePath(const std::string& program) {
    return program.find('/') == std::string::npos ? "./" + program : program;
}

std::string TooLongText(const std::string& path) {
    return "The length of the local file name \"" + path + "\" is too long";
}

// The private folder of one merge result and the result path inside it; both removed
// when the object ends.
class CMergeResultFolder {
public:
    // For "/w/a.txt" the folder is "/w/~_~MergeResult" plus the random suffix, and the result path
    // is "a.txt" inside it, so the tool sees the real file name and extension. On failure m_folder
    // stays empty, which is what IsMade and the destructor test.
    explicit CMergeResultFolder(const std::string& resultFile) {
        std::string pattern = FolderOf(resultFile);
        if (pattern.back() != '/') {
            pattern += '/';
        }
        pattern += kMergeResultFolderPattern;
        // mkdtemp writes the suffix into the buffer it is given, so it gets a writable copy ending
        // in a zero byte.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            m_folder = name.data();
            m_path = m_folder + "/" + FileNameOf(resultFile);
        } else {
            // errno is saved at once, because later calls may overwrite it before the caller
            // builds its message.
            m_error = errno;
        }
    }
    // The file goes first, since rmdir removes only an empty folder. After a successful rename
    // there is no file left here, and the failing unlink does no harm.
    ~CMergeResultFolder() {
        if (!m_folder.empty()) {
            unlink(m_path.c_str());
            rmdir(m_folder.c_str());
        }
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // needs it.
    CMergeResultFolder(const CMergeResultFolder&) = delete;
    CMergeResultFolder& operator=(const CMergeResultFolder&) = delete;

    bool IsMade() const { return !m_folder.empty(); }
    int Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
    int m_error = 0;
};

}  // namespace

std::string GetMergeToolPath() {
    std::string folder;
    std::string name;
    GetModuleFolderAndName(folder, name);
    if (folder.empty()) {
        return {};
    }
    // The slash is added only where it is missing, so a program in the root folder gives
    // "/Seamwright" and not "//Seamwright".
    return (folder.back() == '/' ? folder : folder + "/") + kSeamwrightProgramName;
}

// The whole last step has to match: "/opt/SEAMWRIGHT.EXE" does, "/opt/Seamwright2" does not.
bool NamesSeamwright(const std::string& path) {
    const std::string name = FileNameOf(path);
    return strcasecmp(name.c_str(), kSeamwrightProgramName) == 0 ||
           strcasecmp(name.c_str(), kSeamwrightProgramNameExe) == 0;
}

std::string MakeMergeTempName(const std::string& folder, const std::string& tag) {
    if (folder.empty()) {
        return {};
    }
    std::string pattern = (folder.back() == '/' ? folder : folder + "/") + "~_~" + tag + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file as well as choosing its name. Only the descriptor is closed below;
    // the empty file stays to hold the name, and removing it is left to the caller.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        return {};
    }
    close(descriptor);
    return name.data();
}

std::vector<std::string> ExpandDiffToolPlaceholders(const std::string& argumentTemplate,
                                                    const std::string& firstFile,
                                                    const std::string& secondFile,
                                                    const std::string& firstLabel,
                                                    const std::string& secondLabel) {
    return platform::ExpandArgumentTemplate(argumentTemplate,
                                            {{kPlaceholderFirstFile, firstFile},
                                             {kPlaceholderSecondFile, secondFile},
                                             {kPlaceholderFirstLabel, firstLabel},
                                             {kPlaceholderSecondLabel, secondLabel}});
}

// The two label placeholders are shared with the comparison templates. In a merge run the first
// label describes the theirs file and the second the yours file.
std::vector<std::string> ExpandToolPlaceholders(
    const std::string& argumentTemplate, const std::string& baseFile, const std::string& theirsFile,
    const std::string& yoursFile, const std::string& resultFile, const std::string& firstLabel,
    const std::string& secondLabel) {
    return platform::ExpandArgumentTemplate(argumentTemplate,
                                            {{kPlaceholderBaseFile, baseFile},
                                             {kPlaceholderTheirsFile, theirsFile},
                                             {kPlaceholderYoursFile, yoursFile},
                                             {kPlaceholderResultFile, resultFile},
                                             {kPlaceholderFirstLabel, firstLabel},
                                             {kPlaceholderSecondLabel, secondLabel}});
}

int StartToolDetached(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& ownedFolder) {
    std::function<void()> afterExit;
    if (!ownedFolder.empty()) {
        // The folder name is captured by value because the callback runs after this function has
        // returned. The error_code form of remove_all reports a failed removal there instead of
        // throwing.
        afterExit = [ownedFolder] {
            std::error_code ignored;
            std::filesystem::remove_all(ownedFolder, ignored);
        };
    }
    return platform::StartDetachedProcess(AsFilePath(program), arguments, std::move(afterExit));
}

// The return value tells whether the program could be started and waited for, exitCode how it
// ended. A caller has to test both, and exitCode only after a return of 0.
int RunToolAndWait(const std::string& program, const std::vector<std::string>& arguments,
                   int& exitCode) {
    platform::CChildProcess child;
    if (const int error = platform::SpawnProcess(AsFilePath(program), arguments, child);
        error != 0) {
        return error;
    }
    return platform::WaitForProcess(child, exitCode);
}

// The steps run in a fixed order: check the program, write back the inputs, make the private
// folder, run the tool, check its result, copy the permissions, rename. Until the rename,
// resultFile itself is not written by this function, so each earlier return leaves it in place.
int RunMergeToolProcess(const std::string& program, const std::string& argumentTemplate,
                        const std::string& baseFile, const std::string& theirsFile,
                        const std::string& yoursFile, const std::string& resultFile,
                        std::string& message, std::string firstLabel, std::string secondLabel) {
    // A path of 259 characters passes, one of 260 is refused.
    if (program.size() >= kMaxToolPathLength) {
        message = TooLongText(program);
        return kStatusLocalPathTooLong;
    }
    if (!IsExistingFile(program)) {
        message = "Merge tool " + program + " not found";
        return kStatusLocalFileMissing;
    }
    try {
        // Written back, not dropped: an image may hold what the engine wrote last.
        StoreFlushFile(baseFile);
        StoreFlushFile(theirsFile);
        StoreFlushFile(yoursFile);
    } catch (const CQSTException& error) {
        return error.GetCode();
    }
    if (firstLabel.empty()) {
        firstLabel = theirsFile;
    }
    if (secondLabel.empty()) {
        secondLabel = yoursFile;
    }
    const std::string cannotSave = "Can not save merged file at " + resultFile;
    // Declared before the tool runs and alive until the function ends, so its destructor cleans up
    // on each return below.
    CMergeResultFolder temporary(resultFile);
    if (!temporary.IsMade()) {
        message = cannotSave + ": " + std::strerror(temporary.Error());
        return kStatusLocalFileMissing;
    }
    const std::vector<std::string> arguments =
        ExpandToolPlaceholders(argumentTemplate, baseFile, theirsFile, yoursFile, temporary.Path(),
                               firstLabel, secondLabel);
    int exitCode = 0;
    // The exit code is read only when the run itself worked. A tool that could not start and one
    // that exited non-zero are reported alike.
    if (RunToolAndWait(program, arguments, exitCode) != 0 || exitCode != 0) {
        message = kTextMergeFailed;
        return kStatusMergeFailed;
    }
    struct stat written {};
    // An exit code of 0 is not enough, as a tool may be closed without saving.
    if (stat(temporary.Path().c_str(), &written) != 0 || S_ISDIR(written.st_mode)) {
        message = cannotSave;
        return kStatusLocalFileMissing;
    }
    // The merged file keeps the working file's permission bits (a read-only copy stays so).
    struct stat previous {};
    // The mask drops the file type bits, so a mode of 0100444 becomes 0444. This comes before the
    // rename so that the merged file appears with its final permissions. If resultFile does not
    // exist yet, the bits the tool gave are kept.
    if (stat(resultFile.c_str(), &previous) == 0) {
        chmod(temporary.Path().c_str(), previous.st_mode & 07777);
    }
    // rename replaces the folder entry and does not write into the old file, so a read-only
    // working copy does not block it; write access to the folder is what counts.
    if (rename(temporary.Path().c_str(), resultFile.c_str()) != 0) {
        message = cannotSave + ": " + std::strerror(errno);
        return kStatusLocalFileMissing;
    }
    // Any image of the working file is stale now; it was written back above.
    TryStoreDiscardFile(resultFile);
    return kStatusSuccess;
}

}  // namespace qst
