#pragma once

// The records of the requests that open or close the movement of file bodies: get (38),
// get at a version (61), get as of a date (62), add (40), check out (72, then 73 or 69),
// check in (80, then 81) and undo check-out (43), with the per-file records only they use.
//
// A per-file record goes both ways: the caller fills what is sent, and the reply fills the
// rest of the same element in place (one reply element per request element, in request
// order, without a count). Dates in these records are in server time; the session's
// drivers and wrappers convert them.

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/RequestRecords.h"
#include "client/records/FileItem.h"
#include "platform/OleDateTime.h"

namespace qst {

// The "Set Local File Time" choices that get and check-out requests carry; the drivers act
// on the first one themselves.
inline constexpr std::int32_t kFileTimeCurrent = 0;
inline constexpr std::int32_t kFileTimeModification = 1;
inline constexpr std::int32_t kFileTimeCheckIn = 2;

// What an element of the add request holds until the reply fills it.
inline constexpr char kTextErrorOccured[] = "Error occured";
inline constexpr char kTextCheckInThreadNotCreated[] =
    "Error creating thread while checking in file";
inline constexpr char kTextCanceled[] = "Canceled";

using CGetFileItemArray = std::vector<CGetFileItem>;

// One file of an add: the caller's work item.
struct CAddFileItem {
    std::string serverPath;
    // The file whose body is uploaded.
    std::string localPath;
    // Sent with the add request as they are; their meaning is the server's.
    std::int32_t option1 = 0;
    std::int32_t option2 = 0;
    std::uint64_t size = 0;
    // Reply: the date of the new file (local time once the driver returns).
    platform::COleDateTime date;
    // 0 when the file was uploaded and added.
    std::int32_t status = 0;
    std::string message;

    bool operator==(const CAddFileItem&) const = default;
};

// One file that command 40 registers, pointing back at its work item.
struct CAddFileEntry {
    std::int32_t itemIndex = 0;
    std::string serverPath;
    std::int32_t option1 = 0;
    // Sent as a bool.
    std::int32_t option2 = 0;
    platform::COleDateTime date;
    // Preset so that an element the reply does not fill reads as failed.
    std::int32_t status = kStatusGeneralError;
    std::string message = kTextErrorOccured;

    bool operator==(const CAddFileEntry&) const = default;
};

// One file of a check-out (72, and its second step 73 or 69).
struct CCheckOutFileItem {
    std::string serverPath;
    // Sent only to a server with the extension flag; the destination of the body.
    std::string localPath;
    // Nonzero asks the server to prepare the body, which the driver then fetches.
    std::int32_t getLocalCopy = 0;
    std::int32_t number1 = 0;
    // The body's size (a 32-bit wire value read as unsigned).
    std::int32_t size = 0;
    platform::COleDateTime date1;
    std::string text1;
    std::int32_t number2 = 0;
    platform::COleDateTime date2;
    platform::COleDateTime date3;
    // The name under which the server holds the prepared body.
    std::string transferName;
    // The engines' own bookkeeping; never sent.
    std::int32_t workWord = 0;
    // Reply of 72 (0: checked out); the driver then records the download's outcome here,
    // and the second step sends it back to the server.
    std::int32_t status = 0;
    std::string message;

    bool operator==(const CCheckOutFileItem&) const = default;
};

// A file of a check-in whose body may travel as a delta (command 80).
struct CCheckInFileEntry {
    std::string serverPath;
    // The file's position in the check-in list.
    std::int32_t itemIndex = 0;

    bool operator==(const CCheckInFileEntry&) const = default;
};

// One file of a check-in (81).
struct CCheckInFileItem {
    std::string serverPath;
    // The uploaded file; sent with 81 only to a server with the extension flag when the
    // option flag is set.
    std::string localPath;
    // The engines' own text; never sent.
    std::string thirdText;
    // Nonzero: the file is completed without an upload.
    std::int32_t noBody = 0;
    std::uint64_t size = 0;
    std::int32_t number1 = 0;
    platform::COleDateTime date;
    std::string text1;
    std::int32_t number2 = 0;
    // 0 selects the item for 81; the reply replaces it.
    std::int32_t status = 0;
    std::string message;

