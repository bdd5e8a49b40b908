#pragma once

// The small layer through which help opens: the help book beside the program (see
// HelpTopics.h) shown by the toolkit's HTML help viewer at a topic, its contents, index
// or search; without the book, a message box naming the topic asked for and where the
// book was looked for.

#include <memory>
#include <string>

class wxHtmlHelpController;
class wxWindow;

namespace qst {

class CHelpViewer {
public:
    // helpFile is the book's path (HelpFilePath of the program's folder).
    explicit CHelpViewer(std::string helpFile);
    ~CHelpViewer();
    CHelpViewer(const CHelpViewer&) = delete;
    CHelpViewer& operator=(const CHelpViewer&) = delete;

    const std::string& HelpFile() const { return m_helpFile; }
    bool IsInstalled() const;

    // Each returns whether the book showed; otherwise the user was told why not.
    bool ShowTopic(wxWindow* owner, int topic);
    bool ShowContents(wxWindow* owner);
    bool ShowIndex(wxWindow* owner);
    bool ShowSearch(wxWindow* owner);

private:
    // The viewer with the book loaded; null (and the message shown) when it cannot be.
    wxHtmlHelpController* Open(wxWindow* owner, int topic);

    std::string m_helpFile;
    std::unique_ptr<wxHtmlHelpController> m_controller;
};

}  // namespace qst
