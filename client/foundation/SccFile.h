#pragma once

// The project file list "MSSCCPRJ.SCC" of IDEs that speak the Microsoft Source Code
// Control Interface. An IDE opening a project looks in the project's folder for this file
// to find the project's source-control binding; the clients write an entry for each IDE
// project file they get or check out, naming the server, port, database and server
// project it comes from.
//
// Format (lines end with CR LF):
//
//   SCC = This is a Source Code Control file.
//
//   [App.csproj]
//   SCC_Aux_Path = srv:21:main
//   SCC_Project_Name = $/App
//
// A section names a file as it stands in the folder, by its local name (UTF-8); the project
// name is the server's path as the server gives it.
//
// Reading keeps only the entries (a section line directly followed by its aux-path and
// project-name lines, each kept as it stood); other lines are dropped when the file is
// written again. The file is left read-only after every write, as IDEs expect of it.

#include <string>
#include <string_view>
#include <vector>

namespace qst {

inline constexpr char kSccFileName[] = "MSSCCPRJ.SCC";

// One entry: its three lines as they stand in the file.
struct CSccEntry {
    std::string section;
    std::string auxPath;
    std::string projectName;

    bool operator==(const CSccEntry&) const = default;
};
using CSccEntryArray = std::vector<CSccEntry>;

class CSccFile {
public:
    // Larger files are refused rather than read into memory.
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    void SetPath(std::string path) { m_path = std::move(path); }
    const std::string& GetPath() const { return m_path; }
    // The binding written into entries set from now on.
    void SetBinding(std::string server, int port, std::string database, std::string project);

    // The operations below return 1 on success and 0 on failure, with a result text.
    [[nodiscard]] int Read(std::string& result);
    // Reduces the lines last read to the entries.
    void Parse();
    // Adds or replaces the entry of a project file. A name that is no project file gives
    // 0 and leaves the result text alone.
    [[nodiscard]] int SetEntry(const std::string& name, std::string& result);
    // Writes the file by temporary file and rename; nothing is written when there are no
    // entries.
    [[nodiscard]] int Write(std::string& result);

    // True for the IDE project-file extensions, compared without regard to case.
    static bool IsProjectFile(std::string_view name);
    // Index of the entry whose section names the file (case-insensitive), or -1. Sections
    // name files by their local names (platform/LocalNames.h); one an earlier version wrote
    // under the server's form of the name also names it, so SetEntry replaces it.
    int FindEntry(std::string_view name) const;

    const CSccEntryArray& GetEntries() const { return m_entries; }

private:
    std::string m_path;
    std::string m_server;
    std::string m_port;
    std::string m_database;
    std::string m_project;
    CSccEntryArray m_entries;
    std::vector<std::string> m_lines;
};

}  // namespace qst
