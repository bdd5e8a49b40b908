// The C exports of QSTVSCC.so, and what happens when the library is loaded and unloaded.
// Each export only checks its arguments and hands over to the provider's C++ code.

#include <dlfcn.h>

#include <string>

#include "plugin/common/DialogSupport.h"
#include "plugin/scc/FileDetails.h"
#include "plugin/scc/FileOperations.h"
#include "plugin/scc/FileStatus.h"
#include "plugin/scc/ProjectBinding.h"
#include "plugin/scc/ProviderCommands.h"
#include "plugin/scc/ProviderCore.h"
#include "plugin/scc/SccApi.h"
#include "plugin/scc/ScriptedSccUi.h"

namespace {

// Made when the library loads and deleted when it ends, after the provider state that uses
// them; no static destructor runs for them.
qst::CScriptedSccUi* g_scriptedUi = nullptr;
qst::CFileClock* g_fileClock = nullptr;

std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SccGetVersion), &info) != 0 && info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    return {};
}

// The seams a test host sets are read once, here; then the provider state is made.
__attribute__((constructor)) void LoadProvider() {
    g_scriptedUi = new qst::CScriptedSccUi(qst::EnvironmentValue("QSTVSCC_UI_ANSWERS"),
                                           qst::EnvironmentValue("QSTVSCC_UI_RECORD"));
    qst::SetSccUi(g_scriptedUi);
    qst::SetHelpViewer(g_scriptedUi);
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
    delete g_scriptedUi;
    g_scriptedUi = nullptr;
}

qst::CQSTSccContext* ContextOf(void* context) {
    return static_cast<qst::CQSTSccContext*>(context);
}

}  // namespace

extern "C" {

SCCRTN SccInitialize(void** ppContext, SCC_HWND hWnd, const char* lpCallerName, char* lpSccName,
                     long* lpSccCaps, char* /*lpAuxPathLabel*/, long* pnCheckoutCommentLen,
                     long* pnCommentLen) {
    try {
        return qst::InitializeProvider(ppContext, hWnd, lpCallerName, lpSccName, lpSccCaps,
                                       pnCheckoutCommentLen, pnCommentLen);
    } catch (...) {
        return SCC_E_INITIALIZEFAILED;
    }
}

SCCRTN SccUninitialize(void* pContext) {
    return qst::UninitializeProvider(pContext);
}

long SccGetVersion(void) {
    return qst::kInterfaceVersion;
}

SCCRTN SccGetEvents(void* /*pContext*/, char* /*lpFileName*/, long* /*lpStatus*/,
                    long* /*pnEventsRemaining*/) {
    return SCC_E_OPNOTSUPPORTED;
}

SCCRTN SccSetOption(void* /*pContext*/, long nOption, long /*dwVal*/) {
    return qst::SetProviderOption(nOption);
}

SCCRTN SccIsMultiCheckoutEnabled(void* /*pContext*/, int* pbMultiCheckout) {
    if (pbMultiCheckout != nullptr) {
        *pbMultiCheckout = 1;
    }
    return SCC_OK;
}

SCCRTN SccGetExtendedCapabilities(void* /*pContext*/, long lSccExCap, int* pbSupported) {
    return qst::GetExtendedCapability(lSccExCap, pbSupported);
}

SCCRTN SccCloseProject(void* pContext) {
    return qst::CloseProviderProject(pContext);
}

SCCRTN SccOpenProject(void* pContext, SCC_HWND hWnd, char* lpUser, char* lpProjName,
                      const char* lpLocalProjPath, char* lpAuxProjPath, const char* lpComment,
                      LPTEXTOUTPROC lpTextOutProc, long dwFlags) {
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
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccGetProjPathImpl(*ContextOf(pContext), hWnd, lpUser, lpProjName, lpLocalPath,
                                       lpAuxProjPath, bAllowChangePath != 0, pbNew);
    });
}

SCCRTN SccCreateSubProject(void* pContext, SCC_HWND hWnd, char* lpUser,
                           const char* lpParentProjPath, const char* lpSubProjName,
                           char* lpAuxProjPath, char* lpSubProjPath) {
    if (pContext == nullptr || lpParentProjPath == nullptr || lpSubProjName == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccCreateSubProjectImpl(*ContextOf(pContext), hWnd, lpUser, lpParentProjPath,
                                            lpSubProjName, lpAuxProjPath, lpSubProjPath);
    });
}

SCCRTN SccGetParentProjectPath(void* pContext, SCC_HWND hWnd, char* lpUser, const char* lpProjPath,
                               char* lpAuxProjPath, char* lpParentProjPath) {
    if (pContext == nullptr || lpProjPath == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccGetParentProjectPathImpl(*ContextOf(pContext), hWnd, lpUser, lpProjPath,
                                                lpAuxProjPath, lpParentProjPath);
    });
}

SCCRTN SccPopulateDirList(void* pContext, long nDirs, const char** lpDirPaths,
                          POPDIRLISTFUNC pfnPopulate, void* pvCallerData, long dwFlags) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccPopulateDirListImpl(*ContextOf(pContext), nDirs, lpDirPaths, pfnPopulate,
                                           pvCallerData, dwFlags);
    });
}

