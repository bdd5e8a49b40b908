#ifndef QSTMXSCC_SCS_API_H
#define QSTMXSCC_SCS_API_H

/*
 * QSTMXSCC.so: the source-control plug-in of a web-authoring tool (the host), with C exports
 * in the form of the host's Source Control Integration interface: MM_InitWrapper, which
 * every native extension library of the host exports, and the SCS_ functions. The host
 * hands its remote sites to the plug-in: a site connects to a server, and the site's root
 * project ("$/..."), its folders and files are what the host lists, gets and puts.
 *
 * Conventions:
 *   - Results typed SCS_BOOL are one byte: 1 true, 0 false. Counts and lengths are ints.
 *     No export raises an error: every failure is false, 0 or -1. The user sees the
 *     plug-in's messages in its "Source Control Status" window and in its message boxes.
 *   - Path lists are numItems consecutive slots of QSTMXSCC_PATH_SLOT_SIZE bytes, one
 *     NUL-terminated path per slot (a path without a NUL ends at the slot's end). Remote
 *     paths are server paths beginning "$/"; local paths are POSIX paths.
 *   - The host names the server's items as it names its files, in UTF-8: the server keeps
 *     its names in Windows-1252, and every name or remote path handed to the host is its
 *     UTF-8 form (a byte Windows-1252 leaves undefined as the private-use character
 *     U+F000 plus the byte), which the host hands back as it came. A remote path the host
 *     gives is sent in Windows-1252; one holding a character Windows-1252 cannot hold fails
 *     its item, named in the status window, and nothing is sent for it. A remote path that
 *     is not UTF-8 is taken as the server's bytes. The root project is handed over the same
 *     way. The plug-in's windows show server texts readably (a byte that is no part of
 *     UTF-8 as its Windows-1252 character).
 *   - A success list holds numItems SCS_BOOLs, one per item, written by the plug-in.
 *   - Every text the plug-in copies into a buffer or slot of the host stops inside it and
 *     ends with a NUL; a longer text is cut at a character boundary.
 *   - The connection data is the record SCS_Connect and SCS_GetConnectionInfo hand out;
 *     the other exports accept it but work on the plug-in's one current connection.
 *   - Every call must come from the thread that made the first one (the host's user
 *     interface thread); a call from another thread fails at once. An operation with the
 *     server runs on a worker thread while a modal "Processing..." dialog keeps the host's
 *     thread alive; a call that arrives meanwhile finds the plug-in busy and returns at
 *     once with its failure result.
 *   - The plug-in's windows are wxWidgets on GTK, started inside the host on the first
 *     window. A GTK host calls the exports from inside its own gtk_main(): the dialogs run
 *     their own loops inside it, the host's handlers go on running meanwhile, and each call
 *     returns with the host's loop running as before; nothing of the plug-in ends it, and a
 *     gtk_main_quit() the host makes while a dialog is up ends the host's loop once the call
 *     has returned. The toolkit stays running, for the host's later calls, until the
 *     process ends. The plug-in starts at the host's first call.
 *   - The calls name no window of the host's: the plug-in's windows that have no window of
 *     the plug-in's own as owner, the "Source Control Status" window among them, are made
 *     transient for the host's top-level window the user works in (the active one of the
 *     host's process, else the highest on the screen) and, unless they open where the last
 *     one of their kind stood, centred over it. Each comes to the front as it shows, over
 *     any other program's window, a maximised Seamwright among them.
 *   - A list or out-argument missing where the call needs one (a null path list with
 *     numItems of 1 or more, a null connectionData for SCS_Connect) fails the call: no
 *     dialog opens and nothing reaches the server.
 *   - The programs the features start, the desktop client ("Orvanta QST for VSS
 *     Explorer") and the comparison program Seamwright (unless the user's "Compare Tool"
 *     setting names another), are looked for in the folder of the machine-wide value
 *     "ExplorerInstallPath", else in <prefix>/bin beside the library's <prefix>/lib, else
 *     beside the library (its place is taken when it is loaded, so a relative path given to
 *     dlopen holds whatever folder the host moves to later). The plug-in learns how the
 *     programs it waits for ended whatever the host does with SIGCHLD (they are no children
 *     of the host's process). The copies of server versions a comparison shows stay until the
 *     comparison program ends. A comparison that cannot be shown brings the "Source
 *     Control Status" window forward with the reason.
 *
 * Files: the site list is "QSTMXSCC.ini" in the host's per-user source-control folder,
 * chosen by the name of the folder of the host's program file: one containing "2004" gives
 * $XDG_CONFIG_HOME/Macromedia/Common/2004/SourceControl/QSTMXSCC, one containing "8"
 * .../Common/8/SourceControl/QSTMXSCC, one containing "CS3" $XDG_CONFIG_HOME/Adobe/Common/
 * 9/SourceControl/QSTMXSCC, any other $XDG_CONFIG_HOME/QSTMXSCC. Passwords are stored only
 * when the user asked to remember them, and then enciphered. Each change of the list is made
 * under a lock on the file ("QSTMXSCC.ini.lock" beside it), on what the file holds at that
 * moment, so hosts that change the list at the same time keep each other's changes. The
 * plug-in adds its two menus to the host's per-user "Configuration/Menus/menus.xml" when
 * they are missing.
 *
 * Seams for a test host. A real host sets none of these; each is read once, when the
 * library is loaded:
 *
 *   XDG_CONFIG_HOME, XDG_DATA_HOME, QST_MACHINE_CONFIG
 *       Where the settings, the site list, the remembered logins and the project-tree
 *       cache live (the client suite's usual folders).
 *
 *   QSTMXSCC_UI_ANSWERS=<file>
 *       Answers every question, message box and dialog from a plain-text file instead of
 *       a window, one line per question in the order they come. Blank lines and lines
 *       beginning with "#" are skipped. A line is words separated by blanks; a word in
 *       double quotes may hold blanks ("" is an empty word; \" and \\ inside quotes).
 *       The file is read afresh at every question, from the line after the last one used;
 *       a file replaced by a new one (another inode) starts again at its first line. When
 *       the answers run out, a question is answered as its Cancel or Close button would
 *       be. A message box that has only an OK button takes no line, nor do the windows
 *       that only show something (history, properties, the error report).
 *         Message boxes:        yes | no | ok | cancel
 *         Connect to Server:    connect HOST PORT [PROXYTYPE PROXYHOST PROXYPORT
 *                               [PROXYUSER PROXYPASSWORD]] | close
 *                               (PROXYTYPE 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP)
 *         Database Settings:    ok DATABASE PROJECT USER PASSWORD [remember] | close
 *                               | browse DATABASE PROJECT USER PASSWORD (logs in and opens
 *                               Select SourceSafe Project; its project stays for the OK)
 *                               (an empty DATABASE or PROJECT keeps the one shown)
 *         Select SourceSafe Project:
 *                               select PATH | refresh | create NAME | ok [NAME] | close
 *         Add File (the comment of a batch of puts):
 *                               ok COMMENT [keep] | cancel
 *         Unchanged file, changed file:
 *                               yes | yes-all | no | no-all | cancel
 *         Deleted copy:         recover [all] | purge [all] | cancel
 *         Writable file:        leave [all] | replace [all] | merge [all] | cancel
 *                               (merge only where a merge is possible; also asked about
 *                               a read-only file no get put there)
 *         History Options:      ok [user=NAME] [from=YYYY-MM-DD] [to=YYYY-MM-DD]
 *                               [files] [recursive] | cancel
 *         Difference Options, Project Difference:
 *                               ok [compare=PATH] [to=PATH] [shift-only] [recursive]
 *                               | cancel (a side given is taken as browsed: version 0)
 *         Options:              ok|cancel [temp=FOLDER] [delete-temp] [tool=PATH]
 *                               (the General page opens with temp= or delete-temp, the
 *                               External page with tool=; only opened pages save)
 *         History windows, after they open, while the next line begins with "history":
 *                               history get ROW | history pin ROW | history diff ROW [ROW]
 *                               | history export FILE (rows from 0; a press the window's
 *                               buttons would refuse is recorded as refused)
 *         Get options (a history's Get): ok [to=PATH] [browse=FOLDER] [writable]
 *                               [shift-only] [recursive] | close
 *         Property sheet of a project, while the next line begins with "sheet":
 *                               sheet recover NAME... | sheet purge NAME...
 *       A dialog that refuses an answer (a wrong port, a failed login, a comment longer
 *       than a request carries) shows its message box and reads the next line as the next
 *       try.
 *
 *   QSTMXSCC_UI_RECORD=<file>
 *       Appends one line per event, each text as the window shows it (UTF-8): "status:
 *       TEXT" for every line of the status window, "processing: TEXT" when a
 *       "Processing..." dialog opens, "progress: N", "box: TEXT" for a message box,
 *       "dialog: NAME" when a dialog or window opens (with what it shows after ": "),
 *       "answer: WORDS" for the answer taken (a password shown as "***"), "help: TOPIC",
 *       "start: PROGRAM ARGUMENTS" for a program started. Line breaks inside a text are
 *       written as \n and \r.
 *
 *   QSTMXSCC_CLOCK=<file>
 *       The clock of the plug-in's item cache (answers stay fresh for two minutes): the
 *       file holds a number of seconds since 1970-01-01 00:00:00 UTC and is read at every
 *       use; while it is missing or unreadable the system clock is used.
 *
 *   QSTMXSCC_UI_IDLE=<symbol>
 *       A function "void symbol(void)" of the host program (exported, so that dlsym finds
 *       it) that the scripted "Processing..." dialog calls once on the host's thread while
 *       each operation runs, as a real dialog's message loop runs the host's own handlers.
 *
 *   QSTMXSCC_KEEPALIVE=<idle> <interval> <probes>
 *       How soon the library's connections find a server that went away without closing:
 *       the seconds an idle connection waits before its first keep-alive probe, the seconds
 *       between probes, and the probes left unanswered before the connection counts as
 *       lost (by default 60 10 6, about two minutes). A request whose server stopped
 *       answering (what it sent unacknowledged, or no answer to the probes) ends with the
 *       lost connection's error after idle + interval * probes seconds, and the rest of
 *       that call of the host's ends with the same error rather than connect again. Three
 *       whole numbers above 0; anything else keeps the default.
 */

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char SCS_BOOL;

