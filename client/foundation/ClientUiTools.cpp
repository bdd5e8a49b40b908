/*
 * Turns cached file records into list rows and applies the text rules that dialogs and views need
 * before they act on user input. Both populate routines have the list bring the cache up to date,
 * build rows with the same helper, and finish by sorting, restoring the selection and redrawing.
 * Text input is trimmed of blanks first in most checks, mostly through views that borrow the
 * caller's string. Nothing is kept between calls: results go back through return values, the list,
 * and a message string where one is taken.
 */
#include "client/foundation/ClientUiTools.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "client/foundation/FileErrors.h"
#include "client/foundation/StatusCodes.h"
#include "client/records/FileItem.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kInvalidNameCharacters = "\\/:;*?\"<>|%$";
constexpr std::size_t kMaxComputerNameLength = 15;
constexpr mode_t kExportFileMode = 0666;
constexpr char kMoreUsers[] = "...";
constexpr long long kMaxDayCount = 364;
constexpr std::size_t kMaxBrowseFolderLength = 260;

// Returns a view into the caller's text, so that text must outlive the result. Text of blanks only
// gives an empty view. For " a b " the first kept index is 1 and the last is 3, so the length is 3
// - 1 + 1 = 3 and the inner blank stays.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be negative
// there and count as control characters.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Full refills and single-row updates both build their rows here, so a file looks the same
// whichever way its row was written.
FileListRow MakeRow(const CFileItemInfo& item, const std::string& loggedInUser,
                    const std::string& localComputer) {
    FileListRow row;
    row.iconCode = item.iconCode;
    row.name = item.name;
    row.checkedOutUsers = CClientUiTools::FormatCheckedOutUsers(item.checkedOutUsers, loggedInUser);
    row.date = item.date;
    row.localModification = item.localModification;
    // No copy on disk, no local version to show. The record keeps it: a copy that comes back
    // (a working folder set back, a file restored) is judged by it again.
    row.localVersion = item.status == kFileStatusMissing ? 0 : item.localVersion;
    // The server's version as the listing gave it, whatever the local copy's state: a file
    // never fetched still has its versions on the server.
    row.serverVersion = item.remoteVersion;
    row.statusText = GetFileStatusName(item.status);
    row.folderText = CheckOutFolderText(item, localComputer);
    return row;
}

// Sorting has to wait until the rows are written, since a rewritten cell may be the one the list
// is sorted by.
void FinishList(IFileListView& list) {
    list.SortItems(list.GetSortColumn(), list.IsSortAscending());
    list.RestoreSelection();
    list.Redraw();
}

}  // namespace

bool CClientUiTools::IsValidProjectName(const std::string& name, std::string& message) {
    const std::string_view trimmed = Trim(name);
    if (trimmed.empty()) {
        message = kTextInvalidProjectName;
        return false;
    }
    if (trimmed.find_first_not_of('.') == std::string_view::npos ||
        std::any_of(trimmed.begin(), trimmed.end(), IsControl)) {
        // The name goes into the message as a copy with each control character replaced, so "a\tb"
        // is shown as "a?b" and a line break can't split the message.
        std::string shown(trimmed);
        std::replace_if(shown.begin(), shown.end(), IsControl, '?');
        message = kTextInvalidProjectName + shown;
        return false;
    }
    if (trimmed.find_first_of(kInvalidNameCharacters) != std::string_view::npos) {
        message = kTextInvalidCharacter;
        return false;
    }
    message = kTextCompleted;
    return true;
}

