#pragma once

// The file-backed key store that stands in for the system registry. A hive is one text
// file: a tree of keys named by paths with "\" between the levels, each key holding named
// values of two kinds, text and 32-bit number. Key and value names compare without regard
// to ASCII case, as the registry compares them, and keep the case they were first written
// with.
//
// Locations: the current user's hive is "registry.txt" in
// AppDataFolder()/Orvanta/Quillstone for VSS (mode 0600 in a 0700 folder, since it holds
// enciphered passwords); the machine-wide hive is "registry.txt" in
// MachineConfigFolder()/Orvanta/Quillstone for VSS (mode 0644 in a 0755 folder, readable
// by every user like the machine key it replaces, and written only by whoever installs).
//
// File format, one item a line, written with "\n":
//
//   ; comment
//   [SOFTWARE\Orvanta\Quillstone for VSS\Explorer]
//   "Compression"="TRUE"
//   "Proxy Port"=number:8080
//
// A "[path]" line opens a key (its parents exist implicitly); the lines after it are its
// values until the next "[path]". Values before the first "[path]" belong to the hive's
// root. Inside names, texts and paths, "%" followed by two hex digits stands for one
// byte; the writer uses it for "%", '"', control bytes and bytes that are not UTF-8, so
// any bytes survive and the rest stays readable. Blank lines, leading and trailing blanks
// and ";" comments are ignored. Anything else (an unknown line, a bad escape, a number
// out of range, a value named twice in one key) makes the file damaged: it is reported
// with its line and never written over by what a program saves on its own, so nothing in it
// is lost; a setting the user changes keeps it beside itself first (see UnreadableFile).
//
// Every operation sees the file as it is now, so it sees what other processes wrote; yet
// the file is parsed only when it changed. The process keeps the parsed file of each path
// (shared by every store object and thread) with what identifies its state: device, inode,
// size, and modification and change times to the nanosecond. An operation compares them
// with one stat of the file and reads it again only when one differs. A replacement by
// rename changes the inode; an edit in place changes the times or the size, except within
// the clock tick in which the file was read, and so a file stamped in that tick is read
// again the next time. A change reads, modifies and replaces the file (written beside it
// and renamed over it) while holding an exclusive flock on "<file>.lock", so concurrent
// writers in any number of processes never lose each other's values, and keeps what it
// wrote as the new copy; readers need no lock, since the file is only ever replaced whole.
//
// Results are errno values: 0, ENOENT for a missing key or value, EINVAL for a key path
// with an empty level, EBADMSG for a damaged file (EFBIG for one far too large to be
// settings, EISDIR or ENXIO for a folder, a pipe, a socket or a device where the file
// should be; none of these is ever read), or the error of a file call. The error text names the
// file and the key, never a value.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace qst::platform {

enum class RegistryHive { currentUser, localMachine };

enum class RegistryValueKind { text, number };

struct RegistryValue {
    RegistryValueKind kind = RegistryValueKind::text;
    // The bytes of a text, without a terminating zero.
    std::string text;
    std::uint32_t number = 0;

    static RegistryValue Text(std::string bytes) {
        return {RegistryValueKind::text, std::move(bytes), 0};
    }
    static RegistryValue Number(std::uint32_t value) {
        return {RegistryValueKind::number, {}, value};
    }
    bool operator==(const RegistryValue&) const = default;
};

// Who hears that a registry file cannot be read as settings (a damaged line, or far too
// large): once for each file as it is, so that a program can tell its user why its
// settings are at their defaults. Without one the message goes to standard error.
using RegistryProblemReporter = std::function<void(const std::string& message)>;
void SetRegistryProblemReporter(RegistryProblemReporter reporter);

// What a change does to a file that cannot be read: leave it as it is and fail (the
// default, for what a program saves on its own), or, for a setting the user changed, keep
// the file beside itself as "<file>.unreadable" (numbered when that name is taken) and
// start the hive afresh with the change.
enum class UnreadableFile { keep, setAsideAndReplace };

class CRegistryStore {
public:
    // A store in a file of one's choice; folders that a write has to make get folderMode,
    // and the file's own folder and the file never keep permission bits beyond them.
    CRegistryStore(std::string path, mode_t fileMode, mode_t folderMode);

    // The store of a hive at its standard place (see above).
    static CRegistryStore ForHive(RegistryHive hive);
    static std::string HiveFilePath(RegistryHive hive);

    const std::string& GetPath() const { return m_path; }
    void SetUnreadableFile(UnreadableFile rule) { m_unreadable = rule; }

    // Creates the key and its missing parents; an existing key is left as it is.
    [[nodiscard]] int CreateKey(const std::string& keyPath, std::string& error) const;
    // 0 when the key exists; never creates anything.
    [[nodiscard]] int KeyExists(const std::string& keyPath, std::string& error) const;
    [[nodiscard]] int QueryValue(const std::string& keyPath, const std::string& name,
                                 RegistryValue& value, std::string& error) const;
    // Creates the key and its parents when missing, then sets the value, replacing any
    // value of that name whatever its kind.
    [[nodiscard]] int SetValue(const std::string& keyPath, const std::string& name,
                               const RegistryValue& value, std::string& error) const;

private:
    std::string m_path;
    mode_t m_fileMode;
    mode_t m_folderMode;
    UnreadableFile m_unreadable = UnreadableFile::keep;
};

// While an object lives, the reads of its thread see each file as the scope first read it:
// a load of many values costs one stat and gets one consistent state, even when another
// process writes meanwhile. The thread's own writes are seen. Scopes nest; the outermost
// one counts.
class CRegistryReadScope {
public:
    CRegistryReadScope();
    ~CRegistryReadScope();
    CRegistryReadScope(const CRegistryReadScope&) = delete;
    CRegistryReadScope& operator=(const CRegistryReadScope&) = delete;
};

}  // namespace qst::platform
