#pragma once

// What the server knows of one file, shown in the provider's own dialogs: the history of a
// file (SccHistory), after a date range and a user have been chosen, and the file property
// sheet (SccProperties). The requests run through the provider engine's runner; the rules of
// what the dialogs offer and show live here, and the user interface only shows them.

#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "client/records/ProjectRecords.h"
#include "platform/OleDateTime.h"
#include "platform/Process.h"
#include "plugin/scc/ProviderCore.h"

namespace qst {

// "History Options": the date range and the user filter of a file history.
class CSccHistoryOptionsRules {
public:
    // From a year before now at 00:00:00, To now, every user.
    explicit CSccHistoryOptionsRules(const platform::COleDateTime& now);
    const platform::COleDateTime& InitialFrom() const { return m_initialFrom; }
    const platform::COleDateTime& InitialTo() const { return m_initialTo; }
    // "OK": whole days, From from 00:00:00 and To up to 23:59:59.
    void OnOk(const platform::COleDateTime& from, const platform::COleDateTime& to,
              const std::string& user);

    platform::COleDateTime m_from;
    platform::COleDateTime m_to;
    std::string m_user;

private:
    platform::COleDateTime m_initialFrom;
    platform::COleDateTime m_initialTo;
};

// Help of the history windows.
inline constexpr unsigned kHistoryOptionsHelpId = 1060;
inline constexpr unsigned kFileHistoryHelpId = 1008;
inline constexpr unsigned kFileDetailsHelpId = 1061;

// The buttons of the history window for a number of selected rows.
struct HistoryButtonState {
    bool diff = false;
    bool pin = false;
    bool details = false;
    bool get = false;
    bool view = false;
    bool operator==(const HistoryButtonState&) const = default;
};

// Where the history window opens: where the last one of the process closed (maximised when
// it was), else the middle of the screen from a fifth to four fifths of its size.
struct HistoryPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximised = false;
    bool operator==(const HistoryPlacement&) const = default;
};

// Images of the history rows.
inline constexpr int kHistoryImagePinned = 0;
inline constexpr int kHistoryImageLabelled = 1;
inline constexpr int kHistoryImageNone = 2;

inline constexpr char kTextViewerPathTooLongStart[] =
    "The length of the Viewing and Editing tool file name ";

// "History of File": the entries of one file's history, with what the user may do with a
// version: view it, see it in detail, get it into the local file, pin or unpin it,
// compare it, and export the list.
class CSccFileHistoryRules {
public:
    CSccFileHistoryRules(CQSTSccEngine& engine, std::string localPath, std::string serverPath,
                         CFileHistoryEntryArray entries, bool pinned);

    const std::string& ServerPath() const { return m_serverPath; }
    const std::string& LocalPath() const { return m_localPath; }
    const CFileHistoryEntryArray& Entries() const { return m_entries; }
    bool Pinned() const { return m_pinned; }
    // "History of " and the server path.
    std::string Caption() const;
    // "History: 12 items".
    std::string LabelText() const;
    // "&Unpin" while the file is pinned, else "&Pin".
    std::string PinButtonText() const { return m_pinned ? "&Unpin" : "&Pin"; }
    // A row's texts: version (empty for an entry without one), user, date
    // ("%Y-%m-%d %H:%M"), action and comment.
    std::vector<std::string> RowTexts(std::size_t row) const;
    // A row's image: pinned (an entry with a version of its own), else labelled, else none.
    // The first fill judges "labelled" by the label; a refill after pin or unpin by an
    // action beginning with "Labeled".
    int RowImage(std::size_t row, bool labelledByAction) const;
    static HistoryButtonState ButtonStateFor(std::size_t selectedRows);

    // "Get": the row's version into the local file, with the stored settings for a
    // writable copy in the way. True when it arrived.
    bool OnGet(std::size_t row, HostWindow window);
    // A version was got into the local file while the dialog was open.
    bool FileGot() const { return m_fileGot; }
    // "Pin": the file pinned at the row's version; every entry of that version is marked
    // pinned. True when the server pinned it.
    bool OnPin(std::size_t row, HostWindow window);
    // "Unpin": every pinned mark cleared. True when the server unpinned it.
    bool OnUnpin(HostWindow window);
    // "Diff": two rows compare their versions, one row the local file with its version
    // (none: version 0).
    void OnDiff(const std::vector<std::size_t>& rows, HostWindow window);
    // "View": whether the view/edit choice comes first (the "Edit And View" list command
    // is on, or Shift is held).
    static bool ViewNeedsChoice(bool shiftDown);
    // The viewer of the settings: program and argument template.
    static void ConfiguredViewer(std::string& application, std::string& arguments);
    // "View" with the viewer to use: the row's version is got into the engine's private
    // folder and opened there. False after a message (a viewer path too long, a failed
    // start) or a failed get.
    bool OnView(std::size_t row, const std::string& application, const std::string& arguments,
                HostWindow window, platform::IProcessLauncher& launcher);
    // "Export": the rows as shown, cells ended by a tab, rows by CR LF. False with the
    // reason.
    bool OnExport(const std::string& path, std::string& message) const;

