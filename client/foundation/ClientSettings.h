#pragma once

// Every option of a client: merge, compression and delta transfer, connection type,
// proxy, refresh, the command dialogs, external tools and their argument templates, time
// settings, end of line, the standing answers for writable and unchanged files and for
// reconcile, the temporary folder, the window style and the file-type groups.
//
// All clients keep their options in one registry key of the current user, so the
// explorer, the IDE providers and the console client share them. An object is built
// where an option is needed, loaded, read or changed, saved when changed, and dropped;
// nothing is cached between objects, so the next load sees what the last save wrote.
//
// Storage: flags as "TRUE"/"FALSE" texts, numbers as 32-bit numbers, texts as texts,
// enumerations as texts from a fixed list (matched without regard to case on load, an
// unknown text giving the option's fallback code; a code outside the list saved as the
// option's fallback text), the time-zone offset as a "%f" text. A value that fails to
// load keeps its default and the others still load.
//
// Secrets: the proxy password is stored enciphered exactly like the explorer's
// remembered password (Blowfish with the password key, upper-case hex), never as typed.
// The keys that encipher stored passwords and the user-key database are options whose
// defaults are the built-in keys, so data written with those keys still reads.

#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/RegistryKey.h"

namespace qst {

// The key of the settings and of the explorer state under the current user's hive.
inline constexpr char kSettingsKeyPath[] = "SOFTWARE\\Orvanta\\Quillstone for VSS\\Explorer";

// The value holding the key of stored passwords, and that key's built-in default.
inline constexpr char kPasswordKeyValueName[] = "Password Key";
inline constexpr char kDefaultPasswordKey[] = "Tq7wNbu2Lxe9RmZc";
// The value holding the key of the user-key database (see CUserKeyStore).
inline constexpr char kKeyDatabaseKeyValueName[] = "Key Database Key";

inline constexpr char kSettingsLoadFailedText[] = "Error occured while reading option data";
inline constexpr char kSettingsSaveFailedText[] = "Error occured while saving option data";

// A named list of file patterns separated by ";", such as "All Files" with "*.*".
struct CFileTypeGroup {
    std::string name;
    std::string patterns;
    bool operator==(const CFileTypeGroup&) const = default;
};
using CFileTypeGroupArray = std::vector<CFileTypeGroup>;

// Whether an operation on the project tree shows its option dialog, one flag per command.
struct TreeCommandDialogFlags {
    int getLatest = 1;
    int checkOut = 1;
    int undoCheckOut = 1;
    int deploy = 1;
};

// The same for operations on the file list.
struct ListCommandDialogFlags {
    int getLatest = 1;
    int checkOut = 1;
    int undoCheckOut = 1;
    int editAndView = 1;
};

// The Share dialogs' file-type choices: "name (patterns)" for each group, or "All Files
// (*.*)" alone when there is none, so that every file can be listed.
std::vector<std::string> FileTypeChoiceTexts(const CFileTypeGroupArray& groups);

class CClientSettings {
public:
    // Every option holds its default and there are no file-type groups until the load.
    CClientSettings();

    // 1 with "Completed" when every value and the groups loaded, else 0 with the load
    // failure text; when the store itself failed, ": " and its reason follow that text.
    [[nodiscard]] int LoadFromRegistry(std::string& message);
    // The settings as stored now, for reading them fresh; a store that cannot be read
    // leaves the defaults, which serve as well.
    static CClientSettings Loaded();
    // 1 with "Completed" when every value and the groups were written, else 0 with the
    // save failure text (and the store's reason as for the load). Every write is tried.
    [[nodiscard]] int SaveToRegistry(std::string& message);

    int GetFileTypeGroupCount() const { return static_cast<int>(m_fileTypeGroups.size()); }
    const CFileTypeGroupArray& GetFileTypeGroups() const { return m_fileTypeGroups; }
    // Throws std::invalid_argument for an index outside 0 to count - 1.
    void GetFileTypeGroup(int index, std::string& name, std::string& patterns) const;
    // Replaces the patterns of the last group whose name matches without regard to case,
    // or appends a new group.
    void SetFileTypeGroup(const std::string& name, const std::string& patterns);
    void RemoveAllFileTypeGroups() { m_fileTypeGroups.clear(); }
    // The group halves of the load and the save.
    [[nodiscard]] int LoadFileTypeGroups();
    [[nodiscard]] int SaveFileTypeGroups();

