#pragma once

// The rules of the provider's options sheet ("Options": General, Proxy and External pages),
// which edits the client settings every client shares and saves them when the user
// confirms. The combo boxes show indexes; the settings hold their own numbers:
//   "Replace writable files:"   Ask, Replace, Skip, Merge       "Replace Writable" = index + 1
//   "Check in unchanged files:" Ask, Check In, Undo Check Out   "Check In Unchanged Files"
//                                                                = index + 1
//   "End-of-Line terminator:"   Mac(\r), Unix(\n), Windows(\r\n)  end-of-line = index
// A stored value outside a list shows its first entry.

#include <string>

#include "client/engine/DialogAnswers.h"
#include "plugin/scc/ProviderCore.h"

namespace qst {

inline constexpr unsigned kOptionsGeneralHelpId = 1009;
inline constexpr unsigned kOptionsProxyHelpId = 1011;
inline constexpr unsigned kOptionsExternalHelpId = 1012;
inline constexpr char kTextDeleteTemporaryFilesQuestion[] =
    "Are you sure to delete all the temporary files?";

struct OptionsGeneralValues {
    int compression = 0;
    int deltaTransfer = 0;
    int readOnlyForNotCheckedOut = 0;
    int writableIndex = 0;
    int unchangedIndex = 0;
    int endOfLineIndex = 0;
    std::string tempFolder;
    // "Duration for file status caching", in minutes.
    std::string duration;
    bool operator==(const OptionsGeneralValues&) const = default;
};

struct OptionsValues {
    OptionsGeneralValues general;
    int proxyType = 0;
    ProxyTypeFields proxy;
    std::string compareTool;
    bool operator==(const OptionsValues&) const = default;
};

class COptionsSheetRules {
public:
    // Loads the settings and whether the Visual Studio add-in is connected.
    explicit COptionsSheetRules(CQSTSccProviderState& state);

    const OptionsValues& Initial() const { return m_initial; }
    // Under the Visual Studio add-in cached statuses never expire by age: no duration.
    bool DurationEnabled() const { return !m_addInActive; }
    // The help of the active page (0 General, 1 Proxy, 2 External).
    static unsigned HelpIdOfPage(int page);

    // "De&lete all temporary files": asks, then deletes what this provider keeps in its own
    // private temporary folder. The configured folder itself may be shared (/tmp, a home
    // folder), so nothing else in it is touched.
    void OnDeleteTemporaryFiles();
    // OK: the pages' values into the settings, saved; the status-cache time-out at once;
    // then the temporary folder checked again and handed to the engine, and a configured
    // folder that the check replaced by its fall-back no longer kept.
    void OnOk(const OptionsValues& values);

private:
    CQSTSccProviderState& m_state;
    OptionsValues m_initial;
    bool m_addInActive = false;
};

}  // namespace qst
