#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"
#include "platform/Folders.h"
#include "platform/SystemError.h"

namespace qst::platform {
namespace {

constexpr char kMakerFolder[] = "Orvanta";
constexpr char kProductFolder[] = "Quillstone for VSS";
constexpr char kHiveFileName[] = "registry.txt";
constexpr char kLockSuffix[] = ".lock";
constexpr char kNumberPrefix[] = "number:";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kUnchangedSuffix[] = "; it was left unchanged";
constexpr char kUnreadableSuffix[] = ".unreadable";
constexpr mode_t kUserFileMode = 0600;
constexpr mode_t kUserFolderMode = 0700;
constexpr mode_t kMachineFileMode = 0644;
constexpr mode_t kMachineFolderMode = 0755;
// Settings take a few kilobytes; a file far beyond that is not one of ours.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

constexpr char kFileHeader[] =
    "; Quillstone for VSS registry. \"[key path]\" opens a key; its values follow as\n"
    "; \"name\"=\"text\" or \"name\"=number:N. %HH stands for the byte of hex value HH.\n";

struct Key {
    std::string name;
    std::vector<std::pair<std::string, RegistryValue>> values;
    std::vector<Key> subkeys;
};

// The levels of a key path; the empty path is the hive's root. False when a level is empty
// (a leading, doubled or trailing "\").
bool SplitKeyPath(const std::string& path, std::vector<std::string>& levels) {
    levels.clear();
    if (path.empty()) {
        return true;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        std::string level = path.substr(start, end == std::string::npos ? end : end - start);
        if (level.empty()) {
            return false;
        }
        levels.push_back(std::move(level));
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// KeyType is Key, or const Key for a kept copy.
template <typename KeyType>
KeyType* FindSubkey(KeyType& key, const std::string& name) {
    for (KeyType& subkey : key.subkeys) {
        if (EqualsNoCaseAscii(subkey.name, name)) {
            return &subkey;
        }
    }
    return nullptr;
}

template <typename KeyType>
KeyType* FindKey(KeyType& root, const std::vector<std::string>& levels) {
    KeyType* key = &root;
    for (const std::string& level : levels) {
        key = FindSubkey(*key, level);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

Key& FindOrCreateKey(Key& root, const std::vector<std::string>& levels, bool& created) {
    Key* key = &root;
    for (const std::string& level : levels) {
        Key* next = FindSubkey(*key, level);
        if (!next) {
            key->subkeys.push_back(Key{level, {}, {}});
            next = &key->subkeys.back();
            created = true;
        }
        key = next;
    }
    return *key;
}

template <typename KeyType>
std::conditional_t<std::is_const_v<KeyType>, const RegistryValue, RegistryValue>* FindValue(
    KeyType& key, const std::string& name) {
    for (auto& [valueName, value] : key.values) {
        if (EqualsNoCaseAscii(valueName, name)) {
            return &value;
        }
    }
    return nullptr;
}

// Length of the well-formed UTF-8 sequence of two or more bytes at `at`, or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Only the second byte has a narrowed range; the others are plain continuation bytes.
    if (byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string Escape(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(bytes, i)) {
                out.append(bytes, i, length);
                i += length;
                continue;
            }
        } else if (c >= 0x20 && c != 0x7F && c != '%' && c != '"') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '%';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0x0F];
        ++i;
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char folded = AsciiToLower(c);
    return folded >= 'a' && folded <= 'f' ? folded - 'a' + 10 : -1;
}

// Decodes the "%HH" escapes of `text`; false on a "%" without two hex digits.
bool Unescape(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads a quoted, escaped text starting at `at` (which holds '"') and moves `at` past the
// closing quote.
bool ReadQuoted(std::string_view line, std::size_t& at, std::string& bytes) {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    if (!Unescape(line.substr(at + 1, close - at - 1), bytes)) {
        return false;
    }
    at = close + 1;
    return true;
}

void SkipBlanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
}

bool ParseValueLine(std::string_view line, std::string& name, RegistryValue& value,
                    std::string& reason) {
    std::size_t at = 0;
    if (!ReadQuoted(line, at, name)) {
        reason = "the value name is not a quoted text with valid escapes";
        return false;
    }
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '=') {
        reason = "\"=\" is missing after the value name";
        return false;
    }
    ++at;
    SkipBlanks(line, at);
    const std::string_view rest = line.substr(at);
    if (rest.starts_with('"')) {
        std::size_t end = 0;
        std::string text;
        if (!ReadQuoted(rest, end, text) || end != rest.size()) {
            reason = "the text is not a quoted text with valid escapes";
            return false;
        }
        value = RegistryValue::Text(std::move(text));
        return true;
    }
    if (rest.starts_with(kNumberPrefix)) {
        const std::string_view digits = rest.substr(sizeof(kNumberPrefix) - 1);
        std::uint32_t number = 0;
        const auto [end, status] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || status != std::errc() || end != digits.data() + digits.size() ||
            digits.front() == '-' || digits.front() == '+') {
            reason = "the number is not a decimal from 0 to 4294967295";
            return false;
        }
        value = RegistryValue::Number(number);
        return true;
    }
    reason = "the value is neither a quoted text nor number:N";
    return false;
}

// Parses a whole file into `root`; on failure `line` and `reason` say where and why.
bool Parse(const std::string& content, Key& root, std::size_t& lineNumber, std::string& reason) {
    Key* current = &root;
    std::vector<std::string> levels;
    std::size_t start = 0;
    lineNumber = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        while (!line.empty() && IsBlank(line.back())) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            std::string path;
            if (line.size() < 2 || line.back() != ']' ||
                !Unescape(line.substr(1, line.size() - 2), path)) {
                reason = "a key line must be [key path], with valid escapes";
                return false;
            }
            if (!SplitKeyPath(path, levels)) {
                reason = "a level of the key path has no name";
                return false;
            }
            bool created = false;
            current = &FindOrCreateKey(root, levels, created);
            continue;
        }
        if (line.front() == '"') {
            std::string name;
            RegistryValue value;
            if (!ParseValueLine(line, name, value, reason)) {
                return false;
            }
            if (FindValue(*current, name)) {
                reason = "the value \"" + Escape(name) + "\" appears twice in one key";
                return false;
            }
            current->values.emplace_back(std::move(name), std::move(value));
            continue;
        }
        reason = "the line is neither a comment, a [key path] nor a \"name\"=value";
        return false;
    }
    return true;
}

