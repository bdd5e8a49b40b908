// CZipFile against real peers: Info-ZIP unzip and Python's zipfile must accept the archives
// we write, and we must expand what Info-ZIP zip and Python's zipfile write, including
// streamed archives whose local headers leave CRC and sizes to a data descriptor. Broken,
// truncated and cancelled operations must fail with their texts and leave no file behind.

#include "client/foundation/ZipFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/StoreConfiguration.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

// Compresses and expands files in temporary folders and judges the results three ways: by the
// bytes at known offsets, by outside programs run as child processes, and by expanding the archive
// again. Sources are built from seeded random data, so a failing case repeats exactly. The code
// under test writes through a store that may keep a file in memory only, so results are flushed
// before an outside program or a directory listing looks at them. Expansion tests mostly run an
// archive twice over, first from a file and then through a reader that delivers it piecemeal, and
// expect the same outcome. The last group drives the deflate and inflate engines directly through
// a scripted callback, without files.
extern char** environ;

namespace qst {
namespace {

using test::ReadFile;
using test::TempDir;

// Full paths, because RunTool checks them with access and starts them with posix_spawn, neither of
// which searches PATH.
constexpr const char* kZipTool = "/usr/bin/zip";
constexpr const char* kUnzipTool = "/usr/bin/unzip";
constexpr const char* kPython = "/usr/bin/python3";

// ---- Peers ----------------------------------------------------------------------------

struct ToolResult {
    // Stays -1 when the program ended by a signal instead of exiting, so a crash never looks like
    // success, which is 0.
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program (no shell) with standard input from a file and returns what it printed.
ToolResult RunTool(const std::vector<std::string>& arguments,
                   const std::string& inputPath = "/dev/null") {
    // Checked up front so that a machine without the tools reports which package to install
    // instead of a bare spawn failure.
    if (access(arguments.at(0).c_str(), X_OK) != 0) {
        throw std::runtime_error(arguments[0] +
                                 " is missing: install the Debian packages zip, unzip and "
                                 "python3 (scripts/test does)");
    }
    // The descriptors opened here are close-on-exec so the child does not inherit the originals.
    // The copies that adddup2 makes for descriptors 0, 1 and 2 do not carry that flag and stay
    // open in the child.
    int input = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    int output[2];
    // Standard error goes to an unnamed temporary file and only standard output to a pipe. With a
    // single pipe to drain, the parent cannot be stuck reading one stream while the child blocks
    // on the other.
    std::FILE* errors = std::tmpfile();
    if (input < 0 || errors == nullptr || pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot prepare the standard files of " + arguments[0]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(errors), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn takes non-const pointers in the C manner. They point into the caller's
        // strings, which outlive the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument array must end with a null pointer; that is how the new program finds its end.
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input);
    // The parent has to give up its copy of the write end. While it stayed open, the read loop
    // below would never see end of file, even after the child had exited.
    close(output[1]);
    ToolResult result;
    if (spawned != 0) {
        close(output[0]);
        std::fclose(errors);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    char buffer[65536];
    // Reads until end of file, when read gives 0. A read interrupted by a signal is tried again;
    // another error ends the loop with what has arrived so far.
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(output[0]);
    int status = 0;
    // Waits only after the pipe is drained. A child with more output than the pipe can hold would
    // otherwise block in its write while the parent blocked here.
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child wrote through a duplicate of this descriptor, which shares its file position, so
    // the position now stands after the last message and must go back to the start.
    std::rewind(errors);
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) {
        result.errors.append(buffer, got);
    }
    std::fclose(errors);
    return result;
}

// Checks an archive with Python's zipfile (one member of the given name, testzip clean)
// and returns the member's bytes.
ToolResult PythonReadBack(const std::string& archive, const std::string& name) {
    static const char kScript[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    names = archive.namelist()
    bad = archive.testzip()
    if names != [sys.argv[2]] or bad is not None:
        sys.exit("members %r, first bad member %r" % (names, bad))
    sys.stdout.buffer.write(archive.read(names[0]))
)";
    return RunTool({kPython, "-c", kScript, archive, name});
}

// The numeric values index the table of mode words in PythonWrite, so a new enumerator needs a
// word at the same position there.
enum class PythonMode {
    file,
    stream,  // to an unseekable file: local headers leave CRC and sizes to a data descriptor
    streamTwoMembersReversed,  // streamed, a second member, the directory listing it first
};

// Writes an archive of the source with Python's zipfile, deflated.
void PythonWrite(const std::string& source, const std::string& archive, const std::string& name,
                 PythonMode mode) {
    static const char kScript[] = R"(
import io, sys, zipfile
source, archive, name, mode = sys.argv[1:5]
class Unseekable(io.RawIOBase):
    def __init__(self, target): self.target = target
    def writable(self): return True
    def write(self, data): return self.target.write(data)
with open(archive, 'wb') as raw:
    with zipfile.ZipFile(raw if mode == 'file' else Unseekable(raw), 'w',
                         zipfile.ZIP_DEFLATED) as out:
        out.write(source, name)
        if mode == 'two':
            out.writestr('second.txt', b'a different, shorter member ' * 7)
            out.filelist.reverse()
)";
    // In the order of PythonMode: value 2, streamTwoMembersReversed, picks "two", the word the
    // script compares with.
    const char* modes[] = {"file", "stream", "two"};
    const ToolResult result =
        RunTool({kPython, "-c", kScript, source, archive, name, modes[static_cast<int>(mode)]});
    if (result.exitCode != 0) {
        throw std::runtime_error("python zipfile failed: " + result.errors);
    }
}

// ---- Data and files -------------------------------------------------------------------

// Text-like bytes: words, numbers and line breaks with runs of random bytes between.
std::string MixedData(std::size_t size, std::uint32_t seed) {
    static constexpr const char* kWords[] = {
        "project", "file", "version", "checkout", "label", "history", "branch", "share",
        "the",     "of",   "and",     "database", "user",  "comment", "$/",     "merge"};
    std::mt19937 random(seed);
    std::string data;
    // The loop may pass the wanted size by up to 63 bytes, when a run of 64 random bytes starts
    // one byte before the end. Reserving 64 more avoids a reallocation for that last piece.
    data.reserve(size + 64);
    while (data.size() < size) {
        // Of ten equally likely values, one gives a run of 1 to 64 random bytes, one a number, one
        // a line break and the other seven a word. The mix gives deflate both repetition to
        // shorten and stretches it cannot shorten.
        switch (random() % 10) {
            case 0:
                for (std::uint32_t n = 1 + random() % 64; n > 0; --n) {
                    data += static_cast<char>(random());
                }
                break;
            case 1:
                data += std::to_string(random() % 100000) + ' ';
                break;
            case 2:
                data += "\r\n";
                break;
            default:
                data += kWords[random() % std::size(kWords)];
                data += ' ';
        }
    }
    // Cuts off what the last piece added past the size, possibly in the middle of a word or
    // number.
    data.resize(size);
    return data;
}

// The store may hold a file we wrote as a memory image only; peers read the disk.
void Flush(const std::string& path) {
    if (StoreHasImage(path)) {
        StoreFlushFile(path);
    }
}

// Flushes first, so the comparison sees the bytes that an outside program would read from the
// disk.
std::string ReadBack(const std::string& path) {
    Flush(path);
    return ReadFile(path);
}

// The names of a folder's files, on disk and, for the temporary files of CZipFile
// (".~qst-zip-<process>-<n>.tmp"), as memory images of the store.
std::set<std::string> FolderNames(const TempDir& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.insert(entry.path().filename().string());
    }
    // An image that has not been written to disk does not show in the directory listing, so the
    // possible temporary names are asked for one by one, with numbers 0 to 999 and this process's
    // id. A hit gets a suffix that no expected set contains, which makes a leftover temporary file
    // fail the comparison and shows where it was.
    for (int n = 0; n < 1000; ++n) {
        const std::string name =
            ".~qst-zip-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        if (StoreHasImage(folder / name)) {
            names.insert(name + " (in memory)");
        }
    }
    return names;
}

// CRC-32 as the ZIP format uses it, taken over the uncompressed bytes. For empty data the result
// is 0.
std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// ---- Little-endian fields of an archive held in a string --------------------------------

