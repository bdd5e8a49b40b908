#pragma once

// Package files: small files travel together. The sender joins the bodies of a package's
// members into one temporary file, which moves as a single file body; the receiver cuts
// it back into the member files by the member sizes both ends know. A package file is the
// members' bytes in member order with no header, padding or trailer. The receive refuses a
// body longer than the members' sizes together (FileTransfer.h), so a package that reaches
// the split is never longer than its members.
//
// Every file goes through the in-memory file store, so a package of small files is built
// and cut without touching the disk. A member reaches its local path only whole, with its
// time and mode already on it (StoreInstallFile): the old file is never touched before
// the rename that replaces it, so a failure leaves it exactly as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/RequestRecords.h"
#include "platform/OleDateTime.h"

namespace qst {

class CCachedFile;

// Ends a package in a package list.
inline constexpr std::int32_t kPackageSeparator = -1;

// Temporary-file purpose tags: a received package, a package being sent, and a received
// member on its way to its local path.
inline constexpr char kTagGetFile[] = "getfile";
inline constexpr char kTagSendBig[] = "SendBig";
inline constexpr char kTagMember[] = "getmember";

inline constexpr char kTextErrorCreatingTemp[] = "Error creating local temp file.";
inline constexpr char kTextErrorOpeningLocal[] = "Error opening local file";

// Groups a connection's jobs, in list order, into a list of job positions in which
// kPackageSeparator ends a package. A package holds up to packageSize bytes of files; a
// file larger than that ends the package it opens or opens a new one; with the delta flag
// set, a file larger than deltaThreshold travels in a package of its own. No package is
// empty; the list may or may not end with a separator.
void GroupPackages(const CTransferJobArray& jobs, std::vector<std::int32_t>& packages,
                   std::uint64_t packageSize, int deltaFlag, std::uint64_t deltaThreshold);

// The packages of a package list, each a list of job positions.
std::vector<std::vector<std::int32_t>> PackagesOf(const std::vector<std::int32_t>& packages);

// Joins the members' local files into the package file. Each member's job gets its
// measured size, and its time is appended to times. A member whose file cannot be opened
// (or is too large for a 32-bit body) is marked done 0 with the reason, reported as a
// failure line, and left out of the package, its positions and its times. Returns 0; a
// package file that cannot be made or written returns the failure's code with every
// member marked "Error creating local temp file.".
[[nodiscard]] int BuildPackage(const std::string& packagePath, CTransferJobArray& jobs,
                               std::vector<std::int32_t>& members,
                               std::vector<platform::COleDateTime>& times,
                               CRequestResultArray& failures);

// Cuts a received package into its members' local files, giving each its time (local
// time; an invalid one means now). Returns 12005 before writing anything when the package
// is shorter than its members; 2 without memory; the code of a failure to read the
// package. A member that cannot be written is marked done 0 with the reason, its old
// file as it was, and the others go on. A file that did not exist ends read-only; one that
// existed keeps its permission bits.
[[nodiscard]] int SplitPackage(CTransferJobArray& jobs, const std::string& packagePath,
                               const std::vector<std::int32_t>& members,
                               const std::vector<platform::COleDateTime>& times);

// Copies the rest of source onto destination in 64 KiB pieces: 0, 2 without memory, a
// file error's code, or 1 for another failure.
[[nodiscard]] int CopyCachedFileData(CCachedFile& source, CCachedFile& destination);

// "<folder>/~_~_~_<tag>qstserver<ddHHMMSS><pid><thread id>Q2S3T~_.tmp"; an empty folder
// means the process's private temporary folder.
std::string MakeTransferTempName(const std::string& folder, const std::string& tag);

// A file's last-write time as a member time (local); now when it cannot be converted.
platform::COleDateTime MemberTimeFromFileTime(platform::FileTime fileTime);
// A member time as a file time (UTC); now when the time is not valid.
platform::FileTime FileTimeFromMemberTime(const platform::COleDateTime& time);

}  // namespace qst
