#pragma once

// The provider's core: the one state of the process with its engine, the context each
// SccInitialize hands to an IDE, what the Visual Studio add-in knows of the IDE's commands,
// the guard that runs the exports reaching the server one at a time, and the small exports
// that answer at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/net/ClientSession.h"
#include "plugin/common/SccStatusCache.h"
#include "plugin/scc/SccApi.h"
#include "plugin/scc/SccEngine.h"

namespace qst {

inline constexpr char kProductTitle[] = "Orvanta Quillstone for VSS";
inline constexpr char kProviderName[] = "Quillstone for VSS";
inline constexpr std::int32_t kProviderCapabilities = static_cast<std::int32_t>(0xDFA0FEFFUL);
inline constexpr std::int32_t kCommentLength = 2048;
inline constexpr std::int32_t kInterfaceVersion = 0x00010003L;

// One server connection and one login for every IDE of the process.
class CQSTSccProviderState {
public:
    std::string m_userName;
    std::string m_serverHost;
    std::uint16_t m_serverPort = 0;
    int m_loggedIn = 0;
    int m_connected = 0;
    // 0 unencrypted, 1 Blowfish, 2 SSL.
    int m_encryptionMode = 0;
    std::string m_databaseName;
    std::string m_tempFolder;
    CQSTSccEngine m_engine;
    std::vector<std::string> m_databases;
    // The handshake's server value: a cache server answers zero.
    ServerValue m_serverValue{};
    int m_mainServer = 0;
    int m_addFromControl = 0;
    // The list the first call of SccAddFromScc handed to the IDE, freed by the second.
    char** m_addFromList = nullptr;
    std::int32_t m_addFromCount = 0;
};

// One IDE's use of the provider, from SccInitialize to SccUninitialize; freed then, or when
// the last export still running on it returns (CContextInUse).
class CQSTSccContext {
public:
    CQSTSccContext();

    std::string m_serverProject;
    std::string m_localProject;
    LPTEXTOUTPROC m_textOut = nullptr;
    // While set, the project exports write the project path text into the IDE's buffer.
    int m_writeAuxPath = 1;
    // While set, file operations record their files in MSSCCI project files.
    int m_projectFile = 0;
    CSccStatusCache m_statusCache;
    int m_skipNextGet = 0;

private:
    friend class CContextInUse;
    // Under the contexts' lock: the exports running on it, and whether the IDE gave it up.
    int m_users = 0;
    bool m_released = false;
};

// Holds a context in use for the length of one export. The IDE may call SccUninitialize
// while an export runs on the context (from a timer of its own while that export's dialog
// keeps its loop running): the context then goes when the last export using it returns, not
// from under it.
class CContextInUse {
public:
    explicit CContextInUse(CQSTSccContext& context);
    ~CContextInUse();
    CContextInUse(const CContextInUse&) = delete;
    CContextInUse& operator=(const CContextInUse&) = delete;

    CQSTSccContext& Context() const { return m_context; }
    // The IDE gives the context up: freed now when no export uses it, else by the last.
    static void Release(CQSTSccContext* context);

private:
    CQSTSccContext& m_context;
};

// What the Visual Studio add-in knows about the IDE's commands; each access is locked.
class CIdeCommandState {
public:
    // A nonzero value becomes the initialised flag; zero clears every flag.
    void Reset(int initialised);
    void SetRefreshPending(int value);
    int IsRefreshPending() const;
    void SetCacheCleared(int value);
    int IsCacheCleared() const;
    void SetAddInActive(int value);
    int IsAddInActive() const;
    int IsInitialised() const;

private:
    mutable std::mutex m_lock;
    int m_initialised = 0;
    int m_refreshPending = 0;
    int m_cacheCleared = 0;
    int m_addInActive = 0;
};

// ---- Process-wide objects ----------------------------------------------------------------

// The provider state; null before the library started and after it ended.
CQSTSccProviderState* ProviderState();
CIdeCommandState& IdeCommandState();
const std::string& CallerName();
// The clock of the contexts' status caches.
const ILocalClock& ProviderClock();
void SetProviderClock(const ILocalClock* clock);

// Library start and end: the provider state, the help file beside the library, and the
// library's own file, from which the explorer's installed programs are found.
void StartProvider(const std::string& libraryPath);
void StopProvider();

// With windows, every export must come from one host thread: the toolkit's windows belong
// to the thread that made the first call. Once required, the first export's thread is the
// host thread; IsCallFromHostThread is false on any other, and the export refuses the
// call. Without windows (a test host's scripted answers) any thread is served.
void RequireOneHostThread(bool required);
bool IsCallFromHostThread();

// ---- Caller-name tests (ASCII case ignored) ----------------------------------------------

bool IsCallerPowerBuilder();
bool IsCallerUniPaas();
bool IsCallerVisualBasic();
bool IsCallerAccess();

// ---- The guard of the exports that reach the server or bind projects ----------------------

// Runs the worker under the provider lock, one export at a time. An export re-entered on
// the thread that runs one (from a callback or a dialog's loop) answers SCC_E_ACCESSFAILURE
// and does nothing; anything the worker throws answers SCC_E_NONSPECIFICERROR. Never
// success for work that did not run.
[[nodiscard]] SCCRTN RunGuarded(const std::function<SCCRTN()>& worker);
bool IsProviderBusy();

// The result of a run of the engine for an IDE: success, the user's cancel, or a failure
// the IDE reads as one.
SCCRTN SccResultOfRun(int status, bool cancelled);
// The same for an operation on a list of files: one that ran but in which not one file
// succeeded (the server died during the bodies, every file refused) fails with
// SCC_E_NONSPECIFICERROR, so the IDE does not believe it has the files; the per-file lines
// have told why.
SCCRTN SccResultOfFiles(int status, bool cancelled, const COperationResultItemArray& results);
SCCRTN SccResultOfFiles(const COperationResult& outcome);

// ---- The small exports -------------------------------------------------------------------

[[nodiscard]] SCCRTN InitializeProvider(void** context, HostWindow window, const char* callerName,
                                        char* providerName, std::int32_t* capabilities,
                                        std::int32_t* checkoutCommentLength,
                                        std::int32_t* commentLength);
// Frees the context, at once when no export runs on it, else when the last one returns.
[[nodiscard]] SCCRTN UninitializeProvider(void* context);
[[nodiscard]] SCCRTN SetProviderOption(std::int32_t option);
SCCRTN GetExtendedCapability(std::int32_t capability, int* supported);
[[nodiscard]] SCCRTN CloseProviderProject(void* context);

// Copies text into an IDE buffer of the given size when it fits with its terminating zero.
bool CopyToBuffer(char* buffer, std::size_t size, const std::string& text);

}  // namespace qst
