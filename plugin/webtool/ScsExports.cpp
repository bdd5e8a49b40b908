// The C exports of QSTMXSCC.so, and what happens when the library is loaded, first called
// and ended.
// Each export only checks that it runs on the host's thread and hands over to the handler.

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/common/HostSeams.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/webtool/ScriptedWebToolUi.h"
#include "plugin/webtool/ScsApi.h"
#include "plugin/webtool/WebToolApp.h"
#ifdef QSTMXSCC_WITH_WINDOWS
#include "plugin/common/ui/HostToolkit.h"
#include "plugin/webtool/ui/WebToolWindows.h"
#endif

namespace {

// Sizes g_environment as well as capping the copy in MM_InitWrapper, so the table and the limit
// cannot drift apart.
constexpr std::size_t kEnvironmentSlots = 27;
constexpr char kAgentName[] = "Orvanta Quillstone for VSS";
// Must be no longer than kAgentName: SCS_GetAgentInfo copies it whole, NUL included, over the
// start of the buffer without a length check of its own. It takes 4 bytes of the 32.
constexpr char kAgentNameNewHost[] = "RDS";
constexpr char kAgentVersion[] = "6.2";
constexpr char kAgentDescription[] = "Provides remote access to SourceSafe database.";
// The names of the host products, each followed by ";", and two zero bytes.
constexpr char kSupportedProducts[QSTMXSCC_PRODUCTS_SIZE] = "Dreamweaver;Flash;";
// Compared with what HostMajorVersion returns, which lies between 0 and 99 because at most two
// digits are read.
constexpr int kFirstNewHostVersion = 11;
// Serves both as the number told to the host and as the length of kFeatures. A row too many in the
// table fails to compile, but a row too few leaves an entry of null pointers that
// SCS_GetNewFeatures would hand out, so change the two together.
constexpr int kFeatureCount = 6;

// The host's environment block as MM_InitWrapper received it; nothing reads it.
void* g_environment[kEnvironmentSlots] = {};

// Made when the library starts and deleted when the process ends, the application first.
qst::IWebToolUi* g_ui = nullptr;
// Stays null unless the clock seam names a file. The pointer is lent to the application in
// StartLibrary, so it has to outlive g_app.
qst::CFileClock* g_clock = nullptr;
// Null before the first call, after a failed InitInstance and after StopLibrary. WithHandler tests
// it and turns each of these states into the export's failure result.
qst::CQSTMXSCCApp* g_app = nullptr;
// A default-constructed id stands for no thread, which is how OnHostThread recognises that nobody
// has claimed the library yet. Once set, it is not reset.
std::atomic<std::thread::id> g_hostThread{};
std::once_flag g_started;

// Declared ahead of its definition because LibraryPath needs the address of a function that lies
// in this library.
void StopLibrary();

// The library's own file, absolute, found while the library loads: a host that loaded it by
// a relative path may change its folder before its first call.
const std::string& LibraryPath() {
    // The address of one of the library's own functions identifies the file to look up: the shared
    // library, not the host program that loaded it.
    static const std::string path = qst::LoadedFileOf(reinterpret_cast<const void*>(&StopLibrary));
    return path;
}

// What the environment held for the seams, made when first asked, as a function's own
// object, so that it is there whatever the order in which the library's other static
// objects are made.
const qst::LibrarySeams& LoadedSeams() {
    static const qst::LibrarySeams seams = qst::ReadLibrarySeams("QSTMXSCC");
    return seams;
}

// The seams and the library's own place are read once, when the library is loaded.
__attribute__((constructor)) void ReadSeamsAtLoad() {
    // Both results are dropped on purpose. The calls only build the two function-local objects,
    // and StartLibrary later reads those same objects, so a host that changes its environment or
    // its folder between loading the library and its first call does not alter what the plug-in
    // uses.
    LoadedSeams();
    LibraryPath();
}

// Undoes StartLibrary, users before the things they use: the application goes first because it was
// given g_clock and runs with the user interface installed, and the interface and the clock go
// last. Each pointer is nulled after its delete, so a call that arrives later finds no application
// and gets its failure result. Objects that were not made are null, and deleting null does
// nothing, so this also works after a failed start.
void StopLibrary() {
    delete g_app;
    g_app = nullptr;
    // The keeper is a function of the toolkit class, so it is unhooked before the toolkit is
    // stopped. In a scripted session none was set and this changes nothing.
    qst::SetHostCallKeeper(nullptr);
#ifdef QSTMXSCC_WITH_WINDOWS
    // The process may end on another thread than the one the toolkit runs on. In that case the
    // toolkit is left as it is rather than stopped from the wrong thread.
    if (qst::CHostToolkit::IsToolkitThread()) {
        qst::CHostToolkit::Stop();
    }
#endif
    // The help viewer and the web tool interface are the same object, g_ui. Both registrations are
    // withdrawn before the delete, so neither is left pointing at freed memory.
    qst::SetHelpViewer(nullptr);
    qst::SetWebToolUi(nullptr);
    delete g_ui;
    g_ui = nullptr;
    delete g_clock;
    g_clock = nullptr;
}

// The plug-in starts at the host's first call, not while the library loads: the loader runs
// the library's load-time function before the static objects of most of its code are made,
// and the start uses them. With windows, they belong to the thread of that call.
void StartLibrary() {
    // Runs once, under g_started in OnHostThread. The library path, the interface and the
    // keep-alive setting are put in place first and the application is initialised last, so
    // InitInstance already finds them.
    const qst::LibrarySeams& seams = LoadedSeams();
    qst::SetPluginLibraryPath(LibraryPath());
#ifdef QSTMXSCC_WITH_WINDOWS
    // The test is whether an answer file was set, not whether a record file was: in a build with
    // windows, setting only the record seam still gives real windows.
    if (!seams.answerFileSet) {
        g_ui = new qst::webtool::CWxWebToolUi();
        qst::SetHostCallKeeper(&qst::CHostToolkit::KeepHostLoop);
    }
#endif
    // Reached with a null g_ui when an answer file is set, and in every build without windows,
    // where the scripted interface is the only one there is.
    if (g_ui == nullptr) {
        void (*idle)() = nullptr;
        if (!seams.idle.empty()) {
            // RTLD_DEFAULT searches the symbols visible in the whole process, which is how a
            // function exported by the host program is found from inside the library. An unknown
            // name gives null, the same value as when the seam is not set.
            idle = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, seams.idle.c_str()));
        }
        g_ui = new qst::CScriptedWebToolUi(seams.answers, seams.record, idle);
    }
    qst::SetWebToolUi(g_ui);
    qst::SetHelpViewer(g_ui);
    qst::ApplyKeepAliveSeam(seams.keepAlive);
    // Without the seam g_clock stays null, and that null is what InitInstance receives below.
    if (!seams.clock.empty()) {
        g_clock = new qst::CFileClock(seams.clock);
    }
    g_app = new qst::CQSTMXSCCApp();
    // A failed start is not tried again, because the once-flag is spent when this function
    // returns. From then on WithHandler gives its failure result for the life of the process,
    // while the exports that need no handler, such as SCS_GetAgentInfo, still answer.
    if (!g_app->InitInstance({}, g_clock)) {
        delete g_app;
        g_app = nullptr;
    }
    // Registered after every static object of the library was made, so it runs before they
    // go.
    std::atexit(&StopLibrary);
}

