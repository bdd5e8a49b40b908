/*
 * Carries the option values from the client settings to the dialog pages and back, and holds the
 * checks and side jobs that go with them. LoadOptionsSheet turns stored numbers into indices and
 * texts a page can show; StoreOptionsSheet reverses each shift and limits the indices again, and
 * SaveOptionsSheet then writes the settings out. The line count and the offset travel as typed
 * text, so the checks on OK, the checks on leaving a page and the store step share the same two
 * parsers. The provider registration lies outside the settings object: its state is passed into
 * LoadOptionsSheet, and a change needs its own call to SetDefaultSccProvider. CFileTypesEditor
 * works on a copy of the groups, which the caller has to take back through Groups().
 */
#include "explorer/dialogs/rules/OptionsSheet.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "client/foundation/ProjectPaths.h"
#include "client/foundation/RegistryKey.h"
#include "client/foundation/TextNumbers.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr char kOwnTempPrefix[] = "~_~";

// Valid values are 0 to count - 1. With count 3 and fallback 0, a 2 stays 2, while 3 and -1 both
// become 0.
int IndexIn(int value, int count, int fallback) {
    return value >= 0 && value < count ? value : fallback;
}

// A number too large for long comes back from strtol as its largest value, so it fails the range
// test too. The value is written even when the result is false; callers may use it only after
// true.
bool ParseLines(const std::string& text, long& value) {
    if (text.empty()) {
        return false;
    }
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 0 && value <= kMaxLinesInStatusWindow;
}

// The shape test comes first because strtod alone would also take leading blanks, exponents and
// words such as "inf". "5.5" gives 5.5, "1e1" is refused for its letter, and "25" passes the shape
// test but fails the range.
bool ParseOffset(const std::string& text, double& value) {
    if (!PassesNumberTest(text)) {
        return false;
    }
    value = std::strtod(text.c_str(), nullptr);
    return value >= -24.0 && value <= 24.0;
}

// Two decimals at all times: 5.5 becomes "5.50". The caller limits the hours to -24 to 24 first,
// so the text fits the buffer easily.
std::string FormatOffset(float hours) {
    char text[32];
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(hours));
    return text;
}

}  // namespace

