// The C exports of QSTVSCC.so, and what happens when the library is loaded, first called and
// ended.
// Each export only checks its arguments and hands over to the provider's C++ code.

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "plugin/common/DialogSupport.h"
#include "plugin/common/HostSeams.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/FileOperations.h"
#include "plugin/scc/FileStatus.h"
#include "plugin/scc/IdeAddIn.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderCommands.h"
#include "plugin/scc/ProviderCore.h"
#include "plugin/scc/SccApi.h"
#include "plugin/scc/ScriptedSccUi.h"
#ifdef QSTVSCC_WITH_WINDOWS
#include "plugin/common/ui/HostToolkit.h"
#include "plugin/scc/ui/SccWxUi.h"
#endif

namespace {

// Made when the library starts and deleted when the process ends, after the provider state
// that uses them; no static destructor runs for them.
qst::ISccUserInterface* g_ui = nullptr;
qst::CFileClock* g_fileClock = nullptr;
std::once_flag g_started;

// The library's own file, absolute, found while the library loads: a host that loaded it by
// a relative path may change its folder before its first call.
const std::string& LibraryPath() {
    static const std::string path =
        qst::LoadedFileOf(reinterpret_cast<const void*>(&SccGetVersion));
    return path;
}

// What the environment held for the seams, made when first asked, as a function's own
// object, so that it is there whatever the order in which the library's other static
// objects are made.
const qst::LibrarySeams& LoadedSeams() {
    static const qst::LibrarySeams seams = qst::ReadLibrarySeams("QSTVSCC");
    return seams;
}

// The seams and the library's own place are read once, when the library is loaded.
__attribute__((constructor)) void ReadSeamsAtLoad() {
    LoadedSeams();
    LibraryPath();
}

void StopLibrary() {
    qst::StopProvider();
    qst::SetHostCallKeeper(nullptr);
    qst::SetProviderClock(nullptr);
    qst::SetHelpViewer(nullptr);
    qst::SetSccUi(nullptr);
    delete g_fileClock;
    g_fileClock = nullptr;
    delete g_ui;
    g_ui = nullptr;
#ifdef QSTVSCC_WITH_WINDOWS
    // The toolkit this library started ends with it.
    qst::CHostToolkit::Stop();
#endif
}

// The provider starts at the host's first call, not while the library loads: the loader
// runs the library's load-time function before the static objects of most of its code are
// made, and the start uses them. With windows, they belong to the thread of that call.
void StartLibrary() {
    const qst::LibrarySeams& seams = LoadedSeams();
#ifdef QSTVSCC_WITH_WINDOWS
    if (!seams.answerFileSet) {
        g_ui = new qst::scc::CWxSccUi();
        qst::SetHostCallKeeper(&qst::CHostToolkit::KeepHostLoop);
        qst::RequireOneHostThread(true);
    }
#endif
    if (g_ui == nullptr) {
        g_ui = new qst::CScriptedSccUi(seams.answers, seams.record);
    }
    qst::SetSccUi(g_ui);
    qst::SetHelpViewer(g_ui);
    qst::ApplyKeepAliveSeam(seams.keepAlive);
    if (!seams.clock.empty()) {
        g_fileClock = new qst::CFileClock(seams.clock);
        qst::SetProviderClock(g_fileClock);
    }
    qst::StartProvider(LibraryPath());
    // Registered after every static object of the library was made, so it runs before they
    // go.
    std::atexit(&StopLibrary);
}

// With windows, a call from another thread than the host's is refused: the toolkit asserts
// on windows touched from a second thread.
bool OffHostThread() {
    std::call_once(g_started, &StartLibrary);
    return !qst::IsCallFromHostThread();
}

// Runs the call on the IDE's context, held in use until the call returns; refused without
// a context.
template <typename Call>
SCCRTN OnContext(void* context, Call&& call) {
    if (context == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    const qst::CContextInUse use(*static_cast<qst::CQSTSccContext*>(context));
    return call(use.Context());
}

// A call of the host's that may show a window or run an operation: refused off the host's
// thread; the host's window it names (if any) noted for the provider's windows to stand
// over; run so that a GTK main loop the host runs goes on after it; anything thrown out of it
// is the failure.
template <typename Call>
SCCRTN HostCall(SCCRTN failure, SCC_HWND window, Call&& call) {
    if (OffHostThread()) {
        return failure;
    }
    qst::NoteHostWindow(window);
    return qst::RunHostCall(failure, std::forward<Call>(call));
}

// An export on the IDE's context: refused without a context or with arguments that are
// not valid, else run guarded.
template <typename Call>
SCCRTN RunOnContext(void* context, SCC_HWND window, bool argumentsValid, Call&& call) {
    return HostCall(SCC_E_NONSPECIFICERROR, window, [&] {
        if (!argumentsValid) {
            return SCC_E_NONSPECIFICERROR;
        }
        return OnContext(context, [&](qst::CQSTSccContext& held) {
            return qst::RunGuarded([&] { return call(held); });
        });
    });
}
template <typename Call>
SCCRTN RunOnContext(void* context, SCC_HWND window, Call&& call) {
    return RunOnContext(context, window, true, std::forward<Call>(call));
}

// A list of names the call takes: given, unless the count says it holds names and there is
// none. A null list with a count above zero is refused like a missing name, never taken for
// an empty one.
bool ListGiven(std::int32_t count, const char* const* names) {
    return count <= 0 || names != nullptr;
}

}  // namespace

extern "C" {

SCCRTN SccInitialize(void** ppContext, SCC_HWND hWnd, const char* lpCallerName, char* lpSccName,
                     std::int32_t* lpSccCaps, char* /*lpAuxPathLabel*/,
                     std::int32_t* pnCheckoutCommentLen, std::int32_t* pnCommentLen) {
    return HostCall(SCC_E_INITIALIZEFAILED, hWnd, [&] {
        return qst::InitializeProvider(ppContext, hWnd, lpCallerName, lpSccName, lpSccCaps,
                                       pnCheckoutCommentLen, pnCommentLen);
    });
}

SCCRTN SccUninitialize(void* pContext) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::UninitializeProvider(pContext);
}

std::int32_t SccGetVersion(void) {
    return qst::kInterfaceVersion;
}

SCCRTN SccGetEvents(void* /*pContext*/, char* /*lpFileName*/, std::int32_t* /*lpStatus*/,
                    std::int32_t* /*pnEventsRemaining*/) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    return SCC_E_OPNOTSUPPORTED;
}