std::uint64_t Field(const std::string& bytes, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > bytes.size()) {
        throw std::out_of_range("field past the end of the archive");
    }
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The reverse of Field: writes the lowest byte first, so 0x5455 with width 2 is stored as 55 54.
// Higher bits that do not fit the width are dropped. It overwrites in place and never makes the
// string longer; at() throws when the field would lie past the end.
void SetField(std::string& bytes, std::size_t at, int width, std::uint64_t value) {
    for (int i = 0; i < width; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
    }
}

// Offsets of the records of an archive this module wrote, taken from its fixed layout.
struct OurLayout {
    std::size_t nameLength = 0;
    std::size_t dataOffset = 0;
    std::size_t compressedSize = 0;
    std::size_t directoryOffset = 0;
    std::size_t endOffset = 0;
};

// Follows the records from the front: a local header of 30 bytes, the name, an extra field of 32,
// the data, then a directory header of 46 with the name and extra field again. With a 9-letter
// name the data starts at 30 + 9 + 32 = 71 and the end record 46 + 9 + 32 = 87 bytes after the
// data. This holds only for an archive with one entry whose 4-byte compressed size at offset 18 is
// the real size, so take the layout before patching that field.
OurLayout LayoutOf(const std::string& zip) {
    OurLayout layout;
    layout.nameLength = Field(zip, 26, 2);
    layout.dataOffset = 30 + layout.nameLength + 32;
    layout.compressedSize = Field(zip, 18, 4);
    layout.directoryOffset = layout.dataOffset + layout.compressedSize;
    layout.endOffset = layout.directoryOffset + 46 + layout.nameLength + 32;
    return layout;
}

// Checks every field of an archive of one entry as this module writes it.
void ExpectOurLayout(const std::string& zip, const std::string& name, const std::string& data) {
    const OurLayout layout = LayoutOf(zip);
    const std::uint64_t crc = Crc(data);
    // The end record without a comment is 22 bytes, so nothing may stand between it and the
    // directory or after it. The assertion comes first because the later offsets mean nothing if
    // the total is wrong; when it fails, it leaves this function only and the calling test goes
    // on.
    ASSERT_EQ(zip.size(), layout.endOffset + 22) << "no zip64 records below 2 GiB";

    // Local header with the final CRC and sizes, name and zip64 extra field.
    EXPECT_EQ(Field(zip, 0, 4), 0x04034b50u);
    // The fields that follow are the version needed to extract, the flags and the method. Flags of
    // 0 mean that the entry is not encrypted and has no data descriptor; method 8 is deflate.
    EXPECT_EQ(Field(zip, 4, 2), 20u);
    EXPECT_EQ(Field(zip, 6, 2), 0u);
    EXPECT_EQ(Field(zip, 8, 2), 8u);
    EXPECT_EQ(Field(zip, 14, 4), crc);
    EXPECT_EQ(Field(zip, 22, 4), data.size());
    EXPECT_EQ(zip.substr(30, layout.nameLength), name);
    EXPECT_EQ(Field(zip, 28, 2), 32u);
    const std::size_t localExtra = 30 + layout.nameLength;
    // The zip64 field has id 1 and a payload of 28 bytes: uncompressed size, compressed size and
    // local header offset with 8 bytes each, then a disk number with 4. With its own 4-byte head
    // that makes the 32 bytes counted above. It is present even though the sizes also fit the
    // ordinary fields.
    EXPECT_EQ(Field(zip, localExtra, 2), 1u);
    EXPECT_EQ(Field(zip, localExtra + 2, 2), 28u);
    EXPECT_EQ(Field(zip, localExtra + 4, 8), data.size());
    EXPECT_EQ(Field(zip, localExtra + 12, 8), layout.compressedSize);
    EXPECT_EQ(Field(zip, localExtra + 20, 8), 0u);
    EXPECT_EQ(Field(zip, localExtra + 28, 4), 0u);

    // Central-directory header.
    const std::size_t central = layout.directoryOffset;
    EXPECT_EQ(Field(zip, central, 4), 0x02014b50u);
    EXPECT_EQ(Field(zip, central + 4, 2), 20u);
    EXPECT_EQ(Field(zip, central + 6, 2), 20u);
    EXPECT_EQ(Field(zip, central + 8, 2), 0u);
    EXPECT_EQ(Field(zip, central + 10, 2), 8u);
    // One read of 4 bytes covers the 2-byte time and the 2-byte date behind it, so both must agree
    // between the two headers.
    EXPECT_EQ(Field(zip, central + 12, 4), Field(zip, 10, 4)) << "time and date";
    EXPECT_EQ(Field(zip, central + 16, 4), crc);
    EXPECT_EQ(Field(zip, central + 20, 4), layout.compressedSize);
    EXPECT_EQ(Field(zip, central + 24, 4), data.size());
    EXPECT_EQ(Field(zip, central + 28, 2), layout.nameLength);
    EXPECT_EQ(Field(zip, central + 30, 2), 32u);
    EXPECT_EQ(Field(zip, central + 32, 2), 0u);
    EXPECT_EQ(Field(zip, central + 34, 2), 0u);
    // Expected to be 1 for any content, also for the random bytes of mixed.dat.
    EXPECT_EQ(Field(zip, central + 36, 2), 1u);
    EXPECT_EQ(Field(zip, central + 38, 4), 0x20u);
    EXPECT_EQ(Field(zip, central + 42, 4), 0u);
    EXPECT_EQ(zip.substr(central + 46, layout.nameLength), name);
    // The directory repeats the local extra field byte for byte, including the header offset of 0,
    // which is right because the only entry starts the file.
    EXPECT_EQ(zip.substr(central + 46 + layout.nameLength, 32), zip.substr(localExtra, 32));

    // End of the central directory.
    const std::size_t end = layout.endOffset;
    EXPECT_EQ(Field(zip, end, 4), 0x06054b50u);
    // Covers two 2-byte disk numbers at once; both are 0 for an archive in one piece.
    EXPECT_EQ(Field(zip, end + 4, 4), 0u);
    EXPECT_EQ(Field(zip, end + 8, 2), 1u);
    EXPECT_EQ(Field(zip, end + 10, 2), 1u);
    // The size of the directory: its one header of 46 bytes, the name and the extra field.
    EXPECT_EQ(Field(zip, end + 12, 4), 46 + layout.nameLength + 32);
    EXPECT_EQ(Field(zip, end + 16, 4), layout.directoryOffset);
    EXPECT_EQ(Field(zip, end + 20, 2), 0u);
}

// Expects an operation to throw CQSTException with a code and one of some texts.
void ExpectFailure(const std::function<void()>& operation, int code,
                   const std::set<std::string>& texts) {
    try {
        operation();
        ADD_FAILURE() << "no exception";
    } catch (const CQSTException& error) {
        EXPECT_EQ(error.GetCode(), code) << error.GetMessage();
        EXPECT_TRUE(texts.count(error.GetMessage()) == 1) << error.GetMessage();
    }
}

// Answers "cancel" from the given call on.
class CCancelAfter : public CCancelSource {
public:
    explicit CCancelAfter(int calls) : m_calls(calls) {}
    // Compares before counting up: with 0 calls the first question is already answered yes, with 5
    // the sixth. If the operation stops at that answer, Asked returns calls + 1, which the cancel
    // tests check. The counter is mutable because the interface asks through a const method.
    bool IsCancelRequested() const override { return m_asked++ >= m_calls; }
    int Asked() const { return m_asked; }

private:
    int m_calls;
    mutable int m_asked = 0;
};

// ---- Texts ----------------------------------------------------------------------------

