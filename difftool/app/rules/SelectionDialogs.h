#pragma once

// What the dialogs of Seamwright decide, apart from their windows: when the selection
// dialogs (two files, three files, two folders) may be confirmed and what confirming checks,
// the find dialog's fields, flags and enabling, and the history of its text box (the last
// 32 texts searched, newest first, for the life of the process).

#include <string>
#include <vector>

#include "difftool/app/rules/TextView.h"

namespace qst::difftool {

class CSeamwrightApp;

inline constexpr char kTextSameFileSelected[] = "The same file is selected!";
inline constexpr char kTextSameFolderSelected[] = "The same folder is selected!";
inline constexpr char kCaptionSelectFiles[] = "Select Files To Diff";
inline constexpr char kCaptionDiffFiles[] = "Select files to Diff";
inline constexpr char kCaptionMergeFiles[] = "Select files to compare and merge";
inline constexpr char kCaptionThreeWay[] = "Three-Way Merge";
inline constexpr char kCaptionSelectFolders[] = "Select Directories To Compare";
inline constexpr char kCaptionFind[] = "Find";
inline constexpr char kCaptionChooseFolder[] = "Choose a folder";

// Leading and trailing white space removed.
std::string TrimPath(const std::string& path);
// OK of the two-file dialog: both paths have more than blanks, and so has the third when
// its row is shown.
bool FilesOkEnabled(const std::string& original, const std::string& destination,
                    const std::string& third, bool hideThird);
// OK of the three-file and folder dialogs: every text is non-empty.
bool AllFilled(const std::vector<std::string>& texts);

// Confirming a selection: the paths lose their outer blanks, each must exist (checked in
// order; the first failure gives the application's text, shown with an error icon), and no
// two may name the same file or folder.
struct SelectionCheck {
    bool ok = false;
    std::string message;
    bool errorIcon = false;
};
SelectionCheck ConfirmSelection(CSeamwrightApp& app, std::vector<std::string>& paths, bool folders);

// ---- Find -----------------------------------------------------------------------------------

struct FindFields {
    bool down = true;
    bool matchCase = false;
    std::u16string text;
    bool wholeWord = false;
    bool regExp = false;
    bool operator==(const FindFields&) const = default;
};
// The fields the view's remembered search gives the dialog.
FindFields FindFieldsOf(const FindSetup& setup);
// The view's search flags (whole word only without a regular expression).
int FindFlagsOf(const FindFields& fields);
// A regular expression clears and disables whole-word matching.
struct FindControls {
    bool findNextEnabled = false;
    bool wholeWordEnabled = true;
    bool operator==(const FindControls&) const = default;
};
FindControls UpdateFindControls(FindFields& fields);
// "Find Next": searches the view from start with the fields (wrapping); a match is
// selected and becomes the view's remembered search. False when nothing was found: start
// then goes back to the text's beginning for the next try.
bool RunFindNext(CTextView& view, const FindFields& fields, TextPosition& start);
// The message of a search without a match.
std::string CannotFindText(const std::u16string& text);

// ---- History of a combo box -----------------------------------------------------------------

inline constexpr int kHistoryLimit = 32;

// A combo box's list of earlier texts under a key; every list of one key shares the
// process's history.
class CHistoryList {
public:
    explicit CHistoryList(std::string key) : m_key(std::move(key)) {}
    // Fills the list from the process's history, once.
    void Load();
    // The text becomes the first entry (an equal one moves up); the oldest beyond 32 goes.
    // An empty text changes nothing.
    void Add(const std::u16string& text);
    const std::vector<std::u16string>& Entries() const { return m_entries; }

private:
    std::string m_key;
    bool m_loadPending = true;
    std::vector<std::u16string> m_entries;
};

}  // namespace qst::difftool