// Every call must come from the thread that made the first one.
bool OnHostThread() {
    // Comes before the thread test so that the objects exist when the caller goes on to use them.
    // Threads that arrive during the start wait here until it is finished.
    std::call_once(g_started, &StartLibrary);
    std::thread::id none{};
    const std::thread::id self = std::this_thread::get_id();
    // The exchange stores the caller only while no thread is recorded; when it fails, it writes
    // the recorded id into none. So the first call from thread A stores A and succeeds, a later
    // call from A fails the exchange but finds none equal to A and is accepted, and a call from B
    // finds A there and is refused.
    return g_hostThread.compare_exchange_strong(none, self) || none == self;
}

// Runs the call on the handler; failure when there is none, when called from another
// thread, or when anything throws. A GTK main loop the host runs goes on after the call,
// whatever loops the call ran.
template <typename Result, typename Call>
Result WithHandler(Result failure, Call&& call) {
    // The order matters: OnHostThread is what starts the library, so g_app can only be judged
    // after it. Callers name Result explicitly, since a plain 0 would otherwise make it int
    // instead of SCS_BOOL.
    if (!OnHostThread() || g_app == nullptr || g_app->GetHandler() == nullptr) {
        return failure;
    }
    return qst::RunHostCall(failure, [&] { return call(*g_app->GetHandler()); });
}