std::string CClientUiTools::FormatCheckedOutUsers(const std::string& users,
                                                  const std::string& loggedInUser) {
    if (users.empty()) {
        return {};
    }
    const std::string_view me = Trim(loggedInUser);
    std::vector<std::string_view> names;
    // Splits at commas. The last name has no comma after it, so substr gets npos and takes the
    // rest. Empty entries are kept and counted: "ann," yields "ann" and "", which makes two names.
    for (std::string_view rest = users;;) {
        const std::size_t comma = rest.find(',');
        names.push_back(Trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // An empty logged-in name is ruled out first, so that it can't match an empty entry left by a
    // stray comma.
    const bool mine =
        !me.empty() && std::any_of(names.begin(), names.end(), [me](std::string_view user) {
            return ProjectNamesEqual(user, me);
        });
    if (names.size() == 1) {
        return mine ? std::string(me) : std::string(names.front());
    }
    // With "ann,bob,cy", the user bob sees "bob..." and a user not in the list sees "cy...".
    return (mine ? std::string(me) : std::string(names.back())) + kMoreUsers;
}

// Reading stops at the first character that isn't a digit, so "12abc" counts as 12 and is
// accepted, while "abc" leaves 0 and is rejected.
bool CClientUiTools::IsInvalidDayCount(const std::string& text) {
    const std::string_view trimmed = Trim(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed[at] == '-' || trimmed[at] == '+')) {
        negative = trimmed[at] == '-';
        ++at;
    }
    // Only whether the number passes the bounds matters, so counting stops past them.
    long long count = 0;
    for (; at < trimmed.size() && trimmed[at] >= '0' && trimmed[at] <= '9'; ++at) {
        // Capping at 365 keeps the product small however many digits follow, so it can't overflow.
        // "9999" runs 9, 99, 999 capped to 365, then 3659 capped to 365, which is still out of
        // range.
        count = std::min<long long>(count * 10 + (trimmed[at] - '0'), kMaxDayCount + 1);
    }
    if (negative) {
        count = -count;
    }
    return count <= 0 || count > kMaxDayCount;
}

std::string CClientUiTools::BrowseStartFolder(const std::string& folder) {
    // The length is taken before trimming, so surrounding blanks count towards the limit.
    if (folder.size() >= kMaxBrowseFolderLength) {
        return {};
    }
    std::string start(Trim(folder));
    // Stopping at one character keeps the root: "//" becomes "/", and "/a//" becomes "/a".
    while (start.size() > 1 && start.ends_with('/')) {
        start.pop_back();
    }
    return start;
}

std::string CClientUiTools::GetLocalComputerName() {
    // The buffer starts zeroed and its last byte is withheld from the call, so the name is
    // terminated even if the system cuts it short without adding a terminator.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    std::string text = name;
    text = text.substr(0, text.find('.'));
    if (text.size() > kMaxComputerNameLength) {
        text.resize(kMaxComputerNameLength);
    }
    return text;
}

void CClientUiTools::PopulateFileList(CProjectTreeCache& cache, IFileListView& list,
                                      const std::string& loggedInUser,
                                      const std::string& localComputer) {
    list.LoadProjectFileItems(cache);
    list.RemoveAllItems();
    cache.VisitProjectItems(cache.GetCurrentProject(), [&](const CFileItemInfo& item) {
        // Later updates find a record by the name in the row's first column, so a record without a
        // name gets no row.
        if (!item.name.empty()) {
            list.AddFileItem(MakeRow(item, loggedInUser, localComputer));
        }
    });
    FinishList(list);
}

void CClientUiTools::PopulateFileListItems(CProjectTreeCache& cache, IFileListView& list,
                                           const std::vector<int>& rows,
                                           const std::string& loggedInUser,
                                           const std::string& localComputer) {
    list.LoadProjectFileItems(cache);
    const std::string& project = cache.GetCurrentProject();
    // The row numbers hold only while the order stands still, which is why sorting is left until
    // the loop is done. Numbers outside the list are skipped and the other rows are still updated.
    for (const int row : rows) {
        if (row < 0 || row >= list.GetItemCount()) {
            continue;
        }
        const CFileItemInfo* item = cache.FindItem(project, list.GetItemText(row, 0));
        if (item != nullptr) {
            list.UpdateFileItem(row, MakeRow(*item, loggedInUser, localComputer));
        }
    }
    FinishList(list);
}

int CClientUiTools::LaunchViewer(const std::string& filePath, const std::string& program,
                                 const std::string& argumentTemplate,
                                 platform::IProcessLauncher& launcher, std::string& message) {
    const std::string viewer(Trim(program));
    if (viewer.empty()) {
        message = kTextNoViewer;
        return 0;
    }
    const std::vector<std::string> arguments =
        Trim(argumentTemplate).empty()
            ? std::vector<std::string>{filePath}
            : platform::ExpandArgumentTemplate(argumentTemplate,
                                               {{kViewerFilePlaceholder, filePath}});
    // The launcher reports success as 0 and this method as 1, so the two results must not be
    // passed through unchanged.
    if (const int error = launcher.Launch(viewer, arguments); error != 0) {
        message = FormatSystemErrorText(error, viewer);
        return 0;
    }
    message = kTextCompleted;
    return 1;
}

bool CClientUiTools::MatchFileTypeFilter(const std::string& fileName, const std::string& filter) {
    std::string_view text = filter;
    // For "Sources (*.cpp;*.h)" this drops everything through the bracket, and the next step cuts
    // at the closing one, leaving "*.cpp;*.h". A bare pattern list passes through both steps
    // unchanged.
    if (const std::size_t open = text.find('(', 1); open != std::string_view::npos) {
        text.remove_prefix(open + 1);
    }
    if (const std::size_t close = text.find(')', 1); close != std::string_view::npos) {
        text = text.substr(0, close);
    }
    text = Trim(text);
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        std::string pattern(text.substr(0, semicolon));
        text =
            semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
        // Leaves the bare extension that MatchFileExtension expects: "*.cpp" becomes "cpp", and
        // "*.*" becomes "*", which matches every non-blank name.
        for (std::size_t star = pattern.find("*."); star != std::string::npos;
             star = pattern.find("*.")) {
            pattern.erase(star, 2);
        }
        if (!pattern.empty() && MatchFileExtension(pattern, fileName)) {
            return true;
        }
    }
    return false;
}

bool CClientUiTools::MatchFileExtension(const std::string& pattern, const std::string& fileName) {
    const std::string_view wanted = Trim(pattern);
    const std::string_view name = Trim(fileName);
    if (wanted.empty() || name.empty()) {
        return false;
    }
    if (wanted == "*") {
        return true;
    }
    const std::size_t dot = name.rfind('.');
    // A name such as ".profile" has no extension here. In "a.tar.gz" only "gz" is compared.
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return ProjectNamesEqual(name.substr(dot + 1), wanted);
}

bool CClientUiTools::ExportListCtrlToFile(const IFileListView& list, const std::string& path,
                                          std::string& message) {
    std::string text;
    const int columns = list.GetColumnCount();
    for (int row = 0; row < list.GetItemCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            text += list.GetItemText(row, column);
            text += '\t';
        }
        text += "\r\n";
    }
    platform::CAtomicFileWriter writer;
    int error = writer.Begin(path, kExportFileMode);
    // Each step runs only if the one before it returned 0, so Commit is never reached after a
    // failed write, and the first error is the one reported.
    if (error == 0) {
        error = writer.File().Write(text.data(), text.size());
    }
    if (error == 0) {
        error = writer.Commit();
    }
    if (error != 0) {
        message = FormatSystemErrorText(error, path);
        return false;
    }
    message = kTextCompleted;
    return true;
}

}  // namespace qst
