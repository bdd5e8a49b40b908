// The project-tree cache file: binding, lock cycle, change detection, reader and writer.
//
// The file is text, one value a line, every line written ending in CR LF; a reader takes a
// line up to its LF and drops the line end (any CRs before the LF). Layout as written:
//
//   "$$$Version: 7.0"
//   the current project path
//   the byte offset of the working-folder section, "%10lld" (ten characters, so the
//       offset can be patched in after the tree is written)
//   the project tree: the root's project block
//   three empty lines
//   the working-folder section: per entry a line with the lower-cased project path and a
//       line with the folder
//   an empty line
//
// A project block is the name line ("$/" for the root), a flags line ("2" when cloaked,
// else "0"; a reader takes bit 1), the blocks of the sub-projects, an empty line, the
// item records, an empty line. An item record is nine lines: name, check-out folder, date,
// icon code, checked-out users, local version, server version, local-copy time and a
// constant of "0x" and 32 zeros; then per local copy five lines: "$map$", the local path,
// the version got into it, its time and its size. Only the name and the cloaked flag of a project
// are kept; the marks, fetched flags and the other fields of an item are not.
//
// Dates are written in one fixed form, "YYYY-MM-DD HH:MM:SS.mmm" in local time, never in a
// locale's form, so a file reads back the same anywhere. The milliseconds are kept
// because a local copy's time is compared to the millisecond to tell whether the copy was
// changed. A reader also takes the form without milliseconds or without the time; a date
// line it cannot read leaves the zero date.
//
// Older layouts that the reader accepts: "$$$Version: 5.2" (no offset line, the
// working-folder pairs follow the current project and end with an empty line; item
// records have only their first five lines and no local copies), "$$$Version: 5.3" (the
// layout above but local copies of four lines, without their size), "$$$Version: 5.3.1"
// (working folders inline as for 5.2, and a local copy may also be introduced by "map"), any
// other "$$$Version: " line that compares, as text and without regard to case, not greater
// than "$$$Version: 6.2" (as 5.3), and from "$$$Version: 7.0" to "$$$Version: 7.1" the
// layout above. A version between the two, or past them, is refused: its file is left alone.
//
// Every save writes the whole file beside the cache file and renames it over it, under the
// lock, so an interrupted save never leaves a short or empty file, and the working folders
// are in every complete file. A reload that cannot read the file leaves the tree in memory
// as it was and blocks saving, so a file that another program version wrote, or that was
// damaged, is never replaced by a tree that does not know what it held.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "client/foundation/FileErrors.h"
#include "client/foundation/ProjectTreeCache.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/foundation/WrittenCopies.h"

namespace qst {
namespace {

constexpr char kVersionLine[] = "$$$Version: 7.0";
constexpr char kVersionPrefix[] = "$$$Version: ";
constexpr char kVersion53[] = "$$$Version: 5.3";
constexpr char kVersion531[] = "$$$Version: 5.3.1";
constexpr char kVersion52[] = "$$$Version: 5.2";
// The newest version line a reader takes for the 6.1 layout, and for the current one.
constexpr char kNewestReadableVersion6[] = "$$$Version: 6.2";
constexpr char kNewestReadableVersion[] = "$$$Version: 7.1";
constexpr char kMapEntryTag[] = "$map$";
constexpr char kMapEntryTag531[] = "map";
constexpr char kDigestPlaceholder[] = "0x00000000000000000000000000000000";
constexpr char kLineEnd[] = "\r\n";
constexpr int kOffsetWidth = 10;
constexpr std::int64_t kMaxOffset = 9999999999;
constexpr std::int64_t kMaxCacheFileSize = std::int64_t{1} << 30;
constexpr mode_t kCacheFileMode = 0600;
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr char kTextCacheTooLarge[] = "The directory cache file is too large";

using platform::COleDateTime;

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Hands out the lines of a text; false when no line is left.
class LineReader {
public:
    explicit LineReader(std::string_view text, std::size_t position = 0)
        : m_text(text), m_position(position) {}

    bool Next(std::string_view& line) {
        if (m_position >= m_text.size()) {
            return false;
        }
        const std::size_t end = m_text.find('\n', m_position);
        const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
        line = m_text.substr(m_position, stop - m_position);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        m_position = end == std::string_view::npos ? m_text.size() : end + 1;
        return true;
    }
    std::size_t Position() const { return m_position; }

private:
    std::string_view m_text;
    std::size_t m_position;
};

// A decimal number as the writer writes it ("%d"), optionally after blanks; nothing else.
bool ParseDecimal(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                  std::int64_t& value) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) {
        return false;
    }
    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    value = negative ? -number : number;
    return value >= minimum && value <= maximum;
}