// The leading decimal digits of the first two characters of the host's version text.
int HostMajorVersion(const char* version) {
    int major = 0;
    // Stops at the first character that is not a digit, which includes the NUL of a one-character
    // text. "8.0.2" gives 8, "11.0" gives 11, and null, an empty text or "CS3" gives 0.
    for (int i = 0; version != nullptr && i < 2 && version[i] >= '0' && version[i] <= '9'; ++i) {
        major = major * 10 + (version[i] - '0');
    }
    return major;
}

// This function and the feature and enabler functions after it have internal linkage: the host
// reaches them only through the pointers SCS_GetNewFeatures hands out. Parameters a feature does
// not need stay in the signature, unnamed, because each function must match SCS_FeatureFunction to
// fit the table.
SCS_BOOL CallExplorer(void*, const char*, const char*, int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.CallExplorer(); });
}
SCS_BOOL canCallExplorer(void*, const char*, const char*, int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.CanCallExplorer(); });
}
SCS_BOOL ShowSourceControlOutput(void*, const char*, const char*, int) {
    return WithHandler<SCS_BOOL>(0,
                                 [](qst::CSCSHandler& h) { return h.ShowSourceControlOutput(); });
}
SCS_BOOL canShowSourceControlOutput(void*, const char*, const char*, int) {
    // Asks only whether a connection record exists, not whether a site is connected;
    // canShowOptions uses the same test.
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.HasConnectionRecord(); });
}
SCS_BOOL ShowHistory(void*, const char* remote, const char* local, int count) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.ShowHistory(remote, local, count); });
}
SCS_BOOL canShowHistory(void*, const char*, const char*, int count) {
    // Only the number of selected items is passed on, so the answer cannot depend on which item it
    // is. Properties are enabled by the same rule.
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) { return h.CanShowOneItem(count); });
}
SCS_BOOL ShowDifference(void*, const char* remote, const char* local, int count) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.ShowDifference(remote, local, count); });
}
SCS_BOOL canShowDifference(void*, const char*, const char*, int count) {
    return WithHandler<SCS_BOOL>(0,
                                 [&](qst::CSCSHandler& h) { return h.CanShowDifference(count); });
}
// The local path list is left out: the property sheet works from the remote paths alone.
SCS_BOOL ShowProperty(void*, const char* remote, const char*, int count) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.ShowProperty(remote, count); });
}
SCS_BOOL canShowProperty(void*, const char*, const char*, int count) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) { return h.CanShowOneItem(count); });
}
SCS_BOOL ShowOptions(void*, const char*, const char*, int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.ShowOptions(); });
}
SCS_BOOL canShowOptions(void*, const char*, const char*, int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.HasConnectionRecord(); });
}

// One row of the host's extra menu: the text, what the command runs and what decides whether it is
// enabled.
struct Feature {
    const char* menuText;
    SCS_FeatureFunction feature;
    SCS_FeatureFunction enabler;
};