    bool operator==(const CCheckInFileItem&) const = default;
};

// One file of an undo check-out (43).
struct CUndoCheckOutItem {
    std::string serverPath;
    platform::COleDateTime date;
    std::string text1;
    std::int32_t number1 = 0;
    // Sent, and replaced by the reply.
    std::int32_t code = 0;
    std::int32_t number2 = 0;
    std::string text2;

    bool operator==(const CUndoCheckOutItem&) const = default;
};

// ---- Request records ---------------------------------------------------------------------

// What the three get requests share: the files, the end-of-line and local-file-time modes
// and the login identifier that every file request carries.
struct GetFilesRequest : SessionRequest {
    explicit GetFilesRequest(std::uint8_t command) : SessionRequest(command) {}
    CGetFileItemArray items;
    std::int32_t endOfLine = 0;
    std::int32_t fileTimeMode = kFileTimeCurrent;
    std::int32_t loginId = 0;
};

// Command 38: each file at the version its item names (0: the latest).
struct GetFileRequest : GetFilesRequest {
    GetFileRequest() : GetFilesRequest(kCommandGetFile) {}
};

// Command 61: the files as of a version of a file or project.
struct GetFileVersionRequest : GetFilesRequest {
    GetFileVersionRequest() : GetFilesRequest(kCommandGetFileVersion) {}
    std::string path;
    std::int32_t version = 0;
    bool flag = false;
};

// Command 62: the files as of a date (server time).
struct GetFileByDateRequest : GetFilesRequest {
    GetFileByDateRequest() : GetFilesRequest(kCommandGetFileByDate) {}
    std::string path;
    platform::COleDateTime date;
    bool flag = false;
};

// Command 40.
struct AddFileRequest : SessionRequest {
    AddFileRequest() : SessionRequest(kCommandAddFile) {}
    std::vector<CAddFileEntry> entries;
    std::string projectPath;
    std::int32_t option = 0;
    std::int32_t loginId = 0;
    // Out: the request went out, so the server may have acted even if no reply came.
    bool requestDone = false;
};

// Command 72.
struct CheckOutFileRequest : SessionRequest {
    CheckOutFileRequest() : SessionRequest(kCommandCheckOutFile) {}
    std::vector<CCheckOutFileItem> items;
    std::string comment;
    std::int32_t endOfLine = 0;
    std::int32_t fileTimeMode = kFileTimeCurrent;
    std::int32_t loginId = 0;
    // Sent after the items to a server with the extension flag.
    std::string computerName;
};

// The second step of a check-out: 73 waits for one reply, 69 does not.
struct CheckOutItemCodesRequest : SessionRequest {
    explicit CheckOutItemCodesRequest(bool waitForReply)
        : SessionRequest(waitForReply ? kCommandSendCheckOutItemCodesAndWait
                                      : kCommandSendCheckOutItemCodes) {}
    std::vector<CCheckOutFileItem> items;
};

// Command 80.
struct CheckInFileRequest : SessionRequest {
    CheckInFileRequest() : SessionRequest(kCommandCheckInFile) {}
    std::vector<CCheckInFileEntry> entries;
    std::int32_t option = 0;
    std::int32_t loginId = 0;
};

// Command 81.
struct CompleteCheckInRequest : SessionRequest {
    CompleteCheckInRequest() : SessionRequest(kCommandCompleteCheckIn) {}
    std::vector<CCheckInFileItem> items;
    bool option = false;
    std::string comment;
    std::string computerName;
    bool requestDone = false;
};

// Command 43.
struct UndoCheckOutRequest : SessionRequest {
    UndoCheckOutRequest() : SessionRequest(kCommandUndoCheckOut) {}
    std::vector<CUndoCheckOutItem> items;
    bool requestDone = false;
};

}  // namespace qst
