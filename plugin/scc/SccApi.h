#ifndef QSTVSCC_SCC_API_H
#define QSTVSCC_SCC_API_H

/*
 * QSTVSCC.so: the source-control provider that IDEs load, with C exports in the form of the
 * Source Code Control Interface 1.3. Every export returns one of the result codes below
 * (negative: failure). Texts are NUL-terminated bytes; paths are POSIX paths; server
 * projects are "$/"-rooted. Project names and paths keep the server's bytes, whatever their
 * encoding; the texts sent to the IDE's output function are UTF-8, a byte of the server's
 * that is no part of UTF-8 given as its Windows-1252 character. The server keeps file and
 * folder names in Windows-1252, the disk in UTF-8: files land under the UTF-8 forms of
 * their names, and a local path the IDE gives reaches the server with its names in
 * Windows-1252 (one that is not UTF-8 as its bytes stand). A file whose name holds a
 * character Windows-1252 cannot hold is refused in a message box naming it, and nothing is
 * sent for it.
 *
 * The caller's buffers must be at least:
 *   user name                          QSTVSCC_USER_SIZE bytes
 *   project name, auxiliary project path, sub-project and parent project paths
 *                                      QSTVSCC_PROJECT_PATH_SIZE bytes
 *   local path (SccGetProjPath)        QSTVSCC_LOCAL_PATH_SIZE bytes
 *   provider name (SccInitialize)      QSTVSCC_NAME_SIZE bytes
 *
 * A list of names (lpFileNames, lpDirPaths) must be there whenever its count is above zero:
 * a null list with a count of 1 or more is refused with SCC_E_NONSPECIFICERROR, as a null
 * name of SccRename or SccDiff is, before anything is shown or sent to the server.
 *
 * Calls come from the host's thread. The provider shows its dialogs (wxWidgets on GTK,
 * started inside the host on the first window and ended when the library ends; a host that
 * runs wxWidgets itself keeps its own) modally on that thread: every export must then come
 * from the thread of the first call, and one from another thread returns
 * SCC_E_NONSPECIFICERROR (SCC_E_INITIALIZEFAILED for SccInitialize) and does nothing.
 * Without a display the dialogs end as their Cancel or Close buttons would. The exports
 * that reach the server run one at a time: one re-entered on the same thread (from a
 * callback) returns SCC_E_ACCESSFAILURE and does nothing.
 *
 * A GTK host calls the exports from inside its own gtk_main() (a menu handler, a timer, an
 * idle handler): the dialogs run their own loops inside it, the host's handlers go on
 * running meanwhile, and each call returns with the host's loop running as before; nothing
 * of the library ends it, and a gtk_main_quit() the host makes while a dialog is up ends the
 * host's loop once the call has returned. The toolkit the library started stays running,
 * for the host's later calls, until the process ends. The library starts at the host's
 * first call.
 *
 * The host's window (SCC_HWND) is the X11 window id of its top-level window, cast to a
 * pointer, or null. The provider's dialogs that have no dialog of the provider's own as
 * owner are made transient for the last window a call named (the window manager keeps them
 * above it), or, while no call named one, for the host's top-level window the user works
 * in, and, unless they open where the last one of their kind stood, centred over it; each
 * comes to the front as it shows, over any other program's window. A window that is no
 * longer there is ignored; the provider never changes the host's windows.
 *
 * The programs the provider starts: the desktop client (SccRunScc) and the comparison
 * program Seamwright, unless the user's "Compare Tool" setting names another. They are
 * looked for in the folder of the machine-wide value "ExplorerInstallPath", else in
 * <prefix>/bin beside the library's <prefix>/lib, else beside the library (its place is taken
 * when it is loaded, so a relative path given to dlopen holds whatever folder the host moves
 * to later). The copy of the server's version a comparison shows stays until the comparison
 * program ends. The provider learns how the programs it waits for (the merge) ended whatever
 * the host does with SIGCHLD: they are no children of the host's process.
 *
 * Seams for a test host. A real host sets none of these; each is read once, when the
 * library is loaded:
 *
 *   XDG_CONFIG_HOME, XDG_DATA_HOME, QST_MACHINE_CONFIG
 *       Where the settings, the remembered logins and the project-tree cache live (the
 *       client suite's usual folders).
 *
 *   QSTVSCC_UI_ANSWERS=<file>
 *       Answers every question, message box and dialog from a plain-text file instead of
 *       a window, one line per question in the order they come; set (even empty), the
 *       library shows no window and serves calls from any thread. Blank lines and lines
 *       beginning with "#" are skipped. A line is words separated by blanks; a word in
 *       double quotes may hold blanks ("" is an empty word; \" and \\ inside quotes).
 *       The file is read afresh at every question, from the line after the last one used;
 *       a file replaced by a new one (another inode) starts again at its first line. When
 *       the answers run out, a question is answered as its Cancel or Close button would
 *       be. A message box that has only an OK button takes no line.
 *         Message boxes:            yes | no | ok | cancel
 *         Connect To Server:        connect HOST PORT [PROXYTYPE PROXYHOST PROXYPORT
 *                                   [PROXYUSER PROXYPASSWORD]] | close
 *                                   (PROXYTYPE 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP)
 *         Login:                    login USER PASSWORD DATABASE [remember]
 *                                   | change-server | close
 *                                   (an empty DATABASE keeps the one preselected)
 *         Change Password:          change-password NEW VERIFY | close
 *         Select Project:           select PROJECT | close
 *         Add to SourceSafe Project: ok PROJECT [NAME] | close
 *         Get Project to Local:     ok PROJECT FOLDER | close
 *         Unchanged file, changed file, checked-out file:
 *                                   yes | yes-all | no | no-all | cancel
 *         Deleted copy:             recover [all] | purge [all] | cancel
 *         Writable file:            leave [all] | replace [all] | merge [all] | cancel
 *                                   (merge only where a merge is possible; also asked
 *                                   about a read-only file no get put there)
 *         History Options:          ok [USER [FROM [TO]]] | close
 *                                   (dates YYYY-MM-DD; "" keeps the dialog's own)
 *         History of File:          get ROW | close   (ROW counts from 0; after a get
 *                                   the dialog stays open and reads the next line)
 *         Options:                  ok | close   (ok saves the pages as they opened)
 *         Advanced Check Out Options:
 *                                   ok WRITABLE TIME [dont-get] | cancel
 *                                   (WRITABLE 0 ask, 1 replace, 2 skip, 3 merge; TIME 0
 *                                   current, 1 modification, 2 check-in; a number out of
 *                                   its range keeps the one shown)
 *         Share (SccAddFromScc):    ok [file PATH | project PATH]... | close
 *       A dialog that refuses an answer (a wrong port, a failed login) shows its message
 *       box and reads the next line as the next try.
 *       The file property sheet shows information only and takes no line. A line
 *         cancel-progress MS
 *       met when an operation's progress view opens is taken by it: its Cancel button is
 *       pressed MS milliseconds later, unless the operation ended before; any other line
 *       stays for the questions.
 *
 *   QSTVSCC_UI_RECORD=<file>
 *       Appends one line per event, each text as the window or the IDE shows it (UTF-8):
 *       "output: TEXT" for every text sent to the IDE, "progress: N", "box: TEXT" for a
 *       message box, "dialog: NAME" when a dialog opens, "answer: WORDS" for the answer
 *       taken (a password shown as "***"), "help: TOPIC", and what an information dialog
 *       shows: "row: VERSION USER DATE ACTION" per history entry, "page: NAME" and
 *       "field: LABEL VALUE" of the property sheet. Line breaks inside a text are written
 *       as \n and \r.
 *
 *   QSTVSCC_CLOCK=<file>
 *       The library's clock for the file-status cache: the file holds a number of seconds
 *       since 1970-01-01 00:00:00 UTC and is read at every use; while it is missing or
 *       unreadable the system clock is used.
 *
 *   QSTVSCC_KEEPALIVE=<idle> <interval> <probes>
 *       How soon the library's connections find a server that went away without closing:
 *       the seconds an idle connection waits before its first keep-alive probe, the seconds
 *       between probes, and the probes left unanswered before the connection counts as
 *       lost (by default 60 10 6, about two minutes). A request whose server stopped
 *       answering (what it sent unacknowledged, or no answer to the probes) ends with the
 *       lost connection's error after idle + interval * probes seconds, and the rest of
 *       that call of the host's ends with the same error rather than connect again. Three
 *       whole numbers above 0; anything else keeps the default.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's LONG and DWORD are 32-bit words on every platform, as hosts built against
 * it pass them; `long` would be 64 bits here. Every count, option, flag, capability, comment
 * length and result below is one such word, and every status or option array is an array of
 * 32-bit words. BOOL is an int. */
