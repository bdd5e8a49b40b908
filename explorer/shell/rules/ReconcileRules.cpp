/*
 * Turns the user's four reconcile answers and the two sides of a project comparison into server
 * calls and local deletions. RunReconcile converts the dialog's texts to answers, stores them, and
 * has SortReconcileItems sort the compared rows into lists of work. Those lists hold row indexes
 * rather than paths, and one index stands for the same row on the project side and the folder
 * side, so neither array may change during a run. RunReconcileSteps then starts the steps in a
 * fixed order. The steps share a ReconcileRun, whose cancel flag is looked at before each step and
 * inside the longer loops.
 */
#include "explorer/shell/rules/ReconcileRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "client/engine/EngineHelpers.h"
#include "client/net/ServerTreeWalk.h"
#include "explorer/dialogs/rules/OperationDialogs.h"
#include "explorer/shell/rules/OperationCommands.h"
#include "explorer/shell/rules/ProjectDiffRules.h"
#include "platform/LocalNames.h"

namespace qst {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal is given no end for b and would read past a
    // shorter one. Taking unsigned char keeps std::tolower within its defined range for bytes
    // above 127.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Checked out by the user: a piece of the users text between "," equals the name, case
// ignored, untrimmed.
bool IsCheckedOutBy(const std::string& users, const std::string& user) {
    // Without this, an empty user name would equal the single empty piece that an empty text
    // yields.
    if (users.empty()) {
        return false;
    }
    // With "anna,ben" the first round compares "anna" (0 to 4) and start becomes 5; the second
    // finds no comma, compares the rest, "ben", and ends the search. In "anna, ben" the second
    // piece is " ben", which does not equal "ben".
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = users.find(',', start);
        if (SameIgnoringCase(
                users.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                user)) {
            return true;
        }
        if (comma == std::string::npos) {
            return false;
        }
        start = comma + 1;
    }
}

}  // namespace

ReconcileTexts ReconcileTextsFor(const ReconcileAnswers& stored) {
    ReconcileTexts texts;
    texts.notInWorkingFolder = stored.notInWorkingFolder != 0 ? kAnswerGet : kAnswerIgnore;
    switch (stored.notInProject) {
        case kReconcileAdd:
            texts.notInProject = kAnswerAdd;
            break;
        case kReconcileDelete:
            texts.notInProject = kAnswerDelete;
            break;
        default:
            // Ignore, and whatever this version does not know: deleting is never guessed.
            texts.notInProject = kAnswerIgnore;
            break;
    }
    switch (stored.checkedOutByMe) {
        case kReconcileIgnore:
            texts.checkedOutByMe = kAnswerIgnore;
            break;
        case kReconcileUndo:
            texts.checkedOutByMe = kAnswerUndo;
            break;
        case kReconcileGet:
            texts.checkedOutByMe = kAnswerGet;
            break;
        // kReconcileCheckIn arrives here together with numbers that have no case of their own, so
        // an unknown stored value is shown as check in.
        default:
            texts.checkedOutByMe = kAnswerCheckIn;
            break;
    }
    texts.notCheckedOutByMe = stored.notCheckedOutByMe != 0 ? kAnswerGet : kAnswerIgnore;
    return texts;
}

// The way back from ReconcileTextsFor. Texts are compared exactly, and one that matches no known
// answer becomes ignore, so an unexpected text causes no work in its category.
ReconcileAnswers ReconcileAnswersFor(const ReconcileTexts& texts) {
    ReconcileAnswers answers;
    answers.notInWorkingFolder =
        texts.notInWorkingFolder == kAnswerGet ? kReconcileGet : kReconcileIgnore;
    if (texts.notInProject == kAnswerAdd) {
        answers.notInProject = kReconcileAdd;
    } else if (texts.notInProject == kAnswerDelete) {
        answers.notInProject = kReconcileDelete;
    } else {
        answers.notInProject = kReconcileIgnore;
    }
    if (texts.checkedOutByMe == kAnswerCheckIn) {
        answers.checkedOutByMe = kReconcileCheckIn;
    } else if (texts.checkedOutByMe == kAnswerUndo) {
        answers.checkedOutByMe = kReconcileUndo;
    } else if (texts.checkedOutByMe == kAnswerGet) {
        answers.checkedOutByMe = kReconcileGet;
    } else {
        answers.checkedOutByMe = kReconcileIgnore;
    }
    answers.notCheckedOutByMe =
        texts.notCheckedOutByMe == kAnswerGet ? kReconcileGet : kReconcileIgnore;
    return answers;
}

