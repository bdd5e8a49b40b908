#pragma once

// The replies of the main connection's requests, fed to the request routines of
// CServerRequest without a socket. One fuzz target per group of requests runs
// FuzzRequestReplies with its group.
//
// Input: the routine (an index into the group's routines), a flags byte (bit 0 the
// server's extension flag, bit 1 raw wire bytes instead of one body framed here), the
// number of items a routine that fills the caller's items in place is given (0-7), then
// the reply.
//
// Beyond not crashing, a run checks what the routines promise: a reply cut short or
// malformed throws CCancelableSocketBufferException (the request's 12008) and leaves the
// caller's in-place items as they were; a reply read whole gives one element per item.

#include <cstddef>
#include <cstdint>

namespace qst::fuzz {

enum class ReplyGroup {
    listing,          // project listings and status: 3, 59, 101, 70, 71, 21, 22, 25, 37, 52, 66
    history,          // file and project history: 34, 35
    fileInformation,  // 23, 24, 67 and its extended form 100, 68
    other,            // login, item management, plug-in requests and the transfer requests
};

int FuzzRequestReplies(ReplyGroup group, const std::uint8_t* data, std::size_t size);

}  // namespace qst::fuzz