#define QSTMXSCC_PATH_SLOT_SIZE 1024
#define QSTMXSCC_MENU_TEXT_SIZE 32
#define QSTMXSCC_CHECKOUT_SLOT_SIZE 64
#define QSTMXSCC_AGENT_NAME_SIZE 32
#define QSTMXSCC_AGENT_VERSION_SIZE 32
#define QSTMXSCC_AGENT_DESCRIPTION_SIZE 256
/* The product list: "Dreamweaver;Flash;" and two NULs. */
#define QSTMXSCC_PRODUCTS_SIZE 20
#define QSTMXSCC_ITEM_NAME_SIZE 256
#define QSTMXSCC_ITEM_TYPE_SIZE 256

/* One item of a folder list. The date fields are -1 when the server gives no date. */
typedef struct SCS_ItemInfo {
    char name[QSTMXSCC_ITEM_NAME_SIZE];
    SCS_BOOL isFolder;
    int month;
    int day;
    int year;
    int hour;
    int minutes;
    int seconds;
    char type[QSTMXSCC_ITEM_TYPE_SIZE];
    int size;
} SCS_ItemInfo;

/* An extra feature of the host's menus and the function that says whether it is enabled;
 * both take the connection data, the remote and local path lists and the item count. */
typedef SCS_BOOL (*SCS_FeatureFunction)(void* connectionData, const char* remotePathList,
                                        const char* localPathList, int numItems);