typedef int32_t SCCLONG;
typedef uint32_t SCCDWORD;
typedef SCCLONG SCCRTN;

#define QSTVSCC_USER_SIZE 32
#define QSTVSCC_PROJECT_PATH_SIZE 301
#define QSTVSCC_LOCAL_PATH_SIZE 261
#define QSTVSCC_NAME_SIZE 32

/* Results. */
#define SCC_OK 0
#define SCC_I_ADV_SUPPORT 1
#define SCC_I_OPERATIONCANCELED 2
#define SCC_I_RELOADFILE 5
#define SCC_I_FILEDIFFERS 6
#define SCC_I_SHARESUBPROJOK 7
#define SCC_E_INITIALIZEFAILED (-1)
#define SCC_E_UNKNOWNPROJECT (-2)
#define SCC_E_COULDNOTCREATEPROJECT (-3)
#define SCC_E_ACCESSFAILURE (-8)
#define SCC_E_FILENOTCONTROLLED (-11)
#define SCC_E_OPNOTSUPPORTED (-14)
#define SCC_E_NONSPECIFICERROR (-15)
#define SCC_E_INVALIDUSER (-21)
#define SCC_E_PROJSYNTAXERR (-23)

/* Options of SccSetOption. */
#define SCC_OPT_EVENTQUEUE 1
#define SCC_OPT_HASCANCELMODE 3
#define SCC_OPT_SHARESUBPROJ 6