// A stored number outside what a page can show is replaced while reading, and the settings keep
// the old number until the values are stored.
OptionsSheetValues LoadOptionsSheet(const CClientSettings& settings, bool defaultProvider) {
    OptionsSheetValues values;
    OptionsGeneralPage& general = values.general;
    general.compression = settings.GetCompression() != 0;
    general.deltaTransfer = settings.GetDeltaTransfer() != 0;
    general.recursive = settings.GetRecursive() != 0;
    general.defaultProvider = defaultProvider;
    general.checkSocket = settings.GetSendPackageBeforeOperation() != 0;
    general.doubleClickIndex = IndexIn(settings.GetDoubleClickOnFile(), 3, 0);
    const int unchanged = settings.GetCheckInUnchangedFiles();
    // The setting counts from 1 and the page from 0: 1, 2, 3 become 0, 1, 2. Anything else selects
    // index 2, the same fallback StoreOptionsSheet uses.
    general.unchangedIndex = unchanged >= 1 && unchanged <= 3 ? unchanged - 1 : 2;
    general.connectionTypeIndex = IndexIn(settings.GetConnectionType(), 3, 0);
    general.visualMergeIndex = IndexIn(settings.GetMergeMode(), 3, 0);
    general.tempFolder = settings.GetTempDirectory();

    const std::uint32_t lines = settings.GetLinesInStatusWindow();
    // The comparison is made unsigned, so a huge stored number cannot pass as a negative one.
    // 500000 is shown as it is; 500001 shows 500.
    values.view.lines = std::to_string(lines <= static_cast<std::uint32_t>(kMaxLinesInStatusWindow)
                                           ? lines
                                           : kDefaultLinesInStatusWindow);
    values.view.refreshOption = IndexIn(settings.GetAutoRefreshOption(), 3, 0);

    OptionsFilesPage& files = values.files;
    files.keepCheckedOut = settings.GetAlwaysKeepCheckout() != 0;
    files.removeAfterCheckIn = settings.GetRemoveLocalAfterCheckin() != 0;
    files.removeAfterDelete = settings.GetRemoveLocalAfterDelete() != 0;
    files.readOnly = settings.GetReadOnlyFlagForNotCheckout() != 0;
    files.undoChangedWarning = settings.GetUndoCheckOutChangedFile() != 0;
    const int writable = settings.GetWritableFileAnswer();
    // Stored 1 to 4 become 0 to 3. Unlike the other choices, a number out of range goes to the
    // nearer end: 0 gives index 0, and 7 gives index 3.
    files.replaceIndex = writable < 1 ? 0 : (writable > 4 ? 3 : writable - 1);
    files.endOfLineIndex = IndexIn(settings.GetEndOfLine(), 3, 2);
    files.fileTimeIndex = IndexIn(settings.GetLocalFileTimeMode(), 3, 0);
    const float offset = settings.GetServerTimeZoneOffset();
    // An offset out of range is shown as "0.00" rather than cut to 24, and it is this text that a
    // later store parses.
    files.offset = FormatOffset(offset > 24.0F || offset < -24.0F ? 0.0F : offset);

    OptionsDifferencePage& difference = values.difference;
    difference.ignoreCase = settings.GetIgnoreCase() != 0;
    difference.ignoreEol = settings.GetIgnoreEOL() != 0;
    difference.showIdentical = settings.GetShowIdenticalFiles() != 0;
    difference.onlyInCompare = settings.GetShowFilesOnlyInCompareLocation() != 0;
    difference.onlyInTo = settings.GetShowFilesOnlyInToLocation() != 0;
    difference.same = settings.GetShowFilesSameInBothPlaces() != 0;
    difference.different = settings.GetShowFilesDiffInBothPlaces() != 0;

    values.proxy.type = IndexIn(settings.GetProxyType(), 4, 0);
    // With type 0 the fields keep their initial values, whatever the settings still hold.
    if (values.proxy.type > 0) {
        values.proxy.fields.host = settings.GetProxyServer();
        values.proxy.fields.port = std::to_string(settings.GetProxyPort());
        values.proxy.fields.user = settings.GetProxyUser();
        values.proxy.fields.password = settings.GetProxyPassword();
    }

    OptionsExternalPage& external = values.external;
    external.viewer = settings.GetEditorAndViewer();
    external.viewerArguments = settings.GetViewFileArguments();
    external.compareTool = settings.GetCompareTool();
    external.diffFileArguments = settings.GetDiffFileArguments();
    external.diffDirArguments = settings.GetDiffDirArguments();
    external.mergeArguments = settings.GetMergeThreeFileArguments();

    // "All Files" always comes first.
    values.fileTypes.push_back({kAllFilesGroup, std::string(kAllFilesPattern) + ";"});
    const CFileTypeGroupArray& groups = settings.GetFileTypeGroups();
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const CFileTypeGroup& group = groups[index];
        // Only a first stored group with this name, in any letter case, takes the place of the
        // entry added above, bringing its own spelling and patterns. If the settings hold just
        // "Source", the result is "All Files", "Source"; if they hold nothing, "All Files" stands
        // alone.
        if (index == 0 && platform::EqualsNoCaseAscii(group.name, kAllFilesGroup)) {
            values.fileTypes.front() = group;
            continue;
        }
        values.fileTypes.push_back(group);
    }

    values.listDialogs = settings.GetListCommandDialogFlags();
    values.treeDialogs = settings.GetTreeCommandDialogFlags();
    return values;
}

