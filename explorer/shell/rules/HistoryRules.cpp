#include "explorer/shell/rules/HistoryRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/foundation/ProjectPaths.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "platform/DiskFile.h"

namespace qst {

using platform::COleDateTime;

namespace {

constexpr int kDefaultPastDays = 7;

COleDateTime AtTime(const COleDateTime& date, int hour, int minute, int second) {
    if (!date.IsValid()) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        return invalid;
    }
    return COleDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), hour, minute, second);
}

}  // namespace

COleDateTime StartOfDay(const COleDateTime& date) {
    return AtTime(date, 0, 0, 0);
}

COleDateTime EndOfDay(const COleDateTime& date) {
    return AtTime(date, 23, 59, 59);
}

HistoryPeriod ComputeDateRange(const HistoryOptionsState& state, const COleDateTime& now) {
    const COleDateTime first(kHistoryFirstDay);
    const COleDateTime last(kHistoryLastDay);
    switch (state.dateFilter) {
        case kHistoryNoDateFilter:
            return {first, last};
        case kHistoryOnOrBefore:
            return {first, EndOfDay(state.beforeDate)};
        case kHistoryOnOrAfter:
            return {StartOfDay(state.afterDate), last};
        case kHistoryFromTo:
            // A From later than To is sent as it is: the server answers with nothing.
            return {StartOfDay(state.fromDate), EndOfDay(state.toDate)};
        case kHistoryPastDays:
            return {StartOfDay(now - state.pastDays), EndOfDay(now)};
        default:
            return {StartOfDay(now - kDefaultPastDays), EndOfDay(now)};
    }
}

std::optional<int> ReadHistoryDayCount(const std::string& text) {
    const std::string line = text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{256}));
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
        negative = line[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0; ++at) {
        value = std::min(value * 10 + (line[at] - '0'), 1000000LL);
    }
    if (negative) {
        value = -value;
    }
    if (value < kHistoryMinDays || value > kHistoryMaxDays) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

HistoryOptionsState LoadHistoryOptions(const FrameHistoryOptions& remembered, bool projectForm,
                                       bool recursiveSetting) {
    HistoryOptionsState state;
    state.includeLabels =
        projectForm ? remembered.projectIncludeLabels : remembered.fileIncludeLabels;
    state.labelsOnly = projectForm ? remembered.projectLabelsOnly : remembered.fileLabelsOnly;
    state.dateFilter = remembered.dateFilter;
    state.beforeDate = remembered.beforeDate;
    state.afterDate = remembered.afterDate;
    state.fromDate = remembered.fromDate;
    state.toDate = remembered.toDate;
    state.pastDays = remembered.pastDays;
    if (projectForm) {
        state.recursive = recursiveSetting;
        state.includeFileHistory = remembered.projectIncludeFileHistory;
    }
    return state;
}

void StoreHistoryOptions(const HistoryOptionsState& state, bool projectForm,
                         FrameHistoryOptions& remembered) {
    remembered.fromDate = state.fromDate;
    remembered.toDate = state.toDate;
    remembered.dateFilter = state.dateFilter;
    remembered.pastDays = state.pastDays;
    remembered.afterDate = state.afterDate;
    remembered.beforeDate = state.beforeDate;
    if (projectForm) {
        remembered.projectIncludeLabels = state.includeLabels;
        remembered.projectLabelsOnly = state.labelsOnly;
        remembered.projectIncludeFileHistory = state.includeFileHistory;
    } else {
        remembered.fileIncludeLabels = state.includeLabels;
        remembered.fileLabelsOnly = state.labelsOnly;
    }
}

HistoryDateControls DateControlsFor(int dateFilter) {
    HistoryDateControls controls;
    controls.before = dateFilter == kHistoryOnOrBefore;
    controls.after = dateFilter == kHistoryOnOrAfter;
    controls.fromTo = dateFilter == kHistoryFromTo;
    controls.pastDays = dateFilter == kHistoryPastDays;
    return controls;
}

// ---- File History window -----------------------------------------------------------------

int FileHistoryRowImage(const CFileHistoryEntry& entry) {
    if (entry.pinned) {
        return kHistoryImagePinned;
    }
    return entry.label.empty() ? kHistoryImageNone : kHistoryImageLabel;
}

std::string HistoryCountText(std::size_t shown) {
    return "History: " + std::to_string(shown) + " items";
}

std::string PinButtonText(bool filePinned) {
    return filePinned ? "&Unpin" : "&Pin";
}

void MarkPinnedVersion(CFileHistoryEntryArray& shown, std::size_t row) {
    if (row >= shown.size()) {
        return;
    }
    const int version = shown[row].version;
    for (std::size_t at = row; at < shown.size(); ++at) {
        if (shown[at].version == version && !shown[at].noVersion) {
            shown[at].pinned = true;
            return;
        }
    }
}

