/*
 * Pairs the readable text a wxWidgets control shows with the original bytes it was made from, held
 * as client data on the edit or list entry. Reading back prefers those bytes and falls back to the
 * shown UTF-8 where none were kept.
 */
#include "client/foundation/ui/WxText.h"

#include <wx/clntdata.h>
#include <wx/ctrlsub.h>
#include <wx/textctrl.h>

#include "platform/LocalNames.h"

namespace qst {
namespace {

class CKeptText final : public wxClientData {
public:
    explicit CKeptText(std::string_view text) : m_text(text) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace

void SetEditText(wxTextCtrl& edit, std::string_view text) {
    edit.ChangeValue(WxText(text));
    KeepEditText(edit, text);
}

void KeepEditText(wxTextCtrl& edit, std::string_view text) {
    // The control owns the object and deletes the previous one when a new one is set.
    edit.SetClientObject(new CKeptText(text));
}

std::string EditText(const wxTextCtrl& edit) {
    const std::string shown = edit.GetValue().utf8_string();
    // The cast gives null when the edit has no client object or one of another type.
    const auto* kept = dynamic_cast<const CKeptText*>(edit.GetClientObject());
    return kept != nullptr ? platform::TextBehindShown(shown, kept->Text()) : shown;
}

bool EditServerName(const wxTextCtrl& edit, std::string& name, std::string& message) {
    const std::string shown = edit.GetValue().utf8_string();
    const auto* kept = dynamic_cast<const CKeptText*>(edit.GetClientObject());
    // The kept bytes are converted again for the comparison, so one typed character that changes
    // the shown text sends it through ToServerName instead.
    if (kept != nullptr && platform::DisplayText(kept->Text()) == shown) {
        name = kept->Text();
        return true;
    }
    return platform::ToServerName(shown, name, message, shown);
}

int AppendText(wxItemContainer& box, std::string_view text) {
    return box.Append(WxText(text), new CKeptText(text));
}

std::string TextAt(const wxItemContainer& box, int index) {
    // The negative test comes first, so wxNOT_FOUND (-1) returns an empty string before the cast
    // to unsigned.
    if (index < 0 || static_cast<unsigned>(index) >= box.GetCount()) {
        return {};
    }
    const auto position = static_cast<unsigned>(index);
    if (box.HasClientObjectData()) {
        if (const auto* kept = dynamic_cast<const CKeptText*>(box.GetClientObject(position))) {
            return kept->Text();
        }
    }
    return box.GetString(position).utf8_string();
}

}  // namespace qst
