/*
 * Tests the registry wrapper, the client settings and the explorer state against a real registry
 * file in a temporary configuration folder. The table from Options drives most settings tests:
 * each row reaches one value through a getter and a setter that speak text, so a single loop can
 * check defaults, stored forms, fallbacks and round trips for values of different types. Store and
 * Stored go straight to the registry store, past the settings class, to plant odd values and to
 * see what a save really wrote. The last part saves settings and state here and lets a second
 * process, started from the same program, load and check them.
 */
#include "client/foundation/ClientSettings.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "client/foundation/ExplorerState.h"
#include "client/foundation/RegistryKey.h"
#include "client/foundation/UserKeyStore.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"

// POSIX leaves it to the program to declare this list of "NAME=value" strings; RunChild copies it
// for the child.
extern char** environ;

namespace qst {
namespace {

using platform::CRegistryStore;
using platform::RegistryValue;

constexpr RegistryHive kUser = RegistryHive::currentUser;
// Where a child process finds the configuration folder of the test that started it.
constexpr char kParentConfigVariable[] = "QST_TEST_PARENT_CONFIG_HOME";

// Every test gets an application-data folder of its own.
class ConfigHome : public testing::Test {
protected:
    // Must run before anything asks for the registry path. The old value is copied into a string
    // because the pointer from getenv may no longer be valid after setenv.
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Keeps "not set" apart from "set to an empty text", so that TearDown can restore either.
        m_oldConfigHome = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
    }
    void TearDown() override {
        // A variable that did not exist is removed again, not left behind empty.
        m_oldConfigHome ? setenv("XDG_CONFIG_HOME", m_oldConfigHome->c_str(), 1)
                        : unsetenv("XDG_CONFIG_HOME");
    }

    // Asks for the path at each call and keeps none, since the folder changes from test to test.
    static std::string RegistryFile() { return CRegistryStore::HiveFilePath(kUser); }
    // Plants a value without CClientSettings, so a test can store texts that the settings
    // themselves would not write. SetValue gives 0 on success. A failed ASSERT leaves just this
    // helper; the calling test goes on, marked as failed.
    static void Store(const std::string& name, const RegistryValue& value,
                      const std::string& key = kSettingsKeyPath) {
        std::string error;
        ASSERT_EQ(CRegistryStore::ForHive(kUser).SetValue(key, name, value, error), 0) << error;
    }
    // Gives nothing for any result but 0, be it a missing value or a failing store; a comparison
    // with an expected value then fails in both cases.
    static std::optional<RegistryValue> Stored(const std::string& name) {
        std::string error;
        RegistryValue value;
        if (CRegistryStore::ForHive(kUser).QueryValue(kSettingsKeyPath, name, value, error) != 0) {
            return std::nullopt;
        }
        return value;
    }

