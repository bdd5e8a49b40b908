#pragma once

// The explorer's engine calls as plain records: what an item dialog, a drop, an everyday
// command or a difference asks the engine to do, with every argument it gives. The rules build the
// records; IEngineCalls, which the explorer implements over its engine on the worker thread, runs
// each with the engine entry of its kind. The rules thus decide the calls without seeing
// the engine.

#include <string>
#include <vector>

#include "client/records/HistoryRecords.h"
#include "explorer/dialogs/rules/PropertyDialogs.h"
#include "platform/OleDateTime.h"

namespace qst {

enum class ItemCallKind {
    renameItem,             // path: the project, name: the old name, newName
    renameProject,          // path: the parent, name: the old name, newName
    deleteProjects,         // paths, destroy
    deleteItems,            // paths, destroy, removeLocal
    labelItem,              // path, label, comment
    labelItems,             // paths, label, comment
    branchItem,             // path, comment
    moveProject,            // path, destination
    moveFile,               // path, destination
    refreshFileList,        // path
    createProject,          // path: the parent, name, comment
    refreshProject,         // path: its two levels and its files
    refreshProjectTree,     // path: its sub-projects two levels deep, every level with recursive
    addFiles,               // paths: local, serverPaths, storeOnlyLatest, fileType, comment and
                            // the settings' makeReadOnly and endOfLine
    addFolder,              // path: the project, source: the local folder, recursive, as addFiles
    shareItems,             // path: the target, paths: the sources, branch
    shareProject,           // path: the new project, source, branch, recursive, comment
    shareProjectByVersion,  // as shareProject, at version (byVersion) or date
    recoverItems,           // paths, projects; the paths recovered come back
    purgeItems,             // paths; the paths purged come back
    getFileVersion,         // path: the project, name, version into target, with makeWritable,
                            // replaceWritable, endOfLine and fileTimeMode
    getProjectVersion,      // path: the project as it was at date into target, recursive, as
                            // getFileVersion
    pinVersion,             // path at version
    unpin,                  // path
    fetchForViewing,        // path: a server file's latest version into a fresh folder of the
                            // private temporary folder, endOfLine, fileTimeMode; result.path
    fileProperties,         // path: a server file; result.file.properties
    checkOutStatus,         // path: a server file; result.file.checkOuts
    sharingProjects,        // path: a server file; result.file.sharingProjects
    projectProperties,      // path: a project; result.project.properties
    deletedItems,           // path: a project; result.project.deletedNames and deletedKinds
    fileHistory,            // path: a server file, by user, from date to dateTo;
                            // result.fileHistory and result.filePinned
    projectHistory,         // path, recursive, withFileHistory, by user, from date to dateTo;
                            // result.projectHistory
    subItemsInfo,           // path: the project's files and sub-projects, all levels down
    checkedOutItems,        // path: the checked-out files of the project, recursive: below it
    markWebProjects,        // the server's web projects marked so in the cache
    listWebProjects,        // the web projects in result.done, their deployment folders in
                            // result.folders
    deployWebProject,       // path, makeWritable
    projectExists,          // path; result.exists
    cacheProjectChain,      // path: a server project; the projects on the way to it that the
                            // cache lacks added, path made current and the cache file written;
                            // the projects that got a sub-project in result.done
};

// One engine call and its arguments.
struct ItemCall {
    ItemCallKind kind = ItemCallKind::refreshFileList;
    std::string path;
    std::vector<std::string> paths;
    std::string name;
    std::string newName;
    std::string destination;
    std::string label;
    std::string comment;
    bool destroy = false;
    bool removeLocal = false;
    std::vector<std::string> serverPaths;
    std::vector<bool> projects;
    std::string source;
    bool recursive = false;
    bool branch = false;
    bool storeOnlyLatest = false;
    int fileType = 0;
    bool makeReadOnly = false;
    int endOfLine = 0;
    bool byVersion = false;
    int version = 0;
    platform::COleDateTime date;
    // The gets: the local file or folder, and how the copies are written.
    std::string target;
    bool makeWritable = false;
    int replaceWritable = 1;
    int fileTimeMode = 0;
    // The history reads: whose changes (empty: everyone's), up to when, and for a project
    // whether its files' changes come too.
    std::string user;
    platform::COleDateTime dateTo;
    bool withFileHistory = false;
    bool operator==(const ItemCall&) const = default;
};

// What one call gave besides its status.
struct ItemCallResult {
    bool cancelled = false;
    // Recover and Purge: the paths the server acted on; the other kinds as they say.
    std::vector<std::string> done;
    // listWebProjects: each web project's deployment folder.
    std::vector<std::string> folders;
    // fetchForViewing: the copy.
    std::string path;
    // The engine's text: a failed call's reason, a history read's closing line, or
    // deployWebProject's outcome.
    std::string message;
    // The property reads: each fills its part, so that one result gathers what the dialog
    // shows.
    FilePropertiesData file;
    ProjectPropertiesData project;
    // The history reads' entries; whether the file is pinned.
    CFileHistoryEntryArray fileHistory;
    bool filePinned = false;
    CProjectHistoryEntryArray projectHistory;
    // projectExists: whether the server has the project.
    bool exists = false;
};

// The four everyday commands of the SourceSafe menu.
enum class EverydayCommand { getLatest, checkOut, checkIn, undoCheckOut };

// One engine call of an everyday command, with everything it is given.
struct EverydayCall {
    EverydayCommand command = EverydayCommand::getLatest;
    bool listMode = false;
    std::string project;
    // Tree mode: the target (Get Latest, Check Out), "From" (Check In) or working folder
    // (Undo Check Out).
    std::string folder;
    // Made before the call when missing; a failure ends the command with its line.
    std::string folderToCreate;
    // List mode: parallel lists.
    std::vector<std::string> serverPaths;
    std::vector<std::string> localPaths;
    std::string comment;
    bool recursive = false;
    // Build tree, or override working folders.
    bool buildTree = false;
    bool makeWritable = false;
    bool dontGetLocalCopy = false;
    bool keepCheckedOut = false;
    bool removeLocalCopy = false;
    bool readOnly = true;
    int replaceWritable = 1;
    int endOfLine = 2;
    int fileTimeMode = 0;
    int unchangedFile = 1;
    int localCopy = 1;
    int changedFile = 2;