bool AllIgnored(const ReconcileAnswers& a) {
    return a.notInWorkingFolder == kReconcileIgnore && a.notInProject == kReconcileIgnore &&
           a.checkedOutByMe == kReconcileIgnore && a.notCheckedOutByMe == kReconcileIgnore;
}

// Assigns a row to at most one list, by its status, its kind and the answers; a row whose answer
// is ignore is in none. Rows are visited in ascending order, so each list keeps the order of the
// comparison, which AddFileGroups relies on to find neighbours with the same parent.
ReconcileWork SortReconcileItems(const CCompareResultItemArray& projectSide,
                                 const CCompareResultItemArray& folderSide, bool projectIsCompare,
                                 const ReconcileAnswers& answers, const std::string& user) {
    ReconcileWork work;
    // The statuses speak of the comparison's two locations, not of project and folder, so they are
    // translated first. With projectIsCompare true, CompareOnlyInCompareLocation means the item is
    // missing from the working folder; with false, the same status means it is missing from the
    // project.
    const CompareStatus onlyInProject = projectIsCompare
                                            ? CompareStatus::CompareOnlyInCompareLocation
                                            : CompareStatus::CompareOnlyInToLocation;
    const CompareStatus onlyInFolder = projectIsCompare
                                           ? CompareStatus::CompareOnlyInToLocation
                                           : CompareStatus::CompareOnlyInCompareLocation;
    // Stopping at the shorter side makes each index in the result valid for both arrays, which the
    // path builders index without a check.
    const std::size_t count = std::min(projectSide.size(), folderSide.size());
    for (std::size_t i = 0; i < count; ++i) {
        const CCompareResultItem& item = projectSide[i];
        const bool folder = item.kind == kCompareKindFolder;
        if (item.status == onlyInProject) {
            if (answers.notInWorkingFolder == kReconcileGet) {
                work.getMissing.push_back(i);
            }
        } else if (item.status == onlyInFolder) {
            if (answers.notInProject == kReconcileAdd) {
                (folder ? work.addFolders : work.addFiles).push_back(i);
            } else if (answers.notInProject == kReconcileDelete) {
                work.deleteFromFolder.push_back(i);
            }
        } else if (!folder) {
            // A file the user has checked out is settled by checkedOutByMe alone: with ignore
            // there, it is left as it is even when notCheckedOutByMe says get.
            if (IsCheckedOutBy(item.checkedOutUsers, user)) {
                switch (answers.checkedOutByMe) {
                    case kReconcileGet:
                        work.getBoth.push_back(i);
                        break;
                    case kReconcileCheckIn:
                        work.checkIn.push_back(i);
                        break;
                    case kReconcileUndo:
                        work.undoCheckOut.push_back(i);
                        break;
                    default:
                        break;
                }
            } else if (answers.notCheckedOutByMe == kReconcileGet) {
                work.getBoth.push_back(i);
            }
        }
    }
    return work;
}

// Splits the files into runs of neighbours with the same parent project, compared without regard
// to case. Rows are not reordered, so parents A, A, B, A give three groups of 2, 1 and 1 files. An
// index outside projectSide throws, because of at().
std::vector<std::vector<std::size_t>> AddFileGroups(const CCompareResultItemArray& projectSide,
                                                    const std::vector<std::size_t>& files) {
    std::vector<std::vector<std::size_t>> groups;
    std::string project;
    for (std::size_t index : files) {
        const std::string& target = projectSide.at(index).parentPath;
        // The test for no groups matters for the first row: project starts empty, so a first row
        // with an empty parent path would otherwise reach back() with no group there.
        if (groups.empty() || !SameIgnoringCase(target, project)) {
            groups.emplace_back();
            project = target;
        }
        groups.back().push_back(index);
    }
    return groups;
}