    // Flags.
    int GetUseRibbon() const { return m_useRibbon; }
    void SetUseRibbon(int value) { m_useRibbon = value; }
    int GetCompression() const { return m_compression; }
    void SetCompression(int value) { m_compression = value; }
    int GetDeltaTransfer() const { return m_deltaTransfer; }
    void SetDeltaTransfer(int value) { m_deltaTransfer = value; }
    int GetDefaultSourceControlProvider() const { return m_defaultSourceControlProvider; }
    void SetDefaultSourceControlProvider(int value) { m_defaultSourceControlProvider = value; }
    int GetRecursive() const { return m_recursive; }
    void SetRecursive(int value) { m_recursive = value; }
    int GetSendPackageBeforeOperation() const { return m_sendPackageBeforeOperation; }
    void SetSendPackageBeforeOperation(int value) { m_sendPackageBeforeOperation = value; }
    int GetAutoRefresh() const { return m_autoRefresh; }
    void SetAutoRefresh(int value) { m_autoRefresh = value; }
    int GetAlwaysKeepCheckout() const { return m_alwaysKeepCheckout; }
    void SetAlwaysKeepCheckout(int value) { m_alwaysKeepCheckout = value; }
    int GetRemoveLocalAfterCheckin() const { return m_removeLocalAfterCheckin; }
    void SetRemoveLocalAfterCheckin(int value) { m_removeLocalAfterCheckin = value; }
    int GetRemoveLocalAfterDelete() const { return m_removeLocalAfterDelete; }
    void SetRemoveLocalAfterDelete(int value) { m_removeLocalAfterDelete = value; }
    int GetReadOnlyFlagForNotCheckout() const { return m_readOnlyFlagForNotCheckout; }
    void SetReadOnlyFlagForNotCheckout(int value) { m_readOnlyFlagForNotCheckout = value; }
    int GetUndoCheckOutChangedFile() const { return m_undoCheckOutChangedFile; }
    void SetUndoCheckOutChangedFile(int value) { m_undoCheckOutChangedFile = value; }
    int GetIgnoreEOL() const { return m_ignoreEol; }
    void SetIgnoreEOL(int value) { m_ignoreEol = value; }
    int GetIgnoreCase() const { return m_ignoreCase; }
    void SetIgnoreCase(int value) { m_ignoreCase = value; }
    int GetShowIdenticalFiles() const { return m_showIdenticalFiles; }
    void SetShowIdenticalFiles(int value) { m_showIdenticalFiles = value; }
    int GetShowFilesOnlyInCompareLocation() const { return m_showFilesOnlyInCompareLocation; }
    void SetShowFilesOnlyInCompareLocation(int value) { m_showFilesOnlyInCompareLocation = value; }
    int GetShowFilesOnlyInToLocation() const { return m_showFilesOnlyInToLocation; }
    void SetShowFilesOnlyInToLocation(int value) { m_showFilesOnlyInToLocation = value; }
    int GetShowFilesSameInBothPlaces() const { return m_showFilesSameInBothPlaces; }
    void SetShowFilesSameInBothPlaces(int value) { m_showFilesSameInBothPlaces = value; }
    int GetShowFilesDiffInBothPlaces() const { return m_showFilesDiffInBothPlaces; }
    void SetShowFilesDiffInBothPlaces(int value) { m_showFilesDiffInBothPlaces = value; }
    TreeCommandDialogFlags GetTreeCommandDialogFlags() const;
    void SetTreeCommandDialogFlags(const TreeCommandDialogFlags& flags);
    ListCommandDialogFlags GetListCommandDialogFlags() const;
    void SetListCommandDialogFlags(const ListCommandDialogFlags& flags);

