#pragma once

// The settings' modes and answers as the operation units take them. The settings store them
// as the ints of OperationTypes.h; they become the enums here, where they are read, and a
// stored value passes as it is.

#include "client/engine/OperationTypes.h"
#include "client/foundation/ClientSettings.h"

namespace qst {

// "EOL": the line ends of fetched text files.
inline EndOfLine EndOfLineOf(const CClientSettings& settings) {
    return static_cast<EndOfLine>(settings.GetEndOfLine());
}
// "Set Local File Time": the time a fetched file is given.
inline FileTimeMode FileTimeModeOf(const CClientSettings& settings) {
    return static_cast<FileTimeMode>(settings.GetLocalFileTimeMode());
}
// "Writable File": the preset answer to a writable local copy a get would replace.
inline Answer WritableFileAnswerOf(const CClientSettings& settings) {
    return static_cast<Answer>(settings.GetWritableFileAnswer());
}
// "Check In Unchanged Files": the preset answer to an unchanged file at check-in.
inline Answer CheckInUnchangedOf(const CClientSettings& settings) {
    return static_cast<Answer>(settings.GetCheckInUnchangedFiles());
}

}  // namespace qst
