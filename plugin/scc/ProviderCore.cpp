/*
 * Holds the state the provider shares across the process and the gate that lets one guarded export
 * work at a time. StartProvider has to create the state before InitializeProvider can succeed;
 * InitializeProvider then hands the IDE a context, which UninitializeProvider gives back. A
 * context is counted while in use, so it is deleted by whichever comes last, its release or the
 * end of its last use. Engine statuses are turned into SCC return codes here as well.
 */
#include "plugin/scc/ProviderCore.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/HelpTopics.h"
#include "platform/AsciiCase.h"
#include "plugin/common/DialogSupport.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

constexpr char kTextContextOutOfMemory[] = "Out of memory.";

// Recursive, so that a nested call on the thread already running an export gets past the lock and
// is turned away by the busy flag instead of deadlocking.
std::recursive_mutex g_providerLock;
// Guards every context's count of users and its released flag.
std::mutex g_contextLock;
// Set while a guarded export's worker runs; read and written under the lock.
bool g_providerBusy = false;
// Made and deleted explicitly by the library's start and end, never by a static
// destructor, whose order against the library's end would be left to chance.
CQSTSccProviderState* g_pProviderState = nullptr;
std::string g_callerName;
CIdeCommandState g_ideCommandState;
// Borrowed, not owned: a clock set here must outlive its use. Null selects the system clock.
const ILocalClock* g_clock = nullptr;

// The host thread rule: off for a host without windows; once on, the first export's
// thread is the only one served.
std::atomic<bool> g_oneHostThread{false};
std::mutex g_hostThreadLock;
// A default-constructed id means that no thread has been recorded yet.
std::thread::id g_hostThread;

bool IsCaller(const char* name) {
    return platform::EqualsNoCaseAscii(g_callerName, name);
}

}  // namespace

// The clock is looked up when the context is made, so one set afterwards is not handed to this
// context's cache.
CQSTSccContext::CQSTSccContext() : m_statusCache(&ProviderClock()) {}

// The context must still exist at this point, because its count is raised here; from then on a
// Release leaves the deletion to the destructor below.
CContextInUse::CContextInUse(CQSTSccContext& context) : m_context(context) {
    std::lock_guard guard(g_contextLock);
    ++m_context.m_users;
}

CContextInUse::~CContextInUse() {
    bool last = false;
    {
        std::lock_guard guard(g_contextLock);
        // Count and flag are read in one locked step, so exactly one side deletes. If Release
        // comes while one user is left, it sees 1 and only sets the flag; this decrement then
        // reaches 0 and deletes. The deletion itself runs after the lock is dropped.
        last = --m_context.m_users == 0 && m_context.m_released;
    }
    if (last) {
        delete &m_context;
    }
}

void CContextInUse::Release(CQSTSccContext* context) {
    if (context == nullptr) {
        return;
    }
    bool unused = false;
    {
        std::lock_guard guard(g_contextLock);
        context->m_released = true;
        unused = context->m_users == 0;
    }
    if (unused) {
        delete context;
    }
}

void CIdeCommandState::Reset(int initialised) {
    std::lock_guard guard(m_lock);
    // A non-zero value only marks the state as initialised and leaves the other flags alone; zero
    // clears all four.
    if (initialised != 0) {
        m_initialised = initialised;
        return;
    }
    m_initialised = m_refreshPending = m_cacheCleared = m_addInActive = 0;
}

void CIdeCommandState::SetRefreshPending(int value) {
    std::lock_guard guard(m_lock);
    m_refreshPending = value;
}

int CIdeCommandState::IsRefreshPending() const {
    std::lock_guard guard(m_lock);
    return m_refreshPending;
}

void CIdeCommandState::SetCacheCleared(int value) {
    std::lock_guard guard(m_lock);
    m_cacheCleared = value;
}

int CIdeCommandState::IsCacheCleared() const {
    std::lock_guard guard(m_lock);
    return m_cacheCleared;
}

void CIdeCommandState::SetAddInActive(int value) {
    std::lock_guard guard(m_lock);
    m_addInActive = value;
}

int CIdeCommandState::IsAddInActive() const {
    std::lock_guard guard(m_lock);
    return m_addInActive;
}

int CIdeCommandState::IsInitialised() const {
    std::lock_guard guard(m_lock);
    return m_initialised;
}

