#pragma once

// The status questions IDEs ask most often: the source-control state of the files they show
// (SccQueryInfo), answered from the context's status cache while its entries are fresh and
// else with one file-state request for all files of the call, and the lists an IDE lets
// the provider complete before a command (SccPopulateList): the files of the bound project,
// the statuses of named files with the companion files of Visual Basic, or the files of
// folders.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/scc/ProviderCore.h"

namespace qst {

// The status bits of a file from its byte of the file-state reply: the low four bits say
// whether it is controlled and who has it checked out; 0x80 adds SCC_STATUS_OUTMULTIPLE.
std::int32_t StatusWordOfState(std::uint8_t state);

// The companion file Visual Basic keeps beside a form, control, document, property page or
// designer file (".frm" and ".frx", ...; the extension compared without regard to ASCII
// case); empty for other names and for names no longer than the extension.
std::string CompanionFileOf(const std::string& name);

// Asks the server, in one request, for the states of the files that map to server paths,
// and stores their status words in the context's cache. On success statuses (one per path)
// hold the words of the mapped files and 0 for the others; empty names keep their words.
// For PowerBuilder and Visual Basic a controlled file whose local copy differs from the
// latest version is also out of date. 0, or the status of the failed request (statuses and
// cache left as they were).
[[nodiscard]] int QueryServerFileStatus(HostWindow window, CQSTSccContext& context,
                                        const std::vector<std::string>& paths,
                                        std::vector<std::int32_t>& statuses, bool& cancelled,
                                        std::string& message);

// ---- The export workers (run under the guard) ---------------------------------------------

[[nodiscard]] SCCRTN SccQueryInfoImpl(CQSTSccContext& context, std::int32_t count,
                                      const char** files, std::int32_t* statuses);
[[nodiscard]] SCCRTN SccPopulateListImpl(CQSTSccContext& context, std::int32_t count,
                                         const char** files, POPLISTFUNC callback, void* callerData,
                                         std::int32_t* statuses, std::int32_t options);

}  // namespace qst
