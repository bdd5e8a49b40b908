// Builds of the explorer's records and the engine units' options that must not compile, one
// case at a time (RECORD_CASE), and a control that must; RecordsByFieldName.cmake compiles
// each and reads the compiler's reason.

#include <string>
#include <type_traits>

#include "client/engine/GetVersionUnit.h"
#include "client/engine/HistoryQueries.h"
#include "client/engine/ItemUnits.h"
#include "client/engine/ProjectUnits.h"
#include "explorer/dialogs/rules/ExplorerCalls.h"
#include "explorer/shell/rules/ItemCommands.h"

namespace qst {

#define RECORD_CASE_IS(name) (RECORD_CASE == RECORD_CASE_##name)
#define RECORD_CASE_control 0
#define RECORD_CASE_swappedNames 1
#define RECORD_CASE_swappedModes 2
#define RECORD_CASE_emptyLeadingValue 3
#define RECORD_CASE_swappedDialogFlags 4
#define RECORD_CASE_missingName 5
#define RECORD_CASE_missingFlag 6
#define RECORD_CASE_numberForEndOfLine 7
#define RECORD_CASE_numberForAnswer 8
#define RECORD_CASE_swappedOptionFlags 9
#define RECORD_CASE_numberForOptionEndOfLine 10
#define RECORD_CASE_rowForLocalCopy 11
#define RECORD_CASE_emptyBraces 12
#define RECORD_CASE_tagThenPositional 13
#define RECORD_CASE_emptyParentheses 14
#define RECORD_CASE_declaredOnly 15
#define RECORD_CASE_positionalDialogTag 16
#define RECORD_CASE_positionalDeleteOptions 17
#define RECORD_CASE_swappedRenameOptions 18
#define RECORD_CASE_swappedSelectionFlags 19
#define RECORD_CASE_positionalAfterBase 20
#define RECORD_CASE_positionalArgument 21
#define RECORD_CASE_swappedHistoryFlags 22

#if RECORD_CASE_IS(control)
// RenameDialog's fields without the lead ones.
struct OldRenameDialog {
    bool listMode;
    std::string oldName;
    bool itemIsProject;
};
const RenameItemCall rename{
    .byFieldName = ByFieldName{}, .project = "$/P", .oldName = "old.txt", .newName = "new.txt"};
const VersionsDifferenceCall versions{.byFieldName = ByFieldName{},
                                      .first = "$/P/a.txt",
                                      .firstVersion = 1,
                                      .second = "$/P/a.txt",
                                      .secondVersion = 2,
                                      .endOfLine = EndOfLine::unixLf,
                                      .fileTimeMode = FileTimeMode::checkIn,
                                      .tool = "meld"};
const DeleteItemsCall erase{
    .byFieldName = ByFieldName{}, .paths = {"$/P/a.txt"}, .destroy = true, .removeLocal = false};
const GetFileVersionCall get{.byFieldName = ByFieldName{},
                             .project = "$/P",
                             .name = "a.txt",
                             .version = 3,
                             .target = "/tmp/a.txt",
                             .makeWritable = false,
                             .replaceWritable = Answer::yes,
                             .endOfLine = EndOfLine::unixLf,
                             .fileTimeMode = FileTimeMode::current};
const RenameDialog dialog{
    .byFieldName = ByFieldName{}, .listMode = true, .oldName = "a.txt", .itemIsProject = false};
const OptionDialogControls controls{.pathText = "/w",
                                    .comment = "",
                                    .replaceWritable = Answer::merge,
                                    .endOfLine = EndOfLine::unixLf,
                                    .keepCheckedOut = true,
                                    .localCopy = UndoLocalCopy::remove};
const CRenameOptions renameOptions{.project = "$/P", .oldName = "old.txt", .newName = "new.txt"};
const CProjectHistoryQuery historyQuery{.projectPath = "$/P",
                                        .recursive = true,
                                        .withFileHistory = false,
                                        .user = "ann",
                                        .from = {},
                                        .to = {}};
// Records whose every field has a default value are built empty and filled in step by step.
inline CreateProjectDialog EmptyDialog() {
    return CreateProjectDialog{};
}
inline MarkWebProjectsCall EmptyCall() {
    return MarkWebProjectsCall{};
}
inline OptionDialogInput StepByStepDialogInput() {
    OptionDialogInput input;
    input.itemPath = "$/P";
    input.listMode = true;
    return input;
}
inline CDeleteItemsOptions StepByStepDeleteOptions() {
    CDeleteItemsOptions options;
    options.serverPaths.push_back("$/P/a.txt");
    options.destroyPermanently = true;
    return options;
}
inline CGetFileOptions StepByStepGetOptions() {
    CGetFileOptions options;
    options.makeWritable = true;
    options.serverPath = "$/P/a.txt";
    return options;
}
const CProjectSelection emptySelection{};
const CGetLatestOptions emptyGet = CGetLatestOptions();
// The lead fields take no room; the records stay aggregates that copy, assign and compare.
static_assert(sizeof(RenameItemCall) == 3 * sizeof(std::string));
static_assert(sizeof(RenameDialog) == sizeof(OldRenameDialog));
static_assert(sizeof(CRenameOptions) == 3 * sizeof(std::string));
static_assert(std::is_aggregate_v<DeleteItemsCall> && std::is_aggregate_v<CDeleteItemsOptions>);
inline bool CopiedAndAssigned() {
    DeleteItemsCall copy = erase;
    copy = erase;
    CProjectSelection selection = emptySelection;
    selection = CProjectSelection{.projectPath = "$/P", .localFolder = "/w"};
    return copy == erase && !(selection == emptySelection);
}
#elif RECORD_CASE_IS(swappedNames)
// New name and old name swapped, both strings.
const RenameItemCall rename{"$/P", "new.txt", "old.txt"};
#elif RECORD_CASE_IS(swappedModes)
const VersionsDifferenceCall versions{
    "$/P/a.txt", 1, "$/P/a.txt", 2, FileTimeMode::checkIn, EndOfLine::unixLf, "meld"};
#elif RECORD_CASE_IS(emptyLeadingValue)
// A first "{}" is no way around the by-name build.
const RenameItemCall rename{{}, "$/P", "new.txt", "old.txt"};
#elif RECORD_CASE_IS(swappedDialogFlags)
const RenameDialog dialog{false, "a.txt", true};
#elif RECORD_CASE_IS(missingName)
const RenameItemCall rename{.byFieldName = ByFieldName{}, .project = "$/P", .newName = "new.txt"};
#elif RECORD_CASE_IS(missingFlag)
const DeleteItemsCall erase{.byFieldName = ByFieldName{}, .paths = {"$/P/a.txt"}, .destroy = true};
#elif RECORD_CASE_IS(numberForEndOfLine)
const FetchForViewingCall fetch{.byFieldName = ByFieldName{},
                                .file = "$/P/a.txt",
                                .endOfLine = 1,
                                .fileTimeMode = FileTimeMode::current};
#elif RECORD_CASE_IS(numberForAnswer)
const GetFileVersionCall get{.byFieldName = ByFieldName{},
                             .project = "$/P",
                             .name = "a.txt",
                             .version = 3,
                             .target = "/tmp/a.txt",
                             .makeWritable = false,
                             .replaceWritable = 2,
                             .endOfLine = EndOfLine::unixLf,
                             .fileTimeMode = FileTimeMode::current};
#elif RECORD_CASE_IS(swappedOptionFlags)
// Keep checked out and remove the local copy swapped, both flags.
const OptionDialogControls controls{
    "/w",  "",   false, false, false, Answer::ask, EndOfLine::windows, FileTimeMode::current,
    false, true, false};
#elif RECORD_CASE_IS(numberForOptionEndOfLine)
const OptionDialogControls controls{.pathText = "/w", .comment = "", .endOfLine = 1};
#elif RECORD_CASE_IS(rowForLocalCopy)
// The row of Delete in the dialog's choice.
const OptionDialogView view{.caption = "Undo", .path = "/w", .localCopy = 2};
#elif RECORD_CASE_IS(emptyBraces)
// Every value left out at once.
const RenameItemCall rename{};
#elif RECORD_CASE_IS(tagThenPositional)
// The tag given first is no way around the by-name build either.
const RenameItemCall rename{ByFieldName{}, "$/P", "new.txt", "old.txt"};
#elif RECORD_CASE_IS(emptyParentheses)
const RenameItemCall rename = RenameItemCall();
#elif RECORD_CASE_IS(declaredOnly)
// Would leave both flags indeterminate.
inline void Declare() {
    DeleteItemsCall erase;
    static_cast<void>(erase);
}
#elif RECORD_CASE_IS(positionalDialogTag)
// A dialog's record whose tag has its default value; recursive and the second box swapped.
const OptionDialogResult result{ByFieldName{}, "/w", false, true, CGetLatestOptions{}};
#elif RECORD_CASE_IS(positionalDeleteOptions)
const CDeleteItemsOptions deleteOptions{{"$/P/a.txt"}, true};
#elif RECORD_CASE_IS(swappedRenameOptions)
const CRenameOptions renameOptions{"$/P", "new.txt", "old.txt"};
#elif RECORD_CASE_IS(swappedSelectionFlags)
// Recursive and folders below swapped.
const CProjectSelection selection{"$/P", "/w", false, true};
#elif RECORD_CASE_IS(positionalAfterBase)
// The base's options left as they are, the record's own by position.
const CGetFileOptions getOptions{{}, "$/P/a.txt", 3, "/w/a.txt"};
#elif RECORD_CASE_IS(positionalArgument)
// The options given to an engine entry as a list in order, new and old name swapped.
inline COperationResult Rename(const CEngineCore& core) {
    return RunRenameFile(core, {"$/P", "new.txt", "old.txt"});
}
#elif RECORD_CASE_IS(swappedHistoryFlags)
// A history query by position: with files' history and recursive swapped.
const CProjectHistoryQuery historyQuery{"$/P", false, true, "ann", {}, {}};
#endif

}  // namespace qst
