/*
 * Packs local files end to end into one package file and takes such a package apart again.
 * GroupPackages decides which jobs travel together as a flat list with separators, and PackagesOf
 * cuts that list into groups of job positions. BuildPackage and SplitPackage each handle one
 * group: the package holds bare file bytes with no index, so member order and the sizes in the
 * jobs are what locate each member. The returned status speaks for the package as a whole, while
 * the outcome of each file is left in its job's done flag and message.
 */
#include "client/net/PackageFiles.h"

#include <algorithm>
#include <new>

#include "client/foundation/CachedFile.h"
#include "client/foundation/MemoryStore.h"
#include "client/foundation/QSTException.h"
#include "client/foundation/StatusCodes.h"
#include "client/net/FileTransfer.h"
#include "client/net/StoreFileScope.h"
#include "platform/DiskFile.h"

namespace qst {
namespace {

// Both copy loops work in pieces of this size, so their memory use does not grow with the file.
constexpr std::size_t kCopyPiece = 65536;

void Mark(CTransferJob& job, int done, std::string message) {
    job.done = done;
    job.message = std::move(message);
}

std::string TooLargeText(const std::string& path) {
    return "The file " + path +
           " is 4 GB or larger; file bodies carry 32-bit sizes, so it cannot be sent.";
}

// A member's local file opened for the package, and its image dropped again when the
// open brought one into memory.
class CMemberSource {
public:
    // Whether an image exists is recorded before opening, because the open itself may create one
    // and Release must drop only that kind.
    explicit CMemberSource(const std::string& path)
        : m_path(path), m_hadImage(StoreHasImage(path)) {}
    ~CMemberSource() { Release(); }
    CMemberSource(const CMemberSource&) = delete;
    CMemberSource& operator=(const CMemberSource&) = delete;

    CCachedFile& Open() {
        // With no image present and ReadOnDisk agreeing, the file is read directly; otherwise the
        // store opens it, so an existing image is what gets read.
        if (!m_hadImage && ReadOnDisk(m_path)) {
            m_file.Open(m_path, kOpenShareRead, false);
        } else {
            StoreOpenFile(m_path, kOpenShareRead, m_file);
        }
        return m_file;
    }
    // BuildPackage calls this by hand when a copy fails and the destructor then calls it again, so
    // both steps have to stand repetition. The file is closed before its image is dropped.
    void Release() {
        m_file.Close();
        if (!m_hadImage) {
            TryStoreDiscardFile(m_path);
        }
    }

private:
    std::string m_path;
    bool m_hadImage;
    CCachedFile m_file;
};

// Puts a received member in place with its time; a file that was not there ends
// read-only, unless the job names its final state. The old file stays exactly as it was
// until the new one replaces it whole.
void InstallMember(const std::string& from, const CTransferJob& job,
                   const platform::COleDateTime& time) {
    StoreInstallFile(from, job.localPath,
                     job.lastWrite ? *job.lastWrite : FileTimeFromMemberTime(time),
                     platform::kAttributeReadOnly, job.writeBits);
}

}  // namespace

// Fills packages greedily in job order. With a packageSize of 100 and sizes 60, 30, 50 and 200, no
// delta, the list becomes 0 1 | 2 | 3, where | is the separator. A file above the limit still gets
// a place, and files are neither split nor reordered.
void GroupPackages(const CTransferJobArray& jobs, std::vector<std::int32_t>& packages,
                   std::uint64_t packageSize, int deltaFlag, std::uint64_t deltaThreshold) {
    packages.clear();
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto position = static_cast<std::int32_t>(i);
        const std::uint64_t size = jobs[i].size;
        if (deltaFlag == 1 && size > deltaThreshold) {
            // The byte count alone cannot tell whether a package is open: one holding only empty
            // files has bytes at 0, so the last entry is checked too.
            if (bytes != 0 || (!packages.empty() && packages.back() != kPackageSeparator)) {
                packages.push_back(kPackageSeparator);
            }
            packages.push_back(position);
            packages.push_back(kPackageSeparator);
            bytes = 0;
            continue;
        }
        const std::uint64_t sum = bytes + size;
        if (sum <= packageSize) {
            packages.push_back(position);
            bytes = sum;
        } else if (bytes == 0) {
            // It ends the open package, together with any empty files already in it.
            packages.push_back(position);
            packages.push_back(kPackageSeparator);
        } else {
            packages.push_back(kPackageSeparator);
            packages.push_back(position);
            // If this file alone exceeds packageSize, bytes stays above the limit and the next
            // file is sure to start another package.
            bytes = size;
        }
    }
}

