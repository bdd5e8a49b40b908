// Seamwright's two-way comparison (-Diff) as a whole process, for scripts/bench-peers to
// time beside `diff -d`: the application object loads both files and compares them, with a
// front end that opens no window. Prints the changed lines of both sides, as diff counts
// its '<' and '>' lines; exit code 0 when the comparison ran.
//
//   qst_compare_probe FIRST SECOND

#include <cstdio>
#include <string>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "difftool/app/SeamwrightApp.h"

namespace qst {
namespace {

using difftool::CSeamwrightApp;

// The windows' side of a comparison that shows nothing.
class CSilentFrontEnd : public difftool::ISeamwrightFrontEnd {
public:
    void ShowMessage(const std::string& text) override { m_messages += text + "\n"; }
    bool CreateMainWindow(CSeamwrightApp& /*app*/) override { return false; }
    int RunMessageLoop() override { return 0; }

    const std::string& Messages() const { return m_messages; }

private:
    std::string m_messages;
};

int Compare(const std::string& first, const std::string& second) {
    // As Seamwright sets its store up: every file read from disk. The first call takes the
    // kind; later ones find it taken.
    static_cast<void>(StoreSetLockKind(StoreLockKind::readWrite));
    StoreSetMemoryBudget(0);
    CSilentFrontEnd frontEnd;
    CSeamwrightApp app(frontEnd);
    if (!app.InitInstance({"-Diff", first, second}) && !app.ErrorText().empty()) {
        std::fprintf(stderr, "%s", frontEnd.Messages().c_str());
        return 1;
    }
    long changed = 0;
    for (const difftool::DiffBlock& block : app.Blocks()) {
        changed += block.leftCount + block.rightCount;
    }
    std::printf("%ld\n", changed);
    return 0;
}

}  // namespace
}  // namespace qst

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qst_compare_probe FIRST SECOND\n");
        return 2;
    }
    try {
        return qst::Compare(argv[1], argv[2]);
    } catch (const qst::CQSTException& e) {
        std::fprintf(stderr, "%s\n", e.GetMessage().c_str());
    }
    return 1;
}