    bool operator==(const EverydayCall&) const = default;
};

// The difference displays and comparisons. Versions are 0 for the latest.
enum class DifferenceCallKind {
    checkBinary,               // first: a server file; result.binary
    compareBinary,             // first, firstVersion against second, secondVersion by digest
    versions,                  // first, firstVersion against second, secondVersion in the tool
    serverAgainstWorkingCopy,  // first, firstVersion against its local copy; result.shown
    localAgainstVersion,       // first: a local file, against second at secondVersion
    localFiles,                // first and second: two local files, in the tool
    localAgainstServer,        // first: a local file, second: its server file; result.shown
};

// One difference call, with the settings it is given.
struct DifferenceCall {
    DifferenceCallKind kind = DifferenceCallKind::localFiles;
    std::string first;
    int firstVersion = 0;
    std::string second;
    int secondVersion = 0;
    int endOfLine = 0;
    int fileTimeMode = 0;
    // The compare tool's program.
    std::string tool;
    bool operator==(const DifferenceCall&) const = default;
};

// What a difference call gave besides its status.
struct DifferenceResult {
    // The kinds that tell it: whether a difference was shown (their status is 0 then, else 1).
    bool shown = false;
    // checkBinary: whether the file is binary.
    bool binary = false;
    std::string message;
};

// Runs call records with the engine's entries; used on the worker thread only.
class IEngineCalls {
public:
    virtual ~IEngineCalls() = default;
    // The call's status; what it gave besides in result.
    [[nodiscard]] virtual int Call(const ItemCall& call, ItemCallResult& result) = 0;
    // The everyday call's status, its text in message.
    [[nodiscard]] virtual int Call(const EverydayCall& call, std::string& message) = 0;
    // The difference call's status; what it gave besides in result.
    [[nodiscard]] virtual int Call(const DifferenceCall& call, DifferenceResult& result) = 0;
};

}  // namespace qst