std::string DeleteFromFolderQuestion(const std::vector<std::string>& paths) {
    std::string text =
        "These files and folders are not in the project and will be deleted "
        "from the working folder:\n";
    constexpr std::size_t kListed = 20;
    for (std::size_t i = 0; i < paths.size() && i < kListed; ++i) {
        text += "\n" + paths[i];
    }
    // The question stays short enough to read: 23 paths give 20 lines and "... and 3 more", while
    // exactly 20 give no such line.
    if (paths.size() > kListed) {
        text += "\n... and " + std::to_string(paths.size() - kListed) + " more";
    }
    return text + "\n\nDelete them?";
}

// Handles each path by itself, so one failure does not stop the rest. A returned entry is the path
// followed by the system's message; an empty result means no deletion reported an error.
std::vector<std::string> DeleteFromFolder(const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    std::vector<std::string> failures;
    for (const std::string& path : paths) {
        std::error_code error;
        // symlink_status looks at the link and not at what it points to, so a link to a directory
        // takes the branch for files and is removed as a link instead of through remove_all.
        const fs::file_status status = fs::symlink_status(path, error);
        if (error) {
            failures.push_back(path + ": " + error.message());
            continue;
        }
        if (fs::is_directory(status)) {
            fs::remove_all(path, error);
        } else {
            // A read-only copy is made writable first, as the user would.
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
            // A failure to change the permissions does not count by itself; whether the file could
            // be removed decides.
            error.clear();
            fs::remove(path, error);
        }
        if (error) {
            failures.push_back(path + ": " + error.message());
        }
    }
    return failures;
}

// Runs the steps that have work, one after another, and returns the first status that is not 0. A
// failed step does not stop the later ones: statuses 5, 0 and 7 run all three and give 5.
int RunReconcileSteps(const ReconcileWork& work, const ReconcileSteps& steps) {
    int result = 0;
    const auto run = [&](bool hasWork, const std::function<int()>& step) {
        // Cancelling is asked about anew before each step, so a cancel during one step skips those
        // after it and the result gathered so far stands. A step or a cancel check that was left
        // unset is tolerated, because calling an empty std::function would throw.
        if (!hasWork || !step || (steps.cancelled && steps.cancelled())) {
            return;
        }
        const int status = step();
        if (status != 0 && result == 0) {
            result = status;
        }
    };
    // Check in goes before get, so the user's changes are sent before files are fetched. Deleting
    // comes last, so a cancel in an earlier step also keeps the local files.
    run(!work.checkIn.empty(), steps.checkIn);
    run(!work.addFiles.empty() || !work.addFolders.empty(), steps.add);
    run(!work.getBoth.empty() || !work.getMissing.empty(), steps.get);
    run(!work.undoCheckOut.empty(), steps.undoCheckOut);
    run(!work.deleteFromFolder.empty(), steps.deleteFromFolder);
    return result;
}

ReconcileAnswers StoredReconcileAnswers(const CClientSettings& settings) {
    // The values are matched to the fields by position, so this order has to stay that of
    // ReconcileAnswers.
    return {settings.GetReconcileNotInWorkingFolder(), settings.GetReconcileNotInProject(),
            settings.GetReconcileCheckedOut(), settings.GetReconcileNotCheckedOut()};
}

void StoreReconcileAnswers(const ReconcileAnswers& answers, CClientSettings& settings) {
    settings.SetReconcileNotInWorkingFolder(answers.notInWorkingFolder);
    settings.SetReconcileNotInProject(answers.notInProject);
    settings.SetReconcileCheckedOut(answers.checkedOutByMe);
    settings.SetReconcileNotCheckedOut(answers.notCheckedOutByMe);
}