void WriteValues(const Key& key, std::string& out) {
    for (const auto& [name, value] : key.values) {
        out += '"' + Escape(name) + "\"=";
        if (value.kind == RegistryValueKind::number) {
            out += kNumberPrefix + std::to_string(value.number);
        } else {
            out += '"' + Escape(value.text) + '"';
        }
        out += '\n';
    }
}

// Writes the keys below `key`. A key is listed when it has values or no subkeys; the
// keys above it exist implicitly.
void WriteSubkeys(const Key& key, const std::string& path, std::string& out) {
    for (const Key& subkey : key.subkeys) {
        const std::string subkeyPath = path.empty() ? subkey.name : path + '\\' + subkey.name;
        if (!subkey.values.empty() || subkey.subkeys.empty()) {
            out += "\n[" + Escape(subkeyPath) + "]\n";
            WriteValues(subkey, out);
        }
        WriteSubkeys(subkey, subkeyPath, out);
    }
}

std::string Serialize(const Key& root) {
    std::string out = kFileHeader;
    WriteValues(root, out);
    WriteSubkeys(root, "", out);
    return out;
}

std::string Describe(const char* what, const std::string& path, int error) {
    return std::string(what) + path + ": " + SystemErrorText(error);
}

// What identifies one state of the file: a replacement (a rename) changes the inode, an
// edit in place the size or the times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity Of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The file system's clock as it stamps files: a change made from now on gets a time no
// earlier than this.
timespec StampClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Whether a later change of the file is sure to change its identity. A change within the
// clock tick of the read, in place and of the same size, would keep every field, so a file
// stamped at or after the moment its reading began is read again next time. A file stamped
// in whole seconds may sit on a file system that keeps no finer times, and gets two
// seconds more.
bool ChangeWouldShow(const FileIdentity& identity, const timespec& readingBegan) {
    const timespec& stamp =
        Before(identity.changed, identity.modified) ? identity.modified : identity.changed;
    if (stamp.tv_nsec != 0) {
        return Before(stamp, readingBegan);
    }
    return stamp.tv_sec + 2 <= readingBegan.tv_sec;
}

// The parsed file as it was at one identity, or the reason it could not be used.
struct HiveSnapshot {
    FileIdentity identity;
    // False for a copy that must not be trusted without reading the file again.
    bool reusable = false;
    int result = 0;
    std::string error;
    Key root;
};