// Changes the settings object only. The defaultProvider box is not written here, as it belongs to
// the machine-wide registration.
void StoreOptionsSheet(const OptionsSheetValues& values, CClientSettings& settings) {
    settings.SetListCommandDialogFlags(values.listDialogs);
    settings.SetTreeCommandDialogFlags(values.treeDialogs);

    const OptionsExternalPage& external = values.external;
    settings.SetEditorAndViewer(external.viewer);
    settings.SetViewFileArguments(external.viewerArguments);
    settings.SetCompareTool(external.compareTool);
    settings.SetDiffFileArguments(external.diffFileArguments);
    settings.SetDiffDirArguments(external.diffDirArguments);
    settings.SetMergeThreeFileArguments(external.mergeArguments);

    const OptionsFilesPage& files = values.files;
    settings.SetAlwaysKeepCheckout(files.keepCheckedOut ? 1 : 0);
    settings.SetRemoveLocalAfterCheckin(files.removeAfterCheckIn ? 1 : 0);
    settings.SetRemoveLocalAfterDelete(files.removeAfterDelete ? 1 : 0);
    settings.SetReadOnlyFlagForNotCheckout(files.readOnly ? 1 : 0);
    settings.SetUndoCheckOutChangedFile(files.undoChangedWarning ? 1 : 0);
    // Undoes the shift made on loading: index 0 to 3 is stored as 1 to 4, and an index out of
    // range, such as -1 for no selection, is stored as 1.
    settings.SetWritableFileAnswer(IndexIn(files.replaceIndex, 4, 0) + 1);
    settings.SetEndOfLine(IndexIn(files.endOfLineIndex, 3, 2));
    settings.SetLocalFileTimeMode(IndexIn(files.fileTimeIndex, 3, 0));
    double offset = 0;
    // A text that does not parse leaves the earlier offset in the settings. The line count below
    // behaves differently and falls back to its default.
    if (ParseOffset(files.offset, offset)) {
        settings.SetServerTimeZoneOffset(static_cast<float>(offset));
    }

    // The old groups must go first, since the loop only sets the groups that are still listed; one
    // deleted on the page would otherwise stay in the settings.
    settings.RemoveAllFileTypeGroups();
    for (const CFileTypeGroup& group : values.fileTypes) {
        settings.SetFileTypeGroup(group.name, group.patterns);
    }

    const OptionsGeneralPage& general = values.general;
    settings.SetCompression(general.compression ? 1 : 0);
    settings.SetDeltaTransfer(general.deltaTransfer ? 1 : 0);
    settings.SetRecursive(general.recursive ? 1 : 0);
    settings.SetSendPackageBeforeOperation(general.checkSocket ? 1 : 0);
    settings.SetDoubleClickOnFile(IndexIn(general.doubleClickIndex, 3, 0));
    // Index 0 to 2 is stored as 1 to 3; an index out of range is stored as 3.
    settings.SetCheckInUnchangedFiles(IndexIn(general.unchangedIndex, 3, 2) + 1);
    settings.SetConnectionType(IndexIn(general.connectionTypeIndex, 3, 0));
    settings.SetMergeMode(IndexIn(general.visualMergeIndex, 3, 0));
    // Trimmed in the same way as in CheckTempFolderOnOk, so the folder stored is the one that was
    // tested.
    settings.SetTempDirectory(TrimBlanks(general.tempFolder));

    const OptionsProxyPage& proxy = values.proxy;
    const int type = IndexIn(proxy.type, 4, 0);
    settings.SetProxyType(type);
    // Type 0 empties the server, port, user and password, so switching the proxy off and saving
    // discards them instead of keeping them for later.
    settings.SetProxyServer(type > 0 ? proxy.fields.host : std::string());
    settings.SetProxyPort(
        type > 0 ? static_cast<std::uint32_t>(std::strtoul(proxy.fields.port.c_str(), nullptr, 10))
                 : 0);
    settings.SetProxyUser(type > 0 ? proxy.fields.user : std::string());
    settings.SetProxyPassword(type > 0 ? proxy.fields.password : std::string());

    const OptionsDifferencePage& difference = values.difference;
    settings.SetIgnoreCase(difference.ignoreCase ? 1 : 0);
    settings.SetIgnoreEOL(difference.ignoreEol ? 1 : 0);
    settings.SetShowIdenticalFiles(difference.showIdentical ? 1 : 0);
    settings.SetShowFilesOnlyInCompareLocation(difference.onlyInCompare ? 1 : 0);
    settings.SetShowFilesOnlyInToLocation(difference.onlyInTo ? 1 : 0);
    settings.SetShowFilesSameInBothPlaces(difference.same ? 1 : 0);
    settings.SetShowFilesDiffInBothPlaces(difference.different ? 1 : 0);

    long lines = 0;
    // The number in lines counts only when ParseLines accepts the text; otherwise 500 is stored.
    settings.SetLinesInStatusWindow(static_cast<std::uint32_t>(
        ParseLines(values.view.lines, lines) ? lines : kDefaultLinesInStatusWindow));
    settings.SetAutoRefreshOption(IndexIn(values.view.refreshOption, 3, 0));
}

