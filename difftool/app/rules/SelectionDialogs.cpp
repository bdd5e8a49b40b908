/*
 * Holds the decisions behind the selection and find dialogs and keeps the find box's list of
 * earlier texts. Confirming a selection trims the paths, checks that they exist and then compares
 * their file system identities, stopping at the first problem. For a search, dialog fields are
 * turned into the view's flag bits and back, and a match is handed to the view to select and
 * remember. The history list works on its own copy of the entries and exchanges them with the
 * process-wide store as one newline-separated text, so it has to be loaded before anything is
 * added.
 */
#include "difftool/app/rules/SelectionDialogs.h"

#include <sys/stat.h>

#include <algorithm>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/engine/TextEncoding.h"

namespace qst::difftool {
namespace {

constexpr char kWhiteSpace[] = " \t\n\v\f\r";

}  // namespace

std::string TrimPath(const std::string& path) {
    const std::size_t first = path.find_first_not_of(kWhiteSpace);
    // A text of nothing but white space has no first character to keep, and without this return
    // substr would be called with npos and throw.
    if (first == std::string::npos) {
        return std::string();
    }
    return path.substr(first, path.find_last_not_of(kWhiteSpace) - first + 1);
}

bool FilesOkEnabled(const std::string& original, const std::string& destination,
                    const std::string& third, bool hideThird) {
    return !TrimPath(original).empty() && !TrimPath(destination).empty() &&
           (hideThird || !TrimPath(third).empty());
}

bool AllFilled(const std::vector<std::string>& texts) {
    // Unlike the two-file check this does not trim, so a text of blanks counts as filled. An empty
    // list gives true.
    return std::none_of(texts.begin(), texts.end(),
                        [](const std::string& text) { return text.empty(); });
}

SelectionCheck ConfirmSelection(CSeamwrightApp& app, std::vector<std::string>& paths,
                                bool folders) {
    SelectionCheck check;
    for (std::string& path : paths) {
        // Written back into the caller's vector, so the paths stay trimmed even when a later check
        // refuses them.
        path = TrimPath(path);
    }
    for (const std::string& path : paths) {
        if (!app.CheckPathExists(path)) {
            check.message = app.ErrorText();
            check.errorIcon = true;
            return check;
        }
    }
    // One file or folder under two names (letter case tells names apart here, as the
    // file system does; links, "//" and a trailing "/" do not).
    std::vector<struct stat> identities(paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index) {
        stat(paths[index].c_str(), &identities[index]);
    }
    for (std::size_t a = 0; a < paths.size(); ++a) {
        for (std::size_t b = a + 1; b < paths.size(); ++b) {
            // An inode number is unique only within its device, so both must agree. Comparing
            // identities rather than strings also catches "/a/x" against "/a//x" or a link to it.
            if (identities[a].st_dev == identities[b].st_dev &&
                identities[a].st_ino == identities[b].st_ino) {
                // errorIcon stays false here, which lets the caller tell this message from a
                // missing path.
                check.message = folders ? kTextSameFolderSelected : kTextSameFileSelected;
                return check;
            }
        }
    }
    check.ok = true;
    return check;
}

// ---- Find -----------------------------------------------------------------------------------

FindFields FindFieldsOf(const FindSetup& setup) {
    FindFields fields;
    fields.text = setup.text;
    // Direction is stored inverted: the flag marks upwards, so its absence means down.
    fields.down = (setup.flags & kFindDirectionUp) == 0;
    fields.matchCase = (setup.flags & kFindMatchCase) != 0;
    fields.wholeWord = (setup.flags & kFindWholeWord) != 0;
    fields.regExp = (setup.flags & kFindRegExp) != 0;
    return fields;
}

int FindFlagsOf(const FindFields& fields) {
    int flags = 0;
    if (fields.matchCase) {
        flags |= kFindMatchCase;
    }
    if (fields.regExp) {
        // The regular expression wins when both boxes are set, so the two flags never go out
        // together. Match case with upward direction gives 0x01 | 0x10 = 0x11.
        flags |= kFindRegExp;
    } else if (fields.wholeWord) {
        flags |= kFindWholeWord;
    }
    if (!fields.down) {
        flags |= kFindDirectionUp;
    }
    return flags;
}

FindControls UpdateFindControls(FindFields& fields) {
    FindControls controls;
    controls.findNextEnabled = !fields.text.empty();
    if (fields.regExp) {
        // Changes the caller's fields too, so switching the regular expression off later enables
        // whole word again but does not bring back its old setting.
        fields.wholeWord = false;
        controls.wholeWordEnabled = false;
    }
    return controls;
}

bool RunFindNext(CTextView& view, const FindFields& fields, TextPosition& start) {
    const int flags = FindFlagsOf(fields);
    TextPosition found;
    if (!view.FindText(fields.text, start, flags, true, found)) {
        start = TextPosition{};
        return false;
    }
    // The length belongs to the view's latest search, so it has to be read before another search
    // runs. The last argument tells the view that the search went upwards.
    view.SelectMatch(found, view.GetLastMatchLength(), !fields.down);
    view.AcceptFind(fields.text, flags);
    return true;
}

std::string CannotFindText(const std::u16string& text) {
    std::string utf8;
    AppendUtf16AsUtf8(text, utf8);
    return FormatText(kTextCannotFind, {utf8});
}

// ---- History --------------------------------------------------------------------------------

void CHistoryList::Load() {
    // An empty key has no stored history. Once loaded, later calls return here and leave the
    // entries alone.
    if (!m_loadPending || m_key.empty()) {
        return;
    }
    m_loadPending = false;
    const std::u16string text = CFindHistory::Text(m_key);
    m_entries.clear();
    for (std::size_t at = 0;;) {
        // Each entry ends with a line break, so "a\nb\n" yields two entries and the search after
        // the last break ends the loop.
        const std::size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos) {
            break;
        }
        m_entries.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

void CHistoryList::Add(const std::u16string& text) {
    if (text.empty()) {
        return;
    }
    // Removing an equal entry first keeps the list free of duplicates. The list then grows by at
    // most one, so a single pop_back is enough to restore the limit.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), text), m_entries.end());
    m_entries.insert(m_entries.begin(), text);
    if (m_entries.size() > static_cast<std::size_t>(kHistoryLimit)) {
        m_entries.pop_back();
    }
    if (m_key.empty()) {
        return;
    }
    std::u16string joined;
    for (const std::u16string& entry : m_entries) {
        joined += entry;
        joined += u'\n';
    }
    // Replaces the whole stored text for the key with this list's entries; adding to a list that
    // was never loaded would therefore drop what was stored.
    CFindHistory::SetText(m_key, joined);
}

}  // namespace qst::difftool