// The order of the rows is the order in which the host receives them. A menu text has to fit 32
// bytes with its NUL to arrive uncut; the longest here, "Orvanta QST for VSS Explorer", takes 29.
constexpr Feature kFeatures[kFeatureCount] = {
    {"Orvanta QST for VSS Explorer", &CallExplorer, &canCallExplorer},
    {"Source Control Output", &ShowSourceControlOutput, &canShowSourceControlOutput},
    {"Show History", &ShowHistory, &canShowHistory},
    {"Show Differences", &ShowDifference, &canShowDifference},
    {"Properties", &ShowProperty, &canShowProperty},
    {"Options", &ShowOptions, &canShowOptions},
};

}  // namespace

extern "C" {

// Neither starts the plug-in nor claims the host's thread, so it may come before the call that
// does. With 8-byte pointers a size of 100 copies 12 words, 96 bytes, and a size of 1000 is held
// to 27 words.
void MM_InitWrapper(void* environment, unsigned int size) {
    // Only whole words within the block the host gave, never past it.
    const std::size_t words =
        environment != nullptr ? std::min<std::size_t>(size / sizeof(void*), kEnvironmentSlots) : 0;
    // Clearing the whole table first keeps words of an earlier, longer block from surviving behind
    // a shorter one.
    std::memset(g_environment, 0, sizeof g_environment);
    if (words > 0) {
        std::memcpy(g_environment, environment, words * sizeof(void*));
    }
}

// Needs the right thread but no handler, so the host can identify the agent even when the
// application failed to start.
SCS_BOOL SCS_GetAgentInfo(char* name, char* version, char* description, const char* hostVersion) {
    if (!OnHostThread()) {
        return 0;
    }
    qst::CopyToSlot(name, QSTMXSCC_AGENT_NAME_SIZE, kAgentName);
    // The usual name is written first and then replaced from its first byte. The copied NUL ends
    // the text after "RDS"; what remains of the longer name lies behind it.
    if (name != nullptr && HostMajorVersion(hostVersion) >= kFirstNewHostVersion) {
        std::memcpy(name, kAgentNameNewHost, sizeof kAgentNameNewHost);
    }
    qst::CopyToSlot(version, QSTMXSCC_AGENT_VERSION_SIZE, kAgentVersion);
    qst::CopyToSlot(description, QSTMXSCC_AGENT_DESCRIPTION_SIZE, kAgentDescription);
    return 1;
}

// The null test comes first, so a call without a buffer returns before it can start the library.
SCS_BOOL SCS_SupportedProducts(char* productList) {
    if (productList == nullptr || !OnHostThread()) {
        return 0;
    }
    // Copies all 20 bytes: 18 characters and both closing NULs. A string copy would stop after the
    // first NUL and leave the list without its second one.
    std::memcpy(productList, kSupportedProducts, sizeof kSupportedProducts);
    return 1;
}

// A constant answer: it does not start the library and does not look at the calling thread.
int SCS_GetNumNewFeatures(void) {
    return kFeatureCount;
}

// Each of the three arrays may be null on its own and is then skipped. A count of 0 or less fills
// nothing, and one above 6 leaves the further entries untouched; both still return 1.
SCS_BOOL SCS_GetNewFeatures(char menuTexts[][QSTMXSCC_MENU_TEXT_SIZE],
                            SCS_FeatureFunction* features, SCS_FeatureFunction* enablers,
                            int count) {
    if (!OnHostThread()) {
        return 0;
    }
    // Nothing beyond the table's six entries is ever read or written.
    for (int i = 0; i < count && i < kFeatureCount; ++i) {
        if (features != nullptr) {
            features[i] = kFeatures[i].feature;
        }
        if (enablers != nullptr) {
            enablers[i] = kFeatures[i].enabler;
        }
        if (menuTexts != nullptr) {
            qst::CopyToSlot(menuTexts[i], QSTMXSCC_MENU_TEXT_SIZE, kFeatures[i].menuText);
        }
    }
    return 1;
}

// Here and in SCS_GetConnectionInfo the record is an out-argument, so it goes to the handler. The
// exports that are given the record itself leave it unnamed and use the handler's current
// connection.
SCS_BOOL SCS_Connect(void** connectionData, const char* siteName) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.Connect(connectionData, siteName); });
}

