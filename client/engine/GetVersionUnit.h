#pragma once

// Gets of an older state: one file at a version or a label into a local path, and a whole
// project as of a date, a project version or a label into its working folder, with the
// MSSCCPRJ.SCC files of the folders it writes IDE project files into.
//
// The project listing names items by server path (or relative to the project); each
// becomes a local path below the working folder only when every step of it is a plain
// local name, so an item named with "..", a separator or a control character fails alone.
// The user's own checked-out files are never made read-only, whatever version is got: the
// check-out state comes from the status request, not from the listing, which only tells
// that somebody holds the file. Each working folder's MSSCCPRJ.SCC is read and written on
// its own, so entries never wander from one folder's file into another's.

#include <string>

#include "client/engine/EngineCore.h"
#include "client/engine/GetLocalCopy.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"
#include "platform/OleDateTime.h"

namespace qst {

struct CGetFileOptions : CGetOptions {
    [[no_unique_address]] NotByPosition<CGetFileOptions> notByPosition{};
    std::string serverPath;
    // The version to get; 0 the latest.
    int version = 0;
    // Where the file is written; its folder is made when missing.
    std::string localPath;
    // The copy is a local copy of the file, whose record the cache keeps (so a later get
    // knows the client wrote it); a copy fetched only to be compared or viewed is not.
    bool recordsCopy = true;
};

// A one-file get's options holding the get's common options; the caller names the file's
// own fields after.
inline CGetFileOptions OneFileGet(const CGetOptions& common) {
    CGetFileOptions options{};
    static_cast<CGetOptions&>(options) = common;
    return options;
}

// Gets one file at the options' version into its local path. The result holds one record
// {server path, status, message}. Status: 0; 30005 for a local path of 260 characters or
// more; 30007 when its folder cannot be made; 30012 when a folder takes the local path;
// 30016 after a cancel; the file's error code from the information reply; the body's own
// status when the body did not arrive (the old copy must not be taken for it); or the
// status of the request that failed.
COperationResult RunGetFileVersion(const CEngineCore& core, const CGetFileOptions& options);
// The same for the version of the file that carries the label (request 60 first; when it
// fails, its status with no record).
COperationResult RunGetFileByLabel(const CEngineCore& core, const std::string& label,
                                   const CGetFileOptions& options);
// The fetch of a server version for a comparison: the file at version (0 the latest) into
// copyPath, replacing whatever copy is there, read-only, with the file time asked for.
// Status as RunGetFileVersion's; 0 means the copy holds that version.
COperationResult FetchFileVersion(const CEngineCore& core, const std::string& serverPath,
                                  int version, const std::string& copyPath, EndOfLine endOfLine,
                                  FileTimeMode fileTime);

// Gets the files of a project (and of its sub-projects when recursive) as they were at a
// date, a project version or a label, below the selection's local folder; the sub-projects'
// folders are made first. The result holds one record per listed file, in listing order.
COperationResult RunGetProjectAtDate(const CEngineCore& core, const CProjectSelection& selection,
                                     const platform::COleDateTime& date,
                                     const CGetOptions& options);
COperationResult RunGetProjectAtVersion(const CEngineCore& core, const CProjectSelection& selection,
                                        int version, const CGetOptions& options);
// Request 112 for the label's date first; when it fails, its status and nothing listed.
COperationResult RunGetProjectAtLabel(const CEngineCore& core, const CProjectSelection& selection,
                                      const std::string& label, const CGetOptions& options);

}  // namespace qst