using SnapshotPointer = std::shared_ptr<const HiveSnapshot>;

// The copies kept for the whole process, one per path.
struct SnapshotTable {
    std::mutex lock;
    std::unordered_map<std::string, SnapshotPointer> byPath;
};

SnapshotTable& Snapshots() {
    static SnapshotTable* table = new SnapshotTable;  // never destroyed: used until exit
    return *table;
}

SnapshotPointer KeptSnapshot(const std::string& path) {
    SnapshotTable& table = Snapshots();
    const std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.byPath.find(path);
    return found == table.byPath.end() ? nullptr : found->second;
}

void KeepSnapshot(const std::string& path, SnapshotPointer snapshot) {
    SnapshotTable& table = Snapshots();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.byPath[path] = std::move(snapshot);
}

void ForgetSnapshot(const std::string& path) {
    SnapshotTable& table = Snapshots();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.byPath.erase(path);
}

const SnapshotPointer& EmptyHive() {
    static const SnapshotPointer empty = std::make_shared<const HiveSnapshot>();
    return empty;
}

// The read scopes open on this thread and the copies they have read.
struct ThreadScopes {
    int depth = 0;
    std::vector<std::pair<std::string, SnapshotPointer>> files;

    SnapshotPointer* Find(const std::string& path) {
        for (auto& [scopePath, snapshot] : files) {
            if (scopePath == path) {
                return &snapshot;
            }
        }
        return nullptr;
    }
    void Drop(const std::string& path) {
        std::erase_if(files, [&](const auto& file) { return file.first == path; });
    }
    void Note(const std::string& path, SnapshotPointer snapshot) {
        if (depth == 0) {
            return;
        }
        if (SnapshotPointer* held = Find(path)) {
            *held = std::move(snapshot);
        } else {
            files.emplace_back(path, std::move(snapshot));
        }
    }
};

thread_local ThreadScopes t_scopes;

// The reporter, and the files (path and identity) already reported.
struct ProblemReports {
    std::mutex lock;
    RegistryProblemReporter reporter;
    std::vector<std::pair<std::string, FileIdentity>> told;
};

ProblemReports& Problems() {
    static ProblemReports problems;
    return problems;
}

