// The replies of the remaining requests (login, item management, plug-in and transfer requests);
// see RequestReplies.h.

#include "tests/fuzz/RequestReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qst::fuzz::FuzzRequestReplies(qst::fuzz::ReplyGroup::other, data, size);
}