TEST(ZipFileTexts, TablesHoldTheSystemsTexts) {
    // The last two rows, 22 and -1, lie outside the table on either side and must give an empty
    // string. EXPECT_STREQ tells an empty string from a null pointer, so null would not pass.
    const std::pair<int, const char*> zipTexts[] = {
        {0, "File Zipped successfully"},
        {1, "Error zipping file: Busy, can't enter now"},
        {2, "Error zipping file: Unexpected end of ZIP file"},
        {3, "Error zipping file: ZIP file structure invalid"},
        {4, "Error zipping file: Out of memory"},
        {5, "Error zipping file: Internal logic error"},
        {6, "Error zipping file: Entry too big to split"},
        {7, "Error zipping file: Invalid comment format"},
        {8, "Error zipping file: ZIP file invalid or insufficient memory"},
        {9, "Error zipping file: Application canceled operation"},
        {10, "Error zipping file: Temporary file failure"},
        {11, "Error zipping file: Input file read failure"},
        {12, "Error zipping file: Nothing to do or failed to open file"},
        {13, "Error zipping file: Missing or empty ZIP file"},
        {14, "Error zipping file: Output file write failure, possible disk full"},
        {15, "Error zipping file: Could not create output file"},
        {16, "Error zipping file: Invalid combination of control parameters"},
        {17, "Error zipping file: Could not complete operation"},
        {18, "Error zipping file: File not found or no read permission"},
        {19, "Error zipping file: Media error, disk not ready, or hardware error"},
        {20, "Error zipping file: Invalid combination of multi-volume control parameters"},
        {21, "Error zipping file: Improper use of a multi-volume ZIP file"},
        {22, ""},
        {-1, ""},
    };
    for (const auto& [code, text] : zipTexts) {
        EXPECT_STREQ(GetZipErrorText(code), text) << "zip code " << code;
    }
    // The unzip codes have gaps. The rows with an empty text probe codes inside them, such as 1,
    // 6, 26 and 43, and 51 just after the last text. Codes 4 and 5 share one text.
    const std::pair<int, const char*> unzipTexts[] = {
        {0, "File unzipped successfully"},
        {1, ""},
        {2, "Error unzipping file: Unexpected end of ZIP file"},
        {3, "Error unzipping file: ZIP file structure invalid"},
        {4, "Error unzipping file: Out of memory"},
        {5, "Error unzipping file: Out of memory"},
        {6, ""},
        {9, "Error unzipping file: File not found"},
        {11, "Error unzipping file: No files to test, extract, etc"},
        {12,
         "Error unziping file: This error occurs when you specify a Destination that is the "
         "same as the drive on which the ZIP file is located"},
        {25, "Error unzipping file: Index out of bounds"},
        {26, ""},
        {28, "Error unzipping file: Error creating output file"},
        {29, "Error unzipping file: Error opening archive"},
        {39, "Error unzipping file: Bad CRC"},
        {40, "Error unzipping file: Application canceled operation"},
        {41, "Error unzipping file: File skipped, encrypted"},
        {42, "Error unzipping file: File skipped, unknown compression method"},
        {43, ""},
        {44, "Error unzipping file: Bad or missing decrypt code"},
        {45, "Error unzipping file: Busy, can't enter now"},
        {46, "Error unzipping file: Can't extract a Volume ID item"},
        {47, "Error unzipping file: Bad command structure"},
        {48, "Error unzipping file: Operation canceled"},
        {49, "Error unzipping file: Operation skipped"},
        {50, "Error unzipping file: Disk full"},
        {51, ""},
    };
    for (const auto& [code, text] : unzipTexts) {
        EXPECT_STREQ(GetUnzipErrorText(code), text) << "unzip code " << code;
    }
}

// Hands out an archive held in memory in pieces of uneven sizes, as a connection brings
// it.
class CPiecesReader : public IZipArchiveReader {
public:
    // Keeps a reference only, so the archive string must outlive the reader; a temporary would
    // leave it dangling.
    explicit CPiecesReader(const std::string& bytes) : m_bytes(bytes) {}
    // Gives the smallest of what was asked for, the next size in the cycle and what is left, so a
    // caller must cope with short reads. The first read yields at most 7 bytes, which is less than
    // the 30 bytes of a local header, and the header therefore has to be gathered over several
    // reads. Once everything is handed out, it returns 0.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        static constexpr std::size_t kPieces[] = {7, 65536, 1, 4000, 100000};
        const std::size_t piece =
            std::min({count, kPieces[m_calls++ % std::size(kPieces)], m_bytes.size() - m_at});
        std::copy_n(m_bytes.data() + m_at, piece, buffer);
        m_at += piece;
        return piece;
    }
    std::size_t Taken() const { return m_at; }

private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
    std::size_t m_calls = 0;
};

enum class InOrderOutput { file, memory };

// Expands an archive as a receiver of a body does: in order as it arrives when the local
// header allows it, else the whole archive, written to zipPath first, through Expand. The
// expanded bytes go to outputPath (for InOrderOutput::file) or are returned.
std::string ExpandAsReceived(CZipFile& zipper, const std::string& archive,
                             const std::string& zipPath, const std::string& outputPath,
                             InOrderOutput output) {
    CPiecesReader reader(archive);
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> expanded;
    const bool inOrder = output == InOrderOutput::file
                             ? zipper.ExpandInOrder(reader, archive.size(), outputPath, header)
                             : zipper.ExpandInOrder(reader, archive.size(), expanded, header);
    if (inOrder) {
        return output == InOrderOutput::file ? ReadBack(outputPath)
                                             : std::string(expanded.begin(), expanded.end());
    }
    EXPECT_EQ(reader.Taken(), header.size()) << "the header must be all that was read";
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both operands on failure, which
    // for these archives could be megabytes of binary data. The other comparisons of whole
    // contents do the same.
    EXPECT_TRUE(std::string(header.begin(), header.end()) == archive.substr(0, header.size()));
    // Deletes the copied archive on leaving the function, also when Expand throws. The failure
    // tests compare the folder's names right afterwards and would otherwise find the copy. It is
    // declared before the file is written so that a failed write is covered too.
    struct RemovedAtEnd {
        const std::string& path;
        ~RemovedAtEnd() { TryStoreDeleteFile(path); }
    } removed{zipPath};
    {
        // The inner block closes the file before Expand opens it by name; it is held with write
        // sharing denied until then.
        CCachedFile zip;
        StoreOpenFile(zipPath, kModeCreate | kModeWrite | kShareDenyWrite | kTypeBinary, zip);
        zip.Write(archive.data(), archive.size());
    }
    zipper.Expand(zipPath, outputPath);
    return ReadBack(outputPath);
}

// ---- Compress -------------------------------------------------------------------------

