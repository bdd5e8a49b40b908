/*
 * Moves a client's options between the members of a settings object and the registry key that
 * clients share. Tables of rows, each tying a stored value name to a member and its default, drive
 * the constructor, the load and the save through the same loops. The time-zone offset, the proxy
 * password and the file-type groups have stored forms of their own and are handled beside the
 * loops. A load or save carries on after a failed value and gathers the results into one code and
 * message. Within both, the password key is handled before the proxy password, which is enciphered
 * with it.
 */
#include "client/foundation/ClientSettings.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "client/foundation/ExplorerState.h"
#include "client/foundation/UserKeyStore.h"
#include "platform/AsciiCase.h"

namespace qst {
namespace {

constexpr RegistryHive kHive = RegistryHive::currentUser;

// The value names are the stored format: a changed spelling would leave the values already stored
// under the old name unread.
constexpr char kFileTypesValueName[] = "File Types Exclude";
constexpr char kDefaultFileTypes[] = "All Files(*.*)";
// Unlike the default above, this text ends with "),", so it reads back as one group, "All Files"
// with "*.*". The default has no final comma and reads back as no group at all.
constexpr char kNoGroupsText[] = "All Files(*.*),";
// Two characters plus the terminating zero, so code that steps over it uses sizeof minus one.
constexpr char kGroupEnd[] = "),";
constexpr char kTimeZoneValueName[] = "Server Based Time Zone Offset";
constexpr char kDefaultTimeZone[] = "0";
constexpr char kProxyPasswordValueName[] = "Proxy Password";

// A row holds a pointer to member, so a loop can reach the field of whichever settings object it
// is given. Adding an option of this kind takes a field and a row, with no change to the load or
// the save.
struct Flag {
    const char* name;
    int defaultValue;
    int CClientSettings::*member;
};

struct Number {
    const char* name;
    std::uint32_t defaultValue;
    std::uint32_t CClientSettings::*member;
};

struct Text {
    const char* name;
    const char* defaultValue;
    std::string CClientSettings::*member;
};

// The text is what the registry holds and the code is what the object holds. Codes are written out
// because they need not follow the position in the list: "ReconcileGet" stands second in its
// two-entry list but has code 3.
struct EnumText {
    const char* text;
    int code;
};

// The three fallbacks serve different cases and may differ. defaultText applies when nothing is
// stored, loadFallback when the stored text is not in the list, and saveFallback when the member
// holds a code not in the list. The span points at a constant array of static storage, so it stays
// valid for the whole run.
struct Enumeration {
    const char* name;
    std::span<const EnumText> texts;
    const char* defaultText;
    int loadFallback;
    const char* saveFallback;
    int CClientSettings::*member;
};

constexpr EnumText kDoubleClickTexts[] = {{"Ask", 0}, {"View", 1}, {"Edit", 2}};
constexpr EnumText kUnchangedTexts[] = {
    {"Cancel", 0}, {"Ask", 1}, {"CheckIn", 2}, {"UndoCheckOut", 3}};
constexpr EnumText kConnectionTexts[] = {
    {"Local Connection", 0}, {"BroadBand Connection", 1}, {"NarrowBand Connection", 2}};
constexpr EnumText kMergeTexts[] = {
    {"Visual Merge", 0}, {"Manual Merge", 1}, {"Visual Merge Only When Has Conflict", 2}};
constexpr EnumText kWritableTexts[] = {{"CancelWritable", 0},
                                       {"AskWritable", 1},
                                       {"ReplaceWritable", 2},
                                       {"SkipWritable", 3},
                                       {"MergeWritable", 4}};
constexpr EnumText kFileTimeTexts[] = {
    {"CurrentTime", 0}, {"ModificationTime", 1}, {"CheckInTime", 2}};
constexpr EnumText kEndOfLineTexts[] = {{"Mac", 0}, {"Unix", 1}, {"Windows", 2}};
constexpr EnumText kProxyTexts[] = {{"NoProxy", 0}, {"socks4", 1}, {"socks5", 2}, {"http", 3}};
constexpr EnumText kRefreshTexts[] = {
    {"Auto Refresh Only First Time", 0}, {"Auto Refresh Every Time", 1}, {"Never Refresh", 2}};
// The three reconcile lists share one numbering, 0 to 5, so a text that appears in more than one
// list has the same code in each: "ReconcileIgnore" is 0 and "ReconcileGet" is 3. A new answer
// needs a number unused in all three.
constexpr EnumText kIgnoreOrGetTexts[] = {{"ReconcileIgnore", 0}, {"ReconcileGet", 3}};
constexpr EnumText kNotInProjectTexts[] = {
    {"ReconcileIgnore", 0}, {"ReconcileAddtoProject", 1}, {"ReconcileDeletefromFolder", 2}};
constexpr EnumText kCheckedOutTexts[] = {{"ReconcileIgnore", 0},
                                         {"ReconcileGet", 3},
                                         {"ReconcileCheckIn", 4},
                                         {"ReconcileUndoCheckOut", 5}};

// An unknown text is not reported as a failure; it quietly becomes the row's loadFallback. For
// "Replace Writable", "askwritable" gives 1 because case is ignored, while "Whatever" gives 0.
int CodeOfText(const Enumeration& row, const std::string& text) {
    for (const EnumText& entry : row.texts) {
        if (platform::EqualsNoCaseAscii(text, entry.text)) {
            return entry.code;
        }
    }
    return row.loadFallback;
}

// The result points at a string literal from the tables, so the caller has nothing to free. For
// "Files Not In Project", code 2 gives "ReconcileDeletefromFolder" and code 7 gives the fallback
// "ReconcileIgnore".
const char* TextOfCode(const Enumeration& row, int code) {
    for (const EnumText& entry : row.texts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return row.saveFallback;
}

// The offset as the C library reads a number in the "C" locale, whatever the process's
// locale: leading blanks skipped, trailing text ignored, no number giving 0. A value that
// is not finite as a float (nan, inf, out of range) gives 0 too, since no date could be
// shifted by it.
float ParseTimeZoneOffset(const std::string& text) {
    // Built on the first call and kept for the rest of the process, so later calls do not pay for
    // a new locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    const auto narrowed = static_cast<float>(value);
    // The test is on the narrowed value because a number can be finite as a double and not as a
    // float: "1e60" passes strtod_l but ends as 0, while "-5.5" stays -5.5.
    return std::isfinite(narrowed) ? narrowed : 0.0f;
}

// "%f" of the offset, independent of the locale: six decimals, a "." as the point.
std::string FormatTimeZoneOffset(float offset) {
    // Room enough for any finite float: the largest has 39 digits before the point, and sign,
    // point and six decimals bring it to 47 characters. An offset of -5.5 is written as
    // "-5.500000".
    char buffer[64];
    const auto [end, status] = std::to_chars(
        buffer, buffer + sizeof(buffer), static_cast<double>(offset), std::chars_format::fixed, 6);
    return status == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

// A fixed ASCII set, so trimming does not depend on the process's locale, and a char with a
// negative value is simply not a space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A stored proxy password is upper-case hex of whole cipher blocks; a stored text of any
// other form is a password kept as typed by an earlier version and is taken as it is.
bool IsEncipheredForm(const std::string& text) {
    // A Blowfish block is 8 bytes, which is 16 hex digits, so 16 or 32 characters can be
    // enciphered and 10 cannot. An empty text is not enciphered and stays an empty password.
    if (text.empty() || text.size() % 16 != 0) {
        return false;
    }
    // Lower-case digits are refused on purpose, since the enciphered form is written in upper
    // case; "abcdef0123456789" is therefore taken as a typed password.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The value tables, in one place so that the load and the save cannot disagree.
struct ClientSettingsTables {
    using S = CClientSettings;

    // The rows can name private members because CClientSettings declares this struct its friend.
    // That is also why the struct stands outside the unnamed namespace: a struct in there would be
    // a different type from the one befriended.
    static constexpr Flag kFlags[] = {
        {"UseRibbon", 1, &S::m_useRibbon},
        {"Compression", 1, &S::m_compression},
        {"Delta Transfer", 0, &S::m_deltaTransfer},
        {"Default Source Control Provider", 0, &S::m_defaultSourceControlProvider},
        {"Recursive", 0, &S::m_recursive},
        {"SendPackageBeforeOperation", 1, &S::m_sendPackageBeforeOperation},
        {"Auto Refresh", 0, &S::m_autoRefresh},
        {"Always Keep Checkout", 0, &S::m_alwaysKeepCheckout},
        {"Remove Local After Checkin", 0, &S::m_removeLocalAfterCheckin},
        {"Remove Local After Delete", 0, &S::m_removeLocalAfterDelete},
        {"Read Only Flag For Not Checkout", 1, &S::m_readOnlyFlagForNotCheckout},
        {"Undo check out changed file", 1, &S::m_undoCheckOutChangedFile},
        {"Ignore EOL", 0, &S::m_ignoreEol},
        {"Ignore Case", 0, &S::m_ignoreCase},
        {"Show Identical Files", 0, &S::m_showIdenticalFiles},
        {"Show Files Only In Compare Location", 1, &S::m_showFilesOnlyInCompareLocation},
        {"Show Files Only In To Location", 1, &S::m_showFilesOnlyInToLocation},
        {"Show Files Same In Both Places", 1, &S::m_showFilesSameInBothPlaces},
        {"Show Files Diff In Both Places", 1, &S::m_showFilesDiffInBothPlaces},
        {"Command On Tree Get Latest", 1, &S::m_treeGetLatestDialog},
        {"Command On Tree Checkout", 1, &S::m_treeCheckOutDialog},
        {"Command On Tree Undo Checkout", 1, &S::m_treeUndoCheckOutDialog},
        {"Command On Tree Deploy", 1, &S::m_treeDeployDialog},
        {"Command On List Get Latest", 1, &S::m_listGetLatestDialog},
        {"Command On List Checkout", 1, &S::m_listCheckOutDialog},
        {"Command On List Undo Checkout", 1, &S::m_listUndoCheckOutDialog},
        {"Command On List Edit And View", 1, &S::m_listEditAndViewDialog},
    };

    // Defaults here are plain 32-bit numbers, and no range is checked on load or save.
    static constexpr Number kNumbers[] = {
        {"Style", 4, &S::m_style},
        {"Auto Refresh Time", 5, &S::m_autoRefreshTime},
        {"Lines In Status Window", 500, &S::m_linesInStatusWindow},
        {"Proxy Port", 8080, &S::m_proxyPort},
        {"IDE File Status Expired Time", 2, &S::m_ideFileStatusExpiredTime},
    };

    // The texts stored as they are; the proxy password and the time-zone offset have
    // forms of their own.
    static constexpr Text kTexts[] = {
        {"Temp Directory", "", &S::m_tempDirectory},
        {"Proxy Server", "", &S::m_proxyServer},
        {"Proxy User", "", &S::m_proxyUser},
        {"Editor And Viewer", "", &S::m_editorAndViewer},
        {"View File Arguments", "", &S::m_viewFileArguments},
        {"Compare Tool", "", &S::m_compareTool},
        {"Compare Dir Tool", "", &S::m_compareDirTool},
        {"Merger Tool", "", &S::m_mergerTool},
        {"Diff File Arguments", "", &S::m_diffFileArguments},
        {"Diff Dir Arguments", "", &S::m_diffDirArguments},
        {"Merge Three File Arguments", "", &S::m_mergeThreeFileArguments},
        {kPasswordKeyValueName, kDefaultPasswordKey, &S::m_passwordKey},
        {kKeyDatabaseKeyValueName, kDefaultKeyDatabaseKey, &S::m_keyDatabaseKey},
    };

    // In a row, the text after the list is the default, the number is the code for an unknown
    // stored text, and the next text is saved for an unknown code. "Check In Unchanged Files"
    // shows the difference: nothing stored gives "UndoCheckOut", code 3, but an unrecognised text
    // gives 0, "Cancel".
    static constexpr Enumeration kEnumerations[] = {
        {"Double Click On File", kDoubleClickTexts, "Ask", 0, "Ask", &S::m_doubleClickOnFile},
        {"Check In Unchanged Files", kUnchangedTexts, "UndoCheckOut", 0, "UndoCheckOut",
         &S::m_checkInUnchangedFiles},
        {"Connection Type", kConnectionTexts, "BroadBand Connection", 1, "BroadBand Connection",
         &S::m_connectionType},
        {"Use Visual Merge", kMergeTexts, "Visual Merge Only When Has Conflict", 2,
         "Visual Merge Only When Has Conflict", &S::m_mergeMode},
        {"Replace Writable", kWritableTexts, "AskWritable", 0, "AskWritable",
         &S::m_writableFileAnswer},
        {"Set Local File Time", kFileTimeTexts, "CurrentTime", 0, "CurrentTime",
         &S::m_localFileTimeMode},
        // Working folders here are Linux folders: text files a server converts get "\n"
        // unless the user asks otherwise. A stored choice is read as it is.
        {"EOL", kEndOfLineTexts, "Unix", 1, "Unix", &S::m_endOfLine},
        {"Proxy Type", kProxyTexts, "NoProxy", 0, "NoProxy", &S::m_proxyType},
        {"Auto Refresh Option", kRefreshTexts, "Auto Refresh Only First Time", 0,
         "Auto Refresh Only First Time", &S::m_autoRefreshOption},
        {"Files Not In Working Folder", kIgnoreOrGetTexts, "ReconcileGet", 0, "ReconcileIgnore",
         &S::m_reconcileNotInWorkingFolder},
        {"Files Not In Project", kNotInProjectTexts, "ReconcileAddtoProject", 0, "ReconcileIgnore",
         &S::m_reconcileNotInProject},
        {"Files Have Checked Out", kCheckedOutTexts, "ReconcileCheckIn", 4, "ReconcileIgnore",
         &S::m_reconcileCheckedOut},
        {"Files Not Checked Out", kIgnoreOrGetTexts, "ReconcileGet", 0, "ReconcileIgnore",
         &S::m_reconcileNotCheckedOut},
    };

    // The numeric members have no initialisers in the class, so this is what gives them a value. A
    // new number or flag without a row here would stay indeterminate after construction.
    static void SetDefaults(CClientSettings& settings) {
        for (const Flag& row : kFlags) {
            settings.*row.member = row.defaultValue;
        }
        for (const Number& row : kNumbers) {
            settings.*row.member = row.defaultValue;
        }
        for (const Text& row : kTexts) {
            settings.*row.member = row.defaultValue;
        }
        for (const Enumeration& row : kEnumerations) {
            // The default is looked up from its text, so the code is not written twice. The text
            // must be in the row's list, or the option would silently start with loadFallback.
            settings.*row.member = CodeOfText(row, row.defaultText);
        }
        settings.m_proxyPassword.clear();
        settings.m_serverTimeZoneOffset = ParseTimeZoneOffset(kDefaultTimeZone);
    }
};

CClientSettings::CClientSettings() {
    ClientSettingsTables::SetDefaults(*this);
}

std::vector<std::string> FileTypeChoiceTexts(const CFileTypeGroupArray& groups) {
    std::vector<std::string> texts;
    for (const CFileTypeGroup& group : groups) {
        // This display form has a blank before the bracket, which the stored form lacks: "C++"
        // with "*.cpp;*.h" is shown as "C++ (*.cpp;*.h)".
        texts.push_back(group.name + " (" + group.patterns + ")");
    }
    if (texts.empty()) {
        texts.push_back("All Files (*.*)");
    }
    return texts;
}

CClientSettings CClientSettings::Loaded() {
    // Starting from a fresh object matters: it holds the defaults for values that fail to load,
    // and its group list is empty before the load appends to it.
    CClientSettings settings;
    std::string message;
    // A value not stored yet, or not readable, keeps its default, which serves a reader.
    static_cast<void>(settings.LoadFromRegistry(message));
    return settings;
}

int CClientSettings::LoadFromRegistry(std::string& message) {
    using T = ClientSettingsTables;
    // One stat of the store for the whole load, and values that belong together.
    const platform::CRegistryReadScope readScope;
    // Each result is noted and none ends the function early, so one failed value does not keep the
    // later ones from loading.
    CRegistryResults results(m_registry);
    for (const Flag& row : T::kFlags) {
        results.Note(m_registry.ReadBool(kHive, kSettingsKeyPath, row.name, this->*row.member,
                                         row.defaultValue));
    }
    for (const Number& row : T::kNumbers) {
        results.Note(m_registry.ReadDword(kHive, kSettingsKeyPath, row.name, this->*row.member,
                                          row.defaultValue));
    }
    for (const Text& row : T::kTexts) {
        results.Note(m_registry.ReadString(kHive, kSettingsKeyPath, row.name, this->*row.member,
                                           row.defaultValue));
    }
    // The password key is among the texts above, so the proxy password deciphers with it.
    std::string stored;
    results.Note(
        m_registry.ReadString(kHive, kSettingsKeyPath, kProxyPasswordValueName, stored, ""));
    // The raw stored text is tested first because deciphering applies only to the enciphered form;
    // any other text goes into the member unchanged.
    m_proxyPassword =
        IsEncipheredForm(stored) ? CExplorerState::DecryptPassword(stored, m_passwordKey) : stored;

    std::string offset;
    results.Note(m_registry.ReadString(kHive, kSettingsKeyPath, kTimeZoneValueName, offset,
                                       kDefaultTimeZone));
    m_serverTimeZoneOffset = ParseTimeZoneOffset(offset);

    for (const Enumeration& row : T::kEnumerations) {
        // Declared inside the loop so that the text of one row cannot carry over to the next.
        std::string text;
        results.Note(
            m_registry.ReadString(kHive, kSettingsKeyPath, row.name, text, row.defaultText));
        this->*row.member = CodeOfText(row, text);
    }
    // Groups are added to the list, not put in its place, so loading the same object twice holds
    // them twice unless RemoveAllFileTypeGroups is called in between.
    results.Note(LoadFileTypeGroups());
    message = results.Message(kSettingsLoadFailedText);
    return results.Result();
}

int CClientSettings::SaveToRegistry(std::string& message) {
    using T = ClientSettingsTables;
    // Settings are saved when the user changed one: a settings file that cannot be read is
    // then kept beside itself and the settings start afresh, instead of refusing every
    // change from now on.
    m_registry.SetUnreadableFile(platform::UnreadableFile::setAsideAndReplace);
    CRegistryResults results(m_registry);
    // The key comes first, before any value is written under it. A failure here is noted like the
    // others and the writes are still tried, so a result of 0 can mean that some options were
    // saved.
    results.Note(m_registry.CreateKey(kHive, kSettingsKeyPath));
    for (const Flag& row : T::kFlags) {
        results.Note(m_registry.WriteBool(kHive, kSettingsKeyPath, row.name, this->*row.member));
    }
    for (const Number& row : T::kNumbers) {
        results.Note(m_registry.WriteDword(kHive, kSettingsKeyPath, row.name, this->*row.member));
    }
    for (const Text& row : T::kTexts) {
        results.Note(m_registry.WriteString(kHive, kSettingsKeyPath, row.name, this->*row.member));
    }
    // The member holds the password in the clear, so after SetPasswordKey a save enciphers it
    // again with the new key, the same one the loop above has just written. A later load then
    // finds a matching pair.
    results.Note(
        m_registry.WriteString(kHive, kSettingsKeyPath, kProxyPasswordValueName,
                               CExplorerState::EncryptPassword(m_proxyPassword, m_passwordKey)));
    results.Note(m_registry.WriteString(kHive, kSettingsKeyPath, kTimeZoneValueName,
                                        FormatTimeZoneOffset(m_serverTimeZoneOffset)));
    for (const Enumeration& row : T::kEnumerations) {
        results.Note(m_registry.WriteString(kHive, kSettingsKeyPath, row.name,
                                            TextOfCode(row, this->*row.member)));
    }
    results.Note(SaveFileTypeGroups());
    message = results.Message(kSettingsSaveFailedText);
    return results.Result();
}

TreeCommandDialogFlags CClientSettings::GetTreeCommandDialogFlags() const {
    // Filled by position, so the order must follow the fields of the struct. All are int, and a
    // swapped pair would compile and exchange two commands' flags.
    return {m_treeGetLatestDialog, m_treeCheckOutDialog, m_treeUndoCheckOutDialog,
            m_treeDeployDialog};
}

void CClientSettings::SetTreeCommandDialogFlags(const TreeCommandDialogFlags& flags) {
    m_treeGetLatestDialog = flags.getLatest;
    m_treeCheckOutDialog = flags.checkOut;
    m_treeUndoCheckOutDialog = flags.undoCheckOut;
    m_treeDeployDialog = flags.deploy;
}

ListCommandDialogFlags CClientSettings::GetListCommandDialogFlags() const {
    return {m_listGetLatestDialog, m_listCheckOutDialog, m_listUndoCheckOutDialog,
            m_listEditAndViewDialog};
}

void CClientSettings::SetListCommandDialogFlags(const ListCommandDialogFlags& flags) {
    m_listGetLatestDialog = flags.getLatest;
    m_listCheckOutDialog = flags.checkOut;
    m_listUndoCheckOutDialog = flags.undoCheckOut;
    m_listEditAndViewDialog = flags.editAndView;
}

void CClientSettings::GetFileTypeGroup(int index, std::string& name, std::string& patterns) const {
    // Checked as a signed number before the cast below, which would turn a negative index into a
    // huge one. When this throws, name and patterns are left as they were.
    if (index < 0 || index >= GetFileTypeGroupCount()) {
        throw std::invalid_argument("file-type group index " + std::to_string(index) +
                                    " is outside 0 to " +
                                    std::to_string(GetFileTypeGroupCount() - 1));
    }
    const CFileTypeGroup& group = m_fileTypeGroups[static_cast<std::size_t>(index)];
    name = group.name;
    patterns = group.patterns;
}

void CClientSettings::SetFileTypeGroup(const std::string& name, const std::string& patterns) {
    // Searched from the back because the load does not remove duplicates, so a name may occur more
    // than once. Only the patterns change: setting "text files" on a group called "Text Files"
    // keeps the stored spelling of the name.
    for (auto group = m_fileTypeGroups.rbegin(); group != m_fileTypeGroups.rend(); ++group) {
        if (platform::EqualsNoCaseAscii(group->name, name)) {
            group->patterns = patterns;
            return;
        }
    }
    m_fileTypeGroups.push_back({name, patterns});
}

// Each group is stored as name "(" patterns ")" ","; only complete groups are taken, so
// a last group without its "),", and any text after the last "),", is ignored. The
// groups are appended to those already held.
int CClientSettings::LoadFileTypeGroups() {
    std::string text;
    // A failed read returns before any group is added. When nothing is stored, the default text
    // has no "),", so the loop does not run, the list stays as it was and the result is still 1.
    if (!m_registry.ReadString(kHive, kSettingsKeyPath, kFileTypesValueName, text,
                               kDefaultFileTypes)) {
        return 0;
    }
    std::size_t start = 0;
    // For "C(*.c;*.h; ),Text(*.txt)," the first round takes the item "C(*.c;*.h; )" and the second
    // "Text(*.txt)". The search then finds no further end and the loop stops.
    for (std::size_t end = text.find(kGroupEnd); end != std::string::npos;
         end = text.find(kGroupEnd, start)) {
        const std::string item = text.substr(start, end + 1 - start);
        // Steps past both the bracket and the comma, so the next name starts right after them.
        start = end + sizeof(kGroupEnd) - 1;
        const std::size_t open = item.find('(');
        // An item without an opening bracket still becomes a group: its name is empty and its
        // patterns are the text before the closing bracket.
        const std::string name = open == std::string::npos ? std::string() : item.substr(0, open);
        const std::string rest = open == std::string::npos ? item : item.substr(open + 1);
        std::string patterns = rest.substr(0, rest.find(')'));
        // Blanks go first so that a semicolon before them becomes the last character and the next
        // loop can drop it: "*.c;*.h; " turns into "*.c;*.h;" and then "*.c;*.h".
        while (!patterns.empty() && IsSpace(patterns.back())) {
            patterns.pop_back();
        }
        while (!patterns.empty() && patterns.back() == ';') {
            patterns.pop_back();
        }
        m_fileTypeGroups.push_back({name, patterns});
    }
    return 1;
}

int CClientSettings::SaveFileTypeGroups() {
    std::string text;
    for (const CFileTypeGroup& group : m_fileTypeGroups) {
        // The comma follows the last group too, because the load takes a group only when it finds
        // "),". The closing bracket and comma must therefore stay together, with no blank between
        // them.
        text += group.name + "(" + group.patterns + "),";
    }
    // An empty list is stored as the "All Files" group, so the next load gives one group with
    // "*.*" and not an empty list.
    if (m_fileTypeGroups.empty()) {
        text = kNoGroupsText;
    }
    return m_registry.WriteString(kHive, kSettingsKeyPath, kFileTypesValueName, text);
}

}  // namespace qst
