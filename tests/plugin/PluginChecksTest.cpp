// The plug-in clients' folder, temp-folder and project-name checks and their install paths,
// each test with its own application-data folder.

#include "plugin/common/PluginChecks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/MessageBoxPrompt.h"
#include "client/foundation/RegistryKey.h"
#include "platform/RegistryStore.h"
#include "tests/support/TempDir.h"

namespace qst {
namespace {

namespace fs = std::filesystem;

// Each row checks the return value and the message together, because the function reports through
// both: a valid name gives "Completed", an invalid one gives the text for its kind of error.
TEST(ValidateSccProjectName, Table) {
    const std::string characters = kTextInvalidProjectCharacter;
    struct Case {
        std::string name;
        bool valid;
        std::string message;
    };
    // The rows expect outer spaces and tabs to be dropped before the checks, so " .hidden " is
    // reported as ".hidden" and "name. " fails like "name.". One closing dot is refused, while
    // "name.." passes. The control-character literals are split in two because a hex escape takes
    // every hex digit that follows: "\x01b" would be the single character 0x1B, not 0x01 and then
    // b.
    const Case cases[] = {
        {"Project", true, "Completed"},
        {"  Project  ", true, "Completed"},
        {"\tweb site\t", true, "Completed"},
        {"a.b", true, "Completed"},
        {"name..", true, "Completed"},
        {"", false, "Invalid project name: "},
        {"   ", false, "Invalid project name: "},
        {".hidden", false, "Invalid project name: .hidden"},
        {" .hidden ", false, "Invalid project name: .hidden"},
        {"..", false, "Invalid project name: .."},
        {"name.", false, "Invalid project name: name."},
        {"name. ", false, "Invalid project name: name."},
        {"a\x01"
         "b",
         false,
         "Invalid project name: a\x01"
         "b"},
        {"100%", false, characters},
        {"$cash", false, characters},
        {"a\\b", false, characters},
        {"a/b", false, characters},
        {"a:b", false, characters},
        {"a;b", false, characters},
        {"a*b", false, characters},
        {"a?b", false, characters},
        {"a\"b", false, characters},
        {"a<b", false, characters},
        {"a>b", false, characters},
        {"a|b", false, characters},
    };
    for (const Case& c : cases) {
        // Starting from a text that no row expects shows that the message is written on success
        // too, not just on failure.
        std::string message = "unchanged";
        EXPECT_EQ(ValidateSccProjectName(c.name, message), c.valid) << '"' << c.name << '"';
        EXPECT_EQ(message, c.message) << '"' << c.name << '"';
    }
    // The character message shows one percent sign and one backslash.
    EXPECT_EQ(characters, R"(Invalid character:% $ \ / : ; * ? " < > |)");
}

// The regular file serves as an obstacle: neither its own path nor a path below it can become a
// folder, and its content must survive both attempts. The nested path is asked for twice, first
// when its parents are missing too, then with a closing slash when it exists.
TEST(EnsureFolderPathAnyLength, MakesWhatIsMissingAndTakesWhatExists) {
    test::TempDir folder;
    const std::string file = folder.WriteFile("file", "x");
    EXPECT_TRUE(EnsureFolderPathAnyLength("/")) << "a root is asked, and exists";
    EXPECT_TRUE(EnsureFolderPathAnyLength(folder.Path()));
    EXPECT_TRUE(EnsureFolderPathAnyLength(folder / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(folder / "a/b/c"));
    EXPECT_TRUE(EnsureFolderPathAnyLength(folder / "a/b/c/"));
    EXPECT_FALSE(EnsureFolderPathAnyLength(file));
    EXPECT_FALSE(EnsureFolderPathAnyLength(file + "/below"));
    EXPECT_FALSE(EnsureFolderPathAnyLength(""));
    EXPECT_EQ(test::ReadFile(file), "x");
}

// Stands in for the user: it answers ok at once and keeps the texts, so a test can check
// afterwards what was shown, or that nothing was. Icon and buttons are checked inside the call,
// with EXPECT because ASSERT cannot be used in a function that returns a value.
class ScriptedPrompt : public IMessageBoxPrompt {
public:
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override {
        m_texts.push_back(text);
        EXPECT_EQ(icon, MessageBoxIcon::information);
        EXPECT_EQ(buttons, MessageBoxButtons::ok);
        return MessageBoxResult::ok;
    }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
};

// Every test has its own application-data folder, so its settings and fall-back folder.
class PluginFolders : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // getenv gives null for an unset variable, which must not reach a std::string. The value
        // is copied before setenv runs, since changing the environment may invalidate the pointer.
        m_previousConfig = previous != nullptr ? previous : "";
        setenv("XDG_CONFIG_HOME", m_appData.Path().c_str(), 1);
    }
    void TearDown() override { setenv("XDG_CONFIG_HOME", m_previousConfig.c_str(), 1); }

