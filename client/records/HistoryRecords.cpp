/*
 * Turns a history entry into the cell texts of one list row, with the form choosing the date
 * format, the comment column and when the version stays blank.
 */
#include "client/records/HistoryRecords.h"

namespace qst {
namespace {

bool ShowsNoVersion(const CFileHistoryEntry& entry, HistoryNoVersionRule rule) {
    if (entry.noVersion) {
        return true;
    }
    switch (rule) {
        case HistoryNoVersionRule::marked:
            return false;
        case HistoryNoVersionRule::markedOrZero:
            return entry.version == 0;
        case HistoryNoVersionRule::markedOrUnversionedLabel:
            // An unlabelled entry of version 0 still shows "0" under this rule.
            return !entry.label.empty() && entry.version <= 0;
    }
    return false;
}

}  // namespace

std::vector<std::string> FileHistoryRowTexts(const CFileHistoryEntry& entry,
                                             const FileHistoryRowForm& form) {
    // A hidden version leaves an empty first cell, so the later columns keep their places.
    std::vector<std::string> texts = {
        ShowsNoVersion(entry, form.noVersion) ? std::string() : std::to_string(entry.version),
        entry.user, entry.date.Format(form.dateFormat), entry.action};
    if (form.comment) {
        texts.push_back(entry.comment);
    }
    return texts;
}

}  // namespace qst