    // Numbers.
    std::uint32_t GetStyle() const { return m_style; }
    void SetStyle(std::uint32_t value) { m_style = value; }
    std::uint32_t GetAutoRefreshTime() const { return m_autoRefreshTime; }
    void SetAutoRefreshTime(std::uint32_t value) { m_autoRefreshTime = value; }
    std::uint32_t GetLinesInStatusWindow() const { return m_linesInStatusWindow; }
    void SetLinesInStatusWindow(std::uint32_t value) { m_linesInStatusWindow = value; }
    std::uint32_t GetProxyPort() const { return m_proxyPort; }
    void SetProxyPort(std::uint32_t value) { m_proxyPort = value; }
    std::uint32_t GetIdeFileStatusExpiredTime() const { return m_ideFileStatusExpiredTime; }
    void SetIdeFileStatusExpiredTime(std::uint32_t value) { m_ideFileStatusExpiredTime = value; }

    // Texts.
    std::string GetTempDirectory() const { return m_tempDirectory; }
    void SetTempDirectory(const std::string& value) { m_tempDirectory = value; }
    std::string GetProxyServer() const { return m_proxyServer; }
    void SetProxyServer(const std::string& value) { m_proxyServer = value; }
    std::string GetProxyUser() const { return m_proxyUser; }
    void SetProxyUser(const std::string& value) { m_proxyUser = value; }
    // The password in the clear; only its enciphered form is stored.
    std::string GetProxyPassword() const { return m_proxyPassword; }
    void SetProxyPassword(const std::string& value) { m_proxyPassword = value; }
    std::string GetEditorAndViewer() const { return m_editorAndViewer; }
    void SetEditorAndViewer(const std::string& value) { m_editorAndViewer = value; }
    std::string GetViewFileArguments() const { return m_viewFileArguments; }
    void SetViewFileArguments(const std::string& value) { m_viewFileArguments = value; }
    std::string GetCompareTool() const { return m_compareTool; }
    void SetCompareTool(const std::string& value) { m_compareTool = value; }
    std::string GetCompareDirTool() const { return m_compareDirTool; }
    void SetCompareDirTool(const std::string& value) { m_compareDirTool = value; }
    std::string GetMergerTool() const { return m_mergerTool; }
    void SetMergerTool(const std::string& value) { m_mergerTool = value; }
    std::string GetDiffFileArguments() const { return m_diffFileArguments; }
    void SetDiffFileArguments(const std::string& value) { m_diffFileArguments = value; }
    std::string GetDiffDirArguments() const { return m_diffDirArguments; }
    void SetDiffDirArguments(const std::string& value) { m_diffDirArguments = value; }
    std::string GetMergeThreeFileArguments() const { return m_mergeThreeFileArguments; }
    void SetMergeThreeFileArguments(const std::string& value) { m_mergeThreeFileArguments = value; }
    float GetServerTimeZoneOffset() const { return m_serverTimeZoneOffset; }
    void SetServerTimeZoneOffset(float value) { m_serverTimeZoneOffset = value; }
    // The key that enciphers stored passwords; empty means the built-in key.
    std::string GetPasswordKey() const { return m_passwordKey; }
    void SetPasswordKey(const std::string& value) { m_passwordKey = value; }
    // The key that enciphers key bytes in the user-key database; empty means built-in.
    std::string GetKeyDatabaseKey() const { return m_keyDatabaseKey; }
    void SetKeyDatabaseKey(const std::string& value) { m_keyDatabaseKey = value; }

