#pragma once

// The rules of Reconcile without its window: the four remembered answers and their combo
// texts, the sort of a project-to-folder comparison into work lists, the Add step's groups
// of files by target project, and the five steps run in their fixed order (Check In, Add to
// project, Get, Undo Check Out, Delete from folder) with a result that reflects them, each
// step's engine calls made through the project difference windows' host.
//
// Deleting from the working folder destroys the user's files: the files and folders it will
// remove are listed and the user is asked first; what could not be removed is reported; and
// a remembered answer this version does not know reads as Ignore, never as Delete.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/ClientSettings.h"
#include "client/foundation/MessageBoxPrompt.h"
#include "client/records/CompareRecords.h"

namespace qst {

class IFrameForFlows;
class IProjectDiffHost;
struct OptionDialogInput;
struct OptionDialogResult;

inline constexpr int kReconcileHelpId = 488;
inline constexpr char kReconcileCaptionStart[] = "Reconcile all differences for ";

enum ReconcileAnswer : int {
    kReconcileIgnore = 0,
    kReconcileAdd = 1,
    kReconcileDelete = 2,
    kReconcileGet = 3,
    kReconcileCheckIn = 4,
    kReconcileUndo = 5,
};

inline constexpr char kAnswerIgnore[] = "Ignore";
inline constexpr char kAnswerAdd[] = "Add to project";
inline constexpr char kAnswerDelete[] = "Delete from folder";
inline constexpr char kAnswerGet[] = "Get";
inline constexpr char kAnswerCheckIn[] = "Check In";
inline constexpr char kAnswerUndo[] = "Undo Check Out";

// The four answers as codes: not in the working folder, not in the project, checked out by
// me, not checked out by me.
struct ReconcileAnswers {
    int notInWorkingFolder = kReconcileGet;
    int notInProject = kReconcileIgnore;
    int checkedOutByMe = kReconcileCheckIn;
    int notCheckedOutByMe = kReconcileGet;
    bool operator==(const ReconcileAnswers&) const = default;
};

// The combo texts a stored code presets, and the code a combo text is stored as. An
// unknown code or text never becomes Delete from folder.
struct ReconcileTexts {
    std::string notInWorkingFolder;
    std::string notInProject;
    std::string checkedOutByMe;
    std::string notCheckedOutByMe;
    bool operator==(const ReconcileTexts&) const = default;
};
ReconcileTexts ReconcileTextsFor(const ReconcileAnswers& stored);
ReconcileAnswers ReconcileAnswersFor(const ReconcileTexts& texts);
bool AllIgnored(const ReconcileAnswers& answers);
// The answers the settings remember, and the answers given on OK remembered there.
ReconcileAnswers StoredReconcileAnswers(const CClientSettings& settings);
void StoreReconcileAnswers(const ReconcileAnswers& answers, CClientSettings& settings);

// Indices into the two parallel lists.
struct ReconcileWork {
    std::vector<std::size_t> getMissing;
    std::vector<std::size_t> getBoth;
    std::vector<std::size_t> addFiles;
    std::vector<std::size_t> addFolders;
    std::vector<std::size_t> deleteFromFolder;
    std::vector<std::size_t> checkIn;
    std::vector<std::size_t> undoCheckOut;
    bool operator==(const ReconcileWork&) const = default;
};
// projectIsCompare: the project was the compare location (status 1 then means only in the
// project). A folder on both sides is never acted on.
ReconcileWork SortReconcileItems(const CCompareResultItemArray& projectSide,
                                 const CCompareResultItemArray& folderSide, bool projectIsCompare,
                                 const ReconcileAnswers& answers, const std::string& user);

// Runs of consecutive files with one target project (ASCII case ignored): A, B, A is three.
std::vector<std::vector<std::size_t>> AddFileGroups(const CCompareResultItemArray& projectSide,
                                                    const std::vector<std::size_t>& files);

// The server and local paths of the rows of one step, in the same order: Check In, Undo
// Check Out and Get of rows on both sides take each row's two full paths; Add files its
// folder-side file under its target project by the file's own name, in the server's form
// (platform/LocalNames.h), and says in refused why a file whose name the server cannot hold
// is left out.
struct ReconcilePaths {
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    std::vector<std::string> refused;
    bool operator==(const ReconcilePaths&) const = default;
};
ReconcilePaths PairedReconcilePaths(const CCompareResultItemArray& projectSide,
                                    const CCompareResultItemArray& folderSide,
                                    const std::vector<std::size_t>& rows);
ReconcilePaths AddReconcilePaths(const CCompareResultItemArray& projectSide,
                                 const CCompareResultItemArray& folderSide,
                                 const std::vector<std::size_t>& rows);

// The text of the question before the folder's copies are deleted, listing them.
std::string DeleteFromFolderQuestion(const std::vector<std::string>& paths);
// Deletes the files and folders; the paths that could not be removed, with the reason.
std::vector<std::string> DeleteFromFolder(const std::vector<std::string>& paths);
// The output line of one path that could not be deleted, and the message listing them all.
std::string DeleteFailureLine(const std::string& failure);
std::string DeleteFailuresText(const std::vector<std::string>& failures);

// The five steps in their order; each gives its status (0 success). A step with nothing to
// do is not called; once cancelled() says so, the later steps are not called either.
struct ReconcileSteps {
    std::function<int()> checkIn;
    std::function<int()> add;
    std::function<int()> get;
    std::function<int()> undoCheckOut;
    std::function<int()> deleteFromFolder;
    std::function<bool()> cancelled;
};
// 0 when every step that ran succeeded, else the first failed step's status; a failure does
// not stop the next step.
[[nodiscard]] int RunReconcileSteps(const ReconcileWork& work, const ReconcileSteps& steps);

// What the Reconcile window itself does for its run: the Check In dialog and its boxes.
class IReconcileWindow : public IMessageBoxPrompt {
public:
    // The Check In dialog; false when it was cancelled (the step is skipped).
    virtual bool AskCheckIn(const OptionDialogInput& input, OptionDialogResult& result) = 0;
    // The main window's views and output window, which the steps' failure lines go to.
    virtual IFrameForFlows& Views() = 0;
};

struct ReconcileRunResult {
    // False when every answer was Ignore: nothing ran.
    bool ran = false;
    // The steps' combined status (RunReconcileSteps).
    int status = 0;
    // What Delete from folder could not remove.
    std::vector<std::string> deleteFailures;
};
// OK of Reconcile: the answers remembered in the settings, then the five steps over the
// comparison's parallel lists, each one engine call or a few (files added in runs by target
// project, folders one by one), the settings' end-of-line, file-time, read-only and
// recursive choices applied. cancelRequested is read between the calls and set when an
// Add Folder was cancelled.
[[nodiscard]] ReconcileRunResult RunReconcile(const ReconcileTexts& texts,
                                              const CCompareResultItemArray& projectSide,
                                              const CCompareResultItemArray& folderSide,
                                              bool projectIsCompare, IProjectDiffHost& host,
                                              IReconcileWindow& window, bool& cancelRequested);

}  // namespace qst