    // Spelled out by hand rather than taken from PluginFallbackTempFolder, so that the tests have
    // an independent value to compare that function with.
    std::string Fallback() const {
        return m_appData.Path() + "/Orvanta/Orvanta Quillstone for VSS/temp";
    }

    // Changes just the temp folder in the loaded settings and stores them again. A failing ASSERT
    // leaves only this helper, and the calling test carries on.
    static void Configure(const std::string& tempFolder) {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();  // a first load finds no values yet
        settings.SetTempDirectory(tempFolder);
        ASSERT_TRUE(settings.SaveToRegistry(message)) << message;
    }

    // Loads the settings afresh, so the result is what was stored and not a value left in memory.
    static std::string Configured() {
        CClientSettings settings;
        std::string message;
        settings = CClientSettings::Loaded();
        return settings.GetTempDirectory();
    }

    static std::string FallbackMessage(const std::string& configured, const std::string& fallback) {
        return "The folder " + configured +
               " for temp files specified in options is not available.\nThe system uses " +
               fallback + " as the temp folder.";
    }

    // Both folders are members, so they exist before SetUp uses them and are removed after
    // TearDown has put the variable back.
    test::TempDir m_appData;
    test::TempDir m_work;
    std::string m_previousConfig;
};

// The longest case fills up the work folder's path to exactly kLongestText characters: with a path
// of 20, the slash makes 21 and kLongestText - 21 letters follow. The work folder's path must be
// shorter than the limit, or the unsigned subtraction would wrap.
TEST_F(PluginFolders, UsableConfiguredFoldersAreKept) {
    // The longest text the settings carry.
    const std::string longest =
        m_work.Path() + "/" +
        std::string(CRegistryKey::kLongestText - m_work.Path().size() - 1, 'n');
    const std::string cases[] = {
        m_work.Path(),              // exists and is writable
        m_work / "made/on/demand",  // made with its parents
        longest,
    };
    for (const std::string& configured : cases) {
        SCOPED_TRACE(configured);
        Configure(configured);
        ScriptedPrompt prompt;
        std::string folder = "stale";
        ASSERT_TRUE(ValidateTempFolderAnyLength(folder, &prompt));
        EXPECT_EQ(folder, configured);
        EXPECT_TRUE(fs::is_directory(configured));
        EXPECT_FALSE(fs::exists(configured + "/" + kPluginTempProbeFolderName)) << "probe removed";
        EXPECT_TRUE(prompt.Texts().empty());
        // A usable configured folder must not cause the fall-back to be created as a side effect.
        EXPECT_FALSE(fs::exists(Fallback()));
    }
}

TEST_F(PluginFolders, UnusableConfiguredFoldersFallBackWithAMessage) {
    const std::string file = m_work.WriteFile("a-file", "x");
    const std::string cases[] = {
        file,             // a file of that name
        file + "/below",  // cannot be made
        "relative/temp",  // not an absolute folder
    };
    // The passes share one application-data folder, so the first has to make the fall-back and the
    // later ones find it there. The prompt is new in each pass, so comparing with a one-element
    // vector proves exactly one message per call.
    for (const std::string& configured : cases) {
        SCOPED_TRACE(configured);
        Configure(configured);
        ScriptedPrompt prompt;
        std::string folder;
        ASSERT_TRUE(ValidateTempFolderAnyLength(folder, &prompt));
        EXPECT_EQ(folder, Fallback());
        EXPECT_TRUE(fs::is_directory(Fallback()));
        EXPECT_EQ(prompt.Texts(),
                  std::vector<std::string>{FallbackMessage(configured, Fallback())});
        EXPECT_EQ(Configured(), configured) << "the option keeps its value";
    }
    EXPECT_EQ(test::ReadFile(file), "x");
}

// Configure is not called before the first check, so the fresh application-data folder holds no
// temp folder setting. That counts as normal and must not raise a message.
TEST_F(PluginFolders, NoConfiguredFolderUsesTheFallBackQuietly) {
    ScriptedPrompt prompt;
    std::string folder;
    ASSERT_TRUE(ValidateTempFolderAnyLength(folder, &prompt));
    EXPECT_EQ(folder, Fallback());
    EXPECT_EQ(folder, PluginFallbackTempFolder());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(prompt.Texts().empty());
    // The folder and the folders made above it are private; the one that was there keeps
    // its bits.
    for (const std::string& made : {Fallback(), m_appData.Path() + "/Orvanta",
                                    m_appData.Path() + "/Orvanta/Orvanta Quillstone for VSS"}) {
        // The mask keeps the nine read, write and execute bits, so a set-group-ID bit inherited
        // from a parent does not matter. What remains must be 0700.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }

    // Without a prompt the fall-back is still taken.
    Configure(m_work.WriteFile("a-file", "x"));
    ASSERT_TRUE(ValidateTempFolderAnyLength(folder, nullptr));
    EXPECT_EQ(folder, Fallback());
}

TEST_F(PluginFolders, AFallBackThatIsNoFolderFails) {
    // Makes just the parents, which leaves the last name free for a regular file that blocks the
    // fall-back.
    fs::create_directories(fs::path(Fallback()).parent_path());
    m_appData.WriteFile("Orvanta/Orvanta Quillstone for VSS/temp", "in the way");
    ScriptedPrompt prompt;
    std::string folder = "stale";
    EXPECT_FALSE(ValidateTempFolderAnyLength(folder, &prompt));
    // On failure the output is emptied, so a caller cannot go on with the earlier value.
    EXPECT_EQ(folder, "");
    EXPECT_EQ(test::ReadFile(Fallback()), "in the way");
}

// Points an environment variable at a folder of its own for one test.
class ScopedFolderVariable {
public:
    // Keeps the pointer and not a copy of the name, so the name must outlive the object, as a
    // string literal does. The temp folder member is already built when the body takes its path.
    explicit ScopedFolderVariable(const char* name) : m_name(name) {
        const char* previous = std::getenv(name);
        m_previous = previous != nullptr ? previous : "";
        setenv(name, m_folder.Path().c_str(), 1);
    }
    // The body runs before the members are destroyed, so the variable stops pointing at the folder
    // before the folder goes.
    ~ScopedFolderVariable() { setenv(m_name, m_previous.c_str(), 1); }
    // A copy would restore the variable a second time, possibly while the first object still needs
    // its own value.
    ScopedFolderVariable(const ScopedFolderVariable&) = delete;
    ScopedFolderVariable& operator=(const ScopedFolderVariable&) = delete;

private:
    const char* m_name;
    std::string m_previous;
    test::TempDir m_folder;
};

TEST(InstallPaths, ReadFromTheMachineWideStoreOnly) {
    // Both variables are redirected before a store is opened. Locals are destroyed in reverse
    // order, so the redirection also outlasts the stores.
    const ScopedFolderVariable machineFolder("QST_MACHINE_CONFIG");
    const ScopedFolderVariable userFolder("XDG_CONFIG_HOME");
    const platform::CRegistryStore machine =
        platform::CRegistryStore::ForHive(platform::RegistryHive::localMachine);
    const platform::CRegistryStore user =
        platform::CRegistryStore::ForHive(platform::RegistryHive::currentUser);
    std::string error;
    // The user's value is written first, while the machine store is still empty. Reading an empty
    // path then proves that the lookup does not fall through to the user's store.
    ASSERT_EQ(user.SetValue(kInstallPathKey, kExplorerInstallPathValue,
                            platform::RegistryValue::Text("/home/user/not-this"), error),
              0)
        << error;
    EXPECT_EQ(ReadExplorerInstallPath(), "");

    ASSERT_EQ(machine.SetValue(kInstallPathKey, kExplorerInstallPathValue,
                               platform::RegistryValue::Text("/opt/quillstone"), error),
              0)
        << error;
    // The three paths share one key and differ in the value name, so different contents show that
    // each reader picks its own value.
    ASSERT_EQ(machine.SetValue(kInstallPathKey, kCacheServerInstallPathValue,
                               platform::RegistryValue::Text("/opt/qst-cache"), error),
              0);
    ASSERT_EQ(machine.SetValue(kInstallPathKey, kServerInstallPathValue,
                               platform::RegistryValue::Number(7), error),
              0);
    EXPECT_EQ(ReadExplorerInstallPath(), "/opt/quillstone");
    EXPECT_EQ(ReadCacheServerInstallPath(), "/opt/qst-cache");
    EXPECT_EQ(ReadServerInstallPath(), "") << "a number is no path";
}

}  // namespace
}  // namespace qst