// The new values are already in the settings object when saving fails, so a result of 0 does not
// mean that the object is unchanged.
int SaveOptionsSheet(const OptionsSheetValues& values, CClientSettings& settings,
                     std::string& message) {
    StoreOptionsSheet(values, settings);
    return settings.SaveToRegistry(message);
}

// Looks only at the characters; the range is left to ParseOffset. "+5.5" and "12" pass, while ".5"
// fails on its first character and "5-3" on its second.
bool PassesNumberTest(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    const char first = text.front();
    if (first != '+' && first != '-' && (first < '0' || first > '9')) {
        return false;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '.' && (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    return true;
}

// Uses the parser that StoreOptionsSheet uses, so a text accepted here is stored as its number and
// not replaced by the default.
std::optional<std::string> CheckLinesOnOk(const std::string& text) {
    long value = 0;
    if (!ParseLines(text, value)) {
        return std::string(kTextLinesRange);
    }
    return std::nullopt;
}

std::optional<std::string> CheckOffsetOnOk(const std::string& text) {
    double value = 0;
    if (!ParseOffset(text, value)) {
        return std::string(kTextOffsetRange);
    }
    return std::nullopt;
}

// Accepts exactly what CheckLinesOnOk accepts; only the message differs, and the same holds for
// the two offset checks. Keep each pair on one parser, or a text could be accepted on leaving a
// page and refused on OK.
std::optional<std::string> CheckLinesOnLeave(const std::string& text) {
    long value = 0;
    if (!ParseLines(text, value)) {
        return std::string(kTextLinesRangeNotSaved);
    }
    return std::nullopt;
}

std::optional<std::string> CheckOffsetOnLeave(const std::string& text) {
    double value = 0;
    if (!ParseOffset(text, value)) {
        return std::string(kTextOffsetRangeNotSaved);
    }
    return std::nullopt;
}

// The initial text is taken as accepted without a check, so it is what Kept and LastAccepted give
// until another text passes. Both check functions are called without a test for null.
CCheckedPageText::CCheckedPageText(std::string initial, Check onOk, Check onLeave)
    : m_accepted(std::move(initial)), m_onOk(onOk), m_onLeave(onLeave) {}

// A refused text leaves m_accepted alone, which is what lets the edit go back to it.
std::optional<std::string> CCheckedPageText::Leave(const std::string& text) {
    auto message = m_onLeave(text);
    if (!message) {
        m_accepted = text;
    }
    return message;
}

// Works like Leave but with the OK check, so a later refusal goes back to the text confirmed here.
std::optional<std::string> CCheckedPageText::Confirm(const std::string& text) {
    auto refusal = m_onOk(text);
    if (!refusal) {
        m_accepted = text;
    }
    return refusal;
}

// Changes nothing, so it can be asked at any time. With "500" accepted, an edit showing "700"
// gives "700" and one showing "600000" gives "500".
std::string CCheckedPageText::Kept(const std::string& text) const {
    return m_onLeave(text) ? m_accepted : text;
}

// A blank text names no folder and passes without a question. Otherwise every failure of stat
// leads to the question, whatever its cause.
TempFolderCheck CheckTempFolderOnOk(const std::string& text) {
    const std::string folder = TrimBlanks(text);
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) == 0) {
        return TempFolderCheck::fine;
    }
    return TempFolderCheck::askToCreate;
}

std::string TempFolderCreateQuestion(const std::string& folder) {
    return "Folder " + folder + " not found, create?";
}

std::string TempFolderCreateFailed(const std::string& folder) {
    return "Could not create " + folder + ".";
}

