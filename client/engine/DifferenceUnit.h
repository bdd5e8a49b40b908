#pragma once

// Differences in the external comparison program: two local files, a local file against a
// server version, or two server versions. Server versions are fetched into the engine's
// private temporary folder first; the program then starts with the two files and their
// labels and the unit returns without waiting for it.
//
// The name of a server file becomes the name of its temporary copy, so it is checked as a
// local name first: a name with "/", ".." or a control character fails the comparison
// instead of writing outside the private folder. The copies stay in the private folder (the
// program may still be reading them) until the folder is replaced or the engine ends. A
// program that is missing or cannot start is reported, never taken for a comparison shown.

#include <string>

#include "client/engine/EngineCore.h"
#include "client/engine/OperationTypes.h"
#include "client/foundation/ByFieldName.h"

namespace qst {

// The comparison program and its argument template (placeholders of ToolLaunch.h).
struct CDifferenceTool {
    [[no_unique_address]] NotByPosition<CDifferenceTool> notByPosition{};
    std::string program{};
    std::string argumentTemplate{};
};

struct CLocalDifferenceOptions {
    [[no_unique_address]] NotByPosition<CLocalDifferenceOptions> notByPosition{};
    std::string firstFile{};
    std::string secondFile{};
    CDifferenceTool tool;
};

// A local file (right) against a server version (left).
struct CFileDifferenceOptions {
    [[no_unique_address]] NotByPosition<CFileDifferenceOptions> notByPosition{};
    std::string localFile{};
    std::string serverPath{};
    // 0 the latest.
    int version = 0;
    EndOfLine endOfLine = EndOfLine::windows;
    // The time the fetched copy is given.
    FileTimeMode fileTime = FileTimeMode::current;
    CDifferenceTool tool;
};

// Two server versions: the lower version on the left, the latest (0) always on the right.
struct CVersionDifferenceOptions {
    [[no_unique_address]] NotByPosition<CVersionDifferenceOptions> notByPosition{};
    std::string firstPath{};
    int firstVersion = 0;
    std::string secondPath{};
    int secondVersion = 0;
    EndOfLine endOfLine = EndOfLine::windows;
    FileTimeMode fileTime = FileTimeMode::current;
    CDifferenceTool tool;
};

// Status 0 when the program started; 30005 for a path of 260 characters or more; 30004 when
// a local file or the program is missing or the program cannot start; 30015 without a
// temporary folder; or the fetch's status. The result holds no file records.
COperationResult RunLocalDifference(const CEngineCore& core,
                                    const CLocalDifferenceOptions& options);
COperationResult RunFileDifference(const CEngineCore& core, const CFileDifferenceOptions& options);
COperationResult RunVersionDifference(const CEngineCore& core,
                                      const CVersionDifferenceOptions& options);

// Whether two versions are byte for byte the same, by their MD5 digests: two server
// versions (0 the latest) with the digests the server computes, or a server version and a
// local file. Nothing is fetched and no program starts.
struct CBinaryCompareOptions {
    [[no_unique_address]] NotByPosition<CBinaryCompareOptions> notByPosition{};
    std::string firstPath{};
    int firstVersion = 0;
    // The second server file; unused when localFile is given.
    std::string secondPath{};
    int secondVersion = 0;
    // The local file compared with the first server version, when not empty.
    std::string localFile{};
    EndOfLine endOfLine = EndOfLine::windows;
};

struct [[nodiscard]] CBinaryCompareResult : COperationResult {
    bool identical = false;
};

// Status 0 with identical set when the digests are equal; otherwise the status of the
// information request (30016 after a cancel), the error of a version the server cannot
// describe, or the local digest's failure, each on the "Showing differences..." line.
CBinaryCompareResult RunBinaryCompare(const CEngineCore& core,
                                      const CBinaryCompareOptions& options);

}  // namespace qst