CQSTSccProviderState* ProviderState() {
    return g_pProviderState;
}

CIdeCommandState& IdeCommandState() {
    return g_ideCommandState;
}

const std::string& CallerName() {
    return g_callerName;
}

const ILocalClock& ProviderClock() {
    return g_clock != nullptr ? *g_clock : SystemLocalClock();
}

void SetProviderClock(const ILocalClock* clock) {
    g_clock = clock;
}

void StartProvider(const std::string& libraryPath) {
    std::lock_guard guard(g_providerLock);
    // Starting again replaces the old state; on the first start the pointer is null and the delete
    // does nothing.
    delete g_pProviderState;
    g_pProviderState = new CQSTSccProviderState();
    SetPluginLibraryPath(libraryPath);
    // The help book beside the library, as the desktop client has it beside itself.
    const std::size_t slash = libraryPath.rfind('/');
    // The slash is kept: "/opt/qst/lib.so" gives the folder "/opt/qst/". A path without a slash
    // gives an empty folder.
    SetHelpFilePath(HelpFilePath(slash == std::string::npos ? std::string()
                                                            : libraryPath.substr(0, slash + 1)));
}

void RequireOneHostThread(bool required) {
    g_oneHostThread.store(required);
}

bool IsCallFromHostThread() {
    if (!g_oneHostThread.load()) {
        return true;
    }
    std::lock_guard guard(g_hostThreadLock);
    // The first caller claims the role under the lock, so two threads arriving together cannot
    // both become the host thread. The claim is never reset, not even when the rule is switched
    // off and on.
    if (g_hostThread == std::thread::id()) {
        g_hostThread = std::this_thread::get_id();
    }
    return g_hostThread == std::this_thread::get_id();
}

void StopProvider() {
    // Waits for an export running on another thread, so the state is not deleted under it.
    std::lock_guard guard(g_providerLock);
    delete g_pProviderState;
    g_pProviderState = nullptr;
}

bool IsCallerPowerBuilder() {
    return IsCaller("PowerBuilder");
}

bool IsCallerUniPaas() {
    return IsCaller("uniPaas");
}

bool IsCallerVisualBasic() {
    return IsCaller("Microsoft Visual Basic");
}

bool IsCallerAccess() {
    return IsCaller("Microsoft Access");
}

