// The C exports of QSTVSCC.so, and what happens when the library is loaded and unloaded.
// Each export only checks its arguments and hands over to the provider's C++ code.

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "plugin/common/DialogSupport.h"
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

// Made when the library loads and deleted when it ends, after the provider state that uses
// them; no static destructor runs for them.
qst::ISccUserInterface* g_ui = nullptr;
qst::CFileClock* g_fileClock = nullptr;

std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SccGetVersion), &info) != 0 && info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    return {};
}

// The seams a test host sets are read once, here; then the provider state is made. An
// answer file (even an empty name) means a host without windows; otherwise the provider
// shows its windows, which belong to the host thread of the first call.
__attribute__((constructor)) void LoadProvider() {
#ifdef QSTVSCC_WITH_WINDOWS
    const bool scripted = std::getenv("QSTVSCC_UI_ANSWERS") != nullptr;
#else
    const bool scripted = true;
#endif
    if (scripted) {
        g_ui = new qst::CScriptedSccUi(qst::EnvironmentValue("QSTVSCC_UI_ANSWERS"),
                                       qst::EnvironmentValue("QSTVSCC_UI_RECORD"));
    } else {
#ifdef QSTVSCC_WITH_WINDOWS
        g_ui = new qst::scc::CWxSccUi();
        qst::RequireOneHostThread(true);
#endif
    }
    qst::SetSccUi(g_ui);
    qst::SetHelpViewer(g_ui);
    const std::string clock = qst::EnvironmentValue("QSTVSCC_CLOCK");
    if (!clock.empty()) {
        g_fileClock = new qst::CFileClock(clock);
        qst::SetProviderClock(g_fileClock);
    }
    qst::StartProvider(LibraryPath());
}

__attribute__((destructor)) void UnloadProvider() {
    qst::StopProvider();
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

// With windows, a call from another thread than the host's is refused: the toolkit asserts
// on windows touched from a second thread.
bool OffHostThread() {
    return !qst::IsCallFromHostThread();
}

qst::CQSTSccContext* ContextOf(void* context) {
    return static_cast<qst::CQSTSccContext*>(context);
}

// An export on the IDE's context: refused off the host's thread, without a context or
// with arguments that are not valid, else run guarded.
template <typename Call>
SCCRTN RunOnContext(void* context, bool argumentsValid, Call&& call) {
    if (OffHostThread() || context == nullptr || !argumentsValid) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] { return call(*ContextOf(context)); });
}
template <typename Call>
SCCRTN RunOnContext(void* context, Call&& call) {
    return RunOnContext(context, true, std::forward<Call>(call));
}

}  // namespace

extern "C" {

SCCRTN SccInitialize(void** ppContext, SCC_HWND hWnd, const char* lpCallerName, char* lpSccName,
                     std::int32_t* lpSccCaps, char* /*lpAuxPathLabel*/,
                     std::int32_t* pnCheckoutCommentLen, std::int32_t* pnCommentLen) {
    if (OffHostThread()) {
        return SCC_E_INITIALIZEFAILED;
    }
    try {
        return qst::InitializeProvider(ppContext, hWnd, lpCallerName, lpSccName, lpSccCaps,
                                       pnCheckoutCommentLen, pnCommentLen);
    } catch (...) {
        return SCC_E_INITIALIZEFAILED;
    }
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
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (lpLocalProjPath == nullptr || *lpLocalProjPath == '\0') {
        return SCC_E_PROJSYNTAXERR;
    }
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccOpenProjectImpl(
            *ContextOf(pContext), hWnd, lpUser, lpProjName, lpLocalProjPath, lpAuxProjPath,
            lpComment != nullptr ? lpComment : "", lpTextOutProc, dwFlags);
    });
}

SCCRTN SccGetProjPath(void* pContext, SCC_HWND hWnd, char* lpUser, char* lpProjName,
                      char* lpLocalPath, char* lpAuxProjPath, int bAllowChangePath, int* pbNew) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccGetProjPathImpl(context, hWnd, lpUser, lpProjName, lpLocalPath,
                                       lpAuxProjPath, bAllowChangePath != 0, pbNew);
    });
}

SCCRTN SccCreateSubProject(void* pContext, SCC_HWND hWnd, char* lpUser,
                           const char* lpParentProjPath, const char* lpSubProjName,
                           char* lpAuxProjPath, char* lpSubProjPath) {
    return RunOnContext(pContext, lpParentProjPath != nullptr && lpSubProjName != nullptr,
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccCreateSubProjectImpl(context, hWnd, lpUser,
                                                                lpParentProjPath, lpSubProjName,
                                                                lpAuxProjPath, lpSubProjPath);
                        });
}

SCCRTN SccGetParentProjectPath(void* pContext, SCC_HWND hWnd, char* lpUser, const char* lpProjPath,
                               char* lpAuxProjPath, char* lpParentProjPath) {
    return RunOnContext(pContext, lpProjPath != nullptr, [&](qst::CQSTSccContext& context) {
        return qst::SccGetParentProjectPathImpl(context, hWnd, lpUser, lpProjPath, lpAuxProjPath,
                                                lpParentProjPath);
    });
}

