#include "client/foundation/FileErrors.h"

#include <sys/stat.h>

#include <cerrno>
#include <iterator>

#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "platform/SystemError.h"

namespace qst {
namespace {

// Texts of the codes 101-115, in code order.
constexpr const char* kFileErrorTexts[] = {
    "The system cannot find the file specified",
    "The system cannot find the path specified",
    "The system cannot open the file",
    "Access is denied",
    "The handle is invalid",
    "The directory cannot be removed",
    "Space to store the file waiting to be printed is not available on the server",
    "The drive cannot locate a specific area or track on the disk",
    "The system cannot find the device specified",
    "The process cannot access the file because it is being used by another process",
    // One text over two lines: the parentheses say the joined literals are meant.
    ("The process cannot access the file because another process has locked a portion of the "
     "file"),
    "There is not enough space on the disk",
    "Reached the end of the file",
    "A required privilege is not held by the client",
    "The file exists",
};
static_assert(std::size(kFileErrorTexts) == kLastFileStatus - kFirstFileStatus + 1);

std::string WithPath(std::string text, OptionalPath path) {
    if (path) {
        text += " File: ";
        text += *path;
    }
    return text;
}

}  // namespace

int MapWin32ErrorToFileError(int systemError) {
    // Each errno value takes the code of the system error it corresponds to; the comments
    // name that error where the match is not obvious.
    switch (systemError) {
        case 0:
            return kStatusSuccess;
        case ENOENT:
        case EBADF:  // the invalid-handle error, which reads as a missing file
            return kStatusFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:  // file name exceeds range
        case EXDEV:         // not the same device
            return kStatusPathNotFound;
        case EMFILE:  // too many open files
        case ENFILE:
        case ENOLCK:  // sharing buffer exceeded
            return kStatusCannotOpenFile;
        case EACCES:
        case EPERM:
        case EEXIST:  // both "exists" errors read as access denied, not as 115
        case EROFS:   // write protected
        case EISDIR:  // opening a folder as a file is refused as access denied
        case EBUSY:
            return kStatusAccessDenied;
        case ENOTEMPTY:
            return kStatusCannotRemoveFolder;
        case ESPIPE:  // seek on a device
            return kStatusSeekError;
        case ENODEV:     // bad unit
        case ENXIO:      // bad unit
        case ENOMEDIUM:  // device not ready
        case EINTR:      // operation aborted
        case ECANCELED:  // operation aborted
            return kStatusDeviceNotFound;
        case ETXTBSY:  // sharing violation
            return kStatusSharingViolation;
        case EWOULDBLOCK:  // lock violation: the region is locked by someone else
        case EDEADLK:
            return kStatusLockViolation;
        case ENOSPC:
        case EDQUOT:  // handle disk full
            return kStatusDiskFull;
        default:
            return kStatusGeneralError;
    }
}

const char* GetInternalErrorText(int code) {
    if (code >= kFirstFileStatus && code <= kLastFileStatus) {
        return kFileErrorTexts[code - kFirstFileStatus];
    }
    return code == kStatusOutOfMemory ? kTextOutOfMemory : kTextGeneralError;
}

std::string FormatSystemErrorText(int systemError, OptionalPath path) {
    std::string text = platform::SystemErrorText(systemError);
    if (text.empty()) {
        return kTextGeneralError;
    }
    return WithPath(std::move(text), path);
}

void ThrowFileError(int code, OptionalPath path) {
    if (code == kStatusSuccess) {
        return;
    }
    throw CQSTException(WithPath(GetInternalErrorText(code), path), code);
}

void ThrowSystemErrorText(int systemError, OptionalPath path) {
    throw CQSTException(FormatSystemErrorText(systemError, path), kStatusGeneralError);
}

void ThrowWin32FileError(int systemError, OptionalPath path) {
    const int code = MapWin32ErrorToFileError(systemError);
    if (code == kStatusGeneralError) {
        ThrowSystemErrorText(systemError, path);
    }
    ThrowFileError(code, path);
}

void ClearReadOnlyIfExists(const std::string& path, bool& existed) {
    struct stat info {};
    existed = stat(path.c_str(), &info) == 0;
    if (!existed || (info.st_mode & S_IWUSR) != 0) {
        return;
    }
    if (chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
        ThrowFileError(kStatusAccessDenied, path);
    }
}

void ClearReadOnlyAttribute(const std::string& path) {
    bool existed = false;
    ClearReadOnlyIfExists(path, existed);
}

}  // namespace qst
