/*
 * Opens the help book on demand and keeps one viewer for later calls. The Show methods go through
 * Open, which gives them the loaded controller or tells the user and returns null; they then pick
 * the page to display.
 */
#include "client/foundation/ui/HelpViewer.h"

#include <wx/html/helpctrl.h>

#include <filesystem>
#include <system_error>

#include "client/foundation/HelpTopics.h"
#include "client/foundation/ui/HelpMessageBox.h"
#include "client/foundation/ui/WxText.h"

namespace qst {
namespace {

// What the contents, index and search pages stand for when the book is missing.
constexpr int kContentsTopic = 0;

}  // namespace

CHelpViewer::CHelpViewer(std::string helpFile) : m_helpFile(std::move(helpFile)) {}

// Defined here, where wxHtmlHelpController is a complete type; the unique_ptr in the header could
// not delete it otherwise.
CHelpViewer::~CHelpViewer() = default;

bool CHelpViewer::IsInstalled() const {
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined counts as not
    // installed.
    return std::filesystem::is_regular_file(m_helpFile, error);
}

wxHtmlHelpController* CHelpViewer::Open(wxWindow* owner, int topic) {
    // Checked on every call, so a book removed after loading gives the message too.
    if (!IsInstalled()) {
        CHelpMessageBox::Show(owner, HelpMissingMessage(m_helpFile, topic),
                              MessageBoxIcon::information, MessageBoxButtons::ok);
        return nullptr;
    }
    // Created once, so the first caller's owner stays the viewer's parent.
    if (!m_controller) {
        auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, owner);
        if (!controller->AddBook(wxFileName(WxText(m_helpFile)))) {
            CHelpMessageBox::Show(owner, HelpMissingMessage(m_helpFile, topic),
                                  MessageBoxIcon::information, MessageBoxButtons::ok);
            return nullptr;
        }
        // Stored only after the book loaded; after a failure the next call tries again.
        m_controller = std::move(controller);
    }
    return m_controller.get();
}

bool CHelpViewer::ShowTopic(wxWindow* owner, int topic) {
    wxHtmlHelpController* controller = Open(owner, topic);
    return controller != nullptr && controller->DisplaySection(topic);
}

bool CHelpViewer::ShowContents(wxWindow* owner) {
    wxHtmlHelpController* controller = Open(owner, kContentsTopic);
    return controller != nullptr && controller->DisplayContents();
}

bool CHelpViewer::ShowIndex(wxWindow* owner) {
    wxHtmlHelpController* controller = Open(owner, kContentsTopic);
    return controller != nullptr && controller->DisplayIndex();
}

bool CHelpViewer::ShowSearch(wxWindow* owner) {
    wxHtmlHelpController* controller = Open(owner, kContentsTopic);
    return controller != nullptr && controller->KeywordSearch(wxEmptyString);
}

}  // namespace qst