TEST(ZipCompress, PeersAcceptOurArchivesAndWeExpandThemBack) {
    struct Case {
        const char* name;
        std::string data;
    };
    // An empty source, one of a few lines and one of 3 MiB, so that the archive is also checked
    // with no data at all and with far more than one buffer of it.
    const Case cases[] = {
        {"empty.bin", ""},
        {"notes.txt", "Checked in from the console client.\r\nSecond line.\r\n"},
        {"mixed.dat", MixedData(3 << 20, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string source = folder.WriteFile(c.name, c.data);
        const std::string zip = folder / "body.zip";
        CZipFile zipper;
        zipper.Compress(source, zip);

        // ReadBack also flushes the archive to disk, which the unzip and Python runs below depend
        // on.
        const std::string archive = ReadBack(zip);
        ExpectOurLayout(archive, c.name, c.data);

        const ToolResult tested = RunTool({kUnzipTool, "-t", zip});
        EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
        EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;

        const ToolResult python = PythonReadBack(zip, c.name);
        EXPECT_EQ(python.exitCode, 0) << python.errors;
        EXPECT_TRUE(python.output == c.data) << "python read back other bytes";

        const std::string output = folder / "expanded.bin";
        zipper.Expand(zip, output);
        EXPECT_TRUE(ReadBack(output) == c.data) << "our expand gave other bytes";
        // Exactly the source, the archive and the output: a temporary file left behind, on disk or
        // in memory, would be an extra name.
        EXPECT_EQ(FolderNames(folder), (std::set<std::string>{c.name, "body.zip", "expanded.bin"}));
    }
}

TEST(ZipCompress, EntryCarriesTheSourcesLastWriteTimeInDosForm) {
    struct Case {
        int year, month, day, hour, minute, second;
        // A DOS date packs the years since 1980 from bit 9, the month from bit 5 and the day
        // below; a time packs the hour from bit 11, the minute from bit 5 and half the seconds
        // below. The first case has 2021 - 1980 = 41, so its date is 41 << 9 | 6 << 5 | 15 =
        // 0x52CF, and 12:34:57 gives 12 << 11 | 34 << 5 | 28 = 0x645C. In the second case the hour
        // 8 is lost as well: a time before 1980 becomes the very first DOS moment, not just its
        // year.
        std::uint16_t dosDate, dosTime;
    };
    const Case cases[] = {
        // Seconds count in twos: 57 becomes 56.
        {2021, 6, 15, 12, 34, 57, (41 << 9) | (6 << 5) | 15, (12 << 11) | (34 << 5) | 28},
        // DOS dates start in 1980.
        {1975, 3, 1, 8, 0, 0, (0 << 9) | (1 << 5) | 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        TempDir folder;
        const std::string source = folder.WriteFile("dated.txt", "some text");
        std::tm when{};
        // A tm counts years from 1900 and months from 0.
        when.tm_year = c.year - 1900;
        when.tm_mon = c.month - 1;
        when.tm_mday = c.day;
        when.tm_hour = c.hour;
        when.tm_min = c.minute;
        when.tm_sec = c.second;
        // The first element is the access time and the second the last write time; both are set
        // alike. This has to happen after the file is written, since writing would stamp it anew.
        const timespec times[2] = {{timegm(&when), 0}, {timegm(&when), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

        CZipFile().Compress(source, folder / "dated.zip");
        const std::string zip = ReadBack(folder / "dated.zip");
        EXPECT_EQ(Field(zip, 10, 2), c.dosTime);
        EXPECT_EQ(Field(zip, 12, 2), c.dosDate);
        // The directory header keeps its own copy of time and date at offsets 12 and 14, while the
        // local header has them at 10 and 12.
        const std::size_t central = LayoutOf(zip).directoryOffset;
        EXPECT_EQ(Field(zip, central + 12, 2), c.dosTime);
        EXPECT_EQ(Field(zip, central + 14, 2), c.dosDate);
    }
}

TEST(ZipCompress, ArchiveStaysWholeWhenItLeavesMemoryWhileWritten) {
    // A tiny memory budget sends the zip to disk part-way; the local header is still
    // rewritten in place at the end.
    const std::uint64_t budget = StoreGetMemoryBudget();
    // 64 KiB against 1 MiB of source data, so the growing archive passes the budget while it is
    // being written.
    StoreSetMemoryBudget(64 * 1024);
    TempDir folder;
    const std::string data = MixedData(1 << 20, 11);
    const std::string source = folder.WriteFile("spilled.dat", data);
    const std::string zip = folder / "spilled.zip";
    CZipFile zipper;
    // Caught here and not left to end the test, because the line below must restore the budget for
    // the tests that follow.
    EXPECT_NO_THROW(zipper.Compress(source, zip));
    StoreSetMemoryBudget(budget);
    EXPECT_FALSE(StoreHasImage(zip)) << "the zip should have gone to disk";

    ExpectOurLayout(ReadBack(zip), "spilled.dat", data);
    const ToolResult tested = RunTool({kUnzipTool, "-t", zip});
    EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
}

// Sets the store's memory budget for the life of the object, through the store's
// configuration as a client would, and puts the previous one back.
class ScopedMemoryBudget {
public:
    // The argument counts megabytes, while the saved value is in bytes as StoreGetMemoryBudget
    // gives it. It is saved in the initializer list, before the body changes the setting.
    explicit ScopedMemoryBudget(std::uint64_t megabytes) : m_previous(StoreGetMemoryBudget()) {
        ConfigureMemoryStore(megabytes, 0, false);
    }
    ~ScopedMemoryBudget() { StoreSetMemoryBudget(m_previous); }
    // A copy would restore the budget a second time, possibly while the other object still needs
    // its own setting.
    ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
    ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

private:
    std::uint64_t m_previous;
};

// Local time as UTC while the object lives, so that the entry's DOS time does not depend
// on the machine's zone.
class ScopedUtc {
public:
    ScopedUtc() {
        // The value is copied into a string before setenv, because the pointer from getenv may no
        // longer be valid once the variable changes. An absent variable is kept apart from an
        // empty one, so the destructor can remove it again instead of setting it empty.
        const char* zone = std::getenv("TZ");
        m_previous = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // Makes the C library take over the new TZ now, since not every conversion function looks
        // at the variable itself. The setting belongs to the whole process, not just to this
        // object.
        tzset();
    }
    ~ScopedUtc() {
        m_previous ? setenv("TZ", m_previous->c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    ScopedUtc(const ScopedUtc&) = delete;
    ScopedUtc& operator=(const ScopedUtc&) = delete;

private:
    std::optional<std::string> m_previous;
};

// A long run of one letter with a marker line every MiB: larger than kLargeFileOnDisk,
// yet its archive is small enough to keep as a fixture.
std::string LargeRepetitiveData() {
    std::string data(static_cast<std::size_t>(kLargeFileOnDisk) + 12345, 'a');
    // A marker is at most a few dozen bytes long, so the check for 64 remaining bytes keeps it
    // inside the data near the end. Replacing as many bytes as the marker has leaves the total
    // size unchanged; block 0, for example, overwrites the first 11 bytes.
    for (std::size_t at = 0, block = 0; at + 64 < data.size(); at += 1 << 20, ++block) {
        const std::string marker = "\n[block " + std::to_string(block) + "]\n";
        data.replace(at, marker.size(), marker);
    }
    return data;
}

// The archives of fixed sources, stamped with a fixed time, are byte for byte those kept in
// tests/data/zip, whatever the size of the source and whatever the store's budget.
TEST(ZipCompress, ArchivesAreByteForByteTheKeptOnes) {
    // Must be in force before the first Compress, because the kept archives contain the DOS time
    // as it is in UTC.
    const ScopedUtc utc;
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"empty.bin", ""},
        {"mixed.dat", MixedData(300000, 21)},
        {"large.txt", LargeRepetitiveData()},
    };
    // 0 stands for leaving the budget as it is and 1 for a budget of 1 MiB. The optional lives
    // inside the loop body, so the old budget is back before the next round.
    for (const std::uint64_t budgetMegabytes : {std::uint64_t{0}, std::uint64_t{1}}) {
        std::optional<ScopedMemoryBudget> budget;
        if (budgetMegabytes != 0) {
            budget.emplace(budgetMegabytes);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(
                std::string(c.name) + ", budget " +
                (budgetMegabytes == 0 ? "default" : std::to_string(budgetMegabytes) + " MiB"));
            TempDir folder;
            const std::string source = folder.WriteFile(c.name, c.data);
            const timespec stamp[2] = {{1700000000, 0}, {1700000000, 0}};
            // The write time goes into both headers, so without the fixed stamp the archive would
            // differ from the kept one on every run.
            ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), stamp, 0), 0);
            const std::string zip = folder / "body.zip";
            CZipFile().Compress(source, zip);
            const std::string archive = ReadBack(zip);
            const std::string kept = std::string(QST_TEST_DATA_DIR) + "/zip/" + c.name + ".zip";
            EXPECT_TRUE(archive == ReadFile(kept)) << "the archive differs from " << kept;
            const ToolResult tested = RunTool({kUnzipTool, "-t", zip});
            EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
        }
    }
}

// A source without an image is read on disk and stays out of memory; one the store holds
// as an image (with changes not yet on disk) is read through the image.
TEST(ZipCompress, SourceIsReadThroughItsImageOrElseOnDisk) {
    // 256 MiB is ample for the 1 MiB written through the store below, which has to stay in memory
    // for the second half of the test.
    const ScopedMemoryBudget budget(256);
    TempDir folder;
    const std::string onDisk = MixedData(2 << 20, 31);
    const std::string source = folder.WriteFile("source.dat", onDisk);
    ASSERT_FALSE(StoreHasImage(source));
    CZipFile zipper;
    zipper.Compress(source, folder / "disk.zip");
    EXPECT_FALSE(StoreHasImage(source)) << "compress brought the source into memory";
    // The comma expression flushes the archive and then yields its path, so the file is on disk
    // before Python starts.
    EXPECT_TRUE(
        PythonReadBack((Flush(folder / "disk.zip"), folder / "disk.zip"), "source.dat").output ==
        onDisk);

    const std::string inMemory = MixedData(1 << 20, 32);
    {
        // The block closes the file before Compress opens the same path. The new contents differ
        // from those on disk in size and seed, so a mix-up cannot go unnoticed.
        CCachedFile image;
        StoreOpenFile(source, kModeCreate | kModeReadWrite | kShareDenyWrite | kTypeBinary, image);
        ASSERT_TRUE(image.IsInMemory()) << "the test needs the new bytes in memory only";
        image.Write(inMemory.data(), inMemory.size());
    }
    // Confirms that the disk still has the old bytes. Only then does finding the new ones in the
    // archive prove that they came from the image.
    ASSERT_TRUE(ReadFile(source) == onDisk);
    zipper.Compress(source, folder / "image.zip");
    Flush(folder / "image.zip");
    EXPECT_TRUE(PythonReadBack(folder / "image.zip", "source.dat").output == inMemory)
        << "compress read the disk rather than the image";
    // The image holds bytes that were never meant for the disk, so it is given up here and does
    // not linger in the store for later tests.
    StoreDiscardFile(source);
}

// With a budget of 1 MiB every file here is larger than the store's memory: the source is
// read and the archive and the output written in pieces, the large ones on disk from the
// start, and the bytes come back whole.
TEST(ZipCompress, RoundTripsOfFilesLargerThanTheMemoryBudget) {
    const ScopedMemoryBudget budget(1);
    // One size is three times the budget, the other lies just above the threshold at which files
    // go straight to disk.
    for (const std::size_t size :
         {std::size_t{3} << 20, static_cast<std::size_t>(kLargeFileOnDisk) + 777}) {
        SCOPED_TRACE(size);
        // Images other tests left stay where they are; these files add nothing past the
        // budget.
        const std::uint64_t usedBefore = StoreGetMemoryUsed();
        TempDir folder;
        const std::string data = MixedData(size, static_cast<std::uint32_t>(size));
        const std::string source = folder.WriteFile("big.dat", data);
        const std::string zip = folder / "big.zip";
        CZipFile zipper;
        zipper.Compress(source, zip);
        // Compressing must read the source from disk without turning it into an image, which a
        // budget of 1 MiB could not hold anyway.
        EXPECT_FALSE(StoreHasImage(source));
        EXPECT_LE(StoreGetMemoryUsed(), usedBefore + StoreGetMemoryBudget());
        // unzip and Python open the path themselves, so what is still in memory has to be written
        // out first.
        Flush(zip);
        const ToolResult tested = RunTool({kUnzipTool, "-t", zip});
        EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
        EXPECT_TRUE(PythonReadBack(zip, "big.dat").output == data) << "python read other bytes";

        const std::string output = folder / "expanded.dat";
        zipper.Expand(zip, output);
        EXPECT_LE(StoreGetMemoryUsed(), usedBefore + StoreGetMemoryBudget());
        EXPECT_TRUE(ReadBack(output) == data) << "our expand gave other bytes";
        EXPECT_EQ(FolderNames(folder),
                  (std::set<std::string>{"big.dat", "big.zip", "expanded.dat"}));
    }
}

TEST(ZipCompress, MissingSourceFailsWithTheStoresErrorAndWritesNothing) {
    TempDir folder;
    // An archive already stands at the target, which shows that a failed Compress neither empties
    // nor replaces it.
    const std::string zip = folder.WriteFile("old.zip", "previous archive");
    try {
        CZipFile().Compress(folder / "absent.txt", zip);
        ADD_FAILURE() << "no exception";
    } catch (const CQSTException& error) {
        // The code is the store's own for a missing file and not kStatusZipFailed, so callers can
        // tell the two apart.
        EXPECT_EQ(error.GetCode(), kStatusFileNotFound) << error.GetMessage();
    }
    EXPECT_EQ(ReadBack(zip), "previous archive");
    EXPECT_EQ(FolderNames(folder), std::set<std::string>{"old.zip"});
}

// ---- Expand ---------------------------------------------------------------------------

TEST(ZipExpand, ReadsArchivesOfOtherWriters) {
    enum class Maker {
        zip,
        zip64,
        zipStored,
        zipFromPipe,
        python,
        pythonStreamed,
        pythonTwoMembers
    };
    struct Case {
        const char* what;
        Maker maker;
        bool empty;
        bool renameInDirectory;  // the central header names the entry differently
    };
    // The rows differ in where CRC and sizes stand and in how far the directory can be trusted to
    // match the first entry by name or by order. Expected in each is the content of member.txt,
    // whatever name the archive gives it.
    const Case cases[] = {
        {"zip, with its time and owner extra fields", Maker::zip, false, false},
        {"zip -fz, zip64 field after other extra fields", Maker::zip64, false, false},
        {"zip -0, stored", Maker::zipStored, false, false},
        {"zip of an empty file", Maker::zip, true, false},
        {"zip writing to a pipe: data descriptor, zero local values", Maker::zipFromPipe, false,
         false},
        {"zip writing an empty input to a pipe", Maker::zipFromPipe, true, false},
        {"python zipfile, deflated", Maker::python, false, false},
        {"python zipfile to an unseekable file: data descriptor", Maker::pythonStreamed, false,
         false},
        {"python zipfile streamed, empty", Maker::pythonStreamed, true, false},
        {"python streamed, central header with another name", Maker::pythonStreamed, false, true},
        {"python streamed, two members, the directory listing the second first",
         Maker::pythonTwoMembers, false, false},
    };
    const std::string mixed = MixedData(300000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case is needed because zip adds to an archive that already exists
        // instead of starting a new one.
        TempDir folder;
        const std::string data = c.empty ? std::string() : mixed;
        const std::string source = folder.WriteFile("member.txt", data);
        const std::string zip = folder / "foreign.zip";
        ToolResult made;
        // Set to success because the Python branches do not fill in a result; PythonWrite throws
        // when it fails. The default of -1 would trip the assertion after the switch.
        made.exitCode = 0;
        switch (c.maker) {
            case Maker::zip:
                // The option -j stores the bare file name; otherwise the member would carry the
                // path of the temporary folder. -q keeps the output quiet.
                made = RunTool({kZipTool, "-q", "-j", zip, source});
                break;
            case Maker::zip64:
                made = RunTool({kZipTool, "-q", "-j", "-fz", zip, source});
                break;
            case Maker::zipStored:
                made = RunTool({kZipTool, "-q", "-j", "-0", zip, source});
                break;
            case Maker::zipFromPipe:
                // The two dashes make zip read standard input and write the archive to standard
                // output. That is a pipe here, where zip cannot go back to fill in the local
                // header. The archive then arrives in made.output and is saved as a file.
                made = RunTool({kZipTool, "-q", "-", "-"}, source);
                folder.WriteFile("foreign.zip", made.output);
                break;
            case Maker::python:
                PythonWrite(source, zip, "member.txt", PythonMode::file);
                break;
            case Maker::pythonStreamed:
                PythonWrite(source, zip, "member.txt", PythonMode::stream);
                break;
            case Maker::pythonTwoMembers:
                // The data of member.txt comes first in the file although the directory lists it
                // second, so expanding must pair the entry with the right directory header and not
                // simply take the first.
                PythonWrite(source, zip, "member.txt", PythonMode::streamTwoMembersReversed);
                break;
        }
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        if (c.renameInDirectory) {
            std::string bytes = ReadFile(zip);
            // Searches from the end, where the directory is, so that the same four bytes occurring
            // by chance in the compressed data are not taken for it.
            const std::size_t central = bytes.rfind("PK\x01\x02");
            ASSERT_NE(central, std::string::npos);
            // The name starts 46 bytes into the directory header. Both names have 10 letters, so
            // no length or offset changes, and the local header goes on saying member.txt.
            bytes.replace(central + 46, 10, "other.name");
            folder.WriteFile("foreign.zip", bytes);
        }

        const std::string output = folder / "out.txt";
        CZipFile zipper;
        ASSERT_NO_THROW(zipper.Expand(zip, output));
        EXPECT_TRUE(ReadBack(output) == data) << "other bytes expanded";
        for (const InOrderOutput to : {InOrderOutput::file, InOrderOutput::memory}) {
            std::string expanded;
            // An archive that cannot be expanded in order goes through the fallback in
            // ExpandAsReceived, so the same bytes are expected in either case.
            ASSERT_NO_THROW(expanded = ExpandAsReceived(zipper, ReadFile(zip), folder / "copy.zip",
                                                        folder / "in order.txt", to));
            EXPECT_TRUE(expanded == data) << "other bytes expanded in order";
        }
    }
}

// An entry of kLargeFileOnDisk or more is expanded on disk, whatever room the store's
// budget leaves: the memory of an expand does not grow with the file. Smaller outputs may
// live in the store as before.
TEST(ZipExpand, LargeEntriesGoStraightToDisk) {
    TempDir folder;
    // Just past the threshold, so a change of the comparison or of the constant shows here first.
    const std::string data = MixedData(static_cast<std::size_t>(kLargeFileOnDisk) + 4096, 13);
    const std::string source = folder.WriteFile("large.dat", data);
    const std::string zip = folder / "large.zip";
    CZipFile zipper;
    zipper.Compress(source, zip);
    if (StoreHasImage(zip)) {
        StoreFlushFile(zip);
    }
    const std::string output = folder / "expanded.dat";
    zipper.Expand(zip, output);
    // Checked before ReadBack, directly after the expansion, so it sees where Expand itself put
    // the output.
    EXPECT_FALSE(StoreHasImage(output)) << "a large output should be written on disk";
    EXPECT_TRUE(ReadBack(output) == data) << "our expand gave other bytes";
    EXPECT_EQ(FolderNames(folder),
              (std::set<std::string>{"large.dat", "large.zip", "expanded.dat"}));

    // A small output is still free to live in memory until it is flushed.
    const std::string small = folder.WriteFile("small.dat", MixedData(4096, 14));
    const std::string smallZip = folder / "small.zip";
    zipper.Compress(small, smallZip);
    const std::string smallOut = folder / "small.out";
    zipper.Expand(smallZip, smallOut);
    if (StoreHasImage(smallOut)) {
        StoreFlushFile(smallOut);
    }
    EXPECT_TRUE(ReadBack(smallOut) == ReadBack(small));
}

TEST(ZipExpand, BrokenArchivesFailAndLeaveTheOutputAlone) {
    // The good archives are made in a folder of their own, so the folder of a case contains
    // nothing but what that case put there.
    TempDir made;
    const std::string data = MixedData(20000, 5);
    CZipFile().Compress(made.WriteFile("entry.txt", data), made / "good.zip");
    const std::string good = ReadBack(made / "good.zip");
    const OurLayout layout = LayoutOf(good);
    // Two cases set a 16-bit length to 0xFFFF and rely on that reaching past the end of the
    // archive.
    ASSERT_LT(good.size(), 0xFFFFu) << "the length cases need an archive below 64 KiB";
    PythonWrite(made / "entry.txt", made / "streamed.zip", "entry.txt", PythonMode::stream);
    const std::string streamed = ReadFile(made / "streamed.zip");
    // The start of the directory in the streamed archive. Cutting there removes the only header
    // that has CRC and sizes ahead of the data.
    const std::size_t streamedDirectory = streamed.rfind("PK\x01\x02");

    const std::string structure = "Error unzipping file: ZIP file structure invalid";
    const std::string badCrc = "Error unzipping file: Bad CRC";
    const std::string unexpectedEnd = "Error unzipping file: Unexpected end of ZIP file";
    // Changes one field in a copy of the good archive, so a case differs from a working archive in
    // a single respect.
    auto patched = [&](std::size_t at, int width, std::uint64_t value) {
        std::string bytes = good;
        SetField(bytes, at, width, value);
        return bytes;
    };
    const std::size_t localExtra = 30 + layout.nameLength;
    struct Case {
        const char* what;
        std::string archive;
        std::set<std::string> texts;
    };
    // Neighbouring rows draw fine lines. With a compressed size one byte short, the deflate data
    // stops before its end mark, which is an unexpected end. With one byte too many, the first
    // byte of the directory is left over after the end mark, which is a structure error. The
    // flipped bit may either break the deflate codes or decode to other bytes, so two texts are
    // accepted for it.
    const Case cases[] = {
        {"not an archive", "This is a plain text file, not an archive.\n", {structure}},
        {"empty file", "", {structure}},
        {"cut inside the local header", good.substr(0, 10), {structure}},
        {"cut inside the extra field", good.substr(0, localExtra + 5), {structure}},
        {"cut inside the data",
         good.substr(0, layout.dataOffset + layout.compressedSize / 2),
         {structure}},
        {"cut one byte before the data ends",
         good.substr(0, layout.directoryOffset - 1),
         {structure}},
        {"data-descriptor archive cut before its directory",
         streamed.substr(0, streamedDirectory),
         {structure}},
        {"local CRC changed", patched(14, 4, Crc(data) ^ 0x00010000), {badCrc}},
        {"a byte of the data flipped",
         [&] {
             std::string bytes = good;
             bytes[layout.dataOffset + layout.compressedSize / 3] ^= 0x20;
             return bytes;
         }(),
         {structure, badCrc}},
        {"compressed size one short", patched(18, 4, layout.compressedSize - 1), {unexpectedEnd}},
        {"compressed size one long", patched(18, 4, layout.compressedSize + 1), {structure}},
        {"compressed size past the end", patched(18, 4, good.size()), {structure}},
        {"uncompressed size wrong", patched(22, 4, data.size() + 1), {structure}},
        {"name length past the end", patched(26, 2, 0xFFFF), {structure}},
        {"extra length past the end", patched(28, 2, 0xFFFF), {structure}},
        {"zip64 sizes without the zip64 field",
         [&] {
             // The value 0xFFFFFFFF says that the real size is in the zip64 field. Changing that
             // field's id from 1 to 0x5455 on the next line turns it into some other field, so
             // there is nowhere left to find the size.
             std::string bytes = patched(18, 4, 0xFFFFFFFF);
             SetField(bytes, localExtra, 2, 0x5455);
             return bytes;
         }(),
         {structure}},
        {"zip64 field too short for the sizes",
         [&] {
             std::string bytes = patched(22, 4, 0xFFFFFFFF);
             // The uncompressed size needs 8 bytes, but the field now claims a payload of 4.
             SetField(bytes, localExtra + 2, 2, 4);
             return bytes;
         }(),
         {structure}},
        {"extra field overrunning the extra area",
         [&] {
             std::string bytes = patched(18, 4, 0xFFFFFFFF);
             // The payload grows from 28 to 29, so with its 4-byte head the field would take 33
             // bytes of an area of 32.
             SetField(bytes, localExtra + 2, 2, 29);
             return bytes;
         }(),
         {structure}},
        {"unknown method",
         patched(8, 2, 12),
         {"Error unzipping file: File skipped, unknown compression method"}},
        {"encrypted", patched(6, 2, 1), {"Error unzipping file: File skipped, encrypted"}},
    };
    for (const Case& c : cases) {
        // Without an earlier output nothing may appear; with one, its contents must survive.
        for (const bool outputExists : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (outputExists ? ", output there" : ""));
            TempDir folder;
            const std::string zip = folder.WriteFile("broken.zip", c.archive);
            const std::string output = folder / "out.txt";
            std::set<std::string> names{"broken.zip"};
            if (outputExists) {
                folder.WriteFile("out.txt", "the previous contents");
                names.insert("out.txt");
            }
            CZipFile zipper;
            ExpectFailure([&] { zipper.Expand(zip, output); }, kStatusUnzipFailed, c.texts);
            // A leftover output could exist as an image only, which the directory listing does not
            // show. Flushing puts it on disk, where FolderNames finds it.
            Flush(output);
            EXPECT_EQ(FolderNames(folder), names);
            if (outputExists) {
                EXPECT_EQ(ReadFile(output), "the previous contents");
            }
            // Read once as it arrives, the archive fails the same way and leaves the same.
            for (const InOrderOutput to : {InOrderOutput::file, InOrderOutput::memory}) {
                ExpectFailure(
                    [&] { ExpandAsReceived(zipper, c.archive, folder / "copy.zip", output, to); },
                    kStatusUnzipFailed, c.texts);
                Flush(output);
                EXPECT_EQ(FolderNames(folder), names);
                if (outputExists) {
                    EXPECT_EQ(ReadFile(output), "the previous contents");
                }
            }
        }
    }
}

TEST(ZipExpand, OddButSoundArchivesExpand) {
    TempDir made;
    const std::string data = MixedData(5000, 9);
    CZipFile().Compress(made.WriteFile("entry.txt", data), made / "whole.zip");
    const std::string whole = ReadBack(made / "whole.zip");
    const OurLayout layout = LayoutOf(whole);
    const std::size_t localExtra = 30 + layout.nameLength;
    // Overwrites any number of 4-byte fields, given as offset and value. In the local header the
    // CRC is at 14, the compressed size at 18 and the uncompressed size at 22.
    auto patched = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
        std::string bytes = whole;
        for (const auto& [at, value] : fields) {
            SetField(bytes, at, 4, value);
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string archive;
    };
    const Case cases[] = {
        // The rewritten local header carries CRC and sizes; the data is checked by its CRC.
        {"cut inside its directory", whole.substr(0, layout.directoryOffset + 20)},
        {"local sizes both in the zip64 field", patched({{18, 0xFFFFFFFF}, {22, 0xFFFFFFFF}})},
        {"local uncompressed size alone in the zip64 field", patched({{22, 0xFFFFFFFF}})},
        // A local zip64 field holds both sizes, the compressed one second.
        {"local compressed size alone in the zip64 field", patched({{18, 0xFFFFFFFF}})},
        {"local CRC and sizes left to the directory", patched({{14, 0}, {18, 0}, {22, 0}})},
        {"a timestamp extra field before the zip64 field",
         [&] {
             std::string bytes = patched({{18, 0xFFFFFFFF}, {22, 0xFFFFFFFF}});
             // The extra length counts both fields: 32 + 9 = 41. Offset 28 lies before the
             // insertion point, so the insertion does not move it.
             SetField(bytes, 28, 2, 32 + 9);
             // The length 9 is given because the text contains a zero byte, at which a plain
             // literal would end. The field is the id UT, a payload size of 5 and five payload
             // bytes; a reader has to step over it to reach the zip64 field.
             bytes.insert(localExtra, std::string("UT\x05\x00\x01\x61\x62\x63\x64", 9));
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string zip = folder.WriteFile("odd.zip", c.archive);
        CZipFile zipper;
        ASSERT_NO_THROW(zipper.Expand(zip, folder / "out.txt"));
        EXPECT_TRUE(ReadBack(folder / "out.txt") == data);
        for (const InOrderOutput to : {InOrderOutput::file, InOrderOutput::memory}) {
            std::string expanded;
            ASSERT_NO_THROW(expanded = ExpandAsReceived(zipper, c.archive, folder / "copy.zip",
                                                        folder / "in order.txt", to));
            EXPECT_TRUE(expanded == data) << "other bytes expanded in order";
        }
    }
}

TEST(ZipExpand, OutputLimitRefusesWhatWouldPassIt) {
    TempDir made;
    const std::string data = MixedData(3 << 20, 23);
    CZipFile().Compress(made.WriteFile("entry.txt", data), made / "good.zip");
    const std::string good = ReadBack(made / "good.zip");
    std::string lying = good;  // declares 1000 bytes, inflates to 3 MiB
    // The uncompressed size is changed here and in the zip64 field below, whose first 8-byte value
    // follows its 4-byte head. Both local copies then agree on the false size.
    SetField(lying, 22, 4, 1000);
    SetField(lying, 30 + LayoutOf(good).nameLength + 4, 8, 1000);

    const std::string invalid = "Error unzipping file: ZIP file structure invalid";
    // The text names both numbers: with 3145728 bytes of data and a limit one lower, it speaks of
    // 3145728 and 3145727 bytes.
    const std::string tooLarge = "Error unzipping file: the entry of " +
                                 std::to_string(data.size()) + " bytes is larger than the " +
                                 std::to_string(data.size() - 1) + " bytes expected";
    struct Case {
        const char* what;
        // Refers to the strings above instead of copying 3 MiB of source's archive for each row;
        // they must stay alive and unchanged while the table is used.
        const std::string& archive;
        std::uint64_t limit;
        bool expands;
        std::string text;
    };
    // With a limit of 1000 the lying archive passes the check of its declared size, which is
    // exactly at the limit, and is caught only when inflating yields more. An honest archive over
    // the limit is refused by its declared size and gets the text with both numbers.
    const Case cases[] = {
        {"size at the limit", good, data.size(), true, ""},
        {"declared size past the limit", good, data.size() - 1, false, tooLarge},
        {"inflated size past the declared size and the limit", lying, 1000, false, invalid},
        // Stopped at what it declares, long before the limit.
        {"inflated size past the declared size", lying, data.size() * 4, false, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string zip = folder.WriteFile("body.zip", c.archive);
        const std::string output = folder / "out.txt";
        // Never cancels within this test; it serves as a counter of how often the operation asks,
        // which shows how far the work went.
        CCancelAfter calls(1 << 30);
        CZipFile zipper;
        zipper.SetCancelSource(&calls);
        // The limit stays with the object, so it also governs the in-order expansions further
        // down.
        zipper.SetOutputLimit(c.limit);
        if (c.expands) {
            zipper.Expand(zip, output);
            EXPECT_TRUE(ReadBack(output) == data);
        } else {
            ExpectFailure([&] { zipper.Expand(zip, output); }, kStatusUnzipFailed, {c.text});
            EXPECT_EQ(FolderNames(folder), std::set<std::string>{"body.zip"});
            // Read before the in-order runs, which go on counting with the same object.
            EXPECT_LT(calls.Asked(), 4) << "stopped at the first write past the limit";
        }
        for (const InOrderOutput to : {InOrderOutput::file, InOrderOutput::memory}) {
            const auto expand = [&] {
                return ExpandAsReceived(zipper, c.archive, folder / "copy.zip", output, to);
            };
            if (c.expands) {
                EXPECT_TRUE(expand() == data);
            } else {
                ExpectFailure([&] { expand(); }, kStatusUnzipFailed, {c.text});
                EXPECT_EQ(FolderNames(folder), std::set<std::string>{"body.zip"});
            }
        }
    }
}

TEST(ZipExpand, MissingArchiveFailsWithTheStoresErrorAndWritesNothing) {
    TempDir folder;
    try {
        // The folder must stay empty: the output may not be created before the archive has been
        // opened.
        CZipFile().Expand(folder / "absent.zip", folder / "out.txt");
        ADD_FAILURE() << "no exception";
    } catch (const CQSTException& error) {
        EXPECT_EQ(error.GetCode(), kStatusFileNotFound) << error.GetMessage();
    }
    EXPECT_TRUE(FolderNames(folder).empty());
}

// ---- Cancel ---------------------------------------------------------------------------

TEST(ZipCancel, CancelledOperationsFailWithTheirTextsAndLeaveNothing) {
    TempDir folder;
    const std::string data = MixedData(3 << 20, 13);
    const std::string source = folder.WriteFile("big.dat", data);
    const std::string zip = folder / "big.zip";
    // Made without a cancel source. These bytes are the previous archive that the cancelled
    // attempts below must leave as it was.
    CZipFile().Compress(source, zip);
    Flush(zip);
    const std::string archive = ReadFile(zip);

    // Cancels at the first, second and sixth question, that is, before any progress was confirmed
    // and at points further into the work.
    for (const int calls : {0, 1, 5}) {
        SCOPED_TRACE(calls);
        const std::string output = folder / "big.out";
        CCancelAfter cancelCompress(calls);
        CZipFile zipper;
        zipper.SetCancelSource(&cancelCompress);
        // Writes to the path of the existing archive, so a Compress that replaced its target too
        // early would be seen in the comparison below.
        ExpectFailure([&] { zipper.Compress(source, zip); }, kStatusZipFailed,
                      {"Error zipping file: Application canceled operation"});
        EXPECT_EQ(cancelCompress.Asked(), calls + 1) << "stops at the first cancel answer";
        EXPECT_TRUE(ReadBack(zip) == archive) << "the previous archive stays";

        CCancelAfter cancelExpand(calls);
        zipper.SetCancelSource(&cancelExpand);
        ExpectFailure([&] { zipper.Expand(zip, output); }, kStatusUnzipFailed,
                      {"Error unzipping file: Application canceled operation"});
        EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"big.dat", "big.zip"}));
        for (const InOrderOutput to : {InOrderOutput::file, InOrderOutput::memory}) {
            CCancelAfter cancelInOrder(calls);
            // The object is given a pointer, so the source has to live until the operation ends.
            // This one goes away with the loop body; the next SetCancelSource replaces it before
            // zipper works again.
            zipper.SetCancelSource(&cancelInOrder);
            ExpectFailure(
                [&] { ExpandAsReceived(zipper, archive, folder / "copy.zip", output, to); },
                kStatusUnzipFailed, {"Error unzipping file: Application canceled operation"});
            EXPECT_EQ(cancelInOrder.Asked(), calls + 1) << "stops at the first cancel answer";
            EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"big.dat", "big.zip"}));
        }

        // A source that never cancels lets the same object finish.
        CCancelAfter never(1 << 30);
        zipper.SetCancelSource(&never);
        zipper.Expand(zip, output);
        EXPECT_TRUE(ReadBack(output) == data);
        // More than two questions show that Expand keeps asking as it goes on and not just at the
        // start.
        EXPECT_GT(never.Asked(), 2);
        // The next round expects only the source and the archive in the folder after its cancelled
        // runs.
        std::filesystem::remove(output);
    }
}

