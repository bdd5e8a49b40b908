#pragma once

// The "Output" pane: the operations' messages, one line each, black for information and
// red for failures, at most "Lines In Status Window" lines (read afresh for every batch of
// messages), the oldest going first, with the user's selection kept on its characters.
// COutputLog (rules/OutputLog.h) decides; the text control only shows. An operation's
// lines arrive in batches, and a batch is written at once: each change of the text makes
// the toolkit place the caret, scroll and lay out again, which a line at a time for
// thousands of files took far longer than the files themselves.

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "explorer/shell/rules/OutputLog.h"

namespace qst {

class COutputRichEditCtrl final : public wxTextCtrl {
public:
    // limitSource gives the line limit for each batch; by default the client settings'
    // "Lines In Status Window".
    explicit COutputRichEditCtrl(wxWindow* parent, std::function<int()> limitSource = {});

    void AppendMessage(const std::string& text, int kind);
    void AppendMessages(const std::vector<OutputMessage>& messages);
    // Empties the window; the next message starts the first line.
    void Clear() override;
    // Keeps only the newest lines up to n.
    void SetLineLimit(int n);

    const COutputLog& Log() const { return m_log; }

private:
    void RemoveFromStart(std::size_t characters, long& from, long& to);

    std::function<int()> m_limitSource;
    COutputLog m_log;
};

class CQSTRichEditView final : public wxPanel {
public:
    explicit CQSTRichEditView(wxWindow* parent, std::function<int()> limitSource = {});

    // Every writer of the output window goes through here.
    void AppendMessage(const std::string& text, int kind);
    void AppendMessages(const std::vector<OutputMessage>& messages);
    COutputRichEditCtrl* GetRichEditCtrl() const { return m_control; }

private:
    COutputRichEditCtrl* m_control;
};

// The settings' line limit, read afresh.
int ReadLinesInStatusWindow();

}  // namespace qst