    // The placement for the next history window, and what a closing one leaves.
    static HistoryPlacement InitialPlacement(int screenWidth, int screenHeight);
    static void RememberPlacement(const HistoryPlacement& placement);
    static void ForgetPlacement();

private:
    CQSTSccEngine& m_engine;
    std::string m_localPath;
    std::string m_serverPath;
    CFileHistoryEntryArray m_entries;
    bool m_pinned;
    bool m_fileGot = false;
};

// "File Details": one history entry at a time; "&Next" goes to the newer entry (a lower
// index), "&Previous" to the older one.
class CFileDetailsRules {
public:
    CFileDetailsRules(const CFileHistoryEntryArray& entries, std::size_t index,
                      std::string fileName);

    struct Fields {
        std::string file;
        std::string version;
        std::string date;
        std::string user;
        std::string label;
        std::string action;
        std::string comment;
        std::string labelComment;
    };
    // The fields of the current entry. The version is that of the first entry at or after
    // it whose action does not begin with "Labeled" (a label has no version of its own),
    // else of the last entry.
    Fields Current() const;
    std::size_t Index() const { return m_index; }
    bool NextEnabled() const { return m_index > 0; }
    bool PreviousEnabled() const { return m_index + 1 < m_entries.size(); }
    void OnNext();
    void OnPrevious();

private:
    const CFileHistoryEntryArray& m_entries;
    std::size_t m_index;
    std::string m_fileName;
};

// The view/edit choice before a file is viewed: view the server's copy or check it out and
// edit it, with the system's program or a chosen one.
class CViewEditChoiceRules {
public:
    // The settings' viewer and the "Edit And View" list command.
    CViewEditChoiceRules(const std::string& fileName, bool checkOut, const std::string& arguments);

    std::string Caption() const { return "File " + m_fileName; }
    // The "only with Shift" box: checked when the list command is off.
    bool InitialShiftOnly() const { return m_shiftOnly; }
    bool InitialViewServerCopy() const { return m_checkOut; }
    const std::string& InitialApplication() const { return m_application; }
    const std::string& InitialArguments() const { return m_arguments; }
    bool InitialUseApplication() const { return !m_application.empty(); }
    // "OK": the list command is stored as the opposite of the box; the chosen application
    // is empty for the system's program.
    void OnOk(bool viewServerCopy, bool useApplication, const std::string& application,
              const std::string& arguments, bool shiftOnly);

    bool m_viewServerCopy = false;
    std::string m_chosenApplication;
    std::string m_chosenArguments;

private:
    std::string m_fileName;
    bool m_checkOut;
    bool m_shiftOnly = false;
    std::string m_application;
    std::string m_arguments;
};

// What the file property sheet shows: the General page, the check-outs (or "Not checked
// out." when there are none) and the projects sharing the file.
struct CSccFilePropertySheet {
    // The server path.
    std::string caption;
    std::string name;
    std::string type;
    // The local copy's, empty when there is none.
    std::string localDate;
    std::string localSize;
    std::string latestVersion;
    std::string latestDate;
    std::string latestSize;
    std::string comment;
    CCheckOutStatusEntryArray checkOuts;
    std::string linksHeading;
    std::vector<std::string> sharingProjects;

    // The help of the sheet's active page (0 General, 1 the check-out page, 2 Links).
    static unsigned HelpIdOfPage(int page);
    // The details of a check-out entry: comment, version, date ("%Y-%m-%d %H:%M"), name and
    // project.
    struct CheckOutDetails {
        std::string comment;
        std::string version;
        std::string date;
        std::string name;
        std::string project;
    };
    static CheckOutDetails DetailsOf(const CCheckOutStatusEntry& entry);
    // A size as the General page shows it.
    static std::string SizeText(const std::string& size) {
        return size.empty() ? size : size + " bytes";
    }
};

// ---- The export workers (without the guard: their dialogs may stay open a long time) -------

[[nodiscard]] SCCRTN SccHistoryImpl(CQSTSccContext& context, HostWindow window, std::int32_t count,
                                    const char** files);
[[nodiscard]] SCCRTN SccPropertiesImpl(CQSTSccContext& context, HostWindow window,
                                       const char* file);

}  // namespace qst