// Builds two lists of equal length in which the same position names one file on the server and its
// local copy. The rows must be valid for both arrays, as those from SortReconcileItems are.
ReconcilePaths PairedReconcilePaths(const CCompareResultItemArray& projectSide,
                                    const CCompareResultItemArray& folderSide,
                                    const std::vector<std::size_t>& rows) {
    ReconcilePaths paths;
    for (std::size_t i : rows) {
        paths.serverPaths.push_back(projectSide[i].fullPath);
        paths.localPaths.push_back(folderSide[i].fullPath);
    }
    return paths;
}

// Builds the paths for files that do not exist in the project yet: the server path is made from
// the project row's parent and the local file name after ToServerName has accepted it.
ReconcilePaths AddReconcilePaths(const CCompareResultItemArray& projectSide,
                                 const CCompareResultItemArray& folderSide,
                                 const std::vector<std::size_t>& rows) {
    ReconcilePaths paths;
    for (std::size_t i : rows) {
        const std::string& local = folderSide[i].fullPath;
        std::string folder;
        std::string localName;
        SplitLocalPath(local, folder, localName);
        std::string name;
        if (std::string message; !platform::ToServerName(localName, name, message, local)) {
            // A refused name adds to neither path list, so the two lists still match position by
            // position; its message goes back to the caller.
            paths.refused.push_back(std::move(message));
            continue;
        }
        paths.serverPaths.push_back(ServerPathOfFile(projectSide[i].parentPath, name));
        paths.localPaths.push_back(local);
    }
    return paths;
}

std::string DeleteFailureLine(const std::string& failure) {
    return "Could not delete " + failure;
}

std::string DeleteFailuresText(const std::vector<std::string>& failures) {
    std::string text = "These could not be deleted:\n";
    for (const std::string& failure : failures) {
        text += "\n" + failure;
    }
    return text;
}

