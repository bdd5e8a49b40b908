// The replies of the file-information requests; see RequestReplies.h.

#include "tests/fuzz/RequestReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qst::fuzz::FuzzRequestReplies(qst::fuzz::ReplyGroup::fileInformation, data, size);
}
