/*
 * Moves the client settings into plain values for the options sheet and back. The constructor
 * reads the settings once into the initial values, turning stored numbers into list indexes; OnOk
 * turns the confirmed values back, saves them and then brings the running provider in line. Values
 * outside their range are replaced on both ways, so neither the pages nor the settings receive an
 * index that has no entry.
 */
#include "plugin/scc/OptionsSheet.h"

#include <algorithm>
#include <cctype>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/ProjectPaths.h"
#include "platform/AsciiCase.h"
#include "plugin/common/PluginChecks.h"
#include "plugin/common/SccStatusCache.h"
#include "plugin/scc/ProviderConnection.h"
#include "plugin/scc/SccUserInterface.h"

namespace qst {
namespace {

int IndexOrFirst(int index, int count) {
    return index >= 0 && index < count ? index : 0;
}

std::string TrimmedSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads the leading digits only: "15 min" gives 15, and an empty text or "abc" gives 0.
std::uint32_t NumberOf(const std::string& text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Capping at each digit, not at the end, keeps the product within 64 bits however long the
        // text is.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                        0xFFFFFFFFULL);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

COptionsSheetRules::COptionsSheetRules(CQSTSccProviderState& state)
    : m_state(state), m_addInActive(IdeCommandState().IsAddInActive() != 0) {
    const CClientSettings settings = CClientSettings::Loaded();
    OptionsGeneralValues& general = m_initial.general;
    general.compression = settings.GetCompression();
    general.deltaTransfer = settings.GetDeltaTransfer();
    general.readOnlyForNotCheckedOut = settings.GetReadOnlyFlagForNotCheckout();
    // A stored 3 becomes index 2; a stored 0 gives -1 and so falls back to index 0.
    general.writableIndex = IndexOrFirst(settings.GetWritableFileAnswer() - 1, 4);
    general.unchangedIndex = IndexOrFirst(settings.GetCheckInUnchangedFiles() - 1, 3);
    general.endOfLineIndex = IndexOrFirst(settings.GetEndOfLine(), 3);
    general.tempFolder = settings.GetTempDirectory();
    general.duration = std::to_string(settings.GetIdeFileStatusExpiredTime());
    const int type = settings.GetProxyType();
    m_initial.proxyType = type >= 0 && type <= 3 ? type : 0;
    // With type 0 the proxy fields stay blank, even if the settings still hold a server.
    if (m_initial.proxyType != 0) {
        m_initial.proxy = {settings.GetProxyServer(), std::to_string(settings.GetProxyPort()),
                           settings.GetProxyUser(), settings.GetProxyPassword()};
    }
    m_initial.compareTool = settings.GetCompareTool();
}

unsigned COptionsSheetRules::HelpIdOfPage(int page) {
    switch (page) {
        case 1:
            return kOptionsProxyHelpId;
        case 2:
            return kOptionsExternalHelpId;
        default:
            return kOptionsGeneralHelpId;
    }
}

void COptionsSheetRules::OnDeleteTemporaryFiles() {
    if (SccUi().ShowMessageBox(kTextDeleteTemporaryFilesQuestion, MessageBoxIcon::question,
                               MessageBoxButtons::yesNo) != MessageBoxResult::yes) {
        return;
    }
    const std::string& own = m_state.m_engine.GetTempFolder();
    if (!own.empty()) {
        // Best effort, as in the explorer: a temporary file that cannot be deleted stays
        // and harms nothing.
        static_cast<void>(DeleteFolderTree(own));
    }
}

void COptionsSheetRules::OnOk(const OptionsValues& values) {
    // Loaded afresh and not built from the sheet, so that settings the pages do not show are saved
    // with their loaded values.
    CClientSettings settings = CClientSettings::Loaded();
    const OptionsGeneralValues& general = values.general;
    settings.SetCompression(general.compression);
    settings.SetDeltaTransfer(general.deltaTransfer);
    settings.SetReadOnlyFlagForNotCheckout(general.readOnlyForNotCheckedOut);
    settings.SetTempDirectory(TrimmedSpaces(general.tempFolder));
    settings.SetWritableFileAnswer(IndexOrFirst(general.writableIndex, 4) + 1);
    settings.SetCheckInUnchangedFiles(IndexOrFirst(general.unchangedIndex, 3) + 1);
    settings.SetEndOfLine(IndexOrFirst(general.endOfLineIndex, 3));
    const std::uint32_t minutes = NumberOf(general.duration);
    settings.SetIdeFileStatusExpiredTime(minutes);
    // Takes effect for this run whether or not the save below succeeds.
    SetStatusCacheTimeout(minutes);
    const int type = values.proxyType >= 0 && values.proxyType <= 3 ? values.proxyType : 0;
    // Type 0 also clears the stored host, user and password.
    const ProxyTypeFields proxy = type == 0 ? ProxyTypeFields{} : values.proxy;
    settings.SetProxyServer(proxy.host);
    settings.SetProxyPassword(proxy.password);
    settings.SetProxyPort(static_cast<std::uint32_t>(PortNumberOf(proxy.port)));
    settings.SetProxyUser(proxy.user);
    settings.SetProxyType(type);
    settings.SetCompareTool(values.compareTool);
    std::string message;
    // A failed save does not end the method; the temporary folder is still checked and handed on.
    if (settings.SaveToRegistry(message) == 0) {
        // The options were not kept: the user must learn it and why.
        SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
    }

    std::string folder;
    // On a failed check the engine and the provider state keep the folder they had.
    if (!ValidateTempFolderAnyLength(folder, &SccUi())) {
        return;
    }
    m_state.m_engine.SetTempFolderGuarded(folder);
    m_state.m_tempFolder = folder;
    CClientSettings saved = CClientSettings::Loaded();
    // The settings are read again because the comparison is with the folder really stored. If the
    // check settled on another one, the stored folder is emptied, so the fall-back itself is not
    // saved as the user's choice.
    if (!platform::EqualsNoCaseAscii(saved.GetTempDirectory(), folder)) {
        saved.SetTempDirectory(std::string());
        if (saved.SaveToRegistry(message) == 0) {
            SccUi().ShowMessageBox(message, MessageBoxIcon::error, MessageBoxButtons::ok);
        }
    }
}

}  // namespace qst
