#pragma once

// The root-CA store of the clients without an explorer window: the SSL root certificates a
// user has chosen to trust, kept as files in one folder, the CA database folder
// ("Orvanta/Quillstone for VSS/CADatabase" under the application-data folder, 0700).
//
// A certificate file of the store is a text file whose first 36 bytes are the
// certificate's identifier, the textual form of a UUID; a zero byte among them ends the
// identifier early. In the folder a file is named after its identifier with ".CRT", and
// the listing takes every "*.crt" file whatever the case of its extension.
//
// The identifier comes from the file's contents yet becomes a file name, so it is checked
// like any name from outside: not empty, not "." or "..", and no "/", "\" or control
// character. A file that fails the check is never listed or imported.
//
// This store keeps its own rules. The CA that a server sends in the clear is trusted on
// first use and pinned by the connection layer (client/net/CaPins.h), for every client.
//
// Every operation that can fail returns false with the reason in the caller's error text;
// nothing is thrown.

#include <cstddef>
#include <string>
#include <vector>

namespace qst {

// Length of a certificate identifier: a UUID's 8-4-4-4-12 hexadecimal digits and hyphens.
inline constexpr std::size_t kCertificateIdLength = 36;

inline constexpr char kTextCaFolderMissing[] = "the path doesn't exist.";
inline constexpr char kTextUnknownCertificateFile[] = "Unknow certificate file.";
inline constexpr char kTextRootCaMissing[] = "The SSL ROOT CA doesn't exist.";
inline constexpr char kTextRootCaImportFailed[] = "Failed to import the SSL Root CA file.";
inline constexpr char kTextTempCertificateFailed[] = "Could not create temporary file.";

struct RootCaFileEntry {
    std::string path;        // full path of the certificate file in the store's folder
    std::string identifier;  // the identifier its first bytes hold

    bool operator==(const RootCaFileEntry&) const = default;
};

using CRootCaFileArray = std::vector<RootCaFileEntry>;

// The CA database folder, made (0700, with missing parents) when missing.
[[nodiscard]] bool GetCaDatabaseFolder(std::string& folder, std::string& error);

// Appends (path, identifier) for every certificate file of the store, by file name; the
// list is not emptied first. A file whose identifier cannot be read is skipped, its reason
// left in error. False only when the folder cannot be had.
[[nodiscard]] bool LoadRootCaFiles(CRootCaFileArray& list, std::string& error);

// Copies a certificate file into the store under its identifier, replacing a copy that is
// there (also a read-only one). The source is only read.
[[nodiscard]] bool ImportRootCaFile(const std::string& certificatePath, std::string& error);

// Whether the store holds a file named after the certificate's identifier.
bool IsRootCaImported(const std::string& certificatePath);

// The path under which the certificate is stored in the folder (trailing "/" of the folder
// ignored); empty when its identifier cannot be read.
std::string MakeCaCertificatePath(const std::string& certificatePath, const std::string& folder);

// A new random identifier (a version 4 UUID in lower case).
[[nodiscard]] bool NewCertificateId(std::string& identifier, std::string& error);

// A new empty file "~OrvanCA<pid><thread>~XXXXXX" in the process's private temp folder.
[[nodiscard]] bool CreateTempCertificateFile(std::string& path, std::string& error);

// The operations on one certificate file.
class CRootCAStore {
public:
    // The identifier in the file's first bytes: fewer than 36 bytes is an unknown
    // certificate file, and the identifier must pass the name check above.
    [[nodiscard]] static bool ReadCertificateId(const std::string& certificatePath,
                                                std::string& identifier, std::string& error);

    // Puts the identifier and CR LF in front of the file's contents. The file is rewritten
    // beside itself and renamed over, so a failure leaves it as it was. The identifier must
    // be 36 bytes that pass the name check.
    [[nodiscard]] static bool PrependCertificateId(const std::string& path,
                                                   const std::string& identifier,
                                                   std::string& error);
};

}  // namespace qst