namespace {

// What the steps share during one run. The references point at RunReconcile's arguments, so this
// must not outlive that call. The flag is a reference so that a cancel set elsewhere is seen here
// and one reported by a call reaches the later steps; the settings are a copy that already holds
// the new answers.
struct ReconcileRun {
    const CCompareResultItemArray& project;
    const CCompareResultItemArray& folder;
    IProjectDiffHost& host;
    IReconcileWindow& window;
    bool& cancelRequested;
    CClientSettings settings;
};

// Each call runs on the explorer's worker on its own, so a cancel between them is seen.
int CheckInStep(ReconcileRun& run, const ReconcileWork& work) {
    const ReconcilePaths paths = PairedReconcilePaths(run.project, run.folder, work.checkIn);
    OptionDialogInput input;
    // The first row supplies the dialog's project and file name. Calling front() needs a list that
    // is not empty, which RunReconcileSteps makes sure of before starting this step.
    input.itemPath = run.project[work.checkIn.front()].parentPath;
    input.listMode = true;
    input.fileName = run.project[work.checkIn.front()].name;
    input.selectedNames = paths.serverPaths;
    OptionDialogResult result;
    // Declining the dialog counts as success with nothing done, so the remaining steps still run.
    if (!run.window.AskCheckIn(input, result)) {
        return 0;
    }
    // The result can hold the options of another command; default check-in options are used then.
    // The paths are filled in afterwards, since the dialog's options replace the whole object.
    const auto* chosen = std::get_if<CCheckInOptions>(&result.options);
    CCheckInOptions options = chosen != nullptr ? *chosen : CCheckInOptions{};
    options.serverPaths = paths.serverPaths;
    options.localPaths = paths.localPaths;
    EverydayCall call{.byFieldName = ByFieldName{}, .project = std::nullopt, .options = options};
    ApplyCommandSettings(call.options, CommandSettings::From(run.settings));
    return run.host.Explorer().Call(call);
}

int AddStep(ReconcileRun& run, const ReconcileWork& work) {
    // Added with no comment, their type detected, every version kept.
    int result = 0;
    // One call is made for each run of files with the same parent project, and the flag is checked
    // between calls. A cancel returns the first failure so far, or 0.
    for (const std::vector<std::size_t>& group : AddFileGroups(run.project, work.addFiles)) {
        if (run.cancelRequested) {
            return result;
        }
        const ReconcilePaths paths = AddReconcilePaths(run.project, run.folder, group);
        for (const std::string& refusal : paths.refused) {
            run.window.Views().FailureLine(refusal);
        }
        // When each name in the group was refused there is nothing to send, and the refusals have
        // already been shown.
        if (paths.localPaths.empty()) {
            continue;
        }
        const AddFilesChoices choices{.byFieldName = ByFieldName{},
                                      .comment = {},
                                      .storeOnlyLatest = false,
                                      .fileType = AddedFileType::autoDetect};
        const int status = run.host.Explorer().Call(
            AddFilesCallOf(run.settings, paths.localPaths, paths.serverPaths, choices));
        // Keeps the first failure while the remaining groups and folders are still tried.
        result = result != 0 ? result : status;
    }
    for (std::size_t i : work.addFolders) {
        if (run.cancelRequested) {
            return result;
        }
        const AddFolderChoices choices{.byFieldName = ByFieldName{},
                                       .comment = {},
                                       .recursive = run.settings.GetRecursive() != 0,
                                       .storeOnlyLatest = false,
                                       .fileType = AddedFileType::autoDetect,
                                       .targetProject = {}};
        CallOutput added;
        const int status =
            run.host.Explorer().Call(AddFolderCallOf(run.settings, run.project[i].parentPath,
                                                     run.folder[i].fullPath, choices),
                                     added);
        // A cancel reported by the call itself is passed into the shared flag. That ends this loop
        // at its next round and makes RunReconcileSteps skip the steps that follow.
        run.cancelRequested = run.cancelRequested || added.cancelled;
        result = result != 0 ? result : status;
    }
    return result;
}

// Fetches files that exist on both sides and files missing locally in one call, then each missing
// folder in a call of its own, because a folder is requested as a project selection and not as a
// pair of file paths.
int GetStep(ReconcileRun& run, const ReconcileWork& work) {
    ReconcilePaths paths = PairedReconcilePaths(run.project, run.folder, work.getBoth);
    std::vector<std::pair<std::string, std::string>> folders;
    for (std::size_t i : work.getMissing) {
        // The server's name becomes a local name here: it is checked.
        std::string local;
        std::string message;
        // A missing item has no local path yet, so one is made from the folder row's parent and
        // the project row's name. If that fails, the reason is shown and the row is left out.
        if (JoinLocalItemPath(run.folder[i].parentPath, run.project[i].name, local, message) != 0) {
            run.window.Views().FailureLine(message);
            continue;
        }
        if (run.project[i].kind == kCompareKindFolder) {
            folders.emplace_back(run.project[i].fullPath, local);
        } else {
            paths.serverPaths.push_back(run.project[i].fullPath);
            paths.localPaths.push_back(local);
        }
    }
    const CommandSettings settings = CommandSettings::From(run.settings);
    CGetLatestOptions options;
    options.makeWritable = !settings.makeReadOnly;
    options.writableFile = Answer::ask;
    options.endOfLine = settings.endOfLine;
    options.fileTime = settings.fileTime;
    int result = 0;
    if (!paths.serverPaths.empty()) {
        // The paths go into a copy, so the folder calls below start from options without any file
        // list.
        CGetLatestOptions files = options;
        files.serverPaths = paths.serverPaths;
        files.localPaths = paths.localPaths;
        result = run.host.Explorer().Call(
            EverydayCall{.byFieldName = ByFieldName{}, .project = std::nullopt, .options = files});
    }
    for (const auto& [server, local] : folders) {
        if (run.cancelRequested) {
            break;
        }
        // A project missing from the folder is fetched with its tree.
        const EverydayCall folder{.byFieldName = ByFieldName{},
                                  .project = CProjectSelection{.projectPath = server,
                                                               .localFolder = local,
                                                               .recursive = settings.recursive,
                                                               .localFoldersBelow = true},
                                  .options = options};
        const int status = run.host.Explorer().Call(folder);
        result = result != 0 ? result : status;
    }
    return result;
}

// Undoes all the chosen check-outs in one call and asks for the local copies to be replaced.
// RunReconcileSteps starts this after the get step.
int UndoStep(ReconcileRun& run, const ReconcileWork& work) {
    const ReconcilePaths paths = PairedReconcilePaths(run.project, run.folder, work.undoCheckOut);
    CUndoCheckOutOptions options;
    options.serverPaths = paths.serverPaths;
    options.localPaths = paths.localPaths;
    options.localCopy = UndoLocalCopy::replace;
    EverydayCall call{.byFieldName = ByFieldName{}, .project = std::nullopt, .options = options};
    ApplyCommandSettings(call.options, CommandSettings::From(run.settings));
    return run.host.Explorer().Call(call);
}

// Deletes the chosen local items after asking. Returns 0 when there is nothing to delete, when the
// user declines or when all deletions succeed, and 1 when any fails, however many; failures then
// holds the details for the caller.
int DeleteStep(ReconcileRun& run, const ReconcileWork& work, std::vector<std::string>& failures) {
    std::vector<std::string> paths;
    for (std::size_t i : work.deleteFromFolder) {
        // A row without a local path is dropped here, so the question and the deletion work from
        // the same list.
        if (!run.folder[i].fullPath.empty()) {
            paths.push_back(run.folder[i].fullPath);
        }
    }
    if (paths.empty()) {
        return 0;
    }
    // The user's own files go for good: they are listed and the user says so first, Enter
    // keeping them.
    if (!AskBeforeLosingWork(run.window, DeleteFromFolderQuestion(paths))) {
        return 0;
    }
    failures = DeleteFromFolder(paths);
    if (failures.empty()) {
        return 0;
    }
    // Each failure gets its own line in the views, then a single box lists them all, so many
    // failures do not open many boxes.
    for (const std::string& failure : failures) {
        run.window.Views().FailureLine(DeleteFailureLine(failure));
    }
    ShowErrorBox(run.window, DeleteFailuresText(failures));
    return 1;
}

}  // namespace

