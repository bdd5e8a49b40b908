// The session's local-file helpers and the shared services beside them. Every file query or
// change goes through the in-memory file store, so that a file whose image is held in
// memory (perhaps with changes not yet written back) answers like a file on disk. None of
// them lets a failure escape: each one that fails gives its fixed result, because the
// callers (drivers, engines) treat these as best-effort steps around the real work.

#include "client/net/SessionFileHelpers.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "client/foundation/MemoryStore.h"
#include "client/net/ClientSession.h"
#include "platform/DiskFile.h"
#include "platform/DisplayText.h"

namespace qst {
namespace {

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A text fit for a one-line message: control characters show as "?".
std::string Printable(std::string_view text) {
    return platform::DisplayTextWithoutControls(text);
}

}  // namespace

platform::COleDateTime MakeLocalDate(platform::FileTime fileTime) {
    const platform::COleDateTime date = platform::FileTimeToOleDateTime(fileTime);
    return date.IsValid() ? date : platform::COleDateTime::GetCurrentTime();
}

bool CheckLocalTargetPath(const std::string& path, std::string& message) {
    const auto refuse = [&](const char* why) {
        message = "The file cannot be written to \"" + Printable(path) + "\": " + why + ".";
        return false;
    };
    for (const char c : path) {
        if (IsControl(c)) {
            return refuse("the path holds a control character");
        }
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos) {
        return refuse("it does not end in a file name");
    }
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string_view step = std::string_view(path).substr(start, end - start);
        if (step == "." || step == "..") {
            return refuse("a step of the path is \".\" or \"..\"");
        }
        start = end + 1;
    }
    return true;
}

// ---- The session's local-file helpers -------------------------------------------------

std::uint64_t CQSTClientSession::GetLocalFileSize(const std::string& path) {
    try {
        return StoreGetFileSize(path);
    } catch (...) {
        return 0;
    }
}

std::uint32_t CQSTClientSession::GetLocalFileAttributes(const std::string& path) {
    try {
        return StoreGetFileAttributes(path);
    } catch (...) {
        return platform::kInvalidAttributes;
    }
}

void CQSTClientSession::SetLocalFileAttributes(const std::string& path, std::uint32_t attributes) {
    try {
        StoreSetFileAttributes(path, attributes);
    } catch (...) {
        // Best effort: the caller goes on either way.
    }
}

bool CQSTClientSession::LocalFileExists(const std::string& path) {
    return GetLocalFileAttributes(path) != platform::kInvalidAttributes;
}

bool CQSTClientSession::IsLocalDirectory(const std::string& path) {
    const std::uint32_t attributes = GetLocalFileAttributes(path);
    return attributes != platform::kInvalidAttributes &&
           (attributes & platform::kAttributeDirectory) != 0;
}

bool CQSTClientSession::IsLocalFileReadOnly(const std::string& path) {
    const std::uint32_t attributes = GetLocalFileAttributes(path);
    return attributes != platform::kInvalidAttributes &&
           (attributes & platform::kAttributeReadOnly) != 0;
}

bool CQSTClientSession::SetLocalFileReadOnly(const std::string& path, bool readOnly) {
    try {
        std::uint32_t attributes = StoreGetFileAttributes(path);
        if (readOnly) {
            attributes |= platform::kAttributeReadOnly;
        } else {
            attributes &= ~platform::kAttributeReadOnly;
        }
        StoreSetFileAttributes(path, attributes);
        return true;
    } catch (...) {
        return false;
    }
}

bool CQSTClientSession::ApplyReadOnlyState(const std::string& path, int first, int second) {
    return SetLocalFileReadOnly(path, first == 0 && second == 0);
}

void CQSTClientSession::ForceDeleteLocalFile(const std::string& path) {
    try {
        StoreSetFileAttributes(path, platform::kAttributeNormal);
        StoreDeleteFile(path);
    } catch (...) {
        // Best effort, as the callers expect.
    }
}

platform::COleDateTime CQSTClientSession::GetLocalFileTime(const std::string& path) {
    try {
        return MakeLocalDate(StoreGetFileTime(path));
    } catch (...) {
        return platform::COleDateTime::GetCurrentTime();
    }
}

CLocalStamp CQSTClientSession::GetLocalFileStamp(const std::string& path) {
    CLocalStamp stamp;
    stamp.time = GetLocalFileTime(path);
    try {
        stamp.size = static_cast<std::int64_t>(StoreGetFileSize(path));
    } catch (...) {
        stamp.size = -1;
    }
    return stamp;
}

void CQSTClientSession::SetLocalFileTime(const std::string& path,
                                         const platform::COleDateTime& time) {
    platform::FileTime fileTime = 0;
    if (!platform::OleDateTimeToFileTime(time, fileTime)) {
        // A date without a moment stamps the file with now.
        fileTime = platform::GetCurrentFileTime();
    }
    try {
        StoreSetFileTime(path, fileTime);
    } catch (...) {
        // Best effort.
    }
}

void CQSTClientSession::DiscardCachedFiles(const std::vector<std::string>& paths) {
    // Most operations leave no image: one look spares a lock for each of many paths.
    if (StoreHoldsNoImage()) {
        return;
    }
    for (const std::string& path : paths) {
        TryStoreDiscardFile(path);
    }
}

int CQSTClientSession::CreateLocalFolder(const std::string& path) {
    // The root is always there.
    if (path == "/") {
        return kStatusSuccess;
    }
    if (path.empty()) {
        return kStatusCreateFolderFailed;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // A folder that is already there is what the caller wants; a file of that name is not.
    if (std::filesystem::is_directory(path, error)) {
        return kStatusSuccess;
    }
    return kStatusCreateFolderFailed;
}

platform::COleDateTime CQSTClientSession::ApplyFileTimeOption(const std::string& path,
                                                              platform::FileTime firstTime,
                                                              platform::FileTime secondTime,
                                                              int option) {
    platform::FileTime stamp = 0;
    switch (option) {
        case kFileTimeCurrent:
            stamp = platform::GetCurrentFileTime();
            break;
        case kFileTimeModification:
            stamp = firstTime;
            break;
        case kFileTimeCheckIn:
            stamp = secondTime;
            break;
        default:
            return MakeLocalDate(firstTime);
    }
    try {
        StoreSetFileTime(path, stamp);
    } catch (...) {
        // The file keeps its time; the caller still learns which time was meant.
    }
    return MakeLocalDate(stamp);
}

}  // namespace qst
