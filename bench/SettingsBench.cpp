// Reading the client settings fresh, as the clients do before each operation and the
// explorer before many small steps: a whole load of the settings, and one value read, from
// a registry file holding a saved set of settings and explorer state.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ExplorerState.h"
#include "client/foundation/RegistryKey.h"

namespace qst {
namespace {

// A configuration folder of its own, with the defaults saved in it, for the life of the
// program.
void PrepareStore() {
    static const bool prepared = [] {
        const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                           ("qst-settings-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::string message;
        CClientSettings settings = CClientSettings::Loaded();
        CExplorerState state;
        state.LoadKeepingDefaults();
        state.AddRecentServer("build-server", "8877");
        // Timings of a store that could not be prepared would measure nothing.
        if (settings.SaveToRegistry(message) == 0 || state.Save(message) == 0) {
            std::fprintf(stderr, "%s\n", message.c_str());
            std::exit(1);
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(getenv("XDG_CONFIG_HOME"), ignored);
        });
        return true;
    }();
    (void)prepared;
}

void SettingsLoaded(benchmark::State& state) {
    PrepareStore();
    for (auto _ : state) {
        const CClientSettings settings = CClientSettings::Loaded();
        benchmark::DoNotOptimize(settings.GetLinesInStatusWindow());
    }
    state.SetItemsProcessed(state.iterations());
}

void SettingsOneValue(benchmark::State& state) {
    PrepareStore();
    CRegistryKey registry;
    for (auto _ : state) {
        std::uint32_t lines = 0;
        benchmark::DoNotOptimize(registry.ReadDword(RegistryHive::currentUser, kSettingsKeyPath,
                                                    "Lines In Status Window", lines, 0));
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SettingsLoaded);
BENCHMARK(SettingsOneValue);

}  // namespace
}  // namespace qst