    // Made with the fixture object, so the folder is there before SetUp and lasts through
    // TearDown.
    test::TempDir m_home;
    std::optional<std::string> m_oldConfigHome;
};

// ---------------------------------------------------------------------------------------
// CRegistryKey

using RegistryKeyTest = ConfigHome;

TEST_F(RegistryKeyTest, ReadsOfEveryKindAgainstEveryStoredValue) {
    // Neither 0 nor 1, so a default can be told from a boolean that was really read.
    constexpr int kBoolDefault = 7;
    constexpr std::uint32_t kDwordDefault = 99;
    const std::string kStringDefault = "dflt";
    // One row describes three reads of the same stored value. A result of 1 does not mean that the
    // value was understood: a boolean read of "Yes" returns 1 and still hands out the default.
    struct Case {
        std::optional<RegistryValue> stored;  // nothing: the value is missing
        int boolResult, boolValue;
        int dwordResult;
        std::uint32_t dwordValue;
        int stringResult;
        std::string stringValue;
    };
    // The two sides of the length limit for texts: 254 characters are returned, 255 give the
    // default and the result 0.
    const std::string longest(254, 'a');
    const std::string tooLong(255, 'a');
    // In the last row the text read stops at the zero byte and returns "ab". The boolean read
    // still succeeds, as the five stored bytes are no more than "FALSE" has.
    const Case cases[] = {
        {std::nullopt, 0, kBoolDefault, 0, kDwordDefault, 0, kStringDefault},
        {RegistryValue::Text("TRUE"), 1, 1, 0, kDwordDefault, 1, "TRUE"},
        {RegistryValue::Text("FALSE"), 1, 0, 0, kDwordDefault, 1, "FALSE"},
        // Booleans compare exactly; any other short text gives the default with success.
        {RegistryValue::Text("true"), 1, kBoolDefault, 0, kDwordDefault, 1, "true"},
        {RegistryValue::Text("Yes"), 1, kBoolDefault, 0, kDwordDefault, 1, "Yes"},
        {RegistryValue::Text("1"), 1, kBoolDefault, 0, kDwordDefault, 1, "1"},
        {RegistryValue::Text(" TRUE"), 1, kBoolDefault, 0, kDwordDefault, 1, " TRUE"},
        {RegistryValue::Text(""), 1, kBoolDefault, 0, kDwordDefault, 1, ""},
        // Longer than "FALSE" and its zero: the boolean read fails.
        {RegistryValue::Text("FALSE "), 0, kBoolDefault, 0, kDwordDefault, 1, "FALSE "},
        // A number where a boolean is expected gives the default with success; a number
        // where a text is expected counts as missing.
        {RegistryValue::Number(1), 1, kBoolDefault, 1, 1, 0, kStringDefault},
        {RegistryValue::Number(0xFFFFFFFFu), 1, kBoolDefault, 1, 0xFFFFFFFFu, 0, kStringDefault},
        {RegistryValue::Text(longest), 0, kBoolDefault, 0, kDwordDefault, 1, longest},
        {RegistryValue::Text(tooLong), 0, kBoolDefault, 0, kDwordDefault, 0, kStringDefault},
        {RegistryValue::Text(std::string("ab\0cd", 5)), 1, kBoolDefault, 0, kDwordDefault, 1, "ab"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Comes before the increment in the next line, so the trace number and the name agree:
        // trace 3 belongs to "value3".
        SCOPED_TRACE(index);
        const std::string name = "value" + std::to_string(index++);
        // Just the first row stores nothing. It runs on an empty store, so there even the key is
        // missing, not the value alone.
        if (c.stored) {
            Store(name, *c.stored);
        }
        CRegistryKey key;
        // The three start values differ from every default and expected result, so a read that
        // left its output alone would be noticed.
        int boolValue = -5;
        std::uint32_t dwordValue = 12345;
        std::string stringValue = "junk";
        EXPECT_EQ(key.ReadBool(kUser, kSettingsKeyPath, name, boolValue, kBoolDefault),
                  c.boolResult);
        EXPECT_EQ(boolValue, c.boolValue);
        EXPECT_EQ(key.ReadDword(kUser, kSettingsKeyPath, name, dwordValue, kDwordDefault),
                  c.dwordResult);
        EXPECT_EQ(dwordValue, c.dwordValue);
        EXPECT_EQ(key.ReadString(kUser, kSettingsKeyPath, name, stringValue, kStringDefault),
                  c.stringResult);
        EXPECT_EQ(stringValue, c.stringValue);
        EXPECT_EQ(key.GetLastError(), "") << "a missing or mismatched value is no store error";
    }
}

TEST_F(RegistryKeyTest, WritesStoreTheirKinds) {
    CRegistryKey key;
    // Exactly 1 is stored as "TRUE". Other numbers that C++ would take as true, such as 2 and -1,
    // are stored as "FALSE".
    const std::pair<int, const char*> bools[] = {
        {1, "TRUE"}, {0, "FALSE"}, {2, "FALSE"}, {-1, "FALSE"}};
    for (const auto& [value, text] : bools) {
        ASSERT_EQ(key.WriteBool(kUser, kSettingsKeyPath, "b", value), 1);
        EXPECT_EQ(Stored("b"), RegistryValue::Text(text)) << value;
    }
    ASSERT_EQ(key.WriteDword(kUser, kSettingsKeyPath, "d", 0), 1);
    EXPECT_EQ(Stored("d"), RegistryValue::Number(0));
    // An empty text is a value of its own: the read below returns 1 and "", not 0 and the default.
    ASSERT_EQ(key.WriteString(kUser, kSettingsKeyPath, "s", ""), 1);
    EXPECT_EQ(Stored("s"), RegistryValue::Text(""));
    std::string text = "junk";
    EXPECT_EQ(key.ReadString(kUser, kSettingsKeyPath, "s", text, "dflt"), 1);
    EXPECT_EQ(text, "");
}

TEST_F(RegistryKeyTest, KeysAreMadeByWritesOnly) {
    CRegistryKey key;
    std::string text;
    EXPECT_EQ(key.ReadString(kUser, "A\\B\\C", "v", text, "dflt"), 0);
    EXPECT_EQ(text, "dflt");
    EXPECT_EQ(key.KeyExists(kUser, "A"), 0);
    // A failed read must not even create the file, let alone the key.
    EXPECT_FALSE(std::filesystem::exists(RegistryFile()));

    // Writing one value makes the whole path, so "A" and "A\\B" exist as well, without a call to
    // CreateKey.
    ASSERT_EQ(key.WriteDword(kUser, "A\\B\\C", "v", 1), 1);
    EXPECT_EQ(key.KeyExists(kUser, "A"), 1);
    EXPECT_EQ(key.KeyExists(kUser, "A\\B"), 1);
    // Key names are found without regard to case.
    EXPECT_EQ(key.KeyExists(kUser, "a\\b\\c"), 1);
    EXPECT_EQ(key.CreateKey(kUser, "A\\D"), 1);
    EXPECT_EQ(key.KeyExists(kUser, "A\\D"), 1);
    // The hives are separate: a key of the user is not seen under the local machine.
    EXPECT_EQ(key.KeyExists(RegistryHive::localMachine, "A"), 0);
}

// ---------------------------------------------------------------------------------------
// CClientSettings

std::string Render(int value) {
    // The Render overloads and Parse give each option type a text form, so that rows of different
    // types fit in one table and are compared as strings.
    return std::to_string(value);
}
std::string Render(std::uint32_t value) {
    return std::to_string(value);
}
// Always has six decimals, so -5.5 becomes "-5.500000". The defaults and other values in the table
// must be spelled the same way.
std::string Render(float value) {
    return std::to_string(value);
}
std::string Render(const std::string& value) {
    return value;
}

// Reverses Render for the type that the getter returns. Unsigned numbers need a branch of their
// own: 0xFFFFFFFF renders as "4294967295", which stoi would refuse as out of range. The last
// branch is for strings, the one remaining type in the table.
template <typename T>
T Parse(const std::string& text) {
    if constexpr (std::is_same_v<T, int>) {
        return std::stoi(text);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return static_cast<std::uint32_t>(std::stoul(text));
    } else if constexpr (std::is_same_v<T, float>) {
        return std::stof(text);
    } else {
        return text;
    }
}

// The two directions are kept apart because they need not agree. For "Check In Unchanged Files" an
// unknown text loads as 0, but an unknown code is saved as "UndoCheckOut", the text of code 3.
struct EnumFallback {
    // A stored text that is in no list ("Replace") loads as this code.
    int unknownTextCode;
    // A code in no list (99) is saved as this text.
    const char* unknownCodeText;
};

// One row of the table. The name is both the registry value name and the label in failure
// messages; get and set hide the type of the option behind the text form of Render and Parse.
struct Option {
    std::string name;
    std::function<std::string(const CClientSettings&)> get;
    std::function<void(CClientSettings&, const std::string&)> set;
    // Loaded with nothing stored, in the form Render gives.
    std::string defaultValue;
    // What a save of the defaults stores.
    RegistryValue storedDefault;
    // Some other value, for the round trips.
    std::string otherValue;
    // Empty for options that are not enumerations; the fallback loops skip those.
    std::optional<EnumFallback> fallback;
};

// T comes from the return type of the getter and picks the Parse branch. The setter has a template
// parameter of its own, since it may take its argument by value or by const reference. The lambdas
// copy the member pointers, so they stay valid after the return.
template <typename T, typename Setter>
Option Row(const char* name, T (CClientSettings::*get)() const, Setter set,
           std::string defaultValue, RegistryValue storedDefault, std::string otherValue,
           std::optional<EnumFallback> fallback = std::nullopt) {
    return {name,
            [get](const CClientSettings& s) { return Render((s.*get)()); },
            [set](CClientSettings& s, const std::string& text) { (s.*set)(Parse<T>(text)); },
            std::move(defaultValue),
            std::move(storedDefault),
            std::move(otherValue),
            fallback};
}

// Stored as the text "TRUE" or "FALSE", not as a number. The other value is 1 minus the default,
// so it always differs from it.
Option Flag(const char* name, int (CClientSettings::*get)() const,
            void (CClientSettings::*set)(int), int defaultValue) {
    return Row(name, get, set, Render(defaultValue),
               RegistryValue::Text(defaultValue ? "TRUE" : "FALSE"), Render(1 - defaultValue));
}

// Several of these flags share one record. The setter therefore reads the whole record, changes
// its own field and writes the record back; starting from a fresh record would undo what the rows
// before it had set. Each of these flags is on by default.
template <typename Record>
Option CommandFlag(const char* name, Record (CClientSettings::*get)() const,
                   void (CClientSettings::*set)(const Record&), int Record::*field) {
    return {name,
            [get, field](const CClientSettings& s) { return Render((s.*get)().*field); },
            [get, set, field](CClientSettings& s, const std::string& text) {
                Record record = (s.*get)();
                record.*field = Parse<int>(text);
                (s.*set)(record);
            },
            "1",
            RegistryValue::Text("TRUE"),
            "0",
            std::nullopt};
}

// These are stored as registry numbers, unlike the flags and enumerations, which are stored as
// text.
Option Number(const char* name, std::uint32_t (CClientSettings::*get)() const,
              void (CClientSettings::*set)(std::uint32_t), std::uint32_t defaultValue,
              std::uint32_t otherValue) {
    return Row(name, get, set, Render(defaultValue), RegistryValue::Number(defaultValue),
               Render(otherValue));
}

// Expects the default to be stored exactly as it is. This suits the proxy password because its
// default is empty and stays empty in the store, while a password that is set is enciphered on
// saving.
Option Text(const char* name, std::string (CClientSettings::*get)() const,
            void (CClientSettings::*set)(const std::string&), const std::string& defaultValue,
            const std::string& otherValue) {
    return Row(name, get, set, defaultValue, RegistryValue::Text(defaultValue), otherValue);
}

// The getters and setters deal in codes and the registry in texts, so a row needs the default in
// both forms. The other value must be a code from the list, or the round trip would end in the
// fallback.
Option Enum(const char* name, int (CClientSettings::*get)() const,
            void (CClientSettings::*set)(int), int defaultCode, const char* defaultText,
            int otherCode, EnumFallback fallback) {
    return Row(name, get, set, Render(defaultCode), RegistryValue::Text(defaultText),
               Render(otherCode), fallback);
}

// Every value of the settings: name, default, stored form, and for enumerations the
// fallbacks in both directions.
std::vector<Option> Options() {
    using S = CClientSettings;
    using L = ListCommandDialogFlags;
    using T = TreeCommandDialogFlags;
    // Look at the fallbacks row by row, as they follow no common rule. In the four reconcile rows
    // an unknown code is saved as "ReconcileIgnore", but an unknown text loads as 0 in three of
    // them and as 4, the code of "ReconcileCheckIn", in "Files Have Checked Out". For "Replace
    // Writable" the default is code 1, while an unknown text loads as 0. A new option needs a row
    // here and changes the two counts in the first test that uses the table.
    return {
        Flag("UseRibbon", &S::GetUseRibbon, &S::SetUseRibbon, 1),
        Flag("Compression", &S::GetCompression, &S::SetCompression, 1),
        Flag("Delta Transfer", &S::GetDeltaTransfer, &S::SetDeltaTransfer, 0),
        Flag("Default Source Control Provider", &S::GetDefaultSourceControlProvider,
             &S::SetDefaultSourceControlProvider, 0),
        Flag("Recursive", &S::GetRecursive, &S::SetRecursive, 0),
        Flag("SendPackageBeforeOperation", &S::GetSendPackageBeforeOperation,
             &S::SetSendPackageBeforeOperation, 1),
        Flag("Auto Refresh", &S::GetAutoRefresh, &S::SetAutoRefresh, 0),
        Flag("Always Keep Checkout", &S::GetAlwaysKeepCheckout, &S::SetAlwaysKeepCheckout, 0),
        Flag("Remove Local After Checkin", &S::GetRemoveLocalAfterCheckin,
             &S::SetRemoveLocalAfterCheckin, 0),
        Flag("Remove Local After Delete", &S::GetRemoveLocalAfterDelete,
             &S::SetRemoveLocalAfterDelete, 0),
        Flag("Read Only Flag For Not Checkout", &S::GetReadOnlyFlagForNotCheckout,
             &S::SetReadOnlyFlagForNotCheckout, 1),
        Flag("Undo check out changed file", &S::GetUndoCheckOutChangedFile,
             &S::SetUndoCheckOutChangedFile, 1),
        Flag("Ignore EOL", &S::GetIgnoreEOL, &S::SetIgnoreEOL, 0),
        Flag("Ignore Case", &S::GetIgnoreCase, &S::SetIgnoreCase, 0),
        Flag("Show Identical Files", &S::GetShowIdenticalFiles, &S::SetShowIdenticalFiles, 0),
        Flag("Show Files Only In Compare Location", &S::GetShowFilesOnlyInCompareLocation,
             &S::SetShowFilesOnlyInCompareLocation, 1),
        Flag("Show Files Only In To Location", &S::GetShowFilesOnlyInToLocation,
             &S::SetShowFilesOnlyInToLocation, 1),
        Flag("Show Files Same In Both Places", &S::GetShowFilesSameInBothPlaces,
             &S::SetShowFilesSameInBothPlaces, 1),
        Flag("Show Files Diff In Both Places", &S::GetShowFilesDiffInBothPlaces,
             &S::SetShowFilesDiffInBothPlaces, 1),
        CommandFlag("Command On Tree Get Latest", &S::GetTreeCommandDialogFlags,
                    &S::SetTreeCommandDialogFlags, &T::getLatest),
        CommandFlag("Command On Tree Checkout", &S::GetTreeCommandDialogFlags,
                    &S::SetTreeCommandDialogFlags, &T::checkOut),
        CommandFlag("Command On Tree Undo Checkout", &S::GetTreeCommandDialogFlags,
                    &S::SetTreeCommandDialogFlags, &T::undoCheckOut),
        CommandFlag("Command On Tree Deploy", &S::GetTreeCommandDialogFlags,
                    &S::SetTreeCommandDialogFlags, &T::deploy),
        CommandFlag("Command On List Get Latest", &S::GetListCommandDialogFlags,
                    &S::SetListCommandDialogFlags, &L::getLatest),
        CommandFlag("Command On List Checkout", &S::GetListCommandDialogFlags,
                    &S::SetListCommandDialogFlags, &L::checkOut),
        CommandFlag("Command On List Undo Checkout", &S::GetListCommandDialogFlags,
                    &S::SetListCommandDialogFlags, &L::undoCheckOut),
        CommandFlag("Command On List Edit And View", &S::GetListCommandDialogFlags,
                    &S::SetListCommandDialogFlags, &L::editAndView),

        Number("Style", &S::GetStyle, &S::SetStyle, 4, 0x00020001),
        Number("Auto Refresh Time", &S::GetAutoRefreshTime, &S::SetAutoRefreshTime, 5, 30),
        // 0 is a value like any other, not a missing one.
        Number("Lines In Status Window", &S::GetLinesInStatusWindow, &S::SetLinesInStatusWindow,
               500, 0),
        Number("Proxy Port", &S::GetProxyPort, &S::SetProxyPort, 8080, 3128),
        Number("IDE File Status Expired Time", &S::GetIdeFileStatusExpiredTime,
               &S::SetIdeFileStatusExpiredTime, 2, 0xFFFFFFFFu),

        Text("Temp Directory", &S::GetTempDirectory, &S::SetTempDirectory, "", "/tmp/qst temp"),
        Text("Proxy Server", &S::GetProxyServer, &S::SetProxyServer, "", "proxy.example"),
        Text("Proxy User", &S::GetProxyUser, &S::SetProxyUser, "", "proxy user"),
        Text("Proxy Password", &S::GetProxyPassword, &S::SetProxyPassword, "", "pr0xy Secret!"),
        Text("Editor And Viewer", &S::GetEditorAndViewer, &S::SetEditorAndViewer, "",
             "/usr/bin/editor"),
        Text("View File Arguments", &S::GetViewFileArguments, &S::SetViewFileArguments, "",
             "\"%1\" --view"),
        Text("Compare Tool", &S::GetCompareTool, &S::SetCompareTool, "", "Seamwright"),
        Text("Compare Dir Tool", &S::GetCompareDirTool, &S::SetCompareDirTool, "",
             "C:\\Tools\\dirdiff"),
        Text("Merger Tool", &S::GetMergerTool, &S::SetMergerTool, "", "merge tool"),
        Text("Diff File Arguments", &S::GetDiffFileArguments, &S::SetDiffFileArguments, "",
             "%1 %2"),
        Text("Diff Dir Arguments", &S::GetDiffDirArguments, &S::SetDiffDirArguments, "",
             "-r %1 %2"),
        Text("Merge Three File Arguments", &S::GetMergeThreeFileArguments,
             &S::SetMergeThreeFileArguments, "", "%1 %2 %3 -o %4"),
        Row("Server Based Time Zone Offset", &S::GetServerTimeZoneOffset,
            &S::SetServerTimeZoneOffset, "0.000000", RegistryValue::Text("0.000000"), "-5.500000"),
        Text("Password Key", &S::GetPasswordKey, &S::SetPasswordKey, "Tq5gKbz3Ajq9NvOu",
             "a key of our own"),
        Text("Key Database Key", &S::GetKeyDatabaseKey, &S::SetKeyDatabaseKey,
             kDefaultKeyDatabaseKey, "abcd"),

        Enum("Double Click On File", &S::GetDoubleClickOnFile, &S::SetDoubleClickOnFile, 0, "Ask",
             2, {0, "Ask"}),
        Enum("Check In Unchanged Files", &S::GetCheckInUnchangedFiles, &S::SetCheckInUnchangedFiles,
             3, "UndoCheckOut", 1, {0, "UndoCheckOut"}),
        Enum("Connection Type", &S::GetConnectionType, &S::SetConnectionType, 1,
             "BroadBand Connection", 0, {1, "BroadBand Connection"}),
        Enum("Use Visual Merge", &S::GetMergeMode, &S::SetMergeMode, 2,
             "Visual Merge Only When Has Conflict", 1, {2, "Visual Merge Only When Has Conflict"}),
        Enum("Replace Writable", &S::GetWritableFileAnswer, &S::SetWritableFileAnswer, 1,
             "AskWritable", 4, {0, "AskWritable"}),
        Enum("Set Local File Time", &S::GetLocalFileTimeMode, &S::SetLocalFileTimeMode, 0,
             "CurrentTime", 2, {0, "CurrentTime"}),
        // Unix by default on this system; a stored "Windows" is still read as it is.
        Enum("EOL", &S::GetEndOfLine, &S::SetEndOfLine, 1, "Unix", 2, {1, "Unix"}),
        Enum("Proxy Type", &S::GetProxyType, &S::SetProxyType, 0, "NoProxy", 3, {0, "NoProxy"}),
        Enum("Auto Refresh Option", &S::GetAutoRefreshOption, &S::SetAutoRefreshOption, 0,
             "Auto Refresh Only First Time", 2, {0, "Auto Refresh Only First Time"}),
        Enum("Files Not In Working Folder", &S::GetReconcileNotInWorkingFolder,
             &S::SetReconcileNotInWorkingFolder, 3, "ReconcileGet", 0, {0, "ReconcileIgnore"}),
        Enum("Files Not In Project", &S::GetReconcileNotInProject, &S::SetReconcileNotInProject, 1,
             "ReconcileAddtoProject", 2, {0, "ReconcileIgnore"}),
        Enum("Files Have Checked Out", &S::GetReconcileCheckedOut, &S::SetReconcileCheckedOut, 4,
             "ReconcileCheckIn", 5, {4, "ReconcileIgnore"}),
        Enum("Files Not Checked Out", &S::GetReconcileNotCheckedOut, &S::SetReconcileNotCheckedOut,
             3, "ReconcileGet", 0, {0, "ReconcileIgnore"}),
    };
}

using ClientSettingsTest = ConfigHome;

TEST_F(ClientSettingsTest, DefaultsAndEnumerationFallbacks) {
    const std::vector<Option> options = Options();
    std::set<std::string> names;
    for (const Option& option : options) {
        // A set drops duplicates, so a row copied without a new name lowers the count and is
        // caught.
        names.insert(option.name);
    }
    ASSERT_EQ(names.size(), 60u) << "58 options and the two cipher keys, each named once";

    // A first run: every value missing.
    CClientSettings first;
    std::string message;
    // The result 0 says that something was missing, not that the object is unusable: the loop
    // below finds the default in each option.
    EXPECT_EQ(first.LoadFromRegistry(message), 0);
    EXPECT_EQ(message, "Error occured while reading option data");
    EXPECT_EQ(first.GetFileTypeGroupCount(), 0);
    for (const Option& option : options) {
        EXPECT_EQ(option.get(first), option.defaultValue) << option.name;
    }

    // Its save stores every value in its kind, and the next load finds them all.
    EXPECT_EQ(first.SaveToRegistry(message), 1);
    EXPECT_EQ(message, "Completed");
    for (const Option& option : options) {
        EXPECT_EQ(Stored(option.name), option.storedDefault) << option.name;
    }
    // With no group in memory the save writes the "All Files" group, which is why the next load
    // finds one group where the first found none.
    EXPECT_EQ(Stored("File Types Exclude"), RegistryValue::Text("All Files(*.*),"));
    std::istringstream lines(test::ReadFile(RegistryFile()));
    int valueLines = 0;
    for (std::string line; std::getline(lines, line);) {
        // Value lines begin with the quoted name and key lines with a bracket. The comparison
        // counts as 1 or 0.
        valueLines += line.starts_with('"');
    }
    // The 60 names of the table and "File Types Exclude".
    EXPECT_EQ(valueLines, 61) << "no value beyond the table and the groups";

    CClientSettings second;
    EXPECT_EQ(second.LoadFromRegistry(message), 1);
    EXPECT_EQ(message, "Completed");
    for (const Option& option : options) {
        EXPECT_EQ(option.get(second), option.defaultValue) << option.name;
    }
    std::string name, patterns;
    ASSERT_EQ(second.GetFileTypeGroupCount(), 1);
    second.GetFileTypeGroup(0, name, patterns);
    EXPECT_EQ(name + "|" + patterns, "All Files|*.*");

    // Enumerations: a text in no list loads as the fallback code; a code in no list is
    // saved as the fallback text.
    for (const Option& option : options) {
        if (option.fallback) {
            // "Replace" is in none of the lists, so one text serves all the enumerations.
            Store(option.name, RegistryValue::Text("Replace"));
        }
    }
    CClientSettings third;
    // Loaded hands back an object that has already been read, for callers that do not need the
    // result code or the message.
    third = CClientSettings::Loaded();
    for (const Option& option : options) {
        if (option.fallback) {
            EXPECT_EQ(option.get(third), Render(option.fallback->unknownTextCode)) << option.name;
            // The setter takes the code 99 as it is; the fallback is applied by the save, which
            // still reports success.
            option.set(third, "99");
        }
    }
    EXPECT_EQ(third.SaveToRegistry(message), 1);
    for (const Option& option : options) {
        if (option.fallback) {
            EXPECT_EQ(Stored(option.name), RegistryValue::Text(option.fallback->unknownCodeText))
                << option.name;
        }
    }
}

TEST_F(ClientSettingsTest, EnumerationTextsMatchWithoutCase) {
    Store("Connection Type", RegistryValue::Text("NARROWBAND CONNECTION"));
    Store("Proxy Type", RegistryValue::Text("SOCKS5"));
    Store("EOL", RegistryValue::Text("unix"));
    CClientSettings settings;
    std::string message;
    settings = CClientSettings::Loaded();
    // The codes follow the list, not the spelling: "NARROWBAND CONNECTION" and "SOCKS5" both load
    // as 2.
    EXPECT_EQ(settings.GetConnectionType(), 2);
    EXPECT_EQ(settings.GetProxyType(), 2);
    EXPECT_EQ(settings.GetEndOfLine(), 1);
    // Saved back in the spelling of the list.
    EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
    // The save starts from the code, so the upper-case spelling is replaced by that of the list,
    // which for "socks5" is lower case.
    EXPECT_EQ(Stored("Connection Type"), RegistryValue::Text("NarrowBand Connection"));
    EXPECT_EQ(Stored("Proxy Type"), RegistryValue::Text("socks5"));
}

TEST_F(ClientSettingsTest, TimeZoneOffsetTexts) {
    struct Case {
        const char* stored;
        float loaded;
        const char* saved;
    };
    // A leading number is taken and the rest ignored, so " 3.25h" gives 3.25. Text without a
    // number, "nan" and "1e39", which exceeds the largest float of about 3.4e38, all give 0.
    const Case cases[] = {
        {"8", 8.0f, "8.000000"},       {"-5.5", -5.5f, "-5.500000"}, {"abc", 0.0f, "0.000000"},
        {" 3.25h", 3.25f, "3.250000"}, {"nan", 0.0f, "0.000000"},    {"1e39", 0.0f, "0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("Server Based Time Zone Offset", RegistryValue::Text(c.stored));
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        // An exact comparison works here because 8, -5.5 and 3.25 have exact binary forms.
        EXPECT_EQ(settings.GetServerTimeZoneOffset(), c.loaded);
        EXPECT_EQ(settings.SaveToRegistry(message), 1) << message;
        EXPECT_EQ(Stored("Server Based Time Zone Offset"), RegistryValue::Text(c.saved));
    }
}

TEST_F(ClientSettingsTest, FileTypeGroupsParse) {
    using Groups = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* stored;
        Groups groups;
    };
    // A group counts just when it is closed by "),". So "H(*.h)" at the end is dropped, and a lone
    // "All Files(*.*)" gives no group at all. Equal names are not merged: X appears twice, in
    // stored order.
    const Case cases[] = {
        {"All Files(*.*),Sources(*.cpp;*.h),", {{"All Files", "*.*"}, {"Sources", "*.cpp;*.h"}}},
        // The last group lacks its ",", and trailing ";" go.
        {"C(*.c;*.h;;),H(*.h)", {{"C", "*.c;*.h"}}},
        // Blanks are stripped before the ";", so a blank before a ";" stays.
        {"C(*.c ;),", {{"C", "*.c "}}},
        {"C(*.c;\t ),", {{"C", "*.c"}}},
        {"X(a),X(b),", {{"X", "a"}, {"X", "b"}}},
        {"A(x),text after the last group", {{"A", "x"}}},
        {"Empty(),", {{"Empty", ""}}},
        {"All Files(*.*)", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("File Types Exclude", RegistryValue::Text(c.stored));
        CClientSettings settings;
        // The result 1 says that the value was found, not that it held a group; the empty text
        // gives 1 as well.
        EXPECT_EQ(settings.LoadFileTypeGroups(), 1);
        Groups groups;
        // Reads the groups by index, so their order is checked along with their content.
        for (int i = 0; i < settings.GetFileTypeGroupCount(); ++i) {
            std::string name, patterns;
            settings.GetFileTypeGroup(i, name, patterns);
            groups.emplace_back(name, patterns);
        }
        EXPECT_EQ(groups, c.groups);
    }
}

TEST_F(ClientSettingsTest, FileTypeGroupsChangeAndSave) {
    CClientSettings settings;
    // No stored value: the load fails and parses nothing.
    EXPECT_EQ(settings.LoadFileTypeGroups(), 0);
    EXPECT_EQ(settings.GetFileTypeGroupCount(), 0);

    Store("File Types Exclude", RegistryValue::Text("X(a),X(b),"));
    ASSERT_EQ(settings.LoadFileTypeGroups(), 1);
    // The last group whose name matches without case gets the patterns.
    settings.SetFileTypeGroup("x", "c");
    // No group has this name, so it is added at the end, as the third.
    settings.SetFileTypeGroup("New", "*.n");
    std::string name, patterns;
    settings.GetFileTypeGroup(0, name, patterns);
    EXPECT_EQ(name + "|" + patterns, "X|a");
    settings.GetFileTypeGroup(1, name, patterns);
    EXPECT_EQ(name + "|" + patterns, "X|c");
    // With three groups the valid indexes are 0 to 2, so these two calls stand just outside either
    // end.
    EXPECT_THROW(settings.GetFileTypeGroup(-1, name, patterns), std::invalid_argument);
    EXPECT_THROW(settings.GetFileTypeGroup(3, name, patterns), std::invalid_argument);

    EXPECT_EQ(settings.SaveFileTypeGroups(), 1);
    // The first group named X is untouched, and the changed one keeps its stored spelling "X"
    // although it was set as "x".
    EXPECT_EQ(Stored("File Types Exclude"), RegistryValue::Text("X(a),X(c),New(*.n),"));
    settings.RemoveAllFileTypeGroups();
    // An empty list is saved as the "All Files" group, never as an empty text.
    EXPECT_EQ(settings.SaveFileTypeGroups(), 1);
    EXPECT_EQ(Stored("File Types Exclude"), RegistryValue::Text("All Files(*.*),"));
}

TEST_F(ClientSettingsTest, ProxyPasswordIsStoredEnciphered) {
    const std::string password = "pr0xy Secret!";
    CClientSettings settings;
    std::string message;
    // The store is empty here, so this gives the defaults, among them the password key used in the
    // comparison below.
    settings = CClientSettings::Loaded();
    settings.SetProxyPassword(password);
    ASSERT_EQ(settings.SaveToRegistry(message), 1);
    // The same cipher and encoding as the remembered login password.
    EXPECT_EQ(Stored("Proxy Password"),
              RegistryValue::Text(CExplorerState::EncryptPassword(password, "Tq5gKbz3Ajq9NvOu")));
    // Searches the raw file and not the setting, so the password would be found under any value
    // name.
    EXPECT_EQ(test::ReadFile(RegistryFile()).find("pr0xy"), std::string::npos);

    // With a key of one's own, the stored form follows that key.
    settings.SetPasswordKey("another key");
    // The object holds the password in plain form and enciphers it at each save with the key it
    // has then, so a changed key is enough to change the stored form.
    ASSERT_EQ(settings.SaveToRegistry(message), 1);
    EXPECT_EQ(Stored("Proxy Password"),
              RegistryValue::Text(CExplorerState::EncryptPassword(password, "another key")));
    CClientSettings reloaded;
    reloaded = CClientSettings::Loaded();
    // The new object was never told the key. It can decipher the password because the key is
    // itself one of the saved settings and is loaded with them.
    EXPECT_EQ(reloaded.GetProxyPassword(), password);

    // A password stored as typed by an earlier version still loads, and the next save
    // enciphers it.
    Store("Proxy Password", RegistryValue::Text("typed in the clear"));
    CClientSettings legacy;
    legacy = CClientSettings::Loaded();
    EXPECT_EQ(legacy.GetProxyPassword(), "typed in the clear");
    // The plain text is gone from the whole file after this save, which the search below confirms.
    EXPECT_EQ(legacy.SaveToRegistry(message), 1) << message;
    EXPECT_EQ(test::ReadFile(RegistryFile()).find("in the clear"), std::string::npos);
}

// A settings file mended by hand with an invalid "%" escape: the user hears of it once,
// works on with the defaults, and the file stays as it is until the user changes a
// setting, which keeps it beside itself before the settings start afresh. What the
// explorer saves on its own never touches it.
TEST_F(ClientSettingsTest, AnUnreadableStoreIsReportedOnceAndKeptBesideItselfOnTheFirstChange) {
    // The reporter below holds a reference to this vector, so the vector has to outlive the
    // registration.
    std::vector<std::string> reports;
    platform::SetRegistryProblemReporter(
        [&](const std::string& message) { reports.push_back(message); });
    // Nothing has been saved yet, so the folder may not exist, and ofstream does not create
    // folders.
    std::filesystem::create_directories(std::filesystem::path(RegistryFile()).parent_path());
    const std::string content =
        "[SOFTWARE\\Orvanta\\Quillstone for VSS\\Explorer]\n\"Compare Tool\"=\"/opt/diff%zz\"\n";
    // Binary mode keeps the bytes exact for the comparisons with `content`. The temporary stream
    // closes at the end of this statement, so the file is complete before the first load.
    std::ofstream(RegistryFile(), std::ios::binary) << content;

    // Three separate objects load the same bad file, to show that the single report does not
    // depend on the object.
    for (int load = 0; load < 3; ++load) {
        CClientSettings settings;
        std::string message;
        // The message begins as it does for missing values and then names the file and the line.
        // It comes with each load, while the reporter is called once.
        EXPECT_EQ(settings.LoadFromRegistry(message), 0);
        EXPECT_TRUE(message.starts_with("Error occured while reading option data: The registry "
                                        "file " + RegistryFile() + " is damaged at line 2"))
            << message;
        EXPECT_EQ(settings.GetCompareTool(), "");
        EXPECT_EQ(settings.GetEndOfLine(), 1);
    }
    ASSERT_EQ(reports.size(), 1u) << "told once for the file as it is";
    EXPECT_TRUE(reports[0].starts_with("The registry file " + RegistryFile() +
                                       " is damaged at line 2: "))
        << reports[0];
    EXPECT_NE(reports[0].find("defaults are used"), std::string::npos) << reports[0];

    CExplorerState state;
    std::string message;
    state.LoadKeepingDefaults();
    // Fails with 0 and must leave the file byte for byte as it was; the next line compares the
    // contents.
    EXPECT_EQ(state.Save(message), 0) << "the explorer's own saves leave the file alone";
    EXPECT_EQ(test::ReadFile(RegistryFile()), content);

    CClientSettings changed;
    changed = CClientSettings::Loaded();
    // The object starts from defaults, as the file could not be read; this change by the user is
    // what allows the next save to replace the file.
    changed.SetCompareTool("/usr/bin/meld-like");
    EXPECT_EQ(changed.SaveToRegistry(message), 1) << message;
    // The old content must be found whole under the added suffix, so that the user can still mend
    // it.
    EXPECT_EQ(test::ReadFile(RegistryFile() + ".unreadable"), content);
    CClientSettings reread;
    // The save wrote all values and not just the changed one, so this load misses nothing and
    // returns 1.
    EXPECT_EQ(reread.LoadFromRegistry(message), 1) << message;
    EXPECT_EQ(reread.GetCompareTool(), "/usr/bin/meld-like");
    // Detaches the lambda before the local vector that it refers to goes out of scope.
    platform::SetRegistryProblemReporter(nullptr);
}

// Each save of one object is what the next load by another object finds, however quickly
// they follow each other; the settings and the explorer state share the file.
TEST_F(ClientSettingsTest, SavedSettingsAreLoadedByAnotherObjectAtOnce) {
    const std::vector<Option> options = Options();
    CClientSettings writer;
    std::string message;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Even rounds save the other values and odd rounds the defaults. The two differ in every
        // row, so a load that returned the previous save would fail for each option.
        const bool other = round % 2 == 0;
        for (const Option& option : options) {
            option.set(writer, other ? option.otherValue : option.defaultValue);
        }
        ASSERT_EQ(writer.SaveToRegistry(message), 1) << message;
        // A second object, so the values must come by way of the store and not from the memory of
        // `writer`.
        const CClientSettings loaded = CClientSettings::Loaded();
        for (const Option& option : options) {
            EXPECT_EQ(option.get(loaded), other ? option.otherValue : option.defaultValue)
                << option.name;
        }
        CExplorerState state;
        state.LoadKeepingDefaults();
        // Runs from 800 to 803, so each round has a width of its own and a stale state would show.
        state.m_windowWidth = 800 + round;
        // This changes the shared file between two saves of `writer`, which must then cope with
        // content that it did not write itself.
        ASSERT_EQ(state.Save(message), 1) << message;
        CExplorerState reread;
        ASSERT_EQ(reread.Load(message), 1) << message;
        EXPECT_EQ(reread.m_windowWidth, 800 + round);
    }
}

// ---------------------------------------------------------------------------------------
// A real second process reads what this one saved.

void SetOtherValues(CClientSettings& settings) {
    // Builds the table anew; ExpectOtherValues walks the same table, so both sides agree on the
    // values.
    for (const Option& option : Options()) {
        option.set(settings, option.otherValue);
    }
    // SetFileTypeGroup replaces or adds but never removes, so groups loaded earlier have to go
    // first if exactly two are to remain.
    settings.RemoveAllFileTypeGroups();
    settings.SetFileTypeGroup("All Files", "*.*");
    settings.SetFileTypeGroup("Sources", "*.cpp;*.h");
}

// The counterpart of SetOtherValues, run in the child process; the two must change together. The
// fatal check of the count comes before the read of index 1, which would throw if there were fewer
// groups.
void ExpectOtherValues(const CClientSettings& settings) {
    for (const Option& option : Options()) {
        EXPECT_EQ(option.get(settings), option.otherValue) << option.name;
    }
    ASSERT_EQ(settings.GetFileTypeGroupCount(), 2);
    std::string name, patterns;
    settings.GetFileTypeGroup(1, name, patterns);
    EXPECT_EQ(name + "|" + patterns, "Sources|*.cpp;*.h");
}

// Used to set the state, to check it in the child and to search the file for its plain form.
constexpr char kRememberedPassword[] = "l0gin Secret";

// Gives each width and position a number of its own, so two fields mixed up on saving or loading
// would not cancel out. The caller must have loaded the state with its defaults first, since
// ExpectOtherState counts on the recent server that comes with them.
void SetOtherState(CExplorerState& state) {
    state.m_connectAutomatically = 1;
    state.m_lastUserName = "alice";
    state.m_rememberPassword = 1;
    state.m_lastPassword = kRememberedPassword;
    state.m_lastDatabaseAlias = "Main DB";
    state.m_columnFileWidth = 201;
    state.m_columnUserWidth = 51;
    state.m_columnDateWidth = 121;
    state.m_columnLocalModificationWidth = 122;
    state.m_columnCheckOutDirWidth = 202;
    state.m_columnLocalVersionWidth = 52;
    state.m_columnRemoteVersionWidth = 53;
    state.m_columnStatusWidth = 101;
    // Negative positions must survive the round trip; a window can stand to the left of or above
    // the main screen.
    state.m_windowLeft = -1200;
    state.m_windowTop = -5;
    state.m_windowWidth = 1000;
    state.m_windowHeight = 700;
    state.m_projectTreeWidth = 310;
    state.m_projectTreeHeight = 490;
    state.m_fileListSortColumn = 3;
    state.m_maxWindow = 0;
    state.m_sortAscending = 0;
    state.AddRecentServer("srv1", "8877");
    state.AddRecentServer("srv2", "9000");
}

// The counterpart of SetOtherState: a field added there needs its check here.
void ExpectOtherState(const CExplorerState& state) {
    EXPECT_EQ(state.m_connectAutomatically, 1);
    EXPECT_EQ(state.m_lastUserName, "alice");
    EXPECT_EQ(state.m_rememberPassword, 1);
    EXPECT_EQ(state.m_lastPassword, kRememberedPassword);
    EXPECT_EQ(state.m_lastDatabaseAlias, "Main DB");
    EXPECT_EQ(state.m_columnFileWidth, 201);
    EXPECT_EQ(state.m_columnUserWidth, 51);
    EXPECT_EQ(state.m_columnDateWidth, 121);
    EXPECT_EQ(state.m_columnLocalModificationWidth, 122);
    EXPECT_EQ(state.m_columnCheckOutDirWidth, 202);
    EXPECT_EQ(state.m_columnLocalVersionWidth, 52);
    EXPECT_EQ(state.m_columnRemoteVersionWidth, 53);
    EXPECT_EQ(state.m_columnStatusWidth, 101);
    EXPECT_EQ(state.m_windowLeft, -1200);
    EXPECT_EQ(state.m_windowTop, -5);
    EXPECT_EQ(state.m_windowWidth, 1000);
    EXPECT_EQ(state.m_windowHeight, 700);
    EXPECT_EQ(state.m_projectTreeWidth, 310);
    EXPECT_EQ(state.m_projectTreeHeight, 490);
    EXPECT_EQ(state.m_fileListSortColumn, 3);
    EXPECT_EQ(state.m_maxWindow, 0);
    EXPECT_EQ(state.m_sortAscending, 0);
    // Three and not two: the loopback entry of the defaults stays in first place, and the added
    // servers follow in the order of the calls, so "srv2" is at index 2.
    ASSERT_EQ(state.GetRecentServerCount(), 3);
    EXPECT_EQ(state.GetRecentServer(0) + ":" + state.GetRecentPort(0), "127.0.0.1:8877");
    EXPECT_EQ(state.GetRecentServer(2) + ":" + state.GetRecentPort(2), "srv2:9000");
}

// Runs the disabled child test of this program in a new process with the given
// configuration folder; its exit status.
int RunChild(const std::string& configHome) {
    // Copies the variables so that one can be added for the child without changing the environment
    // of this process.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    // The folder travels under a name of its own, and the child test copies it to XDG_CONFIG_HOME
    // itself.
    environment.push_back(std::string(kParentConfigVariable) + "=" + configHome);
    // Filled just after `environment` is complete: adding another string could move the strings
    // and leave these pointers dangling. Neither vector may change until the child has been
    // started.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    // The list has no length, so a null pointer has to mark its end, as in `argv` below.
    envp.push_back(nullptr);
    // On Linux this link leads to the running program, so the child is the same test binary,
    // whatever path it was started from.
    std::string program = "/proc/self/exe";
    // Picks out the child test by its suite name. The switch in the next line is needed as well,
    // because GoogleTest skips tests with the DISABLED_ prefix even when the filter names them.
    std::string filter = "--gtest_filter=DISABLED_ChildProcess.*";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), alsoDisabled.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number and 0 on success. No file actions are given, so the
    // child writes to the same output as this process.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    // Waits for the child, so its output is complete before the parent goes on. A child ended by a
    // signal has no exit status and gives -1, which cannot be mistaken for a real status, as those
    // run from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(ClientSettingsTest, AnotherProcessLoadsWhatWasSaved) {
    std::string message;
    CClientSettings settings;
    // The store is empty at this point, so the settings start from their defaults before each row
    // gets its other value.
    settings = CClientSettings::Loaded();
    SetOtherValues(settings);
    ASSERT_EQ(settings.SaveToRegistry(message), 1) << message;

    CExplorerState state;
    // Supplies the default recent server that the child expects in first place.
    state.LoadKeepingDefaults();
    SetOtherState(state);
    // Written after the settings and into the same file, so it must keep them; the child loads
    // both.
    ASSERT_EQ(state.Save(message), 1) << message;

    EXPECT_EQ(RunChild(m_home.Path()), 0) << "the child's failures are in the output above";

    // Neither secret is in the file as typed.
    const std::string file = test::ReadFile(RegistryFile());
    // A fragment is enough, as the stored form must not contain any readable piece of the
    // password.
    EXPECT_EQ(file.find("pr0xy"), std::string::npos);
    EXPECT_EQ(file.find(kRememberedPassword), std::string::npos);
}

// Stands outside the ConfigHome fixture on purpose: that would give it an empty folder of its own,
// while it has to read the one its parent filled. The prefix keeps it out of normal runs.
TEST(DISABLED_ChildProcess, LoadsSettingsAndStateSavedByParent) {
    const char* configHome = std::getenv(kParentConfigVariable);
    // Someone may run all disabled tests by hand. Without the variable there is nothing to compare
    // with, so the test ends before it loads the configuration of the real user.
    if (!configHome) {
        GTEST_SKIP() << "started only by AnotherProcessLoadsWhatWasSaved";
    }
    // Has to come before the first load, so that settings and state both look in the folder of the
    // parent.
    setenv("XDG_CONFIG_HOME", configHome, 1);
    std::string message;
    CClientSettings settings;
    // The result 1 means that no value was missing, so the comparison that follows cannot be met
    // by defaults filling a gap.
    EXPECT_EQ(settings.LoadFromRegistry(message), 1) << message;
    ExpectOtherValues(settings);
    CExplorerState state;
    EXPECT_EQ(state.Load(message), 1) << message;
    ExpectOtherState(state);
}

}  // namespace
}  // namespace qst