/* Extended capabilities of SccGetExtendedCapabilities. */
#define SCC_EXCAP_ENUM_CHANGED_FILES 4

/* Flags of SccOpenProject. */
#define SCC_OP_CREATEIFNEW 0x00000001
#define SCC_OP_SILENTOPEN 0x00000002

/* Message types of the text-output callback. */
#define SCC_MSG_INFO 1

/* Commands of SccGetCommandOptions. */
#define SCC_COMMAND_CHECKOUT 1
#define SCC_COMMAND_CHECKIN 2
#define SCC_COMMAND_OPTIONS 10

/* Options of SccGet. */
#define SCC_GET_ALL 0x00000001
#define SCC_GET_RECURSIVE 0x00000002

/* Options of SccCheckin, and per file of SccAdd. */
#define SCC_KEEP_CHECKEDOUT 0x00001000

/* Per-file options of SccAdd. */
#define SCC_FILETYPE_AUTO 0x00000000
#define SCC_FILETYPE_TEXT 0x00000001
#define SCC_FILETYPE_BINARY 0x00000002
#define SCC_ADD_STORELATEST 0x00000004

/* Options of SccDiff: any quick bit asks only whether the file differs. */
#define SCC_DIFF_QD_CONTENTS 0x00000010
#define SCC_DIFF_QD_CHECKSUM 0x00000020
#define SCC_DIFF_QD_TIME 0x00000040
#define SCC_DIFF_QUICK_DIFF 0x00000070

/* Options of SccPopulateList. */
#define SCC_PL_DIR 0x00000001

/* Status bits of SccQueryInfo, SccPopulateList and SccEnumChangedFiles. */
#define SCC_STATUS_NOTCONTROLLED 0x0000
#define SCC_STATUS_CONTROLLED 0x0001
#define SCC_STATUS_CHECKEDOUT 0x0002
#define SCC_STATUS_OUTOTHER 0x0004
#define SCC_STATUS_OUTEXCLUSIVE 0x0008
#define SCC_STATUS_OUTMULTIPLE 0x0010
#define SCC_STATUS_OUTOFDATE 0x0020
#define SCC_STATUS_OUTBYUSER 0x1000

/* Options of SccPopulateDirList. */
#define SCC_PDL_ONELEVEL 0x0000
#define SCC_PDL_RECURSIVE 0x0001
#define SCC_PDL_INCLUDEFILES 0x0002

/* The IDE's window (its X11 window id, see above), its text-output function, and the function
 * that receives the folders and files of SccPopulateDirList (it returns 0 or 1 to go on;
 * any other value ends the list and becomes the export's result). */
typedef void* SCC_HWND;
typedef SCCLONG (*LPTEXTOUTPROC)(const char* text, SCCDWORD messageType);
typedef int (*POPDIRLISTFUNC)(void* pvCallerData, int bFolder, const char* lpDirectoryOrFileName);
/* The function that receives the files of SccPopulateList: add-or-keep flag (always 1), the
 * file's status bits and its local path; it returns nonzero to go on, 0 to stop the list. */
