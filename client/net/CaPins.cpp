#include "client/net/CaPins.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/DiskFile.h"
#include "platform/Folders.h"
#include "platform/SystemError.h"

namespace qst {
namespace {

std::string PinFolder() {
    return platform::AppDataFolder() + "/Orvanta/Quillstone for VSS";
}

// Serialises read-modify-write of the pin file between processes.
class CPinFileLock {
public:
    explicit CPinFileLock(const std::string& path)
        : m_fd(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd >= 0) {
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~CPinFileLock() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CPinFileLock(const CPinFileLock&) = delete;
    CPinFileLock& operator=(const CPinFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace

std::string CaPinFilePath() {
    return PinFolder() + "/ssl-ca-pins";
}

namespace {

// The pins as the file holds them; empty when there is no file yet. Something other than a
// file in its place is refused (a pipe would hold the connection for ever), and so is a
// file that cannot be read, false with the reason: without the pins no certificate can be
// trusted, nor can one be recorded over them.
bool ReadPins(const std::string& path, std::string& contents, std::string& error) {
    contents.clear();
    platform::CDiskFile in;
    const int result = in.OpenRegularForReading(path);
    if (result == ENOENT) {
        return true;
    }
    if (result == EISDIR || result == ENXIO) {
        error = "The CA pin file " + path + " is not a file: " + platform::SystemErrorText(result);
        return false;
    }
    std::int64_t length = 0;
    int failure = result != 0 ? result : in.GetLength(length);
    if (failure == 0) {
        contents.resize(static_cast<std::size_t>(length));
        std::size_t got = 0;
        failure = in.Read(contents.data(), contents.size(), got);
        contents.resize(got);
    }
    if (failure != 0) {
        contents.clear();
        error = "Cannot read the CA pin file " + path + ": " + platform::SystemErrorText(failure);
        return false;
    }
    return true;
}

// The pin's state for the key in the file's text.
PinCheck FindPin(const std::string& contents, const std::string& key,
                 const std::string& fingerprint) {
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.rfind(' ');
        if (blank != std::string::npos && line.compare(0, blank, key) == 0 && blank == key.size()) {
            return line.substr(blank + 1) == fingerprint ? PinCheck::matches : PinCheck::changed;
        }
    }
    return PinCheck::firstUse;
}

std::string PinKey(const std::string& host, std::uint16_t port) {
    return host + ":" + std::to_string(port);
}

}  // namespace

PinCheck CheckCaPin(const std::string& host, std::uint16_t port, const std::string& fingerprint,
                    std::string& error) {
    std::string contents;
    if (!ReadPins(CaPinFilePath(), contents, error)) {
        return PinCheck::error;
    }
    return FindPin(contents, PinKey(host, port), fingerprint);
}

PinCheck RecordCaPin(const std::string& host, std::uint16_t port, const std::string& fingerprint,
                     std::string& error) {
    const std::string folder = PinFolder();
    // A folder that cannot be made fails the lock below, which names the reason.
    static_cast<void>(platform::MakeFolderPath(folder, 0700));
    chmod(folder.c_str(), 0700);
    const std::string path = CaPinFilePath();
    const CPinFileLock lock(path);
    if (!lock.Held()) {
        error = "Cannot lock " + path + ": " + platform::SystemErrorText(errno);
        return PinCheck::error;
    }

    const std::string key = PinKey(host, port);
    std::string contents;
    if (!ReadPins(path, contents, error)) {
        return PinCheck::error;
    }
    if (const PinCheck found = FindPin(contents, key, fingerprint); found != PinCheck::firstUse) {
        return found;
    }

    platform::CAtomicFileWriter writer;
    const std::string added = contents + key + " " + fingerprint + "\n";
    int status = writer.Begin(path, 0600);
    if (status == 0) {
        status = writer.File().Write(added.data(), added.size());
    }
    if (status == 0) {
        status = writer.Commit();
    }
    if (status != 0) {
        error = "Cannot write " + path + ": " + platform::SystemErrorText(status);
        return PinCheck::error;
    }
    return PinCheck::firstUse;
}

}  // namespace qst
