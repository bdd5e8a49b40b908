#pragma once

// What a history read asks of the server, built by field name in every front end: whose
// changes (empty: everyone's) between two dates, of one file or of a project.

#include <string>

#include "client/foundation/ByFieldName.h"
#include "platform/OleDateTime.h"

namespace qst {

// A file's changes by user from a date to a date.
struct CFileHistoryQuery {
    [[no_unique_address]] NotByPosition<CFileHistoryQuery> notByPosition{};
    std::string filePath{};
    std::string user{};
    platform::COleDateTime from{};
    platform::COleDateTime to{};
};

// A project's changes, below it when recursive, with its files' changes when asked.
struct CProjectHistoryQuery {
    [[no_unique_address]] NotByPosition<CProjectHistoryQuery> notByPosition{};
    std::string projectPath{};
    bool recursive = false;
    bool withFileHistory = false;
    std::string user{};
    platform::COleDateTime from{};
    platform::COleDateTime to{};
};

}  // namespace qst