SCCRTN SccPopulateDirList(void* pContext, std::int32_t nDirs, const char** lpDirPaths,
                          POPDIRLISTFUNC pfnPopulate, void* pvCallerData, std::int32_t dwFlags) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccPopulateDirListImpl(context, nDirs, lpDirPaths, pfnPopulate, pvCallerData,
                                           dwFlags);
    });
}

SCCRTN SccRunScc(void* /*pContext*/, SCC_HWND hWnd, std::int32_t /*nFiles*/,
                 const char** /*lpFileNames*/) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::RunExplorer(hWnd);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccWillCreateSccFile(void* pContext, std::int32_t nFiles, const char** lpFileNames,
                            int* pbSccFiles) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::WillCreateSccFiles(*ContextOf(pContext), nFiles, lpFileNames, pbSccFiles);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccGetCommandOptions(void* /*pContext*/, SCC_HWND hWnd, std::int32_t nCommand,
                            void** ppvOptions) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::GetCommandOptions(hWnd, nCommand, ppvOptions);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccAddFromScc(void* pContext, SCC_HWND hWnd, std::int32_t* pnFiles,
                     const char*** lplpFileNames) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::AddFromServer(*ContextOf(pContext), hWnd, pnFiles, lplpFileNames);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccGet(void* pContext, SCC_HWND /*hWnd*/, std::int32_t nFiles, const char** lpFileNames,
              std::int32_t fOptions, void* /*pvOptions*/) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccGetImpl(context, nFiles, lpFileNames, fOptions);
    });
}

SCCRTN SccCheckout(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                   const char* lpComment, std::int32_t /*fOptions*/, void* pvOptions) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccCheckoutImpl(context, hWnd, nFiles, lpFileNames, lpComment, pvOptions);
    });
}

SCCRTN SccUncheckout(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                     std::int32_t /*fOptions*/, void* /*pvOptions*/) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccUncheckoutImpl(context, hWnd, nFiles, lpFileNames);
    });
}

SCCRTN SccCheckin(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                  const char* lpComment, std::int32_t fOptions, void* /*pvOptions*/) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccCheckinImpl(context, hWnd, nFiles, lpFileNames, lpComment, fOptions);
    });
}

SCCRTN SccAdd(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
              const char* lpComment, std::int32_t* pfOptions, void* /*pvOptions*/) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccAddImpl(context, hWnd, nFiles, lpFileNames, lpComment, pfOptions);
    });
}

SCCRTN SccRemove(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                 const char* /*lpComment*/, std::int32_t /*fOptions*/, void* /*pvOptions*/) {
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
        return qst::SccRemoveImpl(context, hWnd, nFiles, lpFileNames);
    });
}

SCCRTN SccRename(void* pContext, SCC_HWND hWnd, const char* lpFileName, const char* lpNewName) {
    return RunOnContext(pContext, lpFileName != nullptr && lpNewName != nullptr,
                        [&](qst::CQSTSccContext& context) {
                            return qst::SccRenameImpl(context, hWnd, lpFileName, lpNewName);
                        });
}

SCCRTN SccDiff(void* pContext, SCC_HWND hWnd, const char* lpFileName, std::int32_t fOptions,
               void* /*pvOptions*/) {
    return RunOnContext(pContext, lpFileName != nullptr, [&](qst::CQSTSccContext& context) {
        return qst::SccDiffImpl(context, hWnd, lpFileName, fOptions);
    });
}

SCCRTN SccEnumChangedFiles(void* pContext, SCC_HWND hWnd, std::int32_t nFiles,
                           const char** lpFileNames, std::int32_t* lpStatus) {
    return RunOnContext(
        pContext, nFiles <= 0 || lpStatus != nullptr, [&](qst::CQSTSccContext& context) {
            return qst::SccEnumChangedFilesImpl(context, hWnd, nFiles, lpFileNames, lpStatus);
        });
}

// The history and the property sheet take no guard: their dialogs may stay open while the
// IDE calls other exports, whose operations the runner then turns away while one runs.
SCCRTN SccHistory(void* pContext, SCC_HWND hWnd, std::int32_t nFiles, const char** lpFileNames,
                  std::int32_t /*fOptions*/, void* /*pvOptions*/) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::SccHistoryImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccProperties(void* pContext, SCC_HWND hWnd, const char* lpFileName) {
    if (OffHostThread()) {
        return SCC_E_NONSPECIFICERROR;
    }
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::SccPropertiesImpl(*ContextOf(pContext), hWnd, lpFileName);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccQueryInfo(void* pContext, std::int32_t nFiles, const char** lpFileNames,
                    std::int32_t* lpStatus) {
    const SCCRTN result = RunOnContext(
        pContext, nFiles <= 0 || lpStatus != nullptr, [&](qst::CQSTSccContext& context) {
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
    return RunOnContext(pContext, [&](qst::CQSTSccContext& context) {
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
