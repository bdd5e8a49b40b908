#pragma once

// Two ways a test makes writes fail as a full disk would: a file-size limit on the test's
// process, which the programs it starts meanwhile inherit, and a small tmpfs mounted over a
// folder and filled up. The limit works everywhere; a mount needs a machine that lets the
// test mount (root with the capability, as on a CI runner that is not a container).

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <string>

namespace qst::test {

// While the object lives, no write of this process (or of a program started meanwhile)
// passes `bytes` into a file: it fails with EFBIG, SIGXFSZ being ignored.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(std::uint64_t bytes);
    ~CFileSizeLimit();
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    struct sigaction m_previousAction {};
};

// A tmpfs of `bytes` over the folder, taken off again when the object goes.
class CSmallFileSystem {
public:
    CSmallFileSystem(const std::string& folder, std::uint64_t bytes);
    ~CSmallFileSystem();
    CSmallFileSystem(const CSmallFileSystem&) = delete;
    CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    // Why it could not be mounted.
    const std::string& Reason() const { return m_reason; }
    // Fills the file system with a file of its own until `free` bytes are left.
    void FillLeaving(std::uint64_t free);
    // Removes the filling.
    void Empty();

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_reason;
};

}  // namespace qst::test