bool ParseInt32(std::string_view text, std::int32_t& value) {
    std::int64_t number = 0;
    if (!ParseDecimal(text, kInt32Min, kInt32Max, number)) {
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

// A local copy's size: -1 (not known) or a size a file can have.
bool ParseSize(std::string_view text, std::int64_t& value) {
    return ParseDecimal(text, -1, std::numeric_limits<std::int64_t>::max(), value);
}

// Reads a fixed number of digits.
bool TakeDigits(std::string_view& text, std::size_t count, int& value) {
    if (text.size() < count) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// "YYYY-MM-DD", optionally " HH:MM:SS" and ".mmm"; anything else leaves the zero date.
COleDateTime ParseDateText(std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool ok = TakeDigits(text, 4, year) && TakeChar(text, '-') && TakeDigits(text, 2, month) &&
              TakeChar(text, '-') && TakeDigits(text, 2, day);
    if (ok && !text.empty()) {
        ok = TakeChar(text, ' ') && TakeDigits(text, 2, hour) && TakeChar(text, ':') &&
             TakeDigits(text, 2, minute) && TakeChar(text, ':') && TakeDigits(text, 2, second);
        if (ok && !text.empty()) {
            ok = TakeChar(text, '.') && TakeDigits(text, 3, millisecond) && text.empty();
        }
    }
    COleDateTime date;
    if (!ok || !date.SetDateTime(year, month, day, hour, minute, second, millisecond)) {
        return {};
    }
    return date;
}

// Checks the version line and tells which layout follows.
bool CheckVersionHeader(std::string_view line, bool& layout531, bool& layout52,
                        bool& layoutBefore7) {
    layout531 = false;
    layout52 = false;
    layoutBefore7 = true;
    if (line == kVersion53) {
        return true;
    }
    if (line == kVersion531) {
        layout531 = true;
        return true;
    }
    if (line == kVersion52) {
        layout52 = true;
        return true;
    }
    // Later versions of a layout; the comparison is by text, so "6.2" passes as the 6.1
    // layout and "6.3" does not. Only a version line is taken for one.
    const std::string_view prefix = kVersionPrefix;
    if (line.size() < prefix.size() || !ProjectNamesEqual(line.substr(0, prefix.size()), prefix)) {
        return false;
    }
    if (CompareProjectNames(line, kNewestReadableVersion6) <= 0) {
        return true;
    }
    layoutBefore7 = false;
    return CompareProjectNames(line, kVersionLine) >= 0 &&
           CompareProjectNames(line, kNewestReadableVersion) <= 0;
}

// Working-folder pairs up to an empty key or folder line. A missing key line ends an
// offset-addressed section but is a fault in an inline one.
bool ReadWorkingFolderPairs(LineReader& reader, bool inlineSection,
                            std::map<std::string, std::string>& folders) {
    for (;;) {
        std::string_view key;
        if (!reader.Next(key)) {
            return !inlineSection;
        }
        if (key.empty()) {
            return true;
        }
        std::string_view folder;
        if (!reader.Next(folder) || folder.empty()) {
            return true;
        }
        // A folder becomes part of local paths.
        if (std::any_of(folder.begin(), folder.end(), IsControl)) {
            return false;
        }
        folders[LowerProjectKey(key)] = std::string(folder);
    }
}

// The working-folder section: through the offset line in the current layout, inline in
// the older ones. offset receives the section's offset, 0 for an inline section.
bool ReadWorkingFolders(std::string_view text, LineReader& reader, bool inlineLayout,
                        std::map<std::string, std::string>& folders, std::int64_t& offset) {
    offset = 0;
    if (inlineLayout) {
        return ReadWorkingFolderPairs(reader, true, folders);
    }
    std::string_view line;
    std::int64_t value = 0;
    if (!reader.Next(line) || !ParseDecimal(line, 0, kMaxOffset, value)) {
        return false;
    }
    // The section lies after the header and starts at the beginning of a line.
    if (value < static_cast<std::int64_t>(reader.Position()) ||
        value > static_cast<std::int64_t>(text.size()) ||
        text[static_cast<std::size_t>(value) - 1] != '\n') {
        return false;
    }
    LineReader section(text, static_cast<std::size_t>(value));
    if (!ReadWorkingFolderPairs(section, false, folders)) {
        return false;
    }
    offset = value;
    return true;
}

}  // namespace

// The text goes into a string, or through a buffer into a file: a cache of tens of
// thousands of files is never held whole in memory to be written.
class CCacheTextOut {
public:
    explicit CCacheTextOut(std::string& text) : m_text(text) {}
    explicit CCacheTextOut(platform::CDiskFile& file) : m_text(m_buffer), m_file(&file) {}

    void Append(std::string_view part) {
        m_text += part;
        if (m_file != nullptr && m_buffer.size() >= kFlushSize) {
            Flush();
        }
    }
    void Append(std::size_t count, char c) { Append(std::string(count, c)); }
    std::uint64_t Size() const { return m_flushed + m_text.size(); }
    // Writes over bytes already appended.
    void Overwrite(std::uint64_t at, std::string_view part) {
        if (m_file == nullptr) {
            m_text.replace(at, part.size(), part);
            return;
        }
        Flush();
        if (m_error == 0 && pwrite(m_file->Descriptor(), part.data(), part.size(),
                                   static_cast<off_t>(at)) != static_cast<ssize_t>(part.size())) {
            m_error = errno != 0 ? errno : EIO;
        }
    }
    // The first failed write's error, once everything is written; 0 when all went out.
    [[nodiscard]] int Finish() {
        Flush();
        return m_error;
    }

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;

    void Flush() {
        if (m_file == nullptr || m_buffer.empty()) {
            return;
        }
        if (m_error == 0) {
            m_error = m_file->Write(m_buffer.data(), m_buffer.size());
        }
        m_flushed += m_buffer.size();
        m_buffer.clear();
    }

    std::string m_buffer;
    std::string& m_text;
    platform::CDiskFile* m_file = nullptr;
    std::uint64_t m_flushed = 0;
    int m_error = 0;
};

namespace {

// Appends one line; false when the text cannot be one line of the file.
bool AppendLine(CCacheTextOut& out, std::string_view line) {
    if (line.find('\n') != std::string_view::npos || (!line.empty() && line.back() == '\r')) {
        return false;
    }
    out.Append(line);
    out.Append(kLineEnd);
    return true;
}

// Appends a line this code made (a number, a date or a fixed text): it holds no line end.
void AppendMadeLine(CCacheTextOut& out, std::string_view line) {
    out.Append(line);
    out.Append(kLineEnd);
}

// Appends a date as "YYYY-MM-DD HH:MM:SS.mmm" (what ParseDateText reads), without a string
// of its own for each.
void AppendDateLine(CCacheTextOut& out, const COleDateTime& date) {
    char buffer[COleDateTime::kMillisecondTextSize];
    AppendMadeLine(out, date.FormatWithMilliseconds(buffer));
}

// Writes the text beside the file and renames it over the file; the old file stays whole
// until the new one is complete on disk.
int ReplaceFile(const std::string& path, std::string_view text) {
    platform::CAtomicFileWriter writer;
    if (const int error = writer.Begin(path, kCacheFileMode); error != 0) {
        return error;
    }
    if (const int error = writer.File().Write(text.data(), text.size()); error != 0) {
        return error;
    }
    if (fdatasync(writer.File().Descriptor()) != 0) {
        return errno;
    }
    return writer.Commit();
}

}  // namespace

struct CProjectTreeCache::CPendingSave {
    platform::CAtomicFileWriter writer;
    // What the process knew of the file before the save, for a save that fails.
    CacheFileStamp stampBefore;
    std::thread thread;
    int error = 0;

    // The new file to disk, then over the old one; the temporary file goes on failure.
    void Finish() {
        error = fdatasync(writer.File().Descriptor()) != 0 ? errno : 0;
        if (error == 0) {
            error = writer.Commit();
        } else {
            writer.Abort();
        }
    }
};

CProjectTreeCache::CProjectTreeCache() {
    CreateRoot();
}

CProjectTreeCache::~CProjectTreeCache() {
    JoinPendingSave();
    if (m_copiesFreeing.joinable()) {
        m_copiesFreeing.join();
    }
    Clear();
}

void CProjectTreeCache::JoinPendingSave() {
    if (!m_pendingSave) {
        return;
    }
    if (m_pendingSave->thread.joinable()) {
        m_pendingSave->thread.join();
    } else {
        m_pendingSave->Finish();
    }
    if (m_pendingSave->error != 0) {
        m_rememberedStamp = m_pendingSave->stampBefore;
        m_backgroundSaveFailure = FormatSystemErrorText(m_pendingSave->error, CacheFilePath());
    }
    m_pendingSave.reset();
}

int CProjectTreeCache::FinishBackgroundSave(std::string& message) {
    JoinPendingSave();
    if (m_backgroundSaveFailure.empty()) {
        return 1;
    }
    message = std::move(m_backgroundSaveFailure);
    m_backgroundSaveFailure.clear();
    return 0;
}

void CProjectTreeCache::OpenLocalCache(const std::string& server, const std::string& database,
                                       const std::string& user, IMessageBoxPrompt* prompt) {
    JoinPendingSave();
    m_backgroundSaveFailure.clear();
    m_lockedFile = nullptr;
    m_localCache.reset();
    m_localCache = std::make_unique<CLocalCache>(server, database, user, kCacheLockRetryCount,
                                                 kCacheLockRetryPause, prompt);
    // Nothing read from another file says anything about this one.
    m_rememberedStamp = {};
    m_saveBlocked = false;
    m_workingFolderOffset = 0;
    m_writtenCopies.reset();
}

std::string CProjectTreeCache::CacheFilePath() const {
    return m_localCache ? m_localCache->GetCacheFilePath() : std::string();
}

int CProjectTreeCache::LockCacheFile(std::string& message) {
    if (!m_localCache) {
        message = kTextCacheNoLocalCache;
        return 0;
    }
    // A save still on its way to the disk holds the lock; the next cycle starts after it.
    JoinPendingSave();
    try {
        m_lockedFile = m_localCache->Open();
    } catch (const CQSTException& error) {
        m_lockedFile = nullptr;
        message = error.GetMessage();
        return 0;
    }
    if (m_lockedFile == nullptr) {
        message = m_localCache->GetMessage().empty() ? std::string(kTextCacheLockFailed)
                                                     : m_localCache->GetMessage();
        return 0;
    }
    message = kTextCompleted;
    return 1;
}

void CProjectTreeCache::CloseCacheFile() {
    // The time of the file is remembered where this object reads or writes it, never here:
    // a lock cycle that did not read the file must not make the next reload skip it.
    if (m_localCache && m_localCache->IsLockHeld()) {
        if (m_pendingSave && !m_pendingSave->thread.joinable()) {
            // The save's last step goes on with the lock on a thread of its own, which
            // touches nothing of this object but the pending save.
            const int lock = m_localCache->CloseHandingOverLock();
            if (lock >= 0) {
                try {
                    CPendingSave* save = m_pendingSave.get();
                    save->thread = std::thread([save, lock] {
                        save->Finish();
                        close(lock);
                    });
                } catch (const std::system_error&) {
                    close(lock);
                }
            }
            // Without a thread the save ends here; the lock is gone already, but another
            // process's reader still finds the old file or the new one whole.
            if (!m_pendingSave->thread.joinable()) {
                JoinPendingSave();
            }
        } else {
            JoinPendingSave();
            m_localCache->Close();
        }
    }
    m_lockedFile = nullptr;
}

platform::CDiskFile* CProjectTreeCache::GetOpenCacheFile() const {
    return m_localCache && m_localCache->IsLockHeld() ? m_lockedFile : nullptr;
}

int CProjectTreeCache::IsCacheFileNew() const {
    return m_localCache && m_localCache->IsNew() ? 1 : 0;
}

CProjectTreeCache::CacheFileStamp CProjectTreeCache::StampOf(const std::string& path) {
    CacheFileStamp stamp;
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return stamp;
    }
    stamp.known = true;
    stamp.lastWrite = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    return stamp;
}

int CProjectTreeCache::IsCacheFileChanged() const {
    // A save on its way to the disk holds the lock: the file becomes what memory holds.
    if (m_pendingSave) {
        return 0;
    }
    if (!m_localCache || !m_rememberedStamp.known) {
        return 1;
    }
    return StampOf(CacheFilePath()) == m_rememberedStamp ? 0 : 1;
}

int CProjectTreeCache::ReadCacheFile(const std::string& path, std::string& bytes,
                                     CacheFileStamp& stamp, std::string& message) const {
    platform::CDiskFile file;
    // A pipe in the cache file's place would hold the reader for ever.
    if (const int error = file.OpenRegularForReading(path); error != 0) {
        message = FormatSystemErrorText(error, path);
        return 0;
    }
    struct stat info {};
    if (fstat(file.Descriptor(), &info) != 0) {
        message = FormatSystemErrorText(errno, path);
        return 0;
    }
    if (info.st_size > kMaxCacheFileSize) {
        message = kTextCacheTooLarge;
        return 0;
    }
    bytes.assign(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    if (const int error = file.Read(bytes.data(), bytes.size(), got); error != 0) {
        message = FormatSystemErrorText(error, path);
        return 0;
    }
    bytes.resize(got);
    stamp.known = true;
    stamp.lastWrite = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    return 1;
}

int CProjectTreeCache::ParseCacheText(std::string_view text, std::string& message) {
    message = kTextCacheFormatError;
    LineReader reader(text);
    std::string_view line;
    if (!reader.Next(line) || !CheckVersionHeader(line, m_layout531, m_layout52, m_layoutBefore7)) {
        return 0;
    }
    if (!reader.Next(line)) {
        return 0;
    }
    m_currentProject = std::string(line);
    if (!ReadWorkingFolders(text, reader, m_layout52 || m_layout531, m_workingFolders,
                            m_workingFolderOffset)) {
        return 0;
    }

    // The project tree, the root's block first. The stack holds the project whose
    // sub-project blocks are being read, with its path.
    if (!reader.Next(line) || !ProjectNamesEqual(line, kRootProjectPath)) {
        return 0;
    }
    std::int64_t flags = 0;
    if (!reader.Next(line) || !ParseDecimal(line, kInt32Min, kInt32Max, flags)) {
        return 0;
    }
    CProjectNode* root = FindProjectNode(kRootProjectPath);
    root->record.cloaked = (flags & 2) != 0;
    std::vector<std::pair<CProjectNode*, std::string>> open{{root, kRootProjectPath}};

    for (;;) {
        if (!reader.Next(line)) {
            return 0;
        }
        if (!line.empty()) {
            const std::string name(line);
            const std::string parentPath = open.back().second;
            CProjectNode* existing = nullptr;
            CProjectNode* node = CreateSubProject(parentPath, *open.back().first, name, &existing);
            if (node == nullptr) {
                // A name that is not valid or a path that is too long; a sub-project named
                // twice is read into the one already there.
                node = existing;
            }
            if (node == nullptr || !reader.Next(line) ||
                !ParseDecimal(line, kInt32Min, kInt32Max, flags)) {
                return 0;
            }
            node->record.cloaked = (flags & 2) != 0;
            std::string path =
                parentPath.back() == '/' ? parentPath + name : parentPath + "/" + name;
            open.emplace_back(node, std::move(path));
            continue;
        }

        // The end of the sub-projects: the items of the project follow.
        const std::string& projectPath = open.back().second;
        if (!reader.Next(line)) {
            return 0;
        }
        while (!line.empty()) {
            CFileItemInfo item;
            item.name = std::string(line);
            std::string_view field;
            if (!IsValidCachedName(item.name) || ProjectNamesEqual(item.name, kMapEntryTag) ||
                !reader.Next(field)) {
                return 0;
            }
            item.checkOutFolder = std::string(field);
            if (!reader.Next(field)) {
                return 0;
            }
            item.date = ParseDateText(field);
            if (!reader.Next(field) || !ParseInt32(field, item.iconCode) || !reader.Next(field)) {
                return 0;
            }
            item.checkedOutUsers = std::string(field);
            std::string_view next;
            bool complete = true;
            if (!m_layout52) {
                if (!reader.Next(field) || !ParseInt32(field, item.localVersion) ||
                    !reader.Next(field) || !ParseInt32(field, item.remoteVersion) ||
                    !reader.Next(field)) {
                    return 0;
                }
                item.localCopyTime = ParseDateText(field);
                if (!reader.Next(field)) {
                    return 0;
                }
                if (!reader.Next(next)) {
                    next = {};
                }
                while (ProjectNamesEqual(next, kMapEntryTag) ||
                       (m_layout531 && ProjectNamesEqual(next, kMapEntryTag531))) {
                    std::string_view key;
                    std::string_view version;
                    std::string_view date;
                    CLocalCopy copy;
                    if (!reader.Next(key) || !reader.Next(version) ||
                        !ParseInt32(version, copy.version) || !reader.Next(date)) {
                        complete = false;
                        break;
                    }
                    copy.secondDate = ParseDateText(date);
                    if (!m_layoutBefore7) {
                        std::string_view size;
                        if (!reader.Next(size) || !ParseSize(size, copy.size)) {
                            complete = false;
                            break;
                        }
                    }
                    item.localCopies[std::string(key)] = copy;
                    if (!reader.Next(next)) {
                        next = {};
                    }
                }
            } else if (!reader.Next(next)) {
                // Records of this layout are five lines each and follow one another up to
                // the empty line that ends the project's items.
                next = {};
            }
            // A second record of the same name (in any letter case) is dropped.
            AddItemFromFile(projectPath, item);
            if (!complete) {
                return 0;
            }
            line = next;
        }
        if (open.size() == 1) {
            break;
        }
        open.pop_back();
    }
    message = kTextCompleted;
    return 1;
}

void CProjectTreeCache::CarryFlagsFrom(const CProjectTreeCache& previous) {
    CStringArray marked;
    for (const auto& [key, node] : previous.m_projects) {
        if (node->record.subProjectsFetched) {
            SetProjectTreeLoaded(key);
        }
        if (node->record.webProject) {
            marked.push_back(key);
        }
    }
    MarkProjects(marked);
    // The current project, or its nearest ancestor that is still cached.
    std::string current = previous.m_currentProject;
    while (!HasProject(current)) {
        std::string parent;
        std::string name;
        SplitPath(current, parent, name);
        if (parent == current) {
            current = kRootProjectPath;
            break;
        }
        current = std::move(parent);
    }
    m_currentProject = current;
}

int CProjectTreeCache::Reload(int keep, std::string& message) {
    // What this cycle saved is read from the disk only once it is there.
    JoinPendingSave();
    if (GetOpenCacheFile() == nullptr) {
        message = kTextCacheNotLocked;
        return 0;
    }
    if (!IsCacheFileChanged()) {
        message = kTextCompleted;
        return 1;
    }
    // No file yet, or no longer: there is nothing to read and nothing a save could lose.
    // The tree in memory stands, or, when nothing of it is to be kept, the empty tree.
    if (struct stat info{}; lstat(CacheFilePath().c_str(), &info) != 0 && errno == ENOENT) {
        if (!keep) {
            Reset();
        }
        m_rememberedStamp = {};
        m_saveBlocked = false;
        message = kTextCompleted;
        return 1;
    }
    std::string bytes;
    CacheFileStamp stamp;
    if (!ReadCacheFile(CacheFilePath(), bytes, stamp, message)) {
        m_saveBlocked = true;
        return 0;
    }
    // The file is read into a tree of its own and taken over only when all of it was read.
    CProjectTreeCache fresh;
    if (!fresh.ParseCacheText(bytes, message)) {
        // An empty file holds nothing that a save could lose.
        m_saveBlocked = !bytes.empty();
        return 0;
    }
    if (keep) {
        fresh.CarryFlagsFrom(*this);
    }
    TakeTreeFrom(fresh);
    m_rememberedStamp = stamp;
    m_saveBlocked = false;
    message = kTextCompleted;
    return 1;
}

int CProjectTreeCache::AppendWorkingFolderSection(CCacheTextOut& text, std::string& message) const {
    for (const auto& [key, folder] : m_workingFolders) {
        if (!AppendLine(text, key) || !AppendLine(text, folder)) {
            message = kTextCacheBadText + key;
            return 0;
        }
    }
    text.Append(kLineEnd);
    return 1;
}

int CProjectTreeCache::BuildCacheText(CCacheTextOut& text, std::int64_t& sectionOffset,
                                      std::string& message) const {
    AppendLine(text, kVersionLine);
    if (!AppendLine(text, m_currentProject)) {
        message = kTextCacheBadText + m_currentProject;
        return 0;
    }
    const std::uint64_t offsetLine = text.Size();
    text.Append(kOffsetWidth, ' ');
    text.Append(kLineEnd);

    // Depth first, each project's block closed after its sub-projects' blocks.
    struct Step {
        const CProjectNode* node;
        std::string path;
        std::map<std::string, CProjectNode*>::const_iterator next;
    };
    const CProjectNode* root = FindProjectNode(kRootProjectPath);
    if (root == nullptr) {
        message = kTextCacheBadText + std::string(kRootProjectPath);
        return 0;
    }
    AppendLine(text, kRootProjectPath);
    AppendLine(text, root->record.cloaked ? "2" : "0");
    std::vector<Step> open{{root, kRootProjectPath, root->subProjects.begin()}};
    while (!open.empty()) {
        Step& step = open.back();
        if (step.next != step.node->subProjects.end()) {
            const CProjectNode* child = step.next->second;
            ++step.next;
            const std::string& name = child->record.name;
            std::string path = step.path.back() == '/' ? step.path + name : step.path + "/" + name;
            if (!IsValidCachedName(name) || !AppendLine(text, name)) {
                message = kTextCacheBadText + path;
                return 0;
            }
            AppendLine(text, child->record.cloaked ? "2" : "0");
            open.push_back({child, std::move(path), child->subProjects.begin()});
            continue;
        }
        text.Append(kLineEnd);
        for (const auto& [key, item] : step.node->items) {
            const auto refuse = [&message, &step](const std::string& name) {
                message = kTextCacheBadText + step.path + "/" + name;
                return 0;
            };
            // A record must read back under its own key: a name changed through FindItem
            // to another name would collide with a sibling on the next read. A valid name
            // holds no control character.
            if (!IsValidCachedName(item.name) || ProjectNamesEqual(item.name, kMapEntryTag) ||
                LowerProjectKey(item.name) != key) {
                return refuse(item.name);
            }
            AppendMadeLine(text, item.name);
            if (!AppendLine(text, item.checkOutFolder)) {
                return refuse(item.name);
            }
            AppendDateLine(text, item.date);
            AppendMadeLine(text, std::to_string(item.iconCode));
            if (!AppendLine(text, item.checkedOutUsers)) {
                return refuse(item.name);
            }
            AppendMadeLine(text, std::to_string(item.localVersion));
            AppendMadeLine(text, std::to_string(item.remoteVersion));
            AppendDateLine(text, item.localCopyTime);
            AppendMadeLine(text, kDigestPlaceholder);
            for (const auto& [localPath, copy] : item.localCopies) {
                AppendMadeLine(text, kMapEntryTag);
                if (!AppendLine(text, localPath)) {
                    return refuse(item.name);
                }
                AppendMadeLine(text, std::to_string(copy.version));
                AppendDateLine(text, copy.secondDate);
                AppendMadeLine(text, std::to_string(copy.size));
            }
        }
        text.Append(kLineEnd);
        open.pop_back();
    }
    text.Append(kLineEnd);
    text.Append(kLineEnd);
    text.Append(kLineEnd);

    const auto offset = static_cast<std::int64_t>(text.Size());
    if (offset > kMaxOffset) {
        message = kTextCacheTooLarge;
        return 0;
    }
    if (!AppendWorkingFolderSection(text, message)) {
        return 0;
    }
    // At most kMaxOffset, so the field is exactly ten characters.
    char field[24];
    std::snprintf(field, sizeof field, "%10" PRId64, offset);
    text.Overwrite(offsetLine, std::string_view(field, kOffsetWidth));
    sectionOffset = offset;
    return 1;
}

int CProjectTreeCache::WriteCacheText(std::string_view text, std::string& message) {
    const std::string path = CacheFilePath();
    if (const int error = ReplaceFile(path, text); error != 0) {
        message = FormatSystemErrorText(error, path);
        return 0;
    }
    return 1;
}

int CProjectTreeCache::SaveCacheFile(std::string& message) {
    if (GetOpenCacheFile() == nullptr) {
        message = kTextCacheNotLocked;
        return 0;
    }
    if (m_saveBlocked) {
        message = kTextCacheNotOverwritten;
        return 0;
    }
    // A save of this cycle not yet on the disk is overtaken by this one; the file is still
    // the one before it.
    if (m_pendingSave) {
        m_rememberedStamp = m_pendingSave->stampBefore;
        m_pendingSave.reset();
    }
    // Written straight into the new file beside the old one, which it replaces only whole.
    const std::string path = CacheFilePath();
    auto save = std::make_unique<CPendingSave>();
    platform::CAtomicFileWriter& writer = save->writer;
    int error = writer.Begin(path, kCacheFileMode);
    std::int64_t offset = 0;
    if (error == 0) {
        CCacheTextOut text(writer.File());
        if (!BuildCacheText(text, offset, message)) {
            return 0;
        }
        error = text.Finish();
    }
    // The file's stamp after the rename is the new file's own: the rename changes neither
    // its inode nor its size or time.
    struct stat written {};
    if (error == 0 && m_syncInBackground && fstat(writer.File().Descriptor(), &written) != 0) {
        error = errno;
    }
    if (error == 0 && !m_syncInBackground) {
        save->Finish();
        error = save->error;
    }
    if (error != 0) {
        message = FormatSystemErrorText(error, path);
        return 0;
    }
    m_workingFolderOffset = offset;
    m_layout531 = false;
    m_layout52 = false;
    m_layoutBefore7 = false;
    // This process's own save must not be read back by its next reload.
    if (m_syncInBackground) {
        save->stampBefore = m_rememberedStamp;
        m_rememberedStamp.known = true;
        m_rememberedStamp.lastWrite =
            platform::FileTimeFromUnix(written.st_mtim.tv_sec, written.st_mtim.tv_nsec);
        m_rememberedStamp.device = written.st_dev;
        m_rememberedStamp.inode = written.st_ino;
        m_rememberedStamp.size = written.st_size;
        m_pendingSave = std::move(save);
    } else {
        m_rememberedStamp = StampOf(CacheFilePath());
    }
    message = kTextCompleted;
    return 1;
}

int CProjectTreeCache::ReadHeader(std::string& message) {
    // What this cycle saved is read from the disk only once it is there.
    JoinPendingSave();
    if (GetOpenCacheFile() == nullptr) {
        message = kTextCacheNotLocked;
        return 0;
    }
    m_workingFolderOffset = 0;
    std::string bytes;
    CacheFileStamp stamp;
    if (!ReadCacheFile(CacheFilePath(), bytes, stamp, message)) {
        return 0;
    }
    LineReader reader(bytes);
    std::string_view line;
    if (!reader.Next(line) || !CheckVersionHeader(line, m_layout531, m_layout52, m_layoutBefore7) ||
        !reader.Next(line)) {
        message = kTextCacheFormatError;
        return 0;
    }
    // The folders are taken only when the whole section could be read; without them the
    // offset stays 0 and the in-place rewrite refuses.
    std::map<std::string, std::string> folders;
    std::int64_t offset = 0;
    if (ReadWorkingFolders(bytes, reader, m_layout52 || m_layout531, folders, offset)) {
        for (auto& [key, folder] : folders) {
            m_workingFolders[key] = std::move(folder);
        }
        m_workingFolderOffset = offset;
    }
    message = kTextCompleted;
    return 1;
}

int CProjectTreeCache::RewriteWorkingFolders(std::string& message) {
    // What this cycle saved is read from the disk only once it is there.
    JoinPendingSave();
    if (GetOpenCacheFile() == nullptr) {
        message = kTextCacheNotLocked;
        return 0;
    }
    if (m_workingFolderOffset <= 0) {
        message = kTextCacheFormatError;
        return 0;
    }
    std::string bytes;
    CacheFileStamp before;
    if (!ReadCacheFile(CacheFilePath(), bytes, before, message)) {
        return 0;
    }
    const auto offset = static_cast<std::size_t>(m_workingFolderOffset);
    if (offset > bytes.size() || bytes[offset - 1] != '\n') {
        message = kTextCacheFormatError;
        return 0;
    }
    bytes.resize(offset);
    CCacheTextOut text(bytes);
    if (!AppendWorkingFolderSection(text, message) || !WriteCacheText(bytes, message)) {
        return 0;
    }
    // The tree part of the file is what it was; when that was what this process last read
    // or wrote, memory still matches the file.
    if (m_rememberedStamp.known && before == m_rememberedStamp) {
        m_rememberedStamp = StampOf(CacheFilePath());
    }
    message = kTextCompleted;
    return 1;
}

int CProjectTreeCache::SetAsideCacheFile(std::string& keptAs, std::string& message) {
    // What this cycle saved is read from the disk only once it is there.
    JoinPendingSave();
    if (GetOpenCacheFile() == nullptr) {
        message = kTextCacheNotLocked;
        return 0;
    }
    const std::string path = CacheFilePath();
    std::string pattern = path + ".unreadable.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        message = FormatSystemErrorText(errno, path);
        return 0;
    }
    close(fd);
    if (rename(path.c_str(), name.data()) != 0) {
        const int error = errno;
        unlink(name.data());
        message = FormatSystemErrorText(error, path);
        return 0;
    }
    keptAs = name.data();
    m_saveBlocked = false;
    m_rememberedStamp = {};
    m_workingFolderOffset = 0;
    message = kTextCompleted;
    return 1;
}

}  // namespace qst
