/*
 * Cuts fuzz input into values and gives the process a scratch folder with a fixed locale and time
 * zone. The Take methods advance one shared position and stop at the end of the data, where
 * numbers read as zero and strings as empty. PrivateFolder builds the folder on its first call and
 * points the home, configuration and temp variables into it, so it must run before code that reads
 * them. An exit handler removes the tree.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

namespace qst::fuzz {

std::uint8_t CFuzzInput::TakeByte() {
    return m_position < m_size ? m_data[m_position++] : 0;
}

std::uint16_t CFuzzInput::TakeUint16() {
    // Taken in its own statement because the operands of | have no fixed order; bytes 0x12 0x34
    // give 0x1234.
    const std::uint16_t high = TakeByte();
    return static_cast<std::uint16_t>(high << 8 | TakeByte());
}

std::uint32_t CFuzzInput::TakeUint32() {
    const std::uint32_t high = TakeUint16();
    return high << 16 | TakeUint16();
}

std::size_t CFuzzInput::TakeIndex(std::size_t count) {
    // The zero test avoids a modulo by zero; a byte of 7 with a count of 3 gives 1.
    return count == 0 ? 0 : TakeByte() % count;
}

std::string CFuzzInput::TakeShortString(std::size_t maxLength) {
    // The length byte is consumed before Left is asked. A byte of 200 with maxLength 64 and 10
    // bytes left gives 10 characters.
    const std::size_t wanted = std::min<std::size_t>(TakeByte(), maxLength);
    const std::size_t length = std::min(wanted, Left());
    std::string text(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length;
    return text;
}

std::string CFuzzInput::TakeRest() {
    std::string text(PeekRest());
    m_position = m_size;
    return text;
}

std::string_view CFuzzInput::PeekRest() const {
    return {reinterpret_cast<const char*>(m_data + m_position), m_size - m_position};
}

namespace {

std::string MakePrivateFolder() {
    // Fixed settings keep time and text handling the same on every machine, so an input replays
    // alike.
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");

    // Read before the loop below points TMPDIR into the new folder.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qst-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated array.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    const std::string root = buffer.data();
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"QST_MACHINE_CONFIG", "/etc-xdg"},
        {"TMPDIR", "/tmp"},
    };
    for (const auto& [name, suffix] : folders) {
        const std::string path = root + suffix;
        std::filesystem::create_directories(path);
        // Sets exactly 0700 whatever the umask left, since a runtime directory must be open to its
        // owner alone.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(name, path.c_str(), 1);
    }
    return root;
}

void RemovePrivateFolder() {
    RemovePath(PrivateFolder());
}

}  // namespace

const std::string& PrivateFolder() {
    // Never destroyed: the exit handler that removes the folder still needs its name.
    static const std::string* folder = [] {
        auto* made = new std::string(MakePrivateFolder());
        // Registered inside the one-time initialiser, so it runs once; by then PrivateFolder just
        // returns the stored name.
        std::atexit(RemovePrivateFolder);
        return made;
    }();
    return *folder;
}

std::string PrivatePath(const std::string& name) {
    return PrivateFolder() + "/" + name;
}

std::string ReadDiskFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    Require(file != nullptr);
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.append(buffer, count);
    }
    std::fclose(file);
    return bytes;
}

void WriteDiskFile(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Starts as the result of open, so empty content skips the loop and still counts as written.
    bool written = fd >= 0;
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        written = count > 0;
        done += written ? static_cast<std::size_t>(count) : 0;
    }
    if (fd >= 0) {
        close(fd);
    }
    if (!written) {
        std::perror(path.c_str());
        std::abort();
    }
}

void RemovePath(const std::string& path) {
    std::error_code ignored;
    // A target may leave read-only files behind; make them removable first.
    if (std::filesystem::is_directory(path, ignored)) {
        // A directory is entered only on the increment after its permissions were widened, so an
        // unreadable one can still be walked. An error in increment turns the iterator into the
        // end iterator and stops the loop.
        for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path, ignored);
}

}  // namespace qst::fuzz
