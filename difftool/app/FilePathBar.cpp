/*
 * Shows two paths side by side, each cut to fit its field, with the full text in a tooltip.
 * Setting a text, switching the prefix, resizing and placing the fields all end in
 * UpdateShownText, which derives the shown text afresh from the kept full text. The rules do the
 * shortening and wrapping and get the field's own text measurement as a callback.
 */
#include "difftool/app/FilePathBar.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/gdicmn.h>

#include "difftool/app/WxViewSupport.h"

namespace qst::difftool {
namespace {

// What an entry's frame and padding take from its client width.
constexpr int kFieldPadding = 12;

}  // namespace

CPathCaptionEdit::CPathCaptionEdit(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY) {
    Bind(wxEVT_SIZE, &CPathCaptionEdit::OnSize, this);
}

int CPathCaptionEdit::MeasureText(const std::string& text) const {
    return GetTextExtent(Utf8ToWx(text)).GetWidth();
}

void CPathCaptionEdit::SetText(const std::string& text) {
    if (text == m_fullText) {
        return;
    }
    m_fullText = text;
    UpdateShownText();
}

void CPathCaptionEdit::SetSidePrefix(bool on) {
    if (m_sidePrefix != on) {
        m_sidePrefix = on;
        UpdateShownText();
    }
}

std::string CPathCaptionEdit::GetWrappedText(int wrapWidth) const {
    return WrapPathForTip(m_fullText, wrapWidth,
                          [this](const std::string& text) { return MeasureText(text); });
}

void CPathCaptionEdit::UpdateShownText() {
    // A client width of 212 leaves 200 for text; a field narrower than the padding still passes 1,
    // never zero or less.
    const int width = std::max(GetClientSize().GetWidth() - kFieldPadding, 1);
    m_shownText = PathCaptionText(m_fullText, m_sidePrefix, width,
                                  [this](const std::string& text) { return MeasureText(text); });
    // ChangeValue sends no text event, which SetValue would.
    ChangeValue(Utf8ToWx(m_shownText));
    const int barWidth = GetParent() != nullptr ? GetParent()->GetClientSize().GetWidth() : 0;
    const int wrap = TipWrapWidth(wxDisplay(this).GetClientArea().GetWidth(), barWidth);
    if (m_fullText.empty()) {
        UnsetToolTip();
    } else {
        SetToolTip(Utf8ToWx(GetWrappedText(wrap)));
    }
}

void CPathCaptionEdit::OnSize(wxSizeEvent& event) {
    UpdateShownText();
    event.Skip();
}

CFilePathBar::CFilePathBar(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    m_first = new CPathCaptionEdit(this, kFirstPathFieldId);
    m_second = new CPathCaptionEdit(this, kSecondPathFieldId);
    SetMinSize(wxSize(-1, m_first->GetBestSize().GetHeight()));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const int height = GetClientSize().GetHeight();
        // With wxSIZE_USE_EXISTING each -1 keeps the present value, so only the top and height
        // follow the bar; left edges and widths come from Place.
        m_first->SetSize(-1, 0, -1, height, wxSIZE_USE_EXISTING);
        m_second->SetSize(-1, 0, -1, height, wxSIZE_USE_EXISTING);
        event.Skip();
    });
}

void CFilePathBar::SetPathText(int index, const std::string& text) {
    Field(index == 0 ? 0 : 1)->SetText(text);
}

void CFilePathBar::SetSidePrefix(int index, bool on) {
    Field(index == 0 ? 0 : 1)->SetSidePrefix(on);
}

bool CFilePathBar::MatchFontAndSize(wxWindow* window) {
    m_first->SetFont(window->GetFont());
    m_second->SetFont(window->GetFont());
    const wxSize size = window->GetSize();
    if (GetSize() == size) {
        return false;
    }
    SetSize(size);
    return true;
}

void CFilePathBar::Place(const PathFieldLayout& layout) {
    const int height = GetClientSize().GetHeight();
    m_first->SetSize(layout.firstLeft, 0, layout.firstRight - layout.firstLeft, height);
    m_second->SetSize(layout.secondLeft, 0, layout.secondRight - layout.secondLeft, height);
    // Done explicitly because a field whose size stays the same may get no size event, although
    // MatchFontAndSize may have changed its font.
    m_first->UpdateShownText();
    m_second->UpdateShownText();
}

void CFilePathBar::LayoutForColumns(int leftWidth, int rightWidth) {
    // The first field keeps its left edge as the starting point. Unqualified, the name would find
    // this two-argument method instead of the rules' function.
    Place(difftool::LayoutForColumns(m_first->GetPosition().x, leftWidth, rightWidth));
}

void CFilePathBar::SplitEvenly() {
    Place(difftool::SplitEvenly(GetClientSize().GetWidth()));
}

}  // namespace qst::difftool
