#pragma once

// Sample comparisons of the window tests and the gallery: source-like files in a private
// folder that, compared, give every line kind (common, added, deleted, changed, placeholder,
// one-sided and two-sided merges, a conflict), tabs, a wide character and a long line, and
// text far enough down to scroll and search.

#include <memory>
#include <string>
#include <vector>

#include "difftool/app/SeamwrightApp.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace qst::test {

enum class SampleKind { diff, twoWayMerge, threeWayMerge };

class CSampleFrontEnd final : public difftool::ISeamwrightFrontEnd {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool CreateMainWindow(difftool::CSeamwrightApp&) override { return true; }
    int RunMessageLoop() override { return 0; }
    std::vector<std::string> messages;
};

class CSampleComparison {
public:
    // With a sample name, the files lie in that sample folder (CSampleFolder), at the same
    // paths every run, for a picture that shows them.
    explicit CSampleComparison(SampleKind kind, const std::string& sampleName = {});
    TempDir folder;
    std::unique_ptr<CSampleFolder> sampleFolder;
    CSampleFrontEnd frontEnd;
    difftool::CSeamwrightApp app{frontEnd};
    bool ok = false;
};

// Every line of a buffer with its line end.
std::vector<std::u16string> AllLines(const difftool::CDynamicTextBuffer& buffer);

}  // namespace qst::test
