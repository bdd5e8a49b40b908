#pragma once

// The bar above a comparison's panes: two read-only fields, one over each column, each
// showing its file's path shortened to the field's width (a side prefix stays whole), with
// the full path, wrapped at folder separators, as its tooltip.

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <string>

#include "difftool/app/rules/PathCaption.h"

namespace qst::difftool {

class CPathCaptionEdit final : public wxTextCtrl {
public:
    CPathCaptionEdit(wxWindow* parent, wxWindowID id);
    // Nothing happens when the text is the one shown already.
    void SetText(const std::string& text);
    const std::string& FullText() const { return m_fullText; }
    const std::string& ShownText() const { return m_shownText; }
    void SetSidePrefix(bool on);
    // The full text wrapped for a tooltip of the width.
    std::string GetWrappedText(int wrapWidth) const;
    // The shown text and the tooltip for the present width.
    void UpdateShownText();

private:
    int MeasureText(const std::string& text) const;
    void OnSize(wxSizeEvent& event);

    std::string m_shownText;
    std::string m_fullText;
    bool m_sidePrefix = false;
};

inline constexpr int kFirstPathFieldId = 1011;
inline constexpr int kSecondPathFieldId = 1012;

class CFilePathBar final : public wxPanel, public IPathFields {
public:
    CFilePathBar(wxWindow* parent, wxWindowID id);

    void SetPathText(int index, const std::string& text) override;
    void SetSidePrefix(int index, bool on) override;
    CPathCaptionEdit* Field(int index) { return index == 0 ? m_first : m_second; }
    // The fields take the window's font; the bar its width and height (true when that
    // changed the bar's size).
    bool MatchFontAndSize(wxWindow* window);
    // The fields over two columns of these widths.
    void LayoutForColumns(int leftWidth, int rightWidth);
    // The fields over the two halves of the bar.
    void SplitEvenly();

private:
    void Place(const PathFieldLayout& layout);

    CPathCaptionEdit* m_first;
    CPathCaptionEdit* m_second;
};

}  // namespace qst::difftool
