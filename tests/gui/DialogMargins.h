#pragma once

// A dialog's controls keep clear of its edges: each one directly in the dialog at least a
// margin away from every side of its client area, as the desktop's dialogs are laid out.

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <string>

namespace qst::test {

inline constexpr int kDialogMargin = 6;

inline void ExpectDialogMargins(wxDialog& dialog, const std::string& name) {
    const wxSize client = dialog.GetClientSize();
    for (wxWindow* child : dialog.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) {
            continue;
        }
        const wxRect rect = child->GetRect();
        const int right = client.x - (rect.x + rect.width);
        const int bottom = client.y - (rect.y + rect.height);
        if (rect.x < kDialogMargin || rect.y < kDialogMargin || right < kDialogMargin ||
            bottom < kDialogMargin) {
            ADD_FAILURE() << name << ": " << wxString(child->GetClassInfo()->GetClassName())
                          << " \"" << child->GetLabel() << "\" lies within " << kDialogMargin
                          << " px of the dialog's edge: left " << rect.x << ", top " << rect.y
                          << ", right " << right << ", bottom " << bottom;
        }
    }
}

}  // namespace qst::test