SCCRTN RunGuarded(const std::function<SCCRTN()>& worker) {
    // Locking is deferred into the try block because it can throw, and an exception must not reach
    // the caller of the export.
    std::unique_lock lock(g_providerLock, std::defer_lock);
    try {
        lock.lock();
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (g_providerBusy) {
        // Re-entered on the thread that runs an export: the running one owns the
        // connection and its dialogs, so this one does nothing, and says so.
        return SCC_E_ACCESSFAILURE;
    }
    g_providerBusy = true;
    SCCRTN result = SCC_E_NONSPECIFICERROR;
    // Exceptions are turned into an error code here, which also ensures that the busy flag is
    // cleared below. Were it left set, later guarded exports would be refused.
    try {
        result = worker();
    } catch (...) {
        result = SCC_E_NONSPECIFICERROR;
    }
    g_providerBusy = false;
    return result;
}

bool IsProviderBusy() {
    std::unique_lock lock(g_providerLock, std::try_to_lock);
    // Another thread's export shows as a failed try_lock. On the export's own thread the recursive
    // lock succeeds, so the flag is needed to answer true there.
    return !lock.owns_lock() || g_providerBusy;
}

SCCRTN SccResultOfRun(int status, bool cancelled) {
    // Success is tested first, so a run that finished is reported as OK even if a cancel was also
    // noted.
    if (status == kStatusSuccess) {
        return SCC_OK;
    }
    if (cancelled || status == kStatusCanceledByUser || status == kStatusTransferCanceled ||
        status == kStatusSocketCanceled) {
        return SCC_I_OPERATIONCANCELED;
    }
    return SCC_E_NONSPECIFICERROR;
}

SCCRTN SccResultOfFiles(int status, bool cancelled, const COperationResultItemArray& results) {
    const SCCRTN result = SccResultOfRun(status, cancelled);
    if (result != SCC_OK || results.empty()) {
        return result;
    }
    // One successful file is enough: one success among three gives SCC_OK, three failures give the
    // error. An empty list was already answered with the result of the run.
    for (const COperationResultItem& item : results) {
        if (item.status == kStatusSuccess) {
            return SCC_OK;
        }
    }
    return SCC_E_NONSPECIFICERROR;
}

SCCRTN SccResultOfFiles(const COperationResult& outcome) {
    return SccResultOfFiles(outcome.status, outcome.cancelled, outcome.files);
}

bool CopyToBuffer(char* buffer, std::size_t size, const std::string& text) {
    // The terminating zero needs room too, so "abc" requires 4 bytes. Text that does not fit is
    // not cut; the buffer stays untouched.
    if (buffer == nullptr || text.size() + 1 > size) {
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

SCCRTN InitializeProvider(void** context, HostWindow window, const char* callerName,
                          char* providerName, std::int32_t* capabilities,
                          std::int32_t* checkoutCommentLength, std::int32_t* commentLength) {
    // Nowhere to hand a context to: a fault of the caller's, refused before anything is
    // asked or changed.
    if (context == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    g_callerName = callerName != nullptr ? callerName : "";
    CQSTSccProviderState* state = ProviderState();
    if (state == nullptr) {
        return SCC_E_INITIALIZEFAILED;
    }
    std::string tempFolder;
    if (!ValidateTempFolderAnyLength(tempFolder, &SccUi())) {
        return SCC_E_INITIALIZEFAILED;
    }
    const CClientSettings settings = CClientSettings::Loaded();
    state->m_engine.SetTimeZoneOffset(settings.GetServerTimeZoneOffset());
    state->m_engine.SetPreOperation(settings.GetSendPackageBeforeOperation());
    state->m_engine.SetTempFolderGuarded(tempFolder);
    state->m_tempFolder = tempFolder;

    if (capabilities != nullptr) {
        *capabilities = kProviderCapabilities;
    }
    CopyToBuffer(providerName, QSTVSCC_NAME_SIZE, kProviderName);
    if (checkoutCommentLength != nullptr) {
        *checkoutCommentLength = kCommentLength;
    }
    if (commentLength != nullptr) {
        *commentLength = kCommentLength;
    }

    // The non-throwing form lets a failed allocation reach the message below, with the caller's
    // context pointer set to null.
    auto* created = new (std::nothrow) CQSTSccContext();
    *context = created;
    if (created == nullptr) {
        SccUi().ShowMessageBox(kTextContextOutOfMemory, MessageBoxIcon::error,
                               MessageBoxButtons::ok);
        (void)window;
        return SCC_E_NONSPECIFICERROR;
    }
    SetStatusCacheTimeout(settings.GetIdeFileStatusExpiredTime());
    if (IsCaller("VsScc") || IsCaller("VssProvider")) {
        created->m_writeAuxPath = 0;
        created->m_projectFile = 1;
    }
    // Set last, so that a failed initialisation does not mark the IDE command state as
    // initialised.
    g_ideCommandState.Reset(1);
    return SCC_OK;
}

SCCRTN UninitializeProvider(void* context) {
    // The context may outlive this call while a CContextInUse still holds it. A null context is
    // accepted and only resets the command state.
    CContextInUse::Release(static_cast<CQSTSccContext*>(context));
    g_ideCommandState.Reset(0);
    return SCC_OK;
}

SCCRTN SetProviderOption(std::int32_t option) {
    switch (option) {
        case SCC_OPT_EVENTQUEUE:
        case SCC_OPT_HASCANCELMODE:
            return SCC_OK;
        case SCC_OPT_SHARESUBPROJ:
            return SCC_I_SHARESUBPROJOK;
        default:
            return SCC_E_OPNOTSUPPORTED;
    }
}

SCCRTN GetExtendedCapability(std::int32_t capability, int* supported) {
    if (supported != nullptr) {
        *supported = capability == SCC_EXCAP_ENUM_CHANGED_FILES ? 1 : 0;
    }
    return SCC_OK;
}

SCCRTN CloseProviderProject(void* context) {
    if (context != nullptr) {
        // Closing a project only drops the cached file statuses; the connection and the login stay
        // for the next project.
        static_cast<CQSTSccContext*>(context)->m_statusCache.Clear();
    }
    return SCC_OK;
}

}  // namespace qst