SCCRTN SccRunScc(void* /*pContext*/, SCC_HWND hWnd, long /*nFiles*/, const char** /*lpFileNames*/) {
    try {
        return qst::RunExplorer(hWnd);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccWillCreateSccFile(void* pContext, long nFiles, const char** lpFileNames,
                            int* pbSccFiles) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::WillCreateSccFiles(*ContextOf(pContext), nFiles, lpFileNames, pbSccFiles);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccGetCommandOptions(void* /*pContext*/, SCC_HWND hWnd, long nCommand, void** ppvOptions) {
    try {
        return qst::GetCommandOptions(hWnd, nCommand, ppvOptions);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccAddFromScc(void* pContext, SCC_HWND hWnd, long* pnFiles, const char*** lplpFileNames) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::AddFromServer(*ContextOf(pContext), hWnd, pnFiles, lplpFileNames);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccGet(void* pContext, SCC_HWND /*hWnd*/, long nFiles, const char** lpFileNames,
              long fOptions, void* /*pvOptions*/) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded(
        [&] { return qst::SccGetImpl(*ContextOf(pContext), nFiles, lpFileNames, fOptions); });
}

SCCRTN SccCheckout(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
                   const char* lpComment, long /*fOptions*/, void* pvOptions) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccCheckoutImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames, lpComment,
                                    pvOptions);
    });
}

SCCRTN SccUncheckout(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
                     long /*fOptions*/, void* /*pvOptions*/) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded(
        [&] { return qst::SccUncheckoutImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames); });
}

SCCRTN SccCheckin(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
                  const char* lpComment, long fOptions, void* /*pvOptions*/) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccCheckinImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames, lpComment,
                                   fOptions);
    });
}

SCCRTN SccAdd(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
              const char* lpComment, long* pfOptions, void* /*pvOptions*/) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccAddImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames, lpComment,
                               pfOptions);
    });
}

SCCRTN SccRemove(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
                 const char* /*lpComment*/, long /*fOptions*/, void* /*pvOptions*/) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded(
        [&] { return qst::SccRemoveImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames); });
}

SCCRTN SccRename(void* pContext, SCC_HWND hWnd, const char* lpFileName, const char* lpNewName) {
    if (pContext == nullptr || lpFileName == nullptr || lpNewName == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded(
        [&] { return qst::SccRenameImpl(*ContextOf(pContext), hWnd, lpFileName, lpNewName); });
}

SCCRTN SccDiff(void* pContext, SCC_HWND hWnd, const char* lpFileName, long fOptions,
               void* /*pvOptions*/) {
    if (pContext == nullptr || lpFileName == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded(
        [&] { return qst::SccDiffImpl(*ContextOf(pContext), hWnd, lpFileName, fOptions); });
}

SCCRTN SccEnumChangedFiles(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
                           long* lpStatus) {
    if (pContext == nullptr || (nFiles > 0 && lpStatus == nullptr)) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccEnumChangedFilesImpl(*ContextOf(pContext), hWnd, nFiles, lpFileNames,
                                            lpStatus);
    });
}

// The history and the property sheet take no guard: their dialogs may stay open while the
// IDE calls other exports, whose operations the runner then turns away while one runs.
SCCRTN SccHistory(void* pContext, SCC_HWND hWnd, long nFiles, const char** lpFileNames,
                  long /*fOptions*/, void* /*pvOptions*/) {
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
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    try {
        return qst::SccPropertiesImpl(*ContextOf(pContext), hWnd, lpFileName);
    } catch (...) {
        return SCC_E_NONSPECIFICERROR;
    }
}

SCCRTN SccQueryInfo(void* pContext, long nFiles, const char** lpFileNames, long* lpStatus) {
    if (pContext == nullptr || (nFiles > 0 && lpStatus == nullptr)) {
        return SCC_E_NONSPECIFICERROR;
    }
    const SCCRTN result = qst::RunGuarded(
        [&] { return qst::SccQueryInfoImpl(*ContextOf(pContext), nFiles, lpFileNames, lpStatus); });
    // Access asks for its database file twice in one call and wants the second answer
    // empty.
    if (result == SCC_OK && qst::IsCallerAccess() && nFiles == 2 && lpFileNames != nullptr &&
        lpFileNames[0] != nullptr && lpFileNames[1] != nullptr &&
        std::string(lpFileNames[0]) == lpFileNames[1]) {
        lpStatus[1] = SCC_STATUS_NOTCONTROLLED;
    }
    return result;
}

SCCRTN SccPopulateList(void* pContext, long /*nCommand*/, long nFiles, const char** lpFileNames,
                       POPLISTFUNC pfnPopulate, void* pvCallerData, long* lpStatus, long fOptions) {
    if (pContext == nullptr) {
        return SCC_E_NONSPECIFICERROR;
    }
    return qst::RunGuarded([&] {
        return qst::SccPopulateListImpl(*ContextOf(pContext), nFiles, lpFileNames, pfnPopulate,
                                        pvCallerData, lpStatus, fOptions);
    });
}

}  // extern "C"