void ClearPinnedMarks(CFileHistoryEntryArray& shown) {
    for (CFileHistoryEntry& entry : shown) {
        entry.pinned = false;
    }
}

FileHistoryButtons FileHistoryButtonStates(std::size_t selected, bool labelsOnly,
                                           std::optional<int> cachedImage) {
    FileHistoryButtons buttons;
    buttons.exportList = selected >= 1;
    buttons.diff = selected == 1 || selected == 2;
    const bool one = selected == 1;
    buttons.pin = buttons.details = buttons.get = buttons.view = one;
    if (labelsOnly) {
        buttons.pin = false;
    }
    if (cachedImage && IsCheckedOutCode(*cachedImage)) {
        buttons.pin = false;
    }
    return buttons;
}

std::string FileNameInProject(const std::string& project, const std::string& serverPath) {
    std::string name = serverPath;
    if (name.size() >= project.size() && name.compare(0, project.size(), project) == 0) {
        name.erase(0, project.size());
    }
    while (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    return name;
}

std::vector<std::size_t> KeptSelection(std::size_t rows, const std::vector<std::size_t>& selected,
                                       std::vector<std::size_t>& remembered) {
    if (rows == 0) {
        return selected;
    }
    if (selected.empty()) {
        std::vector<std::size_t> again;
        for (std::size_t row : remembered) {
            if (row < rows) {
                again.push_back(row);
            }
        }
        return again;
    }
    remembered = selected;
    return selected;
}

std::string HistoryExportText(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (const std::string& cell : row) {
            text += cell + "\t";
        }
        text += "\r\n";
    }
    return text;
}

bool WriteHistoryExport(const std::string& path, const std::string& text, std::string& message) {
    platform::CAtomicFileWriter writer;
    int error = writer.Begin(path);
    if (error == 0) {
        error = writer.File().Write(text.data(), text.size());
    }
    if (error == 0) {
        error = writer.Commit();
    }
    if (error != 0) {
        message = std::strerror(error);
        return false;
    }
    message = "Completed";
    return true;
}

// ---- Project History window --------------------------------------------------------------

int ProjectHistoryRowImage(const CProjectHistoryEntry& entry) {
    return entry.label.empty() ? 1 : 0;
}

std::vector<std::string> ProjectHistoryRowTexts(const CProjectHistoryEntry& entry) {
    return {entry.itemPath, entry.user, entry.date.Format(kHistoryDateFormat), entry.action,
            entry.comment};
}

ProjectHistoryButtons ProjectHistoryButtonStates(std::size_t selected, bool firstIsProject) {
    ProjectHistoryButtons buttons;
    const bool one = selected == 1;
    buttons.details = buttons.get = buttons.share = one;
    buttons.view = one && !firstIsProject;
    buttons.exportList = selected >= 1;
    return buttons;
}

bool CanGetProjectAt(const CProjectHistoryEntryArray& shown, std::size_t row,
                     const std::string& currentProject) {
    if (row >= shown.size()) {
        return false;
    }
    COleDateTime created(0.0);
    for (const CProjectHistoryEntry& entry : shown) {
        if (entry.itemPath == currentProject && entry.action.compare(0, 7, "Created") == 0) {
            created = entry.date;
        }
    }
    return shown[row].date > created;
}

ProjectHistoryGet ProjectHistoryGetKind(const CProjectHistoryEntry& entry,
                                        const std::string& currentProject) {
    return entry.isProject && entry.itemPath == currentProject ? ProjectHistoryGet::currentProject
                                                               : ProjectHistoryGet::askWholeProject;
}

ProjectHistoryShare ProjectHistoryShareOf(const CProjectHistoryEntry& entry,
                                          const std::string& project) {
    ProjectHistoryShare share;
    share.project = project;
    share.byVersion = ProjectHistoryGetKind(entry, project) == ProjectHistoryGet::currentProject;
    share.version = share.byVersion ? entry.version : 0;
    share.date = entry.date;
    return share;
}

// ---- Get from a history window -----------------------------------------------------------

std::string PrepareHistoryGetFolder(const std::string& target, bool projectTarget) {
    std::string folder = target;
    if (!projectTarget) {
        std::string name;
        SplitLocalFilePath(target, folder, name);
    }
    if (EnsureFolderPath(folder) != 0) {
        return {};
    }
    return kTextErrorCreatingLocalFolder + folder;
}

// ---- File Difference --------------------------------------------------------------------

std::string CompareExtension(const std::string& compareText) {
    const std::size_t dot = compareText.rfind('.');
    return dot == std::string::npos ? std::string() : compareText.substr(dot + 1);
}

std::string FileDifferenceBrowseFilter(const std::string& compareText) {
    const std::string extension = CompareExtension(compareText);
    std::string filter;
    if (!extension.empty()) {
        std::string upper = extension;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        filter = upper + " Files(*." + extension + ")|*." + extension + "|";
    }
    return filter + "All Files(*.*)|*.*";
}

}  // namespace qst