// Leading, trailing and doubled separators yield no empty group, so GroupPackages may end its list
// with a separator.
std::vector<std::vector<std::int32_t>> PackagesOf(const std::vector<std::int32_t>& packages) {
    std::vector<std::vector<std::int32_t>> result;
    std::vector<std::int32_t> current;
    for (const std::int32_t entry : packages) {
        if (entry == kPackageSeparator) {
            if (!current.empty()) {
                result.push_back(std::move(current));
                // A moved-from vector has no specified content, so it is cleared before it
                // collects the next group.
                current.clear();
            }
        } else {
            current.push_back(entry);
        }
    }
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

// Copies from the current position of the source until a read returns 0, writing at the
// destination's current position. Exceptions become status codes; on failure the bytes already
// written stay and both files remain open, so cleanup is the caller's task.
int CopyCachedFileData(CCachedFile& source, CCachedFile& destination) {
    try {
        std::vector<std::uint8_t> piece(kCopyPiece);
        while (true) {
            const std::size_t got = source.Read(piece.data(), piece.size());
            if (got == 0) {
                return kStatusSuccess;
            }
            destination.Write(piece.data(), got);
        }
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    } catch (const CQSTException& e) {
        return e.GetCode();
    } catch (...) {
        return kStatusGeneralError;
    }
}

int BuildPackage(const std::string& packagePath, CTransferJobArray& jobs,
                 std::vector<std::int32_t>& members, std::vector<platform::COleDateTime>& times,
                 CRequestResultArray& failures) {
    // Every member is marked as failed in advance, so an early return below leaves no job with a
    // stale result.
    for (const std::int32_t member : members) {
        Mark(jobs[static_cast<std::size_t>(member)], 0, kTextErrorCreatingTemp);
    }
    failures.clear();
    CCachedFile package;
    std::uint64_t expected = 0;
    for (const std::int32_t member : members) {
        // This total uses the sizes recorded in the jobs; the lengths measured when the files are
        // opened replace them later.
        expected += jobs[static_cast<std::size_t>(member)].size;
    }
    try {
        OpenForCreate(packagePath, expected, package);
    } catch (const CQSTException& e) {
        return e.GetCode();
    } catch (...) {
        return kStatusGeneralError;
    }

    std::vector<std::int32_t> failed;
    std::uint64_t packageBytes = 0;
    for (const std::int32_t member : members) {
        CTransferJob& job = jobs[static_cast<std::size_t>(member)];
        CMemberSource source(job.localPath);
        std::uint64_t length = 0;
        platform::COleDateTime time;
        CCachedFile* file = nullptr;
        // A member that cannot be opened or measured is dropped from the package and the others
        // carry on. Nothing of it has been written yet, so the package stays contiguous.
        try {
            file = &source.Open();
            length = static_cast<std::uint64_t>(file->GetLength());
            time = MemberTimeFromFileTime(StoreGetFileTime(job.localPath));
        } catch (...) {
            Mark(job, 0, kTextErrorOpeningLocal);
            failed.push_back(member);
            continue;
        }
        // The package moves as one body with a 32-bit size: refused before anything is
        // sent, never truncated.
        if (packageBytes + length > kLargestBody) {
            Mark(job, 0, TooLargeText(job.localPath));
            failed.push_back(member);
            continue;
        }
        // SplitPackage and the sums here rely on job.size, so it takes the length just measured.
        job.size = length;
        if (const int status = CopyCachedFileData(*file, package); status != kStatusSuccess) {
            // A failed copy may leave part of a member in the package, which makes the whole
            // package useless. Members already marked as completed are therefore set back too.
            for (const std::int32_t other : members) {
                Mark(jobs[static_cast<std::size_t>(other)], 0, kTextErrorCreatingTemp);
            }
            source.Release();
            package.Close();
            TryStoreDiscardFile(packagePath);
            return status;
        }
        packageBytes += length;
        // Times are added only for packed members. If the caller passes times empty, entry i
        // belongs to members[i] once the failed members are erased below.
        times.push_back(time);
        Mark(job, 1, kTextCompleted);
    }
    try {
        package.Close();
    } catch (...) {
        // Closing releases the store's hold only; the bytes are written.
    }

    for (const std::int32_t member : failed) {
        const CTransferJob& job = jobs[static_cast<std::size_t>(member)];
        failures.push_back({0, job.progressText + " : " + job.message});
    }
    // Erased only after the loop, which iterates over members. When every member failed the list
    // ends empty and the status is still success; failures tells the rest.
    std::erase_if(members, [&](std::int32_t member) {
        return std::find(failed.begin(), failed.end(), member) != failed.end();
    });
    return kStatusSuccess;
}

// Members are cut off in order by job.size, which must match the sizes used when packing. A
// package that cannot be read ends the call with a status, and members installed before that stay
// in place; a member that cannot be written is only marked, and the next one is tried.
int SplitPackage(CTransferJobArray& jobs, const std::string& packagePath,
                 const std::vector<std::int32_t>& members,
                 const std::vector<platform::COleDateTime>& times) {
    std::vector<std::uint8_t> piece;
    try {
        piece.resize(kCopyPiece);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    CCachedFile package;
    // The package is closed before it is discarded; each exit after the open attempt goes through
    // here.
    const auto dropPackage = [&] {
        package.Close();
        TryStoreDiscardFile(packagePath);
    };
    std::uint64_t packageLength = 0;
    try {
        // Measured without opening: a package of one large member is never read at all.
        packageLength = StoreGetFileSize(packagePath);
    } catch (const CQSTException& e) {
        return e.GetCode();
    } catch (...) {
        return kStatusGeneralError;
    }
    std::uint64_t needed = 0;
    for (const std::int32_t member : members) {
        needed += jobs[static_cast<std::size_t>(member)].size;
    }
    // Checked before any member is installed, so a short package changes no local file.
    if (packageLength < needed) {
        TryStoreDiscardFile(packagePath);
        return kStatusPackageShort;
    }
    // Equality matters: moving a longer package would carry its surplus bytes into the member.
    const bool movesWhole = members.size() == 1 && packageLength == needed;
    if (!movesWhole) {
        try {
            StoreOpenFile(packagePath, kOpenShareRead, package);
            package.SeekToBegin();
        } catch (const CQSTException& e) {
            dropPackage();
            return e.GetCode();
        } catch (...) {
            dropPackage();
            return kStatusGeneralError;
        }
    }

    // Members wait beside the package, in the transfer's temporary folder.
    const std::size_t slash = packagePath.rfind('/');
    // The slash is kept, so "tmp/a/p1" gives "tmp/a/"; a path without a slash gives an empty
    // folder.
    const std::string packageFolder =
        slash == std::string::npos ? std::string() : packagePath.substr(0, slash + 1);
    std::int64_t memberStart = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        CTransferJob& job = jobs[static_cast<std::size_t>(members[i])];
        const platform::COleDateTime time =
            i < times.size() ? times[i] : platform::COleDateTime::GetCurrentTime();
        if (movesWhole) {
            // The package is the member: it moves onto the local path whole.
            try {
                InstallMember(packagePath, job, time);
                Mark(job, 1, kTextCompleted);
            } catch (const CQSTException& e) {
                TryStoreDiscardFile(packagePath);
                Mark(job, 0, e.GetMessage());
            } catch (...) {
                TryStoreDiscardFile(packagePath);
                Mark(job, 0, kTextErrorOpeningLocal);
            }
            return kStatusSuccess;
        }

        // The member goes to a temporary file first and reaches its path only whole.
        const std::string partial = MakeTransferTempName(packageFolder, kTagMember);
        CCachedFile output;
        // Separates trouble with the local file, which costs this member only, from trouble
        // reading the package, which ends the call.
        bool writeFailed = false;
        std::string failure;
        try {
            OpenForCreate(partial, job.size, output, true);
        } catch (const CQSTException& e) {
            writeFailed = true;
            failure = e.GetMessage();
        } catch (...) {
            writeFailed = true;
            failure = kTextErrorOpeningLocal;
        }
        // A member of size 0 skips the loop and is installed as an empty file.
        std::uint64_t left = job.size;
        while (!writeFailed && left > 0) {
            // A member of 100000 bytes is read as 65536 and then 34464. The limit keeps the read
            // from running into the next member.
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyPiece));
            std::size_t got = 0;
            try {
                got = package.Read(piece.data(), count);
            } catch (const CQSTException& e) {
                output.Close();
                TryStoreDeleteFile(partial);
                dropPackage();
                return e.GetCode();
            } catch (...) {
                output.Close();
                TryStoreDeleteFile(partial);
                dropPackage();
                return kStatusGeneralError;
            }
            if (got == 0) {
                // The package ended early: it changed since its length was taken.
                output.Close();
                TryStoreDeleteFile(partial);
                dropPackage();
                return kStatusPackageShort;
            }
            try {
                output.Write(piece.data(), got);
            } catch (const CQSTException& e) {
                writeFailed = true;
                failure = e.GetMessage();
            } catch (...) {
                writeFailed = true;
                failure = kTextErrorOpeningLocal;
            }
            // Counts what was really read, so a read shorter than asked for is continued by the
            // next pass.
            left -= got;
        }
        // Advanced before the failure check so that the seek below lands on the next member: after
        // sizes 100 and 50 it is 150, wherever reading stopped.
        memberStart += static_cast<std::int64_t>(job.size);
        if (writeFailed) {
            output.Close();
            TryStoreDeleteFile(partial);
            // The next member starts at its own first byte.
            try {
                package.Seek(memberStart, kSeekBegin);
            } catch (...) {
                // The next read reports it.
            }
            Mark(job, 0, failure);
            continue;
        }
        try {
            // Closing comes before installing so that the partial file is finished when it moves,
            // and a failed close counts as a failure of this member.
            output.Close();
            InstallMember(partial, job, time);
            Mark(job, 1, kTextCompleted);
        } catch (const CQSTException& e) {
            TryStoreDeleteFile(partial);
            Mark(job, 0, e.GetMessage());
        } catch (...) {
            TryStoreDeleteFile(partial);
            Mark(job, 0, kTextErrorOpeningLocal);
        }
    }
    // Dropped whatever became of the single members; their jobs hold the results.
    dropPackage();
    return kStatusSuccess;
}

std::string MakeTransferTempName(const std::string& folder, const std::string& tag) {
    return MakeTaggedTempName(folder, tag, "qstserver");
}

// A file time without a valid date form becomes the current time, so the times handed on are
// usable dates.
platform::COleDateTime MemberTimeFromFileTime(platform::FileTime fileTime) {
    const platform::COleDateTime time = platform::FileTimeToOleDateTime(fileTime);
    return time.IsValid() ? time : platform::COleDateTime::GetCurrentTime();
}

platform::FileTime FileTimeFromMemberTime(const platform::COleDateTime& time) {
    platform::FileTime fileTime = 0;
    // Validity is tested before converting, and the result is used only when the conversion
    // reports success; otherwise the current time stands in, not the initial 0.
    if (time.IsValid() && platform::OleDateTimeToFileTime(time, fileTime)) {
        return fileTime;
    }
    return platform::GetCurrentFileTime();
}

}  // namespace qst