    // Enumerations, as codes.
    int GetDoubleClickOnFile() const { return m_doubleClickOnFile; }
    void SetDoubleClickOnFile(int value) { m_doubleClickOnFile = value; }
    int GetCheckInUnchangedFiles() const { return m_checkInUnchangedFiles; }
    void SetCheckInUnchangedFiles(int value) { m_checkInUnchangedFiles = value; }
    int GetConnectionType() const { return m_connectionType; }
    void SetConnectionType(int value) { m_connectionType = value; }
    int GetMergeMode() const { return m_mergeMode; }
    void SetMergeMode(int value) { m_mergeMode = value; }
    int GetWritableFileAnswer() const { return m_writableFileAnswer; }
    void SetWritableFileAnswer(int value) { m_writableFileAnswer = value; }
    int GetLocalFileTimeMode() const { return m_localFileTimeMode; }
    void SetLocalFileTimeMode(int value) { m_localFileTimeMode = value; }
    int GetEndOfLine() const { return m_endOfLine; }
    void SetEndOfLine(int value) { m_endOfLine = value; }
    int GetProxyType() const { return m_proxyType; }
    void SetProxyType(int value) { m_proxyType = value; }
    int GetAutoRefreshOption() const { return m_autoRefreshOption; }
    void SetAutoRefreshOption(int value) { m_autoRefreshOption = value; }
    int GetReconcileNotInWorkingFolder() const { return m_reconcileNotInWorkingFolder; }
    void SetReconcileNotInWorkingFolder(int value) { m_reconcileNotInWorkingFolder = value; }
    int GetReconcileNotInProject() const { return m_reconcileNotInProject; }
    void SetReconcileNotInProject(int value) { m_reconcileNotInProject = value; }
    int GetReconcileCheckedOut() const { return m_reconcileCheckedOut; }
    void SetReconcileCheckedOut(int value) { m_reconcileCheckedOut = value; }
    int GetReconcileNotCheckedOut() const { return m_reconcileNotCheckedOut; }
    void SetReconcileNotCheckedOut(int value) { m_reconcileNotCheckedOut = value; }

private:
    friend struct ClientSettingsTables;

    CRegistryKey m_registry;

    int m_useRibbon;
    int m_compression;
    int m_deltaTransfer;
    int m_defaultSourceControlProvider;
    int m_recursive;
    int m_sendPackageBeforeOperation;
    int m_autoRefresh;
    int m_alwaysKeepCheckout;
    int m_removeLocalAfterCheckin;
    int m_removeLocalAfterDelete;
    int m_readOnlyFlagForNotCheckout;
    int m_undoCheckOutChangedFile;
    int m_ignoreEol;
    int m_ignoreCase;
    int m_showIdenticalFiles;
    int m_showFilesOnlyInCompareLocation;
    int m_showFilesOnlyInToLocation;
    int m_showFilesSameInBothPlaces;
    int m_showFilesDiffInBothPlaces;
    int m_treeGetLatestDialog;
    int m_treeCheckOutDialog;
    int m_treeUndoCheckOutDialog;
    int m_treeDeployDialog;
    int m_listGetLatestDialog;
    int m_listCheckOutDialog;
    int m_listUndoCheckOutDialog;
    int m_listEditAndViewDialog;

    std::uint32_t m_style;
    std::uint32_t m_autoRefreshTime;
    std::uint32_t m_linesInStatusWindow;
    std::uint32_t m_proxyPort;
    std::uint32_t m_ideFileStatusExpiredTime;

    std::string m_tempDirectory;
    std::string m_proxyServer;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::string m_editorAndViewer;
    std::string m_viewFileArguments;
    std::string m_compareTool;
    std::string m_compareDirTool;
    std::string m_mergerTool;
    std::string m_diffFileArguments;
    std::string m_diffDirArguments;
    std::string m_mergeThreeFileArguments;
    float m_serverTimeZoneOffset;
    std::string m_passwordKey;
    std::string m_keyDatabaseKey;

    int m_doubleClickOnFile;
    int m_checkInUnchangedFiles;
    int m_connectionType;
    int m_mergeMode;
    int m_writableFileAnswer;
    int m_localFileTimeMode;
    int m_endOfLine;
    int m_proxyType;
    int m_autoRefreshOption;
    int m_reconcileNotInWorkingFolder;
    int m_reconcileNotInProject;
    int m_reconcileCheckedOut;
    int m_reconcileNotCheckedOut;

    CFileTypeGroupArray m_fileTypeGroups;
};

}  // namespace qst
