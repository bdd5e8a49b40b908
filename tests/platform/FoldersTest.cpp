/*
 * Checks which folder each lookup returns: the one named by its environment variable, or a default
 * when that is unset, and for the data folder also when it is empty or relative. The fixture's Set
 * changes the real process environment, so variables must be changed through it for TearDown to
 * put them back.
 */
#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace qst::platform {
namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class Environment : public testing::Test {
protected:
    void Set(const char* name, std::optional<std::string> value) {
        // Only the first change of a name saves its value. A later one would save what the test
        // itself had set, and TearDown would restore that.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            // nullopt records a variable that was not set, which is restored by unsetenv and not
            // as an empty string.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST_F(Environment, FoldersFollowTheirVariablesOrFallBack) {
    struct Case {
        const char* variable;
        std::optional<std::string> value;
        std::string (*folder)();
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", "/data/home", &UserProfileFolder, "/data/home"},
        {"XDG_DATA_HOME", std::nullopt, &UserProfileFolder, "/u/.local/share"},
        {"XDG_DATA_HOME", "", &UserProfileFolder, "/u/.local/share"},
        {"XDG_DATA_HOME", "relative/data", &UserProfileFolder, "/u/.local/share"},
        {"XDG_CONFIG_HOME", "/config/home", &AppDataFolder, "/config/home"},
        {"XDG_CONFIG_HOME", std::nullopt, &AppDataFolder, "/u/.config"},
        {"QST_MACHINE_CONFIG", "/opt/machine", &MachineConfigFolder, "/opt/machine"},
        {"QST_MACHINE_CONFIG", std::nullopt, &MachineConfigFolder, "/etc/xdg"},
    };
    // A fixed home makes the fallbacks predictable, such as "/u/.config".
    Set("HOME", "/u");
    for (const Case& c : cases) {
        Set(c.variable, c.value);
        EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
    }
}

TEST_F(Environment, HomeFallsBackToTheAccount) {
    Set("XDG_CONFIG_HOME", std::nullopt);
    // A home of "/" must not give "//.config".
    Set("HOME", "/");
    EXPECT_EQ(AppDataFolder(), "/.config");

    Set("HOME", std::nullopt);
    // Without HOME, the expected folder comes from the user's entry in the account database.
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(HomeFolder(), account->pw_dir);
    EXPECT_EQ(AppDataFolder(), std::string(account->pw_dir) + "/.config");
}

}  // namespace
}  // namespace qst::platform
