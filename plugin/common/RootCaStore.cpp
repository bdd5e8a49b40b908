/*
 * Keeps trusted root certificates as files in one per-user folder, each named after the identifier
 * at the start of its contents. Import, lookup and listing share ReadCertificateId, whose name
 * check stands between what a file contains and a path in the store. Nothing is cached: the folder
 * is found again, and made if missing, on each call. Files are replaced through an atomic writer
 * that must go through Begin, the writes and Commit in that order, with Abort after a failure. An
 * identifier from NewCertificateId meets the demands of PrependCertificateId, and a file prefixed
 * that way can then be imported.
 */
#include "plugin/common/RootCaStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "client/foundation/FileErrors.h"
#include "client/foundation/QSTException.h"
#include "platform/AsciiCase.h"
#include "platform/DiskFile.h"
#include "platform/Folders.h"
#include "platform/SystemError.h"
#include "platform/TempFolder.h"

namespace qst {
namespace {

// Used only for folders made here; MakeFolders leaves the mode of an existing folder alone.
constexpr mode_t kPrivateFolderMode = 0700;
// Certificates are no secret, but only their owner may change what the user trusts.
constexpr mode_t kCertificateFileMode = 0600;
constexpr std::size_t kCopyPieceSize = 1024;
// IsRootCaImported looks for exactly this spelling, so changing it would hide copies already
// stored on a case-sensitive file system.
constexpr char kCertificateExtension[] = ".CRT";
constexpr char kCrLf[] = "\r\n";

std::string CaDatabaseFolderPath() {
    return platform::AppDataFolder() + "/Orvanta/Quillstone for VSS/CADatabase";
}

// The file layer's text for a system error on a path, as its exceptions carry it.
std::string FileErrorText(int systemError, const std::string& path) {
    // The call is made only for its message; catching the exception here lets the callers report
    // failure by returning false.
    try {
        ThrowWin32FileError(systemError, path);
    } catch (const CQSTException& e) {
        return e.GetMessage();
    }
    return FormatSystemErrorText(systemError, path);
}

// Makes the folder and its missing parents with the mode; 0 or an errno.
int MakeFolders(const std::string& folder, mode_t mode) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    // Only a missing path is worth creating; another error, such as denied access, goes back to
    // the caller.
    if (errno != ENOENT) {
        return errno;
    }
    // Parents come first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" and then
    // this call makes "/a/b/c". A slash at position 0 means the parent is the root, which needs no
    // call.
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (const int error = MakeFolders(folder.substr(0, slash), mode); error != 0) {
            return error;
        }
    }
    // EEXIST counts as success because another process may make the folder between the stat and
    // this call.
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

// Symbolic links are followed, so a link to a regular file passes; a path that cannot be examined
// gives false.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The outside-name rule: an identifier becomes a file name in the store's folder.
bool IsValidIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier == "." || identifier == "..") {
        return false;
    }
    // A separator would let the name leave the store's folder: "../x" would become folder +
    // "/../x.CRT".
    return std::none_of(identifier.begin(), identifier.end(), [](char c) {
        // Where char is signed, a byte from 0x80 up would be negative and fall below 0x20; the
        // cast lets UTF-8 names through.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// A folder of "/" becomes empty, which still gives a correct path once the caller adds its own
// "/".
std::string WithoutTrailingSlashes(std::string folder) {
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool HasCrtExtension(std::string_view name) {
    constexpr std::string_view kExtension = ".crt";
    // Something must stand before the extension: "a.CRT" passes, a file named just ".crt" does
    // not.
    if (name.size() <= kExtension.size()) {
        return false;
    }
    return platform::EqualsNoCaseAscii(name.substr(name.size() - kExtension.size()), kExtension);
}

// Names of the "*.crt" regular files of a folder, sorted so listings come in one order.
int ListCertificateNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return errno;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (HasCrtExtension(name) && IsRegularFile(folder + "/" + name)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return 0;
}

// Copies the rest of the source's bytes into the target; 0 or an errno, with readFailed
// telling which side it came from.
int CopyBytes(platform::CDiskFile& source, platform::CDiskFile& target, bool& readFailed) {
    // Copying begins at the source's current position, so the caller must not have read from it
    // before if the whole file is wanted.
    std::array<char, kCopyPieceSize> piece{};
    while (true) {
        std::size_t got = 0;
        if (const int error = source.Read(piece.data(), piece.size(), got); error != 0) {
            // Set only here and never cleared, so the caller must start it as false; a write error
            // leaves it that way.
            readFailed = true;
            return error;
        }
        // No error and no bytes means the end of the file.
        if (got == 0) {
            return 0;
        }
        if (const int error = target.Write(piece.data(), got); error != 0) {
            return error;
        }
    }
}

}  // namespace

bool GetCaDatabaseFolder(std::string& folder, std::string& error) {
    const std::string path = CaDatabaseFolderPath();
    if (MakeFolders(path, kPrivateFolderMode) != 0) {
        error = kTextCaFolderMissing;
        return false;
    }
    folder = path;
    return true;
}

// Reads the first 36 bytes, cuts them at a zero byte and checks what remains. The identifier is
// assigned only on success, so a failed call leaves the caller's value as it was.
bool CRootCAStore::ReadCertificateId(const std::string& certificatePath, std::string& identifier,
                                     std::string& error) {
    // Only a regular file: opening a pipe or a device could wait for ever.
    if (!IsRegularFile(certificatePath)) {
        error = "Failed to open file " + certificatePath + ".";
        return false;
    }
    platform::CDiskFile file;
    if (const int openError = file.OpenRegularForReading(certificatePath); openError != 0) {
        error = FileErrorText(openError, certificatePath);
        return false;
    }
    std::array<char, kCertificateIdLength> buffer{};
    std::size_t got = 0;
    if (const int readError = file.Read(buffer.data(), buffer.size(), got); readError != 0) {
        error = FileErrorText(readError, certificatePath);
        return false;
    }
    if (got < buffer.size()) {
        error = kTextUnknownCertificateFile;
        return false;
    }
    const std::string_view bytes(buffer.data(), buffer.size());
    // Without a zero byte, find gives npos and all 36 bytes are taken; "abc" followed by a zero
    // gives "abc", and a zero in front gives an empty name, which the check refuses.
    const std::string_view found = bytes.substr(0, bytes.find('\0'));
    // A bare PEM file is refused here: its "-----BEGIN CERTIFICATE-----" line is 27 characters
    // long, so a line break falls within the first 36 bytes.
    if (!IsValidIdentifier(found)) {
        error =
            "The certificate file " + certificatePath + " does not begin with a valid identifier.";
        return false;
    }
    identifier = found;
    return true;
}

std::string MakeCaCertificatePath(const std::string& certificatePath, const std::string& folder) {
    std::string identifier;
    std::string ignored;
    if (!CRootCAStore::ReadCertificateId(certificatePath, identifier, ignored)) {
        return {};
    }
    // Folder "/x//" and identifier "ab" give "/x/ab.CRT".
    return WithoutTrailingSlashes(folder) + "/" + identifier + kCertificateExtension;
}

bool LoadRootCaFiles(CRootCaFileArray& list, std::string& error) {
    std::string folder;
    if (!GetCaDatabaseFolder(folder, error)) {
        return false;
    }
    std::vector<std::string> names;
    if (const int listError = ListCertificateNames(folder, names); listError != 0) {
        error = FileErrorText(listError, folder);
        return false;
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        std::string identifier;
        // The identifier comes from the contents, not from the file name, so the two can differ. A
        // skipped file leaves text in error although the result is true; callers must go by the
        // return value.
        if (CRootCAStore::ReadCertificateId(path, identifier, error)) {
            list.push_back({path, identifier});
        }
    }
    return true;
}

bool ImportRootCaFile(const std::string& certificatePath, std::string& error) {
    std::string folder;
    if (!GetCaDatabaseFolder(folder, error)) {
        return false;
    }
    // Tested ahead of ReadCertificateId so that a missing source gets its own text instead of the
    // general import failure.
    if (!IsRegularFile(certificatePath)) {
        error = kTextRootCaMissing;
        return false;
    }
    std::string identifier;
    std::string reason;
    if (!CRootCAStore::ReadCertificateId(certificatePath, identifier, reason)) {
        error = std::string(kTextRootCaImportFailed) + " " + reason;
        return false;
    }
    // Must stay the same form as MakeCaCertificatePath builds, or IsRootCaImported would not find
    // the copy.
    const std::string destination = folder + "/" + identifier + kCertificateExtension;

    // The copy is written beside the destination and renamed over it, so a copy already in
    // the store (read-only or not) is replaced whole or not at all.
    platform::CDiskFile source;
    // A fresh handle starts at byte 0, so the identifier is copied along with the rest.
    if (const int openError = source.OpenRegularForReading(certificatePath); openError != 0) {
        error =
            std::string(kTextRootCaImportFailed) + " " + FileErrorText(openError, certificatePath);
        return false;
    }
    platform::CAtomicFileWriter writer;
    bool readFailed = false;
    // copyError holds the first failure and each later step runs only while it is 0, so a partial
    // copy never reaches Commit.
    int copyError = writer.Begin(destination, kCertificateFileMode);
    if (copyError == 0) {
        copyError = CopyBytes(source, writer.File(), readFailed);
    }
    if (copyError == 0) {
        copyError = writer.Commit();
    }
    if (copyError != 0) {
        // This also follows a failed Begin or Commit, so Abort has to accept a writer in either
        // state.
        writer.Abort();
        error = std::string(kTextRootCaImportFailed) + " " +
                FileErrorText(copyError, readFailed ? certificatePath : destination);
        return false;
    }
    // A replaced copy would keep its old permission bits; a store file is always the same.
    chmod(destination.c_str(), kCertificateFileMode);
    return true;
}

// Goes by name alone; the contents of the stored file are not compared.
bool IsRootCaImported(const std::string& certificatePath) {
    std::string folder;
    std::string ignored;
    if (!GetCaDatabaseFolder(folder, ignored)) {
        return false;
    }
    const std::string destination = MakeCaCertificatePath(certificatePath, folder);
    return !destination.empty() && IsRegularFile(destination);
}

bool NewCertificateId(std::string& identifier, std::string& error) {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked: after 10 of 16, the next turn asks for the
    // remaining 6 behind them.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error =
                "Failed to create a certificate identifier: " + platform::SystemErrorText(errno);
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    // RFC 4122: version 4 (random) and the standard variant.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The other bits stay random: 0xFF becomes 0x4F in byte 6 and 0xBF here, so the third group
    // starts with 4 and the fourth with 8, 9, a or b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 digits and 4 hyphens fill 36 characters; the extra one takes snprintf's closing zero,
    // which the identifier leaves out.
    std::array<char, kCertificateIdLength + 1> text{};
    std::snprintf(text.data(), text.size(),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    identifier.assign(text.data(), kCertificateIdLength);
    return true;
}

bool CreateTempCertificateFile(std::string& path, std::string& error) {
    const std::string folder = platform::ProcessTempFolder();
    if (folder.empty()) {
        error = kTextTempCertificateFailed;
        return false;
    }
    std::string pattern = folder + "/~OrvanCA" + std::to_string(getpid()) +
                          std::to_string(static_cast<long>(syscall(SYS_gettid))) + "~XXXXXX";
    // mkostemp writes the chosen name over the six X's, which must come last, so it needs a
    // writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = kTextTempCertificateFailed;
        return false;
    }
    // The empty file remains and keeps the name taken.
    close(fd);
    path = buffer.data();
    return true;
}

bool CRootCAStore::PrependCertificateId(const std::string& path, const std::string& identifier,
                                        std::string& error) {
    // The full length is required here, though the reader accepts less: after a shorter
    // identifier, it would take the CR LF as part of the name.
    if (identifier.size() != kCertificateIdLength || !IsValidIdentifier(identifier)) {
        error = "Invalid certificate identifier: " + identifier;
        return false;
    }
    platform::CDiskFile source;
    if (const int openError = source.OpenRegularForReading(path); openError != 0) {
        error = FileErrorText(openError, path);
        return false;
    }
    platform::CAtomicFileWriter writer;
    // Source and target are the same path; the old contents stay readable because the new file
    // replaces them only at Commit.
    int writeError = writer.Begin(path, kCertificateFileMode);
    if (writeError == 0) {
        writeError = writer.File().Write(identifier.data(), identifier.size());
    }
    if (writeError == 0) {
        // The size without the closing zero, so the file grows by 36 + 2 = 38 bytes.
        writeError = writer.File().Write(kCrLf, sizeof(kCrLf) - 1);
    }
    if (writeError == 0) {
        // Not looked at afterwards, since both sides report the same path.
        bool readFailed = false;
        writeError = CopyBytes(source, writer.File(), readFailed);
    }
    if (writeError == 0) {
        writeError = writer.Commit();
    }
    if (writeError != 0) {
        writer.Abort();
        error = FileErrorText(writeError, path);
        return false;
    }
    return true;
}

}  // namespace qst
