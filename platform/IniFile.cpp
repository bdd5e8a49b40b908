/*
 * Reads, edits and writes settings files as a list of raw lines, so comments, order, blank lines
 * and line ends survive a round trip. Lookups and edits parse the line text afresh each time,
 * which leaves no index to keep in step with m_lines. A section runs from its header to the next
 * header or the end of the file. Update is the way to change a file that others may be updating:
 * it holds a lock across load, change and save, which Load and Save do not take themselves.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"

namespace qst::platform {
namespace {

constexpr mode_t kIniFileMode = 0600;
constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "[name]" with optional blanks; text after the "]" is ignored.
bool ParseHeader(std::string_view text, std::string_view& name) {
    text = Trim(text);
    if (text.empty() || text.front() != '[') {
        return false;
    }
    const std::size_t close = text.find(']');
    if (close == npos) {
        return false;
    }
    // The text starts with "[", so close is at least 1. "[]" is a header with an empty name.
    name = Trim(text.substr(1, close - 1));
    return true;
}

// The views returned point into text and last only as long as that line is unchanged. The first
// "=" splits the line: "a=b=c" gives key "a" and value "b=c", and "a=" gives an empty value.
bool ParseEntry(std::string_view text, std::string_view& key, std::string_view& value) {
    text = Trim(text);
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return false;
    }
    const std::size_t equals = text.find('=');
    if (equals == npos) {
        return false;
    }
    key = Trim(text.substr(0, equals));
    value = Trim(text.substr(equals + 1));
    return !key.empty();
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length keeps the NUL in the search set; without it the set would end before the
    // NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != npos;
}

// Reading trims blanks at the edges, so a name or value that has them would not come back as it
// was set.
bool IsBlankEdged(std::string_view text) {
    return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

bool IsStorableName(std::string_view name) {
    return !name.empty() && !IsBlankEdged(name) && !HasLineBreakOrNul(name);
}

bool IsBlankLine(std::string_view text) {
    return Trim(text).empty();
}

}  // namespace

// A missing file loads as an empty one with result 0, which lets Update create it. After any error
// no lines are held, since the old ones are dropped first.
int CIniFile::Load(const std::string& path) {
    m_lines.clear();
    CDiskFile file;
    // A pipe or a device in the file's place is refused, never waited on.
    if (const int error = file.OpenRegularForReading(path); error != 0) {
        return error == ENOENT ? 0 : error;
    }
    // Read in pieces up to one byte past the cap, so an oversized file is noticed without
    // trusting a size that may change under us.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string bytes;
    for (;;) {
        const std::size_t have = bytes.size();
        bytes.resize(have + kPiece);
        std::size_t got = 0;
        if (const int error = file.Read(bytes.data() + have, kPiece, got); error != 0) {
            return error;
        }
        bytes.resize(have + got);
        if (bytes.size() > kMaxFileSize) {
            return EFBIG;
        }
        // Read comes up short only at the end of the file. A file of exactly 64 KiB takes a second
        // read, which gets 0 bytes and ends the loop.
        if (got < kPiece) {
            break;
        }
    }
    Parse(bytes);
    return 0;
}

// "a=1\r\nb=2" becomes the lines "a=1" with end "\r\n" and "b=2" with an empty end. A newline at
// the very end adds no further empty line.
void CIniFile::Parse(std::string_view bytes) {
    m_lines.clear();
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        std::string_view text = bytes.substr(0, newline);
        Line line;
        if (newline == npos) {
            bytes = {};
        } else {
            bytes.remove_prefix(newline + 1);
            const bool crlf = !text.empty() && text.back() == '\r';
            if (crlf) {
                text.remove_suffix(1);
            }
            line.end = crlf ? "\r\n" : "\n";
        }
        line.text = text;
        m_lines.push_back(std::move(line));
    }
}

std::string CIniFile::Serialize() const {
    std::string bytes;
    for (const Line& line : m_lines) {
        bytes += line.text;
        bytes += line.end;
    }
    return bytes;
}

// Once the writer has begun, an early return lets its destructor remove the temporary file,
// leaving the destination's contents as they were.
int CIniFile::Save(const std::string& path) const {
    // An existing file is tightened first: the writer keeps the mode of the file it
    // replaces, and a looser file must not receive new secrets.
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & 07777) != kIniFileMode && chmod(path.c_str(), kIniFileMode) != 0) {
        return errno;
    }
    CAtomicFileWriter writer;
    if (const int error = writer.Begin(path, kIniFileMode); error != 0) {
        return error;
    }
    const std::string bytes = Serialize();
    if (const int error = writer.File().Write(bytes.data(), bytes.size()); error != 0) {
        return error;
    }
    return writer.Commit();
}

// The lock sits on a file of its own because Save renames a new file over path, and a lock on the
// old file would not hold back someone opening the new one. The lock file is left in place
// afterwards. change runs with the lock held, so it must not call Update for the same path: that
// call would open the lock file again and wait for ever.
int CIniFile::Update(const std::string& path, const std::function<bool(CIniFile&)>& change) {
    const std::string lockPath = path + ".lock";
    CDiskFile lock;
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
    // lock. O_NOFOLLOW makes the open fail if the lock path is a symbolic link.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kIniFileMode);
    if (fd < 0) {
        return errno;
    }
    // From here each return closes the descriptor through lock and so releases the lock.
    lock.Adopt(fd);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    CIniFile ini;
    if (const int error = ini.Load(path); error != 0) {
        return error;
    }
    // A change that returns false leaves the file unwritten, and the caller sees ECANCELED.
    if (!change(ini)) {
        return ECANCELED;
    }
    // The lock is released when the lock file closes, after the new file is in place.
    return ini.Save(path);
}

// Finds the first section of that name, ignoring ASCII case. Reading and setting values use this
// one even when the name occurs again further down.
std::size_t CIniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view name;
        if (ParseHeader(m_lines[i].text, name) && EqualsNoCaseAscii(name, Trim(section))) {
            return i;
        }
    }
    return npos;
}

// Index one past the section's last line. header must be a valid index, so callers rule out npos
// first.
std::size_t CIniFile::SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    std::string_view name;
    while (end < m_lines.size() && !ParseHeader(m_lines[end].text, name)) {
        ++end;
    }
    return end;
}

// The first line that has an end sets the style for added lines; a file without any gets "\r\n".
std::string CIniFile::NewLineEnd() const {
    for (const Line& line : m_lines) {
        if (!line.end.empty()) {
            return line.end;
        }
    }
    return "\r\n";
}

// The first matching entry wins, and value is left untouched when nothing is found.
bool CIniFile::GetValue(std::string_view section, std::string_view key, std::string& value) const {
    const std::size_t header = FindSection(section);
    if (header == npos) {
        return false;
    }
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        std::string_view name;
        std::string_view found;
        if (ParseEntry(m_lines[i].text, name, found) && EqualsNoCaseAscii(name, Trim(key))) {
            value = found;
            return true;
        }
    }
    return false;
}

bool CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    // Refuses whatever would read back differently: a key "a=b" would return as key "a", a "]"
    // would end the section name early, and a line break would split the entry. An empty value is
    // allowed.
    if (!IsStorableName(section) || section.find(']') != npos || !IsStorableName(key) ||
        key.find('=') != npos || key.front() == '[' || key.front() == ';' ||
        HasLineBreakOrNul(value) || IsBlankEdged(value)) {
        return false;
    }
    std::string text = std::string(key) + "=" + std::string(value);
    const std::string lineEnd = NewLineEnd();

    const std::size_t header = FindSection(section);
    if (header == npos) {
        // A last line without an end gets one first, or the new header would be joined to it.
        // Setting y=2 in a new section b after "[a]", "x=1" gives "[a]", "x=1", "", "[b]", "y=2".
        if (!m_lines.empty()) {
            if (m_lines.back().end.empty()) {
                m_lines.back().end = lineEnd;
            }
            if (!IsBlankLine(m_lines.back().text)) {
                m_lines.push_back({"", lineEnd});
            }
        }
        std::string sectionLine(1, '[');
        sectionLine.append(section).push_back(']');
        m_lines.push_back({std::move(sectionLine), lineEnd});
        m_lines.push_back({std::move(text), lineEnd});
        return true;
    }

    const std::size_t end = SectionEnd(header);
    // Starting at the header puts the first entry of an empty section directly below it.
    std::size_t lastFilled = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        std::string_view name;
        std::string_view found;
        if (ParseEntry(m_lines[i].text, name, found) && EqualsNoCaseAscii(name, key)) {
            // The whole text is replaced, so the caller's spelling of the key and a bare "=" take
            // the place of the old ones; the line keeps its own end.
            m_lines[i].text = std::move(text);
            return true;
        }
        if (!IsBlankLine(m_lines[i].text)) {
            lastFilled = i;
        }
    }
    // After the section's last line that holds something, so that the blank lines that
    // separate it from the next section stay where they are.
    if (m_lines[lastFilled].end.empty()) {
        m_lines[lastFilled].end = lineEnd;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1),
                   Line{std::move(text), lineEnd});
    return true;
}

bool CIniFile::RemoveSection(std::string_view section) {
    bool removed = false;
    // Removes every section of that name, with its comments and blank lines. The search starts
    // afresh each time because erasing shifts the indices, and it ends because each pass removes
    // at least a header.
    for (std::size_t header = FindSection(section); header != npos; header = FindSection(section)) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
        removed = true;
    }
    return removed;
}

// Names come in file order, and names that differ only in ASCII case are listed once, in the
// spelling met first.
std::vector<std::string> CIniFile::GetSectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        std::string_view name;
        if (!ParseHeader(line.text, name)) {
            continue;
        }
        bool seen = false;
        for (const std::string& known : names) {
            seen = seen || EqualsNoCaseAscii(known, name);
        }
        if (!seen) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Covers only the first section of that name, as GetValue does, so each key listed can be read
// back through it. An unknown section gives an empty list.
std::vector<std::string> CIniFile::GetKeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const std::size_t header = FindSection(section);
    if (header == npos) {
        return names;
    }
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        std::string_view name;
        std::string_view value;
        if (!ParseEntry(m_lines[i].text, name, value)) {
            continue;
        }
        bool seen = false;
        for (const std::string& known : names) {
            seen = seen || EqualsNoCaseAscii(known, name);
        }
        if (!seen) {
            names.emplace_back(name);
        }
    }
    return names;
}

}  // namespace qst::platform