// Tells the reporter of an unreadable file once for the file as it is.
void ReportUnreadable(const std::string& path, const FileIdentity& identity,
                      const std::string& message) {
    ProblemReports& problems = Problems();
    RegistryProblemReporter reporter;
    {
        std::lock_guard<std::mutex> guard(problems.lock);
        for (const auto& [toldPath, toldIdentity] : problems.told) {
            if (toldPath == path && toldIdentity == identity) {
                return;
            }
        }
        problems.told.emplace_back(path, identity);
        reporter = problems.reporter;
    }
    const std::string text = message + ", and the settings' defaults are used meanwhile";
    if (reporter) {
        reporter(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// Reads and parses the file. A file that cannot be opened or read gives its error and no
// snapshot; a damaged one a snapshot holding the error, kept like a sound one so that it is
// not parsed again until it changes.
int ReadSnapshot(const std::string& path, SnapshotPointer& snapshot, std::string& error) {
    const timespec readingBegan = StampClock();
    CDiskFile file;
    int result = file.OpenRegularForReading(path);
    if (result == ENOENT) {
        snapshot = EmptyHive();
        return 0;
    }
    if (result == EISDIR || result == ENXIO) {
        // A folder, a pipe or a device where the file should be: nothing of it is read (a
        // pipe would hold the reader for ever), and it is reported like a damaged file.
        auto made = std::make_shared<HiveSnapshot>();
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) {
            made->identity = FileIdentity::Of(info);
        }
        made->result = result;
        made->error = "The registry file " + path + " is " +
                      (result == EISDIR ? "a folder" : "a pipe, a socket or a device") +
                      ", not a file of settings" + kUnchangedSuffix;
        ReportUnreadable(path, made->identity, made->error);
        snapshot = std::move(made);
        return 0;
    }
    struct stat before {};
    if (result == 0 && fstat(file.Descriptor(), &before) != 0) {
        result = errno;
    }
    if (result != 0) {
        error = Describe("Cannot read the registry file ", path, result);
        return result;
    }
    auto made = std::make_shared<HiveSnapshot>();
    made->identity = FileIdentity::Of(before);
    if (static_cast<std::uint64_t>(before.st_size) > kLargestFile) {
        made->result = EFBIG;
        made->error = "The registry file " + path + " is over " +
                      std::to_string(kLargestFile >> 20) + " MiB, far beyond any settings" +
                      kUnchangedSuffix;
        made->reusable = ChangeWouldShow(made->identity, readingBegan);
        ReportUnreadable(path, made->identity, made->error);
        snapshot = std::move(made);
        return 0;
    }
    std::string content(static_cast<std::size_t>(before.st_size), '\0');
    std::size_t got = 0;
    result = file.Read(content.data(), content.size(), got);
    struct stat after {};
    if (result == 0 && fstat(file.Descriptor(), &after) != 0) {
        result = errno;
    }
    if (result != 0) {
        error = Describe("Cannot read the registry file ", path, result);
        return result;
    }
    content.resize(got);
    std::size_t lineNumber = 0;
    std::string reason;
    if (!Parse(content, made->root, lineNumber, reason)) {
        made->root = Key{};
        made->result = EBADMSG;
        made->error = "The registry file " + path + " is damaged at line " +
                      std::to_string(lineNumber) + ": " + reason + kUnchangedSuffix;
        ReportUnreadable(path, made->identity, made->error);
    }
    // A file that changed while it was read is read again next time.
    made->reusable = FileIdentity::Of(after) == made->identity &&
                     got == static_cast<std::size_t>(before.st_size) &&
                     ChangeWouldShow(made->identity, readingBegan);
    snapshot = std::move(made);
    return 0;
}

// Whether a read may take the copy of the thread's read scope: a change never does, since
// it must start from the file as it is under the lock.
enum class ScopeUse { allowed, bypassed };

// The file's content as it is now: the kept copy when the file has not changed since it
// was read, else the file read and parsed again (and kept). Inside a read scope, the copy
// the scope first read. A missing file is an empty hive.
int CurrentSnapshot(const std::string& path, ScopeUse scopeUse, SnapshotPointer& snapshot,
                    std::string& error) {
    if (t_scopes.depth > 0 && scopeUse == ScopeUse::allowed) {
        if (const SnapshotPointer* held = t_scopes.Find(path)) {
            snapshot = *held;
            return 0;
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        ForgetSnapshot(path);
        snapshot = EmptyHive();
        t_scopes.Note(path, snapshot);
        return 0;
    }
    // A failed stat falls through to the read, which reports it.
    SnapshotPointer kept = KeptSnapshot(path);
    if (kept && kept->reusable && kept->identity == FileIdentity::Of(info)) {
        snapshot = std::move(kept);
    } else {
        if (const int result = ReadSnapshot(path, snapshot, error); result != 0) {
            return result;
        }
        if (snapshot != EmptyHive()) {
            KeepSnapshot(path, snapshot);
        }
    }
    t_scopes.Note(path, snapshot);
    return 0;
}

// The parsed hive, or the error that keeps it from being used.
int LoadHive(const std::string& path, ScopeUse scopeUse, SnapshotPointer& snapshot,
             std::string& error) {
    if (const int result = CurrentSnapshot(path, scopeUse, snapshot, error); result != 0) {
        return result;
    }
    if (snapshot->result != 0) {
        error = snapshot->error;
        return snapshot->result;
    }
    return 0;
}

std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder and its missing parents with `mode`; existing folders stay as they are.
int MakeFolders(const std::string& folder, mode_t mode) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    if (const int result = MakeFolders(ParentFolder(folder), mode); result != 0) {
        return result;
    }
    if (mkdir(folder.c_str(), mode) != 0) {
        return errno == EEXIST ? 0 : errno;
    }
    // Exactly the mode, whatever the umask.
    return chmod(folder.c_str(), mode) == 0 ? 0 : errno;
}

// Takes away permission bits beyond `allowed`; adds none. Only a file or a folder: what a
// link in the file's place leads to otherwise (a device) is not the settings' to narrow.
int Restrict(const std::string& path, mode_t allowed) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return 0;
    }
    const mode_t current = info.st_mode & 07777;
    if ((current & 0777 & ~allowed) == 0) {
        return 0;
    }
    return chmod(path.c_str(), current & (allowed | ~mode_t{0777})) == 0 ? 0 : errno;
}

// An exclusive flock held for the life of the object.
class CFileLock {
public:
    ~CFileLock() {
        if (m_fd >= 0) {
            close(m_fd);  // Releases the lock.
        }
    }
    int Acquire(const std::string& path, mode_t mode) {
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
        if (m_fd < 0) {
            return errno;
        }
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return errno;
            }
        }
        return 0;
    }

