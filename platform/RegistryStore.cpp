#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <string_view>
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

Key* FindSubkey(Key& key, const std::string& name) {
    for (Key& subkey : key.subkeys) {
        if (EqualsNoCaseAscii(subkey.name, name)) {
            return &subkey;
        }
    }
    return nullptr;
}

Key* FindKey(Key& root, const std::vector<std::string>& levels) {
    Key* key = &root;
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

RegistryValue* FindValue(Key& key, const std::string& name) {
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

// Reads and parses the file; a missing file is an empty hive.
int LoadFile(const std::string& path, Key& root, std::string& error) {
    root = Key{};
    CDiskFile file;
    int result = file.Open(path, Access::read, false, false);
    if (result == ENOENT) {
        return 0;
    }
    std::int64_t length = 0;
    if (result == 0) {
        result = file.GetLength(length);
    }
    if (result != 0) {
        error = Describe("Cannot read the registry file ", path, result);
        return result;
    }
    if (static_cast<std::uint64_t>(length) > kLargestFile) {
        error = "The registry file " + path + " is over " + std::to_string(kLargestFile >> 20) +
                " MiB, far beyond any settings" + kUnchangedSuffix;
        return EFBIG;
    }
    std::string content(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    result = file.Read(content.data(), content.size(), got);
    if (result != 0) {
        error = Describe("Cannot read the registry file ", path, result);
        return result;
    }
    content.resize(got);
    std::size_t lineNumber = 0;
    std::string reason;
    if (!Parse(content, root, lineNumber, reason)) {
        error = "The registry file " + path + " is damaged at line " + std::to_string(lineNumber) +
                ": " + reason + kUnchangedSuffix;
        return EBADMSG;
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

// Takes away permission bits beyond `allowed`; adds none.
int Restrict(const std::string& path, mode_t allowed) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno;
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

struct StoreFile {
    const std::string& path;
    mode_t fileMode;
    mode_t folderMode;
};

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
    Key root;
    if (int result = LoadFile(store.path, root, error); result != 0) {
        return result;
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
    }
    return result;
}

std::string InvalidPathText(const std::string& keyPath) {
    return "Invalid registry key path \"" + keyPath + "\": a level has no name";
}

}  // namespace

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
        StoreFile{m_path, m_fileMode, m_folderMode},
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
    Key root;
    if (const int result = LoadFile(m_path, root, error); result != 0) {
        return result;
    }
    if (!FindKey(root, levels)) {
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
    Key root;
    if (const int result = LoadFile(m_path, root, error); result != 0) {
        return result;
    }
    Key* key = FindKey(root, levels);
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
        StoreFile{m_path, m_fileMode, m_folderMode},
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

}  // namespace qst::platform