// The two folders are handled independently: either may be empty, and a configured folder that
// cannot be opened still returns the count from the private one.
int DeleteOwnTemporaryFiles(const std::string& configuredFolder, const std::string& privateFolder) {
    int deleted = 0;
    // The whole private folder adds one to the count, however many files it held.
    if (!privateFolder.empty() && DeleteFolderTree(privateFolder) != 0) {
        ++deleted;
    }
    if (configuredFolder.empty()) {
        return deleted;
    }
    DIR* folder = ::opendir(configuredFolder.c_str());
    if (folder == nullptr) {
        return deleted;
    }
    const uid_t me = ::getuid();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // sizeof counts the closing null character too, so one is taken off and just the three
        // characters of the prefix are compared.
        if (name.compare(0, sizeof kOwnTempPrefix - 1, kOwnTempPrefix) != 0) {
            continue;
        }
        const std::string path = configuredFolder + "/" + name;
        struct stat info {};
        // Never through a link, never a folder (the private folders of other running
        // instances are folders of the same prefix), never another user's file.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != me) {
            continue;
        }
        // A file that cannot be removed is passed over and not counted, and the loop goes on with
        // the next entry.
        if (::unlink(path.c_str()) == 0) {
            ++deleted;
        }
    }
    ::closedir(folder);
    return deleted;
}

std::string OwnSccProviderKey() {
    return "Software\\Orvanta\\Quillstone for VSS";
}

bool IsDefaultSccProvider() {
    CRegistryKey registry;
    std::string value;
    // A registration that cannot be read is not ours: the value keeps the default.
    static_cast<void>(registry.ReadString(RegistryHive::localMachine, kSccProviderKey,
                                          kSccProviderValue, value, kSccProviderDefault));
    // Letter case is ignored, so a registration that spells the same key with other capitals still
    // counts as this product's.
    return platform::EqualsNoCaseAscii(value, OwnSccProviderKey());
}

// Switching on moves the present provider to the back value and enters this product; switching off
// copies the back value over the provider and leaves the back value in place.
void SetDefaultSccProvider(bool ours) {
    // Writes to the machine-wide store fail silently for a user who may not write there:
    // the box then shows the registration as it stands when the sheet opens next.
    CRegistryKey registry;
    // The key has to exist before the values below can be written into it.
    static_cast<void>(registry.CreateKey(RegistryHive::localMachine, kSccProviderKey));
    if (ours) {
        // A value that cannot be read gives the default, which is what is put back.
        std::string before;
        // This read must come before the write below; afterwards the value would be this product's
        // own key and the earlier provider would be lost.
        static_cast<void>(registry.ReadString(RegistryHive::localMachine, kSccProviderKey,
                                              kSccProviderValue, before, kSccProviderDefault));
        static_cast<void>(registry.WriteString(RegistryHive::localMachine, kSccProviderKey,
                                               kSccProviderValue, OwnSccProviderKey()));
        static_cast<void>(registry.WriteString(RegistryHive::localMachine, kSccProviderKey,
                                               kSccProviderBackValue, before));
    } else {
        std::string back;
        // With no back value to read, the default provider is registered, so switching off does
        // not leave the value empty.
        static_cast<void>(registry.ReadString(RegistryHive::localMachine, kSccProviderKey,
                                              kSccProviderBackValue, back, kSccProviderDefault));
        static_cast<void>(registry.WriteString(RegistryHive::localMachine, kSccProviderKey,
                                               kSccProviderValue, back));
    }
}

// ---- File types ------------------------------------------------------------------------------

CFileTypesEditor::CFileTypesEditor(const CFileTypeGroupArray& groups) : m_groups(groups) {
    // Keeps the list from ever being empty: index 0 exists from here on, and DeleteGroup refuses
    // to remove it. The protection goes by position, not by name.
    if (m_groups.empty()) {
        m_groups.push_back({kAllFilesGroup, std::string(kAllFilesPattern) + ";"});
    }
}

// Builds a new list at each call, so a change to it counts only once it is joined and put back
// into the group. No current group, as after DeleteGroup, gives an empty list.
std::vector<std::string> CFileTypesEditor::Patterns() const {
    if (m_current < 0 || m_current >= static_cast<int>(m_groups.size())) {
        return {};
    }
    return SplitPatterns(m_groups[static_cast<std::size_t>(m_current)].patterns);
}

// An index out of range leaves the selection and the buttons as they were. Index 0 becomes current
// but can be neither deleted nor extended.
void CFileTypesEditor::SelectGroup(int index) {
    if (index < 0 || index >= static_cast<int>(m_groups.size())) {
        return;
    }
    m_current = index;
    m_groupDelete = index != 0;
    m_typeAdd = index != 0;
    // No type is selected yet in the newly shown group, so there is nothing to delete until
    // SelectType is called.
    m_typeDelete = false;
}