// Stores the answers, sorts the rows and runs the steps. The ran field is set just before sorting,
// so it is true even when no row turns out to need work; status is the first failing step's, as
// RunReconcileSteps returns it.
ReconcileRunResult RunReconcile(const ReconcileTexts& texts,
                                const CCompareResultItemArray& projectSide,
                                const CCompareResultItemArray& folderSide, bool projectIsCompare,
                                IProjectDiffHost& host, IReconcileWindow& window,
                                bool& cancelRequested) {
    ReconcileRunResult outcome;
    const ReconcileAnswers answers = ReconcileAnswersFor(texts);
    CClientSettings settings = host.Explorer().Settings();
    // The answers are stored before the check for all ignored, so choosing ignore everywhere is
    // remembered too.
    StoreReconcileAnswers(answers, settings);
    // The answers hold for this run either way; the user learns they will not outlast it.
    if (std::string message; host.SaveSettings(settings, message) == 0) {
        ShowErrorBox(window, message);
    }
    if (AllIgnored(answers)) {
        return outcome;
    }
    outcome.ran = true;
    const ReconcileWork work = SortReconcileItems(projectSide, folderSide, projectIsCompare,
                                                  answers, host.Explorer().LoggedInUser());
    ReconcileRun run{projectSide, folderSide, host, window, cancelRequested, settings};
    ReconcileSteps steps;
    // The lambdas capture local variables by reference; this holds because RunReconcileSteps calls
    // them before this function returns.
    steps.checkIn = [&] { return CheckInStep(run, work); };
    steps.add = [&] { return AddStep(run, work); };
    steps.get = [&] { return GetStep(run, work); };
    steps.undoCheckOut = [&] { return UndoStep(run, work); };
    steps.deleteFromFolder = [&] { return DeleteStep(run, work, outcome.deleteFailures); };
    // Reads the caller's flag at the moment of asking, not a copy taken when the run began.
    steps.cancelled = [&cancelRequested] { return cancelRequested; };
    outcome.status = RunReconcileSteps(work, steps);
    return outcome;
}

}  // namespace qst