SCS_BOOL SCS_Disconnect(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.Disconnect(); });
}

SCS_BOOL SCS_IsConnected(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.IsConnected(); });
}

SCS_BOOL SCS_GetConnectionInfo(void** connectionData, const char* siteName) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.GetConnectionInfo(connectionData, siteName); });
}

SCS_BOOL SCS_SiteDeleted(const char* siteName) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) { return h.SiteDeleted(siteName); });
}

SCS_BOOL SCS_SiteRenamed(const char* oldSiteName, const char* newSiteName) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.SiteRenamed(oldSiteName, newSiteName); });
}

int SCS_GetRootFolderLength(void*) {
    return WithHandler<int>(-1, [](qst::CSCSHandler& h) { return h.GetRootFolderLength(); });
}

SCS_BOOL SCS_GetRootFolder(void*, char* remotePath, int length) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.GetRootFolder(remotePath, length); });
}

// The failure value is -1 because 0 is a proper answer, that of an empty folder.
// SCS_GetNumCheckedOut needs the same distinction for a file nobody holds.
int SCS_GetFolderListLength(void*, const char* remotePath) {
    return WithHandler<int>(-1,
                            [&](qst::CSCSHandler& h) { return h.GetFolderListLength(remotePath); });
}

SCS_BOOL SCS_GetFolderList(void*, const char* remotePath, SCS_ItemInfo* itemList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.GetFolderList(remotePath, itemList, numItems); });
}

SCS_BOOL SCS_ItemExists(void*, const char* remotePath) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) { return h.ItemExists(remotePath); });
}

SCS_BOOL SCS_Get(void*, const char* remotePathList, const char* localPathList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.Get(remotePathList, localPathList, numItems); });
}

// Takes the local list first, the reverse of SCS_Get. Both lists are const char*, so swapping them
// here or in the check-in functions would compile without a warning.
SCS_BOOL SCS_Put(void*, const char* localPathList, const char* remotePathList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.Put(localPathList, remotePathList, numItems); });
}

SCS_BOOL SCS_NewFolder(void*, const char* remotePath) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) { return h.NewFolder(remotePath); });
}

SCS_BOOL SCS_Delete(void*, const char* remotePathList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.Delete(remotePathList, numItems); });
}

SCS_BOOL SCS_Rename(void*, const char* oldRemotePath, const char* newRemotePath) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.Rename(oldRemotePath, newRemotePath); });
}

// When WithHandler refuses the call, successList is not written at all, so its entries mean
// nothing until the return value has been looked at. The same holds for check-in and undo
// check-out.
SCS_BOOL SCS_Checkout(void*, const char* remotePathList, const char* localPathList,
                      SCS_BOOL* successList, int numItems) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.Checkout(remotePathList, localPathList, successList, numItems);
    });
}

SCS_BOOL SCS_Checkin(void*, const char* localPathList, const char* remotePathList,
                     SCS_BOOL* successList, int numItems) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.Checkin(localPathList, remotePathList, successList, numItems);
    });
}

SCS_BOOL SCS_UndoCheckout(void*, const char* remotePathList, const char* localPathList,
                          SCS_BOOL* successList, int numItems) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.UndoCheckout(remotePathList, localPathList, successList, numItems);
    });
}

SCS_BOOL SCS_BeforeGet(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.BeforeGet(); });
}

SCS_BOOL SCS_AfterGet(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.AfterGet(); });
}

// Nothing about the batch is kept in this layer; what joins this call to the puts and to
// SCS_AfterPut is held behind the handler.
SCS_BOOL SCS_BeforePut(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.BeforePut(); });
}