private:
    int m_fd = -1;
};

// Tells the reporter that an unreadable file was kept under another name and replaced:
// what was said when it was read ("left unchanged") no longer holds.
void ReportSetAside(const std::string& path, const std::string& aside) {
    RegistryProblemReporter reporter;
    {
        ProblemReports& problems = Problems();
        std::lock_guard<std::mutex> guard(problems.lock);
        reporter = problems.reporter;
    }
    const std::string text = "The registry file " + path + " could not be read; it was kept as " +
                             aside + " and a new file with the changed settings took its place";
    if (reporter) {
        reporter(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

struct StoreFile {
    const std::string& path;
    mode_t fileMode;
    mode_t folderMode;
    UnreadableFile unreadable;
};

// Gives the unreadable file a second name beside it, "<file>.unreadable" or, when that is
// taken, "<file>.unreadable-N", so that replacing the file loses nothing of it.
int SetAside(const std::string& path, std::string& aside) {
    for (int number = 1; number < 1000; ++number) {
        aside = path + kUnreadableSuffix;
        if (number > 1) {
            aside += '-';
            aside += std::to_string(number);
        }
        if (link(path.c_str(), aside.c_str()) == 0) {
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// Read, change and replace the file under the lock. `change` returns an errno result and
// says whether it changed anything; an unchanged hive is not written.
template <typename Change>
int Modify(const StoreFile& store, Change change, std::string& error) {
    const std::string folder = ParentFolder(store.path);
    if (int result = MakeFolders(folder, store.folderMode); result != 0) {
        error = Describe("Cannot create the registry folder ", folder, result);
        return result;
    }
    if (int result = Restrict(folder, store.folderMode); result != 0) {
        error = Describe("Cannot keep other users out of the registry folder ", folder, result);
        return result;
    }
    CFileLock lock;
    if (int result = lock.Acquire(store.path + kLockSuffix, store.fileMode); result != 0) {
        error = Describe("Cannot lock the registry file ", store.path, result);
        return result;
    }
    // Under the lock no cooperating writer changes the file, so the kept copy serves when
    // the file is still the one it was read from.
    SnapshotPointer current;
    Key root;
    if (int result = LoadHive(store.path, ScopeUse::bypassed, current, error); result != 0) {
        const bool unreadable =
            result == EBADMSG || result == EFBIG || result == EISDIR || result == ENXIO;
        if (!unreadable || store.unreadable != UnreadableFile::setAsideAndReplace) {
            return result;
        }
        std::string aside;
        if (const int kept = SetAside(store.path, aside); kept != 0) {
            error =
                Describe("Cannot keep a copy of the unreadable registry file ", store.path, kept);
            return kept;
        }
        ReportSetAside(store.path, aside);
        error.clear();
    } else {
        root = current->root;
    }
    bool changed = false;
    if (int result = change(root, changed); result != 0 || !changed) {
        return result;
    }
    const int restricted = Restrict(store.path, store.fileMode);
    const bool existed = restricted != ENOENT;
    if (restricted != 0 && existed) {
        error =
            Describe("Cannot keep other users out of the registry file ", store.path, restricted);
        return restricted;
    }
    const std::string content = Serialize(root);
    const timespec writingBegan = StampClock();
    CAtomicFileWriter writer;
    int result = writer.Begin(store.path, store.fileMode);
    if (result == 0) {
        result = writer.File().Write(content.data(), content.size());
    }
    if (result == 0) {
        result = writer.Commit();
    }
    // A new file gets exactly its mode, whatever the umask; a replaced one keeps its own,
    // restricted above.
    if (result == 0 && !existed && chmod(store.path.c_str(), store.fileMode) != 0) {
        result = errno;
    }
    if (result != 0) {
        error = Describe("Cannot write the registry file ", store.path, result);
        return result;
    }
    // What was written is the new copy: the next read need not parse it again. It is
    // stamped after writingBegan, so the read after the next clock tick checks it once.
    struct stat info {};
    if (stat(store.path.c_str(), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) == content.size()) {
        auto written = std::make_shared<HiveSnapshot>();
        written->identity = FileIdentity::Of(info);
        written->reusable = ChangeWouldShow(written->identity, writingBegan);
        written->root = std::move(root);
        SnapshotPointer snapshot = std::move(written);
        t_scopes.Note(store.path, snapshot);
        KeepSnapshot(store.path, std::move(snapshot));
    } else {
        ForgetSnapshot(store.path);
        t_scopes.Drop(store.path);
    }
    return 0;
}

std::string InvalidPathText(const std::string& keyPath) {
    return "Invalid registry key path \"" + keyPath + "\": a level has no name";
}

}  // namespace

CRegistryReadScope::CRegistryReadScope() {
    ++t_scopes.depth;
}

CRegistryReadScope::~CRegistryReadScope() {
    if (--t_scopes.depth == 0) {
        t_scopes.files.clear();
    }
}

CRegistryStore::CRegistryStore(std::string path, mode_t fileMode, mode_t folderMode)
    : m_path(std::move(path)), m_fileMode(fileMode), m_folderMode(folderMode) {}

std::string CRegistryStore::HiveFilePath(RegistryHive hive) {
    std::string base = hive == RegistryHive::currentUser ? AppDataFolder() : MachineConfigFolder();
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base == "/") {
        base.clear();
    }
    return base + "/" + kMakerFolder + "/" + kProductFolder + "/" + kHiveFileName;
}

CRegistryStore CRegistryStore::ForHive(RegistryHive hive) {
    return hive == RegistryHive::currentUser
               ? CRegistryStore(HiveFilePath(hive), kUserFileMode, kUserFolderMode)
               : CRegistryStore(HiveFilePath(hive), kMachineFileMode, kMachineFolderMode);
}

int CRegistryStore::CreateKey(const std::string& keyPath, std::string& error) const {
    std::vector<std::string> levels;
    if (!SplitKeyPath(keyPath, levels)) {
        error = InvalidPathText(keyPath);
        return EINVAL;
    }
    return Modify(
        StoreFile{m_path, m_fileMode, m_folderMode, m_unreadable},
        [&](Key& root, bool& changed) {
            FindOrCreateKey(root, levels, changed);
            return 0;
        },
        error);
}

int CRegistryStore::KeyExists(const std::string& keyPath, std::string& error) const {
    std::vector<std::string> levels;
    if (!SplitKeyPath(keyPath, levels)) {
        error = InvalidPathText(keyPath);
        return EINVAL;
    }
    SnapshotPointer hive;
    if (const int result = LoadHive(m_path, ScopeUse::allowed, hive, error); result != 0) {
        return result;
    }
    if (!FindKey(hive->root, levels)) {
        error = "Registry key not found: " + keyPath;
        return ENOENT;
    }
    return 0;
}

int CRegistryStore::QueryValue(const std::string& keyPath, const std::string& name,
                               RegistryValue& value, std::string& error) const {
    std::vector<std::string> levels;
    if (!SplitKeyPath(keyPath, levels)) {
        error = InvalidPathText(keyPath);
        return EINVAL;
    }
    SnapshotPointer hive;
    if (const int result = LoadHive(m_path, ScopeUse::allowed, hive, error); result != 0) {
        return result;
    }
    const Key* key = FindKey(hive->root, levels);
    if (!key) {
        error = "Registry key not found: " + keyPath;
        return ENOENT;
    }
    const RegistryValue* found = FindValue(*key, name);
    if (!found) {
        error = "Registry value not found: \"" + name + "\" in " + keyPath;
        return ENOENT;
    }
    value = *found;
    return 0;
}

int CRegistryStore::SetValue(const std::string& keyPath, const std::string& name,
                             const RegistryValue& value, std::string& error) const {
    std::vector<std::string> levels;
    if (!SplitKeyPath(keyPath, levels)) {
        error = InvalidPathText(keyPath);
        return EINVAL;
    }
    return Modify(
        StoreFile{m_path, m_fileMode, m_folderMode, m_unreadable},
        [&](Key& root, bool& changed) {
            Key& key = FindOrCreateKey(root, levels, changed);
            if (RegistryValue* existing = FindValue(key, name)) {
                if (!(*existing == value)) {
                    *existing = value;
                    changed = true;
                }
            } else {
                key.values.emplace_back(name, value);
                changed = true;
            }
            return 0;
        },
        error);
}

void SetRegistryProblemReporter(RegistryProblemReporter reporter) {
    ProblemReports& problems = Problems();
    std::lock_guard<std::mutex> guard(problems.lock);
    problems.reporter = std::move(reporter);
}

}  // namespace qst::platform