typedef int (*POPLISTFUNC)(void* pvCallerData, int bAddKeep, SCCLONG nStatus,
                           const char* lpFileName);

/* Start and end of one IDE's use of the provider. The capabilities are 0xDFA0FEFF. */
SCCRTN SccInitialize(void** ppContext, SCC_HWND hWnd, const char* lpCallerName, char* lpSccName,
                     SCCLONG* lpSccCaps, char* lpAuxPathLabel, SCCLONG* pnCheckoutCommentLen,
                     SCCLONG* pnCommentLen);
/* The context is freed at once, or, when an export still runs on it (SccUninitialize called
 * from a handler of the host's while a dialog of that export is up), when that export
 * returns; either way the host must not use it again. */
SCCRTN SccUninitialize(void* pContext);
/* 0x00010003: interface version 1.3. */
SCCLONG SccGetVersion(void);
SCCRTN SccGetEvents(void* pContext, char* lpFileName, SCCLONG* lpStatus,
                    SCCLONG* pnEventsRemaining);
SCCRTN SccSetOption(void* pContext, SCCLONG nOption, SCCLONG dwVal);
SCCRTN SccIsMultiCheckoutEnabled(void* pContext, int* pbMultiCheckout);
SCCRTN SccGetExtendedCapabilities(void* pContext, SCCLONG lSccExCap, int* pbSupported);

/* Projects. The auxiliary project path is "HOST:PORT:DATABASE". */
SCCRTN SccOpenProject(void* pContext, SCC_HWND hWnd, char* lpUser, char* lpProjName,
                      const char* lpLocalProjPath, char* lpAuxProjPath, const char* lpComment,
                      LPTEXTOUTPROC lpTextOutProc, SCCLONG dwFlags);
SCCRTN SccCloseProject(void* pContext);
SCCRTN SccGetProjPath(void* pContext, SCC_HWND hWnd, char* lpUser, char* lpProjName,
                      char* lpLocalPath, char* lpAuxProjPath, int bAllowChangePath, int* pbNew);
SCCRTN SccCreateSubProject(void* pContext, SCC_HWND hWnd, char* lpUser,
                           const char* lpParentProjPath, const char* lpSubProjName,
                           char* lpAuxProjPath, char* lpSubProjPath);
SCCRTN SccGetParentProjectPath(void* pContext, SCC_HWND hWnd, char* lpUser, const char* lpProjPath,
                               char* lpAuxProjPath, char* lpParentProjPath);

/* Starts the desktop client beside the library. */
SCCRTN SccRunScc(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames);
/* Records IDE project files in the MSSCCPRJ.SCC of their folders; one answer (1) each. */
SCCRTN SccWillCreateSccFile(void* pContext, SCCLONG nFiles, const char** lpFileNames,
                            int* pbSccFiles);
/* The options sheet (SCC_COMMAND_OPTIONS) or the options of a check-out
 * (SCC_COMMAND_CHECKOUT: *ppvOptions receives a record of three 32-bit words, writable-file
 * answer 1-4, file-time mode 0-2, don't-get-local-copy 0/1, which the IDE releases with
 * free() and passes to later check-outs). A null ppvOptions asks whether options exist. */
SCCRTN SccGetCommandOptions(void* pContext, SCC_HWND hWnd, SCCLONG nCommand, void** ppvOptions);
/* First call (pnFiles given): the user picks server files and projects, which are got into
 * the folder named by (*lplpFileNames)[0] (else the project's local folder); *pnFiles and
 * *lplpFileNames receive their local paths. Second call (pnFiles null): the list is
 * released. SCC_I_OPERATIONCANCELED when nothing was added. */
SCCRTN SccAddFromScc(void* pContext, SCC_HWND hWnd, SCCLONG* pnFiles, const char*** lplpFileNames);

/* The cached files and sub-projects below local folders of the bound project, after a
 * refresh of each folder's server project. */
SCCRTN SccPopulateDirList(void* pContext, SCCLONG nDirs, const char** lpDirPaths,
                          POPDIRLISTFUNC pfnPopulate, void* pvCallerData, SCCLONG dwFlags);