SCCRTN SccSetOption(void* /*pContext*/, std::int32_t nOption, std::int32_t /*dwVal*/) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::SetProviderOption(nOption);
}

SCCRTN SccIsMultiCheckoutEnabled(void* /*pContext*/, int* pbMultiCheckout) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (pbMultiCheckout != nullptr) {
        *pbMultiCheckout = 1;
    }
    return SCC_OK;
}

SCCRTN SccGetExtendedCapabilities(void* /*pContext*/, std::int32_t lSccExCap, int* pbSupported) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::GetExtendedCapability(lSccExCap, pbSupported);
}

SCCRTN SccCloseProject(void* pContext) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::CloseProviderProject(pContext);
}

SCCRTN SccOpenProject(void* pContext, SCC_HWND hWnd, char* lpUser, char* lpProjName,
                      const char* lpLocalProjPath, char* lpAuxProjPath, const char* lpComment,
                      LPTEXTOUTPROC lpTextOutProc, std::int32_t dwFlags) {
    return HostCall(SCC_E_NONSPECIFICERROR, hWnd, [&] {
        if (lpLocalProjPath == nullptr || *lpLocalProjPath == '\0') {
            return SCC_E_PROJSYNTAXERR;
        }
        return OnContext(pContext, [&](qst::CQSTSccContext& context) {
            return qst::RunGuarded([&] {
                return qst::SccOpenProjectImpl(context, hWnd, lpUser, lpProjName,
                                               lpLocalProjPath, lpAuxProjPath,
                                               lpComment != nullptr ? lpComment : "",
                                               lpTextOutProc, dwFlags);
            });
        });
    });
}

SCCRTN SccGetProjPath(void* pContext, SCC_HWND hWnd, char* lpUser, char* lpProjName,
                      char* lpLocalPath, char* lpAuxProjPath, int bAllowChangePath, int* pbNew) {
    return RunOnContext(pContext, hWnd, [&](qst::CQSTSccContext& context) {
        return qst::SccGetProjPathImpl(context, hWnd, lpUser, lpProjName, lpLocalPath,
                                       lpAuxProjPath, bAllowChangePath != 0, pbNew);
    });
}

SCCRTN SccCreateSubProject(void* pContext, SCC_HWND hWnd, char* lpUser,
                           const char* lpParentProjPath, const char* lpSubProjName,
                           char* lpAuxProjPath, char* lpSubProjPath) {
    return RunOnContext(pContext, hWnd, lpParentProjPath != nullptr && lpSubProjName != nullptr,
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccCreateSubProjectImpl(context, hWnd, lpUser,
                                                                lpParentProjPath, lpSubProjName,
                                                                lpAuxProjPath, lpSubProjPath);
                        });
}

