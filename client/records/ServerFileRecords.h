#pragma once

// What the server says about single files, and the result of one item of a multi-item
// operation.
//
// A `CServerFileInfo` goes both ways: the caller fills the path and the request fields,
// the files-information request fills the reply fields of the same record in place. The
// engines decide from it what an operation must do and compare contents by its digest.
// Several reply fields mean nothing to the clients; they are carried unchanged.

#include <cstdint>
#include <string>
#include <vector>

#include "client/records/DigestValue.h"

namespace qst {

struct CServerFileInfo {
    // Request: the file's full server path.
    std::string path;
    // Request: true only from the check-out worker.
    bool firstRequestFlag = false;
    // Request: true where the reply's digest is compared.
    bool secondRequestFlag = false;
    // Request: the version to describe, 0 for the latest; the reply puts the version the
    // server reports in its place.
    std::int32_t version = 0;
    // Reply: 0 when the server could describe the file; otherwise a failure of this file
    // alone, explained by itemMessage.
    std::int32_t itemStatus = 0;
    bool checkedOutByUser = false;
    bool secondReplyFlag = false;
    std::int32_t replyNumber = 0;
    // MD5 of the described version, computed with the end-of-line mode of the request so
    // that it compares with the digest of a working copy written with that mode.
    Digest digest{};
    std::string itemMessage;
    std::string secondReplyText;
    // Only the extended request fills it: the ";"-separated projects in which the file is
    // checked out, empty when nobody has it. The plain request leaves it as it was.
    std::string checkOutProjects;
    // Only servers with the extension send these, extensionText2 first.
    std::string extensionText1;
    std::string extensionText2;

    bool operator==(const CServerFileInfo&) const = default;
};

using CServerFileInfoArray = std::vector<CServerFileInfo>;

struct COperationResultItem {
    // The path or name of the item.
    std::string itemName;
    // 0 success, else this item's failure code.
    std::int32_t status = 0;
    std::string message = "Completed";

    bool operator==(const COperationResultItem&) const = default;
};

using COperationResultItemArray = std::vector<COperationResultItem>;

}  // namespace qst
