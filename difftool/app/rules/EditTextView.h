#pragma once

// CEditTextView: a text view that edits its buffer. Typing (insert and overwrite), line
// breaks, deleting by character and by word, indenting and unindenting blocks of lines,
// cutting, pasting, undo and redo, and finishing a drag that moved text out. Every edit goes
// through the buffer's InsertText and DeleteText with undo and an action code; a run of typed
// characters is one undo group, ended by any other command.

#include "difftool/app/rules/TextView.h"

namespace qst::difftool {

// Action codes recorded with the edits.
inline constexpr int kActionPaste = 1;
inline constexpr int kActionCut = 3;
inline constexpr int kActionTyping = 4;
inline constexpr int kActionBackspace = 5;
inline constexpr int kActionIndent = 6;
inline constexpr int kActionDragMove = 7;
inline constexpr int kActionDelete = 9;

class CEditTextView : public CTextView {
public:
    // A buffer is attached, ready and not read-only.
    virtual bool IsEditable() const;
    bool GetOverwriteMode() const { return m_overwrite; }
    void SetOverwriteMode(bool overwrite);

    void ResetView() override;
    int GetDropEffect() const override { return kDropEffectCopy | kDropEffectMove; }
    void OnDragSourceDone(int effect) override;
    bool OnCommand(int id) override;
    CommandState QueryCommand(int id) const override;
    void OnChar(char32_t c) override;
    void OnLButtonDown(ViewPoint point, KeyModifiers modifiers) override;
    void OnRButtonDown(ViewPoint point) override;
    void OnKillFocus() override;

protected:
    // Anchor and caret at position, empty selection there, in view.
    void FinishAt(TextPosition position);
    void Delete();
    void Backspace();
    void WordDelete(bool backwards);
    void Indent();
    void Unindent();
    void Cut();
    void Paste();
    void Undo();
    void Redo();
    // The lines a multi-line selection covers, widened to whole lines and selected; false
    // when the selection does not span lines.
    bool SelectWholeLines(int& first, int& last);
    bool InsertAt(TextPosition at, std::u16string_view text, int action, TextPosition& end);
    bool DeleteRange(TextPosition start, TextPosition end, int action);
    // The line break typed by Enter: the one of the buffer's new lines, "\r\n" when it keeps
    // each line's and has none of its own for new lines.
    std::u16string_view TypedLineBreak() const;

    bool m_overwrite = false;
    bool m_typingRun = false;
};

}  // namespace qst::difftool
