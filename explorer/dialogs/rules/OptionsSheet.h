#pragma once

// The rules of the explorer's options sheet ("Orvanta Quillstone for VSS Options"): its
// eight pages' values read from the client settings (with the clamps of what a page can
// show) and written back on OK, the checks of the line count and the time-zone offset on OK
// and when their page is left, the temporary folder made on OK, the default source-control
// provider switch, the deletion of the program's own temporary files, and the File Types
// page's editor. The window is ../OptionsSheet.h.

#include <optional>
#include <string>
#include <vector>

#include "client/engine/DialogAnswers.h"
#include "client/foundation/ClientSettings.h"

namespace qst {

inline constexpr char kOptionsSheetCaption[] = "Orvanta Quillstone for VSS Options";
// The pages in sheet order; each number is also the page's help topic.
inline constexpr int kOptionPageIds[] = {107, 149, 150, 319, 151, 152, 153, 154};
inline constexpr const char* kOptionPageCaptions[] = {
    "General",           "View",       "Files",          "Difference", "Proxy",
    "External Programs", "File Types", "Command Dialogs"};
inline constexpr int kOptionPageCount = 8;

inline constexpr int kMaxLinesInStatusWindow = 500000;
inline constexpr int kDefaultLinesInStatusWindow = 500;
inline constexpr char kTextLinesRange[] = "Please enter an integer between 0 and 500000";
inline constexpr char kTextLinesRangeNotSaved[] =
    "Please enter an integer between 0 and 500000,\nThe value will not be saved";
inline constexpr char kTextOffsetRange[] = "Please enter an integer or float between -24 and 24";
inline constexpr char kTextOffsetRangeNotSaved[] =
    "Please enter an integer or float between -24 and 24.\nThe value will not be saved";
inline constexpr char kTextDeleteAllTemporaryFiles[] =
    "Are you sure to delete all the temporary files?";
inline constexpr char kTextFileGroupExists[] = "The file group exists already";
inline constexpr char kTextFileTypeExists[] = "The file type to add exists already";
inline constexpr char kAllFilesGroup[] = "All Files";
inline constexpr char kAllFilesPattern[] = "*.*";
inline constexpr char kCommandDialogsText[] =
    "Check a command, and an \"options\" dialog will be displayed each time you execute that "
    "command. Clear the checkbox, and the \"options\" dialog will be displayed only when you "
    "hold the Shift key down.";

struct OptionsGeneralPage {
    bool compression = false;
    bool deltaTransfer = false;
    bool recursive = false;
    bool defaultProvider = false;
    bool checkSocket = false;
    // 0 Ask, 1 View, 2 Edit.
    int doubleClickIndex = 0;
    // 0 Ask, 1 Check In, 2 Undo Check Out.
    int unchangedIndex = 0;
    int connectionTypeIndex = 0;
    // 0 Yes, 1 No, 2 Only if there are conflicts.
    int visualMergeIndex = 0;
    std::string tempFolder;
    bool operator==(const OptionsGeneralPage&) const = default;
};

struct OptionsViewPage {
    std::string lines;
    // 0 the first time, 1 each time, 2 never.
    int refreshOption = 0;
    bool operator==(const OptionsViewPage&) const = default;
};

struct OptionsFilesPage {
    bool keepCheckedOut = false;
    bool removeAfterCheckIn = false;
    bool removeAfterDelete = false;
    bool readOnly = false;
    bool undoChangedWarning = false;
    int replaceIndex = 0;
    int endOfLineIndex = 2;
    int fileTimeIndex = 0;
    std::string offset;
    bool operator==(const OptionsFilesPage&) const = default;
};

struct OptionsDifferencePage {
    bool ignoreCase = false;
    bool ignoreEol = false;
    bool showIdentical = false;
    bool onlyInCompare = false;
    bool onlyInTo = false;
    bool same = false;
    bool different = false;
    bool operator==(const OptionsDifferencePage&) const = default;
};

struct OptionsProxyPage {
    int type = 0;
    ProxyTypeFields fields;
};

struct OptionsExternalPage {
    std::string viewer;
    std::string viewerArguments;
    std::string compareTool;
    std::string diffFileArguments;
    std::string diffDirArguments;
    std::string mergeArguments;
    bool operator==(const OptionsExternalPage&) const = default;
};

struct OptionsSheetValues {
    OptionsGeneralPage general;
    OptionsViewPage view;
    OptionsFilesPage files;
    OptionsDifferencePage difference;
    OptionsProxyPage proxy;
    OptionsExternalPage external;
    CFileTypeGroupArray fileTypes;
    ListCommandDialogFlags listDialogs;
    TreeCommandDialogFlags treeDialogs;
};

// The pages' values from the settings.
OptionsSheetValues LoadOptionsSheet(const CClientSettings& settings, bool defaultProvider);
// The pages' values into the settings (the caller saves them).
void StoreOptionsSheet(const OptionsSheetValues& values, CClientSettings& settings);
// The pages' values into the settings, saved: 1, or 0 with the reason they could not be,
// which the user must learn, as the options would be lost while the sheet closed.
[[nodiscard]] int SaveOptionsSheet(const OptionsSheetValues& values, CClientSettings& settings,
                                   std::string& message);

// A text whose first character is "+", "-" or a digit and whose others are digits or ".".
bool PassesNumberTest(const std::string& text);
// OK on the View and Files pages: the refusal text, or none.
std::optional<std::string> CheckLinesOnOk(const std::string& text);
std::optional<std::string> CheckOffsetOnOk(const std::string& text);
// Leaving the View or Files page: the message to show, or none; a text that gets one is not
// taken over, and the page goes back to lastGood.
std::optional<std::string> CheckLinesOnLeave(const std::string& text);
std::optional<std::string> CheckOffsetOnLeave(const std::string& text);

// The View page's line count or the Files page's offset, checked on OK and whenever its page
// is left. A text the leave check refuses is not taken over: the edit goes back to the last
// accepted text, and the sheet's values keep that one.
class CCheckedPageText {
public:
    using Check = std::optional<std::string> (*)(const std::string&);
    CCheckedPageText(std::string initial, Check onOk, Check onLeave);

