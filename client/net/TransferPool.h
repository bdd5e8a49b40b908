#pragma once

// What the client session needs of its pool of transfer connections: the connections
// that carry file bodies beside the main one. The session closes them whenever it drops
// its own connection (idle time-out, a broken connection, a new connect), so that the
// next transfer opens fresh ones that log in with the session's current identity.

namespace qst {

class ITransferPool {
public:
    virtual ~ITransferPool() = default;
    // Closes every open transfer connection; the pool stays usable.
    virtual void CloseAll() = 0;
};

}  // namespace qst