/* File operations. Files are full local paths below the local folder of the project that
 * SccOpenProject bound; a file outside it cannot be mapped to a server path: the user is
 * told and the file is left out. Each answers SCC_OK when the operation ran (per-file
 * refusals reach the text-output function), SCC_I_OPERATIONCANCELED when the user cancelled
 * it, and a negative result when it failed. */

/* Gets the latest versions. With SCC_GET_ALL the names are folders, got as their server
 * projects (with SCC_GET_RECURSIVE, with their sub-projects). pvOptions is not used. */
SCCRTN SccGet(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
              SCCLONG fOptions, void* pvOptions);
/* pvOptions: null, or the record of SccGetCommandOptions (SCC_COMMAND_CHECKOUT). */
SCCRTN SccCheckout(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
                   const char* lpComment, SCCLONG fOptions, void* pvOptions);
SCCRTN SccUncheckout(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
                     SCCLONG fOptions, void* pvOptions);
/* fOptions: exactly SCC_KEEP_CHECKEDOUT keeps the files checked out. */
SCCRTN SccCheckin(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
                  const char* lpComment, SCCLONG fOptions, void* pvOptions);
/* pfOptions: one word per file (SCC_FILETYPE_*, SCC_ADD_STORELATEST, SCC_KEEP_CHECKEDOUT);
 * a server sub-project that a file's folder needs is created. SCC_E_NONSPECIFICERROR when
 * not one file was added. */
SCCRTN SccAdd(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
              const char* lpComment, SCCLONG* pfOptions, void* pvOptions);
/* Deletes the files on the server; the local files stay. */
SCCRTN SccRemove(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
                 const char* lpComment, SCCLONG fOptions, void* pvOptions);
/* After the IDE renamed or moved a file on disk: renames it on the server, or moves it to
 * the server project of its new folder (creating that project) and renames it there. */
SCCRTN SccRename(void* pContext, SCC_HWND hWnd, const char* lpFileName, const char* lpNewName);
/* A quick bit: SCC_OK when the file equals the latest server version, SCC_I_FILEDIFFERS
 * when not. Otherwise the comparison program shows the two. */
SCCRTN SccDiff(void* pContext, SCC_HWND hWnd, const char* lpFileName, SCCLONG fOptions,
               void* pvOptions);
/* lpStatus[i] becomes 1 for a file that differs from the latest server version or cannot be
 * mapped, 0 for one that equals it; an empty name keeps its word. */
SCCRTN SccEnumChangedFiles(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
                           SCCLONG* lpStatus);
/* The history of the first file, after the History Options dialog; SCC_I_RELOADFILE when a
 * version was got into the file for an IDE that reloads it then. */
SCCRTN SccHistory(void* pContext, SCC_HWND hWnd, SCCLONG nFiles, const char** lpFileNames,
                  SCCLONG fOptions, void* pvOptions);
/* The file property sheet of one file. */
SCCRTN SccProperties(void* pContext, SCC_HWND hWnd, const char* lpFileName);
/* lpStatus[i] receives the status bits of each file, from the context's status cache while
 * its entries are fresh, else from the server for every file of the call. When the server
 * cannot be asked the statuses stay as they were and the result is negative. */
SCCRTN SccQueryInfo(void* pContext, SCCLONG nFiles, const char** lpFileNames, SCCLONG* lpStatus);
/* No files: the files of the bound server project, through pfnPopulate. Files: their status
 * bits in lpStatus. Folders (fOptions SCC_PL_DIR): the files of each folder's server
 * project with their status bits, through pfnPopulate. nCommand is not used. */
SCCRTN SccPopulateList(void* pContext, SCCLONG nCommand, SCCLONG nFiles, const char** lpFileNames,
                       POPLISTFUNC pfnPopulate, void* pvCallerData, SCCLONG* lpStatus,
                       SCCLONG fOptions);

/* For test hosts only: drives the provider's Visual Studio add-in, which tells it when one of
 * the IDE commands it watches begins and ends (no such IDE loads add-ins here). Events:
 * 1 the add-in connected (nValue: how many of its three commands it could watch; active with
 * one or more), 2 it disconnected, 3 a watched command begins, 4 it ended. While the add-in
 * is active, cached file statuses do not expire by age; the first SccQueryInfo after a
 * command began empties the context's status cache once. SCC_E_OPNOTSUPPORTED for an
 * unknown event. */
SCCRTN QSTVSCC_IdeCommandEvent(int nEvent, int nValue);

#ifdef __cplusplus
}
#endif

#endif /* QSTVSCC_SCC_API_H */