SCCRTN SccGetParentProjectPath(void* pContext, SCC_HWND hWnd, char* lpUser, const char* lpProjPath,
                               char* lpAuxProjPath, char* lpParentProjPath) {
    return RunOnContext(pContext, hWnd, lpProjPath != nullptr, [&](qst::CQSTSccContext& context) {
        return qst::SccGetParentProjectPathImpl(context, hWnd, lpUser, lpProjPath, lpAuxProjPath,
                                                lpParentProjPath);
    });
}

SCCRTN SccPopulateDirList(void* pContext, std::int32_t nDirs, const char** lpDirPaths,
                          POPDIRLISTFUNC pfnPopulate, void* pvCallerData, std::int32_t dwFlags) {
    return RunOnContext(pContext, nullptr, ListGiven(nDirs, lpDirPaths),
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccPopulateDirListImpl(context, nDirs, lpDirPaths,
                                                               pfnPopulate, pvCallerData, dwFlags);
                        });
}

SCCRTN SccRunScc(void* /*pContext*/, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames) {
    return HostCall(SCC_E_NONSPECIFICERROR, hWnd, [&] {
        if (!ListGiven(nFiles, lpFileNames)) {
            return SCC_E_NONSPECIFICERROR;
        }
        return qst::RunExplorer(hWnd);
    });
}

SCCRTN SccWillCreateSccFile(void* pContext, std::int32_t nFiles, const char** lpFileNames,
                            int* pbSccFiles) {
    return HostCall(SCC_E_NONSPECIFICERROR, nullptr, [&] {
        if (!ListGiven(nFiles, lpFileNames)) {
            return SCC_E_NONSPECIFICERROR;
        }
        return OnContext(pContext, [&](qst::CQSTSccContext& context) {
            return qst::WillCreateSccFiles(context, nFiles, lpFileNames, pbSccFiles);
        });
    });
}

SCCRTN SccGetCommandOptions(void* /*pContext*/, SCC_HWND hWnd, std::int32_t nCommand,
                            void** ppvOptions) {
    return HostCall(SCC_E_NONSPECIFICERROR, hWnd,
                    [&] { return qst::GetCommandOptions(hWnd, nCommand, ppvOptions); });
}

SCCRTN SccAddFromScc(void* pContext, SCC_HWND hWnd, std::int32_t* pnFiles,
                     const char*** lplpFileNames) {
    return HostCall(SCC_E_NONSPECIFICERROR, hWnd, [&] {
        return OnContext(pContext, [&](qst::CQSTSccContext& context) {
            return qst::AddFromServer(context, hWnd, pnFiles, lplpFileNames);
        });
    });
}

SCCRTN SccGet(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
              std::int32_t fOptions, void* /*pvOptions*/) {
    return RunOnContext(pContext, hWnd, ListGiven(nFiles, lpFileNames),
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccGetImpl(context, nFiles, lpFileNames, fOptions);
                        });
}

SCCRTN SccCheckout(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                   const char* lpComment, std::int32_t /*fOptions*/, void* pvOptions) {
    return RunOnContext(
        pContext, hWnd, ListGiven(nFiles, lpFileNames), [&](qst::CQSTSccContext& context) {
            return qst::SccCheckoutImpl(context, hWnd, nFiles, lpFileNames, lpComment, pvOptions);
        });
}

SCCRTN SccUncheckout(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                     std::int32_t /*fOptions*/, void* /*pvOptions*/) {
    return RunOnContext(pContext, hWnd, ListGiven(nFiles, lpFileNames),
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccUncheckoutImpl(context, hWnd, nFiles, lpFileNames);
                        });
}

SCCRTN SccCheckin(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                  const char* lpComment, std::int32_t fOptions, void* /*pvOptions*/) {
    return RunOnContext(
        pContext, hWnd, ListGiven(nFiles, lpFileNames), [&](qst::CQSTSccContext& context) {
            return qst::SccCheckinImpl(context, hWnd, nFiles, lpFileNames, lpComment, fOptions);
        });
}

SCCRTN SccAdd(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
              const char* lpComment, std::int32_t* pfOptions, void* /*pvOptions*/) {
    return RunOnContext(
        pContext, hWnd, ListGiven(nFiles, lpFileNames), [&](qst::CQSTSccContext& context) {
            return qst::SccAddImpl(context, hWnd, nFiles, lpFileNames, lpComment, pfOptions);
        });
}

