#pragma once

// The named values of the operation units' options and answers. The front ends' slots and
// the console speak the same values as plain ints (the k... constants below, equal to the
// enumerators), so either form converts to the other with a cast.

#include <string>

#include "client/foundation/ByFieldName.h"
#include "client/foundation/StatusCodes.h"
#include "client/records/ServerFileRecords.h"

namespace qst {

// An answer to one of the operations' questions, or the setting that presets it.
enum class Answer : int {
    cancel = 0,
    ask = 1,
    yes = 2,    // yes, replace, recover, check in
    no = 3,     // no, leave, purge and add anew, skip
    merge = 4,  // merge the server's changes into the local copy
};

inline constexpr int kAnswerCancel = static_cast<int>(Answer::cancel);
inline constexpr int kAnswerAsk = static_cast<int>(Answer::ask);
inline constexpr int kAnswerYes = static_cast<int>(Answer::yes);
inline constexpr int kAnswerNo = static_cast<int>(Answer::no);
inline constexpr int kAnswerMerge = static_cast<int>(Answer::merge);

// The line ends the server gives a fetched text file (the "EOL" setting).
enum class EndOfLine : int { mac = 0, unixLf = 1, windows = 2 };

// The time a fetched file is given (the "Set Local File Time" setting): now, the file's
// modification time, or its check-in time.
enum class FileTimeMode : int { current = 0, modification = 1, checkIn = 2 };

// How the server decides an added file's type: by its content, or as the user says (the
// add request's type code).
enum class AddedFileType : int { autoDetect = 0, binary = 1, text = 2 };

// Which versions of an added file the server keeps the body of (the add request's
// store-latest flag).
enum class KeptVersions : int { every = 0, latestOnly = 1 };

// What a project-tree refresh asks for and what its merge touches.
enum class RefreshMode : int {
    allSubProjects = 0,   // every level of sub-projects, no files
    twoLevels = 1,        // sub-projects and theirs, no files
    fileList = 2,         // the project's own files only
    full = 3,             // everything below, marked fetched
    projectAndFiles = 4,  // two levels and the project's files
    // The reply of the checked-out items request (101): every level is merged, nothing is
    // dropped, and cached files missing from the reply lose their check-out.
    checkedOut = 5,
};

// Which operation asks whether to go on with a file checked out elsewhere (a front end may
// pick its help topic from it).
enum class ContinueQuestion : int { checkIn = 0, checkOut = 1, undoCheckOut = 2 };

inline constexpr int kContinueAskedByCheckIn = static_cast<int>(ContinueQuestion::checkIn);
inline constexpr int kContinueAskedByCheckOut = static_cast<int>(ContinueQuestion::checkOut);
inline constexpr int kContinueAskedByUndoCheckOut =
    static_cast<int>(ContinueQuestion::undoCheckOut);

// Operation types, whose words open progress and failure lines.
inline constexpr int kOperationGetting = 0;
inline constexpr int kOperationCheckingOut = 1;
inline constexpr int kOperationCheckingIn = 2;
inline constexpr int kOperationUndoingCheckOut = 3;

// Kinds of a status line.
inline constexpr int kLineFailure = 0;
inline constexpr int kLineInformation = 1;

// The kind of the line that shows an outcome: information on success, failure otherwise.
inline int LineKind(int status) {
    return status == kStatusSuccess ? kLineInformation : kLineFailure;
}

// What the user answered to one question.
struct CPromptReply {
    Answer choice = Answer::cancel;
    // The answer holds for every later file of the operation.
    bool applyToAll = false;
};

// A front end's answer given as an int choice and an int apply-to-all flag; a choice that
// is no answer reads as a cancel.
inline CPromptReply MakePromptReply(int choice, int applyToAll) {
    CPromptReply reply;
    reply.choice = choice >= kAnswerCancel && choice <= kAnswerMerge ? static_cast<Answer>(choice)
                                                                     : Answer::cancel;
    reply.applyToAll = applyToAll != 0;
    return reply;
}

// The outcome of one operation unit: its status and text ("Completed" or the failure), whether
// the user raised the cancel flag while one of its requests ran, and one record per file
// given, in the order given.
struct [[nodiscard]] COperationResult {
    int status = kStatusSuccess;
    std::string message;
    bool cancelled = false;
    COperationResultItemArray files;
};

// A project whose files (and its sub-projects' files when recursive) an operation takes.
struct CProjectSelection {
    [[no_unique_address]] NotByPosition<CProjectSelection> notByPosition{};
    std::string projectPath;
    std::string localFolder;
    bool recursive = false;
    // The local folder of a sub-project is its name below the project's (the plug-in
    // clients always; the explorer when the user builds the tree there), else the working
    // folder the cache gives it.
    bool localFoldersBelow = true;
    bool operator==(const CProjectSelection&) const = default;
};

}  // namespace qst