// Only sets whether deleting is allowed; the index is not kept, so DeleteType must be given it
// again. An index of -1 switches deleting off.
void CFileTypesEditor::SelectType(int index) {
    m_typeDelete = index >= 0 && m_current > 0 && index < static_cast<int>(Patterns().size());
}

// Names are compared after trimming and with letter case, so "Source" and "source" can stand side
// by side. A blank name adds nothing and also returns no refusal, so the absence of a message does
// not prove that a group was added.
std::optional<std::string> CFileTypesEditor::AddGroup(const std::string& name) {
    const std::string trimmed = TrimBlanks(name);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    for (const CFileTypeGroup& group : m_groups) {
        if (group.name == trimmed) {
            return std::string(kTextFileGroupExists);
        }
    }
    m_groups.push_back({trimmed, ""});
    // Must follow the push_back, because SelectGroup ignores an index beyond the end of the list.
    SelectGroup(static_cast<int>(m_groups.size()) - 1);
    return std::nullopt;
}

// Index 0 is refused here as well, so the rule does not depend on the button being disabled.
void CFileTypesEditor::DeleteGroup(int index) {
    if (index <= 0 || index >= static_cast<int>(m_groups.size())) {
        return;
    }
    m_groups.erase(m_groups.begin() + index);
    // Erasing shifts the later groups down by one, so the old index could point to another group.
    // No group is current until SelectGroup or AddGroup is called.
    m_current = -1;
    m_groupDelete = false;
    m_typeAdd = false;
    m_typeDelete = false;
}

// Does nothing for the first group, without a current group or for a blank text, and returns no
// refusal in these cases.
std::optional<std::string> CFileTypesEditor::AddType(const std::string& text) {
    if (m_current <= 0 || m_current >= static_cast<int>(m_groups.size())) {
        return std::nullopt;
    }
    const std::string trimmed = TrimBlanks(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // The user types the bare extension: " txt " becomes "*.txt", and this full form is compared
    // with the patterns already there.
    const std::string pattern = "*." + trimmed;
    std::vector<std::string> patterns = Patterns();
    for (const std::string& existing : patterns) {
        if (existing == pattern) {
            return std::string(kTextFileTypeExists);
        }
    }
    patterns.push_back(pattern);
    m_groups[static_cast<std::size_t>(m_current)].patterns = JoinPatterns(patterns);
    m_typeDelete = true;
    return std::nullopt;
}

// The index refers to the order Patterns() gives. Removing index 0 from "*.c;*.h;" leaves "*.h;".
void CFileTypesEditor::DeleteType(int index) {
    std::vector<std::string> patterns = Patterns();
    if (m_current <= 0 || index < 0 || index >= static_cast<int>(patterns.size())) {
        return;
    }
    patterns.erase(patterns.begin() + index);
    m_groups[static_cast<std::size_t>(m_current)].patterns = JoinPatterns(patterns);
    m_typeDelete = false;
}

// "*.c;;*.h" is first closed to "*.c;;*.h;" and then gives "*.c" and "*.h". Blanks are removed
// only at the two ends of the whole text, not around each pattern.
std::vector<std::string> CFileTypesEditor::SplitPatterns(const std::string& text) {
    std::string trimmed = TrimBlanks(text);
    if (trimmed.empty()) {
        return {};
    }
    // The loop takes a pattern only when it finds a semicolon after it, so without this the last
    // one would be lost.
    if (trimmed.back() != ';') {
        trimmed += ';';
    }
    std::vector<std::string> patterns;
    std::size_t start = 0;
    for (std::size_t semicolon = trimmed.find(';'); semicolon != std::string::npos;
         semicolon = trimmed.find(';', start)) {
        // Two semicolons in a row, or one at the start, enclose nothing and add no empty pattern.
        if (semicolon > start) {
            patterns.push_back(trimmed.substr(start, semicolon - start));
        }
        start = semicolon + 1;
    }
    return patterns;
}

// Each pattern gets its own closing semicolon, the last included, and an empty list gives an empty
// text; SplitPatterns reads both forms back.
std::string CFileTypesEditor::JoinPatterns(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& pattern : patterns) {
        text += pattern + ";";
    }
    return text;
}

}  // namespace qst