/* Copies the host's environment block (whole pointer-sized words within size bytes, at most
 * 27) into the plug-in's table. */
void MM_InitWrapper(void* environment, unsigned int size);

/* The agent's name (QSTMXSCC_AGENT_NAME_SIZE bytes: "Orvanta Quillstone for VSS", or
 * "RDS" when the host's version text begins with 11 or more), version (_VERSION_SIZE:
 * "6.2") and description (_DESCRIPTION_SIZE). hostVersion is the host's own version text,
 * such as "8.0.2"; null counts as no version. */
SCS_BOOL SCS_GetAgentInfo(char* name, char* version, char* description, const char* hostVersion);
/* QSTMXSCC_PRODUCTS_SIZE bytes; false for a null buffer. */
SCS_BOOL SCS_SupportedProducts(char* productList);
/* 6: the explorer client, the status window, history, differences, properties, options. */
int SCS_GetNumNewFeatures(void);
/* Fills count entries (at most 6): the menu text, the feature and its enabler. */
SCS_BOOL SCS_GetNewFeatures(char menuTexts[][QSTMXSCC_MENU_TEXT_SIZE],
                            SCS_FeatureFunction* features, SCS_FeatureFunction* enablers,
                            int count);

/* A site's connection: the stored settings of the site name (compared without regard to
 * case) prefill the Connect to Server and Database Settings dialogs, whose answers are
 * stored again. A second call for the connected site opens nothing. */
SCS_BOOL SCS_Connect(void** connectionData, const char* siteName);
SCS_BOOL SCS_Disconnect(void* connectionData);
SCS_BOOL SCS_IsConnected(void* connectionData);
/* The two connection dialogs for the site, without connecting the site to the host. */
SCS_BOOL SCS_GetConnectionInfo(void** connectionData, const char* siteName);
/* The host removed or renamed a site: its stored settings go or move. Always true. */
SCS_BOOL SCS_SiteDeleted(const char* siteName);
SCS_BOOL SCS_SiteRenamed(const char* oldSiteName, const char* newSiteName);

/* The site's root project: its length, and the text with its NUL into a buffer of that
 * length plus one or more. */
int SCS_GetRootFolderLength(void* connectionData);
SCS_BOOL SCS_GetRootFolder(void* connectionData, char* remotePath, int length);
/* The number of items in a folder, and up to numItems of them. A name from the server that
 * is not one path step (empty, ".", "..", a "/" or "\\", a control character) is left out,
 * with a line in the status window; a slot the list does not fill gets an empty record
 * (empty name, size 0, dates -1). */
