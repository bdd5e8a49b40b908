// Every window file of the explorer linked whole with the rules libraries but without the
// explorer's engine or its controller: the link is the check. A window file that calls into
// either, or compiles an engine header, leaves this program unbuilt. The explorer the main
// window would work for comes from a maker that makes none.

#include <memory>

#include "explorer/shell/MainFrame.h"

namespace {

std::unique_ptr<qst::IExplorerForFrame> MakeNoExplorer(qst::IFrameForExplorer&,
                                                       qst::IQuestionDialogs*,
                                                       qst::IOperationSink*) {
    return nullptr;
}

}  // namespace

int main() {
    const qst::ExplorerMaker none = MakeNoExplorer;
    return none ? 0 : 1;
}
