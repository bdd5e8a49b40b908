// Seamwright, the diff and merge program: the clients start it with a command line and read
// its exit code (see SeamwrightApp.h). Built with the windows (SeamwrightWindows), it shows
// them when a comparison needs the user; built without, it hands such a run over to
// SeamwrightWindows, or reports on standard error.

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StoreConfiguration.h"
#include "difftool/app/SeamwrightApp.h"
#include "difftool/engine/DiffHunk.h"
#ifdef QST_SEAMWRIGHT_WINDOWS
#include "difftool/app/WindowFrontEnd.h"
#endif

int main(int argc, char** argv) {
    using namespace qst;
    using namespace qst::difftool;
#ifdef QST_SEAMWRIGHT_WINDOWS
    CWindowFrontEnd frontEnd(argc > 0 ? argv[0] : kAppName);
#else
    CHandOverFrontEnd frontEnd(argc, argv);
#endif
    try {
        // The store is set up before anything opens a file through it: reader/writer locks,
        // and a memory budget of 0, so that every file is read from and written to disk.
        // Nothing has locked the store yet at start, so the kind is taken.
        static_cast<void>(StoreSetLockKind(StoreLockKind::readWrite));
        ConfigureMemoryStore(0, 0, false);
        CSeamwrightApp app(frontEnd);
        return app.Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CQSTException& e) {
        frontEnd.ShowMessage(e.GetMessage());
    } catch (const std::bad_alloc&) {
        frontEnd.ShowMessage(kTextOutOfMemoryShort);
    }
    return 1;
}