// ---- The engines and their stream order -------------------------------------------------

// A stream served from and written to strings, failing a chosen call.
struct ScriptedStream {
    std::string input;
    // One string per write call and not one joined text, so tests can tell the header write from
    // the data and count calls.
    std::vector<std::string> writes;
    int failRead = -1;  // index of the read that fails
    // Index of the write that fails. As with failRead, -1 matches no call, so by default nothing
    // fails.
    int failWrite = -1;
    int reads = 0;
};

// On a read, length comes in as the room in the buffer and goes out as the number of bytes
// delivered. Writes are recorded in the order of the calls without looking at offset, so joining
// them gives the stream only if the engine writes from front to back.
void ScriptedCallback(int operation, std::uint8_t* buffer, std::uint32_t& length,
                      std::uint64_t offset, void* context, int& status) {
    auto& stream = *static_cast<ScriptedStream*>(context);
    if (operation == kZipStreamRead) {
        if (stream.reads++ == stream.failRead) {
            status = kZipStreamFailed;
            return;
        }
        // An offset at or past the end leaves 0 bytes, which avoids an underflow of the unsigned
        // subtraction.
        const std::size_t left = offset < stream.input.size() ? stream.input.size() - offset : 0;
        length = static_cast<std::uint32_t>(std::min<std::size_t>(length, left));
        std::copy_n(stream.input.data() + offset, length, buffer);
        // The end is reported together with the last bytes, not by an extra empty read: with 100
        // bytes left and room for 65536, length becomes 100 and the status is kZipStreamEnd.
        status = length == left ? kZipStreamEnd : kZipStreamMore;
    } else {
        // The number of writes recorded so far is the index of this one. A failing write is not
        // recorded.
        if (static_cast<int>(stream.writes.size()) == stream.failWrite) {
            status = kZipStreamFailed;
            return;
        }
        stream.writes.emplace_back(reinterpret_cast<const char*>(buffer), length);
        status = kZipStreamMore;
    }
}

