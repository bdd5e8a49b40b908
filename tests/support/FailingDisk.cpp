/*
 * Makes writes fail on demand, in two ways: a size limit on files for the whole process, or a
 * small tmpfs mounted over a folder and filled up to a chosen remainder. The destructors put the
 * previous state back.
 */
#include "tests/support/FailingDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qst::test {
namespace {

constexpr char kFilling[] = ".filling";

}  // namespace

CFileSizeLimit::CFileSizeLimit(std::uint64_t bytes) {
    struct sigaction ignore {};
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with
    // EFBIG.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_previousAction);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limit = m_previous;
    // Only the soft limit changes, so the destructor may raise it again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
    }
}

CFileSizeLimit::~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_previous);
    sigaction(SIGXFSZ, &m_previousAction, nullptr);
}

CSmallFileSystem::CSmallFileSystem(const std::string& folder, std::uint64_t bytes)
    : m_folder(folder) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        // Mounting needs privileges, so a refusal is recorded and not thrown.
        m_reason = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

CSmallFileSystem::~CSmallFileSystem() {
    if (m_mounted) {
        // Detaching works even while files on it are open.
        umount2(m_folder.c_str(), MNT_DETACH);
    }
}

void CSmallFileSystem::FillLeaving(std::uint64_t free) {
    const std::string path = m_folder + "/" + kFilling;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot fill " + m_folder);
    }
    const std::vector<char> block(4096, 'f');
    for (;;) {
        struct statvfs info {};
        fstatvfs(fd, &info);
        const std::uint64_t left = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        if (left <= free) {
            break;
        }
        // The last piece is cut to fit: with 5000 left and 4000 to leave, it is 1000 bytes. The
        // file system hands out whole blocks, so less may remain.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left - free));
        if (write(fd, block.data(), piece) <= 0) {
            break;
        }
    }
    close(fd);
}

void CSmallFileSystem::Empty() {
    unlink((m_folder + "/" + kFilling).c_str());
}

}  // namespace qst::test