    // Leaving the page: the message to show (the edit then shows LastAccepted()), or none
    // with the text accepted.
    std::optional<std::string> Leave(const std::string& text);
    // OK on the page: the refusal (the sheet stays open), or none with the text accepted.
    std::optional<std::string> Confirm(const std::string& text);
    // What the sheet's values hold while the edit shows text.
    std::string Kept(const std::string& text) const;
    const std::string& LastAccepted() const { return m_accepted; }

private:
    std::string m_accepted;
    Check m_onOk;
    Check m_onLeave;
};

// OK on the General page: what to do about the temporary folder text.
enum class TempFolderCheck { fine, askToCreate };
TempFolderCheck CheckTempFolderOnOk(const std::string& text);
// "Folder %s not found, create?" and "Could not create %s."
std::string TempFolderCreateQuestion(const std::string& folder);
std::string TempFolderCreateFailed(const std::string& folder);

// "Delete all temporary files": what this program made, never anything else of the
// configured folder (which may be /tmp or a home folder): everything inside the engine's
// private folder, and the files directly in the configured folder whose names begin with
// this program's "~_~" prefix (regular files of this user; links and folders are left).
// The number of entries deleted.
int DeleteOwnTemporaryFiles(const std::string& configuredFolder, const std::string& privateFolder);

// The machine-wide source-control provider registration.
inline constexpr char kSccProviderKey[] = "SOFTWARE\\SourceCodeControlProvider";
inline constexpr char kSccProviderValue[] = "ProviderRegKey";
inline constexpr char kSccProviderBackValue[] = "ProviderRegBack";
inline constexpr char kSccProviderDefault[] = "Software\\Microsoft\\SourceSafe";
// "Software\Orvanta\Quillstone for VSS".
std::string OwnSccProviderKey();
// Whether this product is the registered provider.
bool IsDefaultSccProvider();
// Makes this product the provider (keeping the one before to go back to), or goes back.
void SetDefaultSccProvider(bool ours);

// The File Types page: group names with their pattern lists. The first group, "All Files"
// with "*.*", can be neither deleted nor changed.
class CFileTypesEditor {
public:
    explicit CFileTypesEditor(const CFileTypeGroupArray& groups);

    const CFileTypeGroupArray& Groups() const { return m_groups; }
    int CurrentGroup() const { return m_current; }
    std::vector<std::string> Patterns() const;
    bool GroupDeleteEnabled() const { return m_groupDelete; }
    bool TypeAddEnabled() const { return m_typeAdd; }
    bool TypeDeleteEnabled() const { return m_typeDelete; }

    void SelectGroup(int index);
    void SelectType(int index);
    // The refusal, or none with the group added and current.
    std::optional<std::string> AddGroup(const std::string& name);
    void DeleteGroup(int index);
    // The refusal, or none with "*." and the text added to the current group.
    std::optional<std::string> AddType(const std::string& text);
    void DeleteType(int index);

    // A pattern text split into patterns, and built again.
    static std::vector<std::string> SplitPatterns(const std::string& text);
    static std::string JoinPatterns(const std::vector<std::string>& patterns);

private:
    CFileTypeGroupArray m_groups;
    int m_current = 0;
    bool m_groupDelete = false;
    bool m_typeAdd = false;
    bool m_typeDelete = false;
};

}  // namespace qst
