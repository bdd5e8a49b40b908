#include "client/foundation/SccFile.h"

#include <cerrno>

#include "client/foundation/StatusCodes.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"
#include "platform/DisplayText.h"
#include "platform/LocalNames.h"

namespace qst {
namespace {

constexpr char kHeaderLine[] = "SCC = This is a Source Code Control file.";
constexpr char kLineEnd[] = "\r\n";
constexpr std::string_view kAuxPathKey = "SCC_Aux_Path";
constexpr std::string_view kProjectNameKey = "SCC_Project_Name";

constexpr const char* kProjectExtensions[] = {
    "DSP",    "VBP",    "PJX",     "SLN",    "VJP", "DBP",    "VAP",     "VUP",         "VIP",
    "csproj", "vbproj", "vjsproj", "vdproj", "etp", "vcproj", "actproj", "ssmssqlproj", "ssmssln",
};

constexpr char kTextOpenFailed[] = "Error opening SCC file ";
constexpr char kTextReadFailed[] = "Error reading SCC file";
constexpr char kTextWriteFailed[] = "Error writing SCC file.";
constexpr char kTextUnwritableEntry[] =
    "A line break or NUL character cannot be written into an SCC file entry: ";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsSectionLine(std::string_view line) {
    return line.size() >= 3 && line.front() == '[' && line.back() == ']';
}

bool IsAuxPathLine(std::string_view line) {
    return line.size() > kAuxPathKey.size() &&
           platform::EqualsNoCaseAscii(line.substr(0, kAuxPathKey.size()), kAuxPathKey);
}

bool IsProjectNameLine(std::string_view line) {
    return line.size() > kProjectNameKey.size() &&
           platform::EqualsNoCaseAscii(line.substr(0, kProjectNameKey.size()), kProjectNameKey);
}

bool BreaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Reads the rest of a file in pieces; false on a read error or past the cap, so the size
// of a file that may change under us is never trusted.
bool ReadCapped(platform::CDiskFile& file, std::size_t cap, std::string& bytes) {
    constexpr std::size_t kPiece = 64 * 1024;
    bytes.clear();
    for (;;) {
        const std::size_t have = bytes.size();
        bytes.resize(have + kPiece);
        std::size_t got = 0;
        if (file.Read(bytes.data() + have, kPiece, got) != 0) {
            return false;
        }
        bytes.resize(have + got);
        if (bytes.size() > cap) {
            return false;
        }
        if (got < kPiece) {
            return true;
        }
    }
}

// Leaves an existing file read-only; a missing one is no error here.
void SetReadOnly(const std::string& path) {
    static_cast<void>(platform::SetFileAttributes(path, platform::kAttributeReadOnly));
}

}  // namespace

void CSccFile::SetBinding(std::string server, int port, std::string database, std::string project) {
    m_server = std::move(server);
    m_port = std::to_string(port);
    m_database = std::move(database);
    m_project = std::move(project);
}

int CSccFile::Read(std::string& result) {
    platform::CDiskFile file;
    if (file.OpenRegularForReading(m_path) != 0) {
        result = kTextOpenFailed + m_path;
        return 0;
    }
    m_lines.clear();
    m_entries.clear();
    std::string bytes;
    if (!ReadCapped(file, kMaxFileSize, bytes)) {
        result = kTextReadFailed;
        return 0;
    }
    // Read to the end already: the close of a file only read has nothing to report.
    static_cast<void>(file.Close());
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        m_lines.emplace_back(line);
    }
    result = kTextCompleted;
    Parse();
    return 1;
}

void CSccFile::Parse() {
    std::vector<std::string> kept;
    for (std::string& line : m_lines) {
        if (IsSectionLine(line) || IsAuxPathLine(line) || IsProjectNameLine(line)) {
            kept.push_back(std::move(line));
        }
    }
    m_lines = std::move(kept);
    // The entries are those of the lines alone: parsing again must not add them twice, or
    // every later write would repeat them in the file.
    m_entries.clear();
    for (std::size_t i = 0; i + 2 < m_lines.size(); ++i) {
        if (IsSectionLine(m_lines[i]) && IsAuxPathLine(m_lines[i + 1]) &&
            IsProjectNameLine(m_lines[i + 2])) {
            m_entries.push_back({m_lines[i], m_lines[i + 1], m_lines[i + 2]});
        }
    }
}

bool CSccFile::IsProjectFile(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const char* known : kProjectExtensions) {
        if (platform::EqualsNoCaseAscii(extension, known)) {
            return true;
        }
    }
    return false;
}

int CSccFile::FindEntry(std::string_view name) const {
    name = Trim(name);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::string section;
        for (const char c : m_entries[i].section) {
            if (c != '[' && c != ']') {
                section += c;
            }
        }
        // A section an earlier version wrote under the server's form of the name (bytes
        // that are not UTF-8) names the file by its local form now.
        const std::string_view trimmed = Trim(section);
        if (platform::EqualsNoCaseAscii(trimmed, name) ||
            (!platform::IsValidUtf8(trimmed) &&
             platform::EqualsNoCaseAscii(platform::LocalName(trimmed), name))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CSccFile::SetEntry(const std::string& name, std::string& result) {
    if (!IsProjectFile(name)) {
        return 0;
    }
    // A line break would let a name or binding forge lines of its own in the file.
    if (BreaksLine(name) || BreaksLine(m_server) || BreaksLine(m_database) ||
        BreaksLine(m_project)) {
        result = kTextUnwritableEntry + m_path;
        return 0;
    }
    CSccEntry entry{"[" + name + "]",
                    std::string(kAuxPathKey) + " = " + m_server + ":" + m_port + ":" + m_database,
                    std::string(kProjectNameKey) + " = " + m_project};
    const int found = FindEntry(name);
    if (found >= 0) {
        m_entries[static_cast<std::size_t>(found)] = std::move(entry);
    } else {
        m_entries.push_back(std::move(entry));
    }
    result = kTextCompleted;
    return 1;
}

int CSccFile::Write(std::string& result) {
    if (m_entries.empty()) {
        result = kTextCompleted;
        return 1;
    }
    std::string bytes = std::string(kHeaderLine) + kLineEnd + kLineEnd;
    for (const CSccEntry& entry : m_entries) {
        for (const std::string* line : {&entry.section, &entry.auxPath, &entry.projectName}) {
            bytes += *line;
            bytes += kLineEnd;
        }
        bytes += kLineEnd;
    }
    // The new file is written beside the old one and renamed over it, so a failed write
    // leaves the old file whole; a read-only old file is replaced all the same.
    platform::CAtomicFileWriter writer;
    if (writer.Begin(m_path) != 0) {
        SetReadOnly(m_path);
        result = kTextOpenFailed + m_path;
        return 0;
    }
    if (writer.File().Write(bytes.data(), bytes.size()) != 0 || writer.Commit() != 0) {
        writer.Abort();
        SetReadOnly(m_path);
        result = kTextWriteFailed;
        return 0;
    }
    SetReadOnly(m_path);
    result = kTextCompleted;
    return 1;
}

}  // namespace qst