int SCS_GetFolderListLength(void* connectionData, const char* remotePath);
SCS_BOOL SCS_GetFolderList(void* connectionData, const char* remotePath, SCS_ItemInfo* itemList,
                           int numItems);
SCS_BOOL SCS_ItemExists(void* connectionData, const char* remotePath);

/* File operations. A batch of puts between SCS_BeforePut and SCS_AfterPut asks for one
 * comment, which every put and check-in of the batch uses. */
SCS_BOOL SCS_Get(void* connectionData, const char* remotePathList, const char* localPathList,
                 int numItems);
SCS_BOOL SCS_Put(void* connectionData, const char* localPathList, const char* remotePathList,
                 int numItems);
SCS_BOOL SCS_NewFolder(void* connectionData, const char* remotePath);
SCS_BOOL SCS_Delete(void* connectionData, const char* remotePathList, int numItems);
SCS_BOOL SCS_Rename(void* connectionData, const char* oldRemotePath, const char* newRemotePath);
SCS_BOOL SCS_Checkout(void* connectionData, const char* remotePathList, const char* localPathList,
                      SCS_BOOL* successList, int numItems);
SCS_BOOL SCS_Checkin(void* connectionData, const char* localPathList, const char* remotePathList,
                     SCS_BOOL* successList, int numItems);
SCS_BOOL SCS_UndoCheckout(void* connectionData, const char* remotePathList,
                          const char* localPathList, SCS_BOOL* successList, int numItems);
SCS_BOOL SCS_BeforeGet(void* connectionData);
SCS_BOOL SCS_AfterGet(void* connectionData);
SCS_BOOL SCS_BeforePut(void* connectionData);
SCS_BOOL SCS_AfterPut(void* connectionData);

/* Check-outs: the number of users holding the file, their names (lower-cased) and empty
 * e-mail addresses in slots of QSTMXSCC_CHECKOUT_SLOT_SIZE bytes, and the logged-in user's
 * name (lower-cased) with an empty address, both QSTMXSCC_CHECKOUT_SLOT_SIZE bytes. */
int SCS_GetNumCheckedOut(void* connectionData, const char* remotePath);
SCS_BOOL SCS_GetFileCheckoutList(void* connectionData, const char* remotePath,
                                 char checkOutList[][QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                 char emailAddressList[][QSTMXSCC_CHECKOUT_SLOT_SIZE],
                                 int numCheckedOut);
SCS_BOOL SCS_GetCheckoutName(void* connectionData, char* checkOutName, char* emailAddress);

/* The plug-in's messages go to its status window: the length is always -1 and the buffer
 * is never written. */
int SCS_GetErrorMessageLength(void* connectionData);
SCS_BOOL SCS_GetErrorMessage(void* connectionData, char* errorMessage, int length);

/* Design notes are not kept: no notes, reading and writing fail, and the remote copy is
 * never reported newer (the result list is not written). */
int SCS_GetNoteCount(void* connectionData, const char* remotePath);
int SCS_GetMaxNoteLength(void* connectionData, const char* remotePath);
SCS_BOOL SCS_GetDesignNotes(void* connectionData, const char* remotePath, char* keySlots,
                            char* valueSlots, SCS_BOOL* showColumns, int noteCount, int noteLength);
SCS_BOOL SCS_SetDesignNotes(void* connectionData, const char* remotePath, const char* keySlots,
                            const char* valueSlots, const SCS_BOOL* showColumns, int noteCount,
                            int noteLength);
SCS_BOOL SCS_IsRemoteNewer(void* connectionData, const char* remotePathList,
                           const char* localPathList, int* remoteIsNewerList, int numItems);

/* Whether the host enables its commands. */
SCS_BOOL SCS_canConnect(void* connectionData);
SCS_BOOL SCS_canGet(void* connectionData, const char* remotePathList, const char* localPathList,
                    int numItems);
SCS_BOOL SCS_canPut(void* connectionData, const char* localPathList, const char* remotePathList,
                    int numItems);
SCS_BOOL SCS_canNewFolder(void* connectionData, const char* remotePath);
SCS_BOOL SCS_canDelete(void* connectionData, const char* remotePathList, int numItems);
SCS_BOOL SCS_canRename(void* connectionData, const char* remotePath);
SCS_BOOL SCS_canCheckout(void* connectionData, const char* remotePathList,
                         const char* localPathList, int numItems);
SCS_BOOL SCS_canCheckin(void* connectionData, const char* localPathList, const char* remotePathList,
                        int numItems);
SCS_BOOL SCS_canUndoCheckout(void* connectionData, const char* remotePathList,
                             const char* localPathList, int numItems);

#ifdef __cplusplus
}
#endif

#endif /* QSTMXSCC_SCS_API_H */
