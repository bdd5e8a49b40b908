#pragma once

// Status codes of the client library. Every operation and request returns an int status
// with a message text; 0 is success. Each number has one meaning across all layers; the
// layer named beside a group owns its texts. A nonzero status carried by a server reply
// is passed on unchanged with the server's message.

namespace qst {

inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusGeneralError = 1;
inline constexpr int kStatusOutOfMemory = 2;

// File layer; texts in FileErrors.cpp.
inline constexpr int kStatusFileNotFound = 101;
inline constexpr int kStatusPathNotFound = 102;
inline constexpr int kStatusCannotOpenFile = 103;
inline constexpr int kStatusAccessDenied = 104;
inline constexpr int kStatusInvalidHandle = 105;
inline constexpr int kStatusCannotRemoveFolder = 106;
inline constexpr int kStatusSpoolSpace = 107;
inline constexpr int kStatusSeekError = 108;
inline constexpr int kStatusDeviceNotFound = 109;
inline constexpr int kStatusSharingViolation = 110;
inline constexpr int kStatusLockViolation = 111;
inline constexpr int kStatusDiskFull = 112;
inline constexpr int kStatusEndOfFile = 113;
inline constexpr int kStatusPrivilegeNotHeld = 114;
inline constexpr int kStatusFileExists = 115;
inline constexpr int kFirstFileStatus = kStatusFileNotFound;
inline constexpr int kLastFileStatus = kStatusFileExists;

// Delta transfer.
inline constexpr int kStatusDeltaFileTooLarge = 303;
inline constexpr int kStatusDeltaFormat = 304;

// Zip wrapper.
inline constexpr int kStatusZipFailed = 401;
inline constexpr int kStatusUnzipFailed = 402;

// Socket channel and transfer connections.
inline constexpr int kStatusSocketClosed = 11001;
inline constexpr int kStatusSocketError = 11002;
inline constexpr int kStatusSocketCanceled = 11003;
inline constexpr int kStatusSocketTextTooLong = 11004;
inline constexpr int kStatusTransferConnectFailed = 11005;

// File transfer.
inline constexpr int kStatusFileTransferFailed = 11101;
inline constexpr int kStatusDeltaSignatureShort = 11103;

// Proxy tunnels. 11307 (authentication asked) is handled inside the proxy layer only.
inline constexpr int kStatusProxyUnreachable = 11303;
inline constexpr int kStatusProxyAuthFailed = 11304;
inline constexpr int kStatusProxyTargetUnreachable = 11305;
inline constexpr int kStatusProxyErrorReply = 11306;
inline constexpr int kStatusProxyAuthRequired = 11307;
inline constexpr int kStatusProxyAuthUnsupported = 11308;
inline constexpr int kStatusProxyUnknownType = 11309;
inline constexpr int kStatusTransferProxyFailed = 11310;

// Connect handshake, sessions and transfers.
inline constexpr int kStatusNotProductServer = 12001;
inline constexpr int kStatusVersionMismatch = 12002;
inline constexpr int kStatusUnknownEncryption = 12004;
inline constexpr int kStatusPackageShort = 12005;
inline constexpr int kStatusBusy = 12006;
inline constexpr int kStatusTransferCanceled = 12007;
inline constexpr int kStatusThreadOrBufferError = 12008;
// A login the server refused because the database could not be opened; the clients point
// the user to the help topic of that failure.
inline constexpr int kStatusLoginHelpLink = 16000;
inline constexpr int kStatusFileNotArrived = 19000;
inline constexpr int kStatusCertificateWriteFailed = 19001;

// Engines and their session helpers.
inline constexpr int kStatusProjectNotFound = 30002;
// A local file or an external tool is missing, or a merge left no result.
inline constexpr int kStatusLocalFileMissing = 30004;
// A local path of 260 characters or more.
inline constexpr int kStatusLocalPathTooLong = 30005;
inline constexpr int kStatusCreateProjectFailed = 30006;
inline constexpr int kStatusCreateFolderFailed = 30007;
inline constexpr int kStatusMergeFailed = 30008;
inline constexpr int kStatusChecksumFailed = 30010;
// A folder stands where a file belongs.
inline constexpr int kStatusFolderInTheWay = 30012;
inline constexpr int kStatusTempFolderUnavailable = 30015;
// The user cancelled the operation; its text is "Canceled".
inline constexpr int kStatusCanceledByUser = 30016;
// The operations that change the server.
inline constexpr int kStatusLocalFolderNotFound = 30003;
// The project already holds an item of that name.
inline constexpr int kStatusNameTaken = 30011;
inline constexpr int kStatusRenameRootProject = 30013;
inline constexpr int kStatusMoveRootProject = 30014;
inline constexpr int kStatusFileTypeExcluded = 30018;
// The file is not checked out by the user, or already is at this location.
inline constexpr int kStatusNotCheckedOutByUser = 30019;
inline constexpr int kStatusAlreadyCheckedOut = 30020;
inline constexpr int kStatusShareUnderDescendant = 30023;
inline constexpr int kStatusInvalidProjectName = 30024;
inline constexpr int kStatusCacheWriteFailed = 30026;
// A login on a Blowfish port finds no user key for the user and server in the key
// store, or only an expired one.
inline constexpr int kStatusUserKeyMissing = 30027;
inline constexpr int kStatusUserKeyExpired = 30028;
// A local name holds a character the server's names (Windows-1252) have no byte for.
inline constexpr int kStatusNameNotForServer = 30029;

// The SSL layer reports its own codes in this range (20001-20016, 20099, 20100).
inline constexpr int kFirstSslStatus = 20001;
inline constexpr int kLastSslStatus = 20100;

inline constexpr const char kTextCompleted[] = "Completed";
inline constexpr const char kTextGeneralError[] = "General error";
inline constexpr const char kTextOutOfMemory[] =
    "Not enough storage is available to process this command";

}  // namespace qst