SCCRTN SccRemove(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                 const char* /*lpComment*/, std::int32_t /*fOptions*/, void* /*pvOptions*/) {
    return RunOnContext(pContext, hWnd, ListGiven(nFiles, lpFileNames),
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccRemoveImpl(context, hWnd, nFiles, lpFileNames);
                        });
}

SCCRTN SccRename(void* pContext, SCC_HWND hWnd, const char* lpFileName, const char* lpNewName) {
    return RunOnContext(pContext, hWnd, lpFileName != nullptr && lpNewName != nullptr,
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccRenameImpl(context, hWnd, lpFileName, lpNewName);
                        });
}

SCCRTN SccDiff(void* pContext, SCC_HWND hWnd, const char* lpFileName, std::int32_t fOptions,
               void* /*pvOptions*/) {
    return RunOnContext(pContext, hWnd, lpFileName != nullptr, [&](qst::CQSTSccContext& context) {
        return qst::SccDiffImpl(context, hWnd, lpFileName, fOptions);
    });
}

SCCRTN SccEnumChangedFiles(void* pContext, SCC_HWND hWnd, std::int32_t nFiles,
                           const char** lpFileNames, std::int32_t* lpStatus) {
    return RunOnContext(
        pContext, hWnd, ListGiven(nFiles, lpFileNames) && (nFiles <= 0 || lpStatus != nullptr),
        [&](qst::CQSTSccContext& context) {
            return qst::SccEnumChangedFilesImpl(context, hWnd, nFiles, lpFileNames, lpStatus);
        });
}

// The history and the property sheet take no guard: their dialogs may stay open while the
// IDE calls other exports, whose operations the runner then turns away while one runs.
SCCRTN SccHistory(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                  std::int32_t /*fOptions*/, void* /*pvOptions*/) {
    return HostCall(SCC_E_NONSPECIFICERROR, hWnd, [&] {
        if (!ListGiven(nFiles, lpFileNames)) {
            return SCC_E_NONSPECIFICERROR;
        }
        return OnContext(pContext, [&](qst::CQSTSccContext& context) {
            return qst::SccHistoryImpl(context, hWnd, nFiles, lpFileNames);
        });
    });
}

SCCRTN SccProperties(void* pContext, SCC_HWND hWnd, const char* lpFileName) {
    return HostCall(SCC_E_NONSPECIFICERROR, hWnd, [&] {
        return OnContext(pContext, [&](qst::CQSTSccContext& context) {
            return qst::SccPropertiesImpl(context, hWnd, lpFileName);
        });
    });
}

SCCRTN SccQueryInfo(void* pContext, std::int32_t nFiles, const char** lpFileNames,
                    std::int32_t* lpStatus) {
    const SCCRTN result = RunOnContext(
        pContext, nullptr, ListGiven(nFiles, lpFileNames) && (nFiles <= 0 || lpStatus != nullptr),
        [&](qst::CQSTSccContext& context) {
            return qst::SccQueryInfoImpl(context, nFiles, lpFileNames, lpStatus);
        });
    // Access asks for its database file twice in one call and wants the second answer
    // empty.
    if (result == SCC_OK && qst::IsCallerAccess() && nFiles == 2 && lpFileNames != nullptr &&
        lpFileNames[0] != nullptr && lpFileNames[1] != nullptr &&
        std::string(lpFileNames[0]) == lpFileNames[1]) {
        lpStatus[1] = SCC_STATUS_NOTCONTROLLED;
    }
    return result;
}

SCCRTN SccPopulateList(void* pContext, std::int32_t /*nCommand*/, std::int32_t nFiles,
                       const char** lpFileNames, POPLISTFUNC pfnPopulate, void* pvCallerData,
                       std::int32_t* lpStatus, std::int32_t fOptions) {
    return RunOnContext(
        pContext, nullptr, ListGiven(nFiles, lpFileNames), [&](qst::CQSTSccContext& context) {
            return qst::SccPopulateListImpl(context, nFiles, lpFileNames, pfnPopulate, pvCallerData,
                                            lpStatus, fOptions);
        });
}

SCCRTN QSTVSCC_IdeCommandEvent(int nEvent, int nValue) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::CIdeAddIn::Handle(nEvent, nValue) ? SCC_OK : SCC_E_OPNOTSUPPORTED;
}

}  // extern "C"