SCS_BOOL SCS_AfterPut(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.AfterPut(); });
}

int SCS_GetNumCheckedOut(void*, const char* remotePath) {
    return WithHandler<int>(-1,
                            [&](qst::CSCSHandler& h) { return h.GetNumCheckedOut(remotePath); });
}

SCS_BOOL SCS_GetFileCheckoutList(void*, const char* remotePath,
                                 char checkOutList[][QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                 char emailAddressList[][QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                 int numCheckedOut) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.GetFileCheckoutList(remotePath, checkOutList, emailAddressList, numCheckedOut);
    });
}

SCS_BOOL SCS_GetCheckoutName(void*, char* checkOutName, char* emailAddress) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.GetCheckoutName(checkOutName, emailAddress); });
}

int SCS_GetErrorMessageLength(void*) {
    return WithHandler<int>(-1, [](qst::CSCSHandler& h) { return h.GetErrorMessageLength(); });
}

SCS_BOOL SCS_GetErrorMessage(void*, char* errorMessage, int length) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.GetErrorMessage(errorMessage, length); });
}

// Fails with 0 instead of the -1 of the other counts and lengths, so a refused call reads as an
// item without notes.
int SCS_GetNoteCount(void*, const char*) {
    return WithHandler<int>(0, [](qst::CSCSHandler& h) { return h.GetNoteCount(); });
}

int SCS_GetMaxNoteLength(void*, const char*) {
    // The note count doubles as the longest note's length: where there are no notes, both are the
    // same number.
    return WithHandler<int>(0, [](qst::CSCSHandler& h) { return h.GetNoteCount(); });
}

SCS_BOOL SCS_GetDesignNotes(void*, const char*, char*, char*, SCS_BOOL*, int, int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.DesignNotes(); });
}

SCS_BOOL SCS_SetDesignNotes(void*, const char*, const char*, const char*, const SCS_BOOL*, int,
                            int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.DesignNotes(); });
}

// The result list is not even passed to the handler, so the host's array keeps whatever it held
// before the call.
SCS_BOOL SCS_IsRemoteNewer(void*, const char*, const char*, int*, int) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.IsRemoteNewer(); });
}

SCS_BOOL SCS_canConnect(void*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.CanConnect(); });
}

SCS_BOOL SCS_canGet(void*, const char* remotePathList, const char* localPathList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.CanGet(remotePathList, localPathList, numItems); });
}

SCS_BOOL SCS_canPut(void*, const char* localPathList, const char* remotePathList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.CanPut(localPathList, remotePathList, numItems); });
}

// The path is dropped, so the answer is the same for every folder, unlike SCS_canRename, which
// judges the path it is given.
SCS_BOOL SCS_canNewFolder(void*, const char*) {
    return WithHandler<SCS_BOOL>(0, [](qst::CSCSHandler& h) { return h.CanNewFolder(); });
}

SCS_BOOL SCS_canDelete(void*, const char* remotePathList, int numItems) {
    return WithHandler<SCS_BOOL>(
        0, [&](qst::CSCSHandler& h) { return h.CanDelete(remotePathList, numItems); });
}

SCS_BOOL SCS_canRename(void*, const char* remotePath) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) { return h.CanRename(remotePath); });
}

SCS_BOOL SCS_canCheckout(void*, const char* remotePathList, const char* localPathList,
                         int numItems) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.CanCheckout(remotePathList, localPathList, numItems);
    });
}

SCS_BOOL SCS_canCheckin(void*, const char* localPathList, const char* remotePathList,
                        int numItems) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.CanCheckin(localPathList, remotePathList, numItems);
    });
}

SCS_BOOL SCS_canUndoCheckout(void*, const char* remotePathList, const char* localPathList,
                             int numItems) {
    return WithHandler<SCS_BOOL>(0, [&](qst::CSCSHandler& h) {
        return h.CanUndoCheckout(remotePathList, localPathList, numItems);
    });
}

}  // extern "C"
