#pragma once

// Ini files in the private-profile format the clients' data files use (the user-key
// database, the site list): "[section]" lines, "key=value" lines, ";" comments.
//
// The file is kept as its lines, each with the line end it had, so that writing back
// changes only the lines a caller set: comments, blank lines, the order of sections and
// keys and CR LF or LF endings stay byte for byte. New lines take the file's line end,
// CR LF for a new file. Section and key names are looked up without regard to ASCII case
// and with surrounding blanks ignored, as the system's profile routines do; values are
// read with surrounding blanks removed. Where a name occurs twice, the first one counts.
//
// Files are written beside their destination and renamed over it, mode 0600, since
// several of them hold secrets; the caller keeps such a file in a 0700 folder.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qst::platform {

class CIniFile {
public:
    // Larger files are refused rather than read into memory.
    static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

    // Reads a file. A missing file gives an empty ini and 0; otherwise an errno value
    // (EFBIG past kMaxFileSize; EISDIR or ENXIO for a folder, a pipe or a device, which is
    // not read), and the object is left empty.
    [[nodiscard]] int Load(const std::string& path);
    void Parse(std::string_view bytes);
    // The bytes Save writes.
    std::string Serialize() const;
    // Writes by temporary file and rename; the file ends up 0600. errno on failure, and
    // the old file is then as it was.
    [[nodiscard]] int Save(const std::string& path) const;

    // Reads, changes and writes a file while holding an advisory lock on "<path>.lock",
    // so that our processes updating the same file never lose each other's entries. When
    // change returns false nothing is written and the result is ECANCELED. The folder
    // must exist.
    [[nodiscard]] static int Update(const std::string& path,
                                    const std::function<bool(CIniFile&)>& change);

    [[nodiscard]] bool GetValue(std::string_view section, std::string_view key,
                                std::string& value) const;
    // Replaces the key's line in place, or adds it at the end of its section, or adds the
    // section at the end of the file. False, with nothing changed, when a text cannot be
    // stored as an ini line: a line break or NUL anywhere, a "]" in the section name, a
    // "=" in the key, an empty or blank-edged name, a key beginning with "[" or ";".
    [[nodiscard]] bool SetValue(std::string_view section, std::string_view key,
                                std::string_view value);
    // Removes every section of that name with its lines; false when there was none.
    bool RemoveSection(std::string_view section);

    // Names in file order, each once.
    std::vector<std::string> GetSectionNames() const;
    std::vector<std::string> GetKeyNames(std::string_view section) const;

private:
    struct Line {
        std::string text;
        std::string end;  // "\r\n", "\n" or "" (the last line without an end)
    };

    // Index of the first header of the section, or npos.
    std::size_t FindSection(std::string_view section) const;
    // One past the last line of the section that starts at header.
    std::size_t SectionEnd(std::size_t header) const;
    std::string NewLineEnd() const;

    std::vector<Line> m_lines;
};

}  // namespace qst::platform