// Decodes with zlib directly, so the deflate engine is not checked with its own counterpart.
std::string RawInflate(const std::string& deflated) {
    z_stream z{};
    // The negative window size selects raw deflate data without the zlib header and checksum,
    // which is the form a ZIP entry holds.
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::string out;
    std::vector<char> chunk(65536);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    int result = Z_OK;
    // Goes on while inflate reports Z_OK. Cut input cannot loop for ever, because a call that can
    // make no progress returns Z_BUF_ERROR; the check after the loop then fails.
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - z.avail_out);
    } while (result == Z_OK);
    EXPECT_EQ(result, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

TEST(ZipEngines, DeflateWritesTheEntryHeaderFirstThenRawDeflateData) {
    ScriptedStream stream;
    stream.input = MixedData(200000, 17);
    // Two different values are passed for time and date, so the checks at offsets 12 and 14 would
    // notice if they were swapped.
    ASSERT_EQ(ZipDeflateEntry({ScriptedCallback, &stream}, 0x6123, 0x5ACF), kZipResultOk);
    ASSERT_GE(stream.writes.size(), 2u);
    const std::string& header = stream.writes[0];
    // The header comes as a write of its own, which is what lets the loop below take the writes
    // from index 1 on as pure deflate data.
    ASSERT_EQ(header.size(), kZipEntryHeaderSize);
    EXPECT_EQ(Field(header, 0, 4), 0x02014b50u);
    EXPECT_EQ(Field(header, 4, 2), 20u);
    EXPECT_EQ(Field(header, 6, 2), 20u);
    EXPECT_EQ(Field(header, 10, 2), 8u);
    EXPECT_EQ(Field(header, 12, 2), 0x6123u);
    EXPECT_EQ(Field(header, 14, 2), 0x5ACFu);
    std::string deflated;
    for (std::size_t i = 1; i < stream.writes.size(); ++i) {
        deflated += stream.writes[i];
    }
    EXPECT_TRUE(RawInflate(deflated) == stream.input);
}

TEST(ZipEngines, StreamFailuresGiveTheirResultCodes) {
    const std::string data = MixedData(300000, 19);
    ScriptedStream made;
    made.input = data;
    // The date 0x21 is 0 << 9 | 1 << 5 | 1, the first day a DOS date can express.
    ASSERT_EQ(ZipDeflateEntry({ScriptedCallback, &made}, 0, 0x21), kZipResultOk);
    std::string header = made.writes[0];
    // The engine writes its header ahead of the data, so the CRC and the uncompressed size are put
    // in afterwards, at the offsets of a directory header. The inflate cases need them:
    // ZipInflateEntry reads the header and the data as one stream.
    SetField(header, 16, 4, Crc(data));
    SetField(header, 24, 4, data.size());
    std::string deflated;
    for (std::size_t i = 1; i < made.writes.size(); ++i) {
        deflated += made.writes[i];
    }
    const std::string entry = header + deflated;

    struct Case {
        const char* what;
        bool deflating;
        std::string input;
        int failRead;
        int failWrite;
        int result;
    };
    // Call numbers start at 0. In deflating, write 0 is the header and write 1 the first data; in
    // inflating, write 0 is already expanded data. The last rows separate bytes left over after
    // the deflate data, a structure error, from data that stops too early, an unexpected end.
    const Case cases[] = {
        {"deflate: the first read fails", true, data, 0, -1, kZipResultReadFailed},
        {"deflate: a later read fails", true, data, 2, -1, kZipResultReadFailed},
        {"deflate: the header write fails", true, data, -1, 0, kZipResultWriteFailed},
        {"deflate: a data write fails", true, data, -1, 1, kZipResultWriteFailed},
        {"inflate: whole entry", false, entry, -1, -1, kUnzipResultOk},
        {"inflate: the first read fails", false, entry, 0, -1, kUnzipResultUnexpectedEnd},
        {"inflate: a later read fails", false, entry, 1, -1, kUnzipResultUnexpectedEnd},
        {"inflate: a write fails", false, entry, -1, 0, kUnzipResultDiskFull},
        {"inflate: shorter than its header", false, header.substr(0, 40), -1, -1,
         kUnzipResultStructureInvalid},
        {"inflate: bytes after the deflate data", false, entry + "xyz", -1, -1,
         kUnzipResultStructureInvalid},
        {"inflate: deflate data cut", false, entry.substr(0, entry.size() - 100), -1, -1,
         kUnzipResultUnexpectedEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStream stream;
        stream.input = c.input;
        stream.failRead = c.failRead;
        stream.failWrite = c.failWrite;
        const ZipStreamRecord record{ScriptedCallback, &stream};
        // Both engines take the same record and return an int, so one line serves both kinds of
        // row. Time and date matter to deflating only.
        EXPECT_EQ(c.deflating ? ZipDeflateEntry(record, 0, 0x21) : ZipInflateEntry(record),
                  c.result);
    }
}

}  // namespace
}  // namespace qst
