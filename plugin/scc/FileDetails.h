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

// "History of File": the entries of one file's history, from which the user may get a
// version into the local file.
class CSccFileHistoryRules {
public:
    CSccFileHistoryRules(CQSTSccEngine& engine, std::string localPath, std::string serverPath,
                         CFileHistoryEntryArray entries, bool pinned);

    const std::string& ServerPath() const { return m_serverPath; }
    const CFileHistoryEntryArray& Entries() const { return m_entries; }
    bool Pinned() const { return m_pinned; }
    // A row's texts: version (empty for an entry without one), user, date
    // ("%Y-%m-%d %H:%M"), action and comment.
    std::vector<std::string> RowTexts(std::size_t row) const;
    // "Get": the row's version into the local file, with the stored settings for a
    // writable copy in the way. True when it arrived.
    bool OnGet(std::size_t row, HostWindow window);
    // A version was got into the local file while the dialog was open.
    bool FileGot() const { return m_fileGot; }

private:
    CQSTSccEngine& m_engine;
    std::string m_localPath;
    std::string m_serverPath;
    CFileHistoryEntryArray m_entries;
    bool m_pinned;
    bool m_fileGot = false;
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
};

// ---- The export workers (without the guard: their dialogs may stay open a long time) -------

SCCRTN SccHistoryImpl(CQSTSccContext& context, HostWindow window, long count, const char** files);
SCCRTN SccPropertiesImpl(CQSTSccContext& context, HostWindow window, const char* file);

}  // namespace qst
