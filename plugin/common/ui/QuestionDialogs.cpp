/*
 * Builds three modal question windows on one shared base. The base constructor makes the icon, the
 * wrapped question and an empty body; the derived constructor fills that body, makes its answer
 * buttons and then calls FinishLayout, which adds the button row and sizes the window. An answer
 * button stores a DialogAnswer in m_answer and then ends the modal loop with wxID_OK. That code is
 * the same for a yes and a no, so callers tell them apart by Answer(). Cancel gets no handler here
 * and leaves m_answer as it was constructed.
 */
#include "plugin/common/ui/QuestionDialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "client/foundation/LabelWrap.h"
#include "client/foundation/ui/DialogButtons.h"
#include "client/foundation/ui/WxText.h"
#include "plugin/common/ui/PluginWindows.h"

namespace qst {
CQuestionDialogBase::CQuestionDialogBase(wxWindow* parent, const std::string& caption,
                                         const std::string& question, QuestionHelp help)
    : CDialogBase(parent, wxID_ANY, WxText(caption)),
      m_question(question),
      m_helpAction(std::move(help)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    // The question as a plain label, wrapped at spaces so a path breaks only where it must.
    const std::string wrapped = WrapLabelText(
        question, FromDIP(400),
        [this](const std::string& text) { return GetTextExtent(WxText(text)).GetWidth(); });
    // An ampersand in a wxWidgets label marks the next letter as a shortcut and is not drawn, so
    // it is doubled: R&D goes in as R&&D and shows as R&D. Escaping comes after wrapping, so the
    // widths are measured on the unescaped text.
    m_text = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(WxText(wrapped)));
    row->Add(m_text, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxRIGHT | wxBOTTOM, 10);
    top->Add(row, 1, wxEXPAND);
    m_body = new wxBoxSizer(wxVERTICAL);
    top->Add(m_body, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    SetSizer(top);
    // F1 does not depend on the Help button: either can be on without the other. The action is
    // tested at the key press because calling an empty std::function throws.
    if (m_helpAction.f1) {
        BindHelpKey(this, [this] {
            if (m_helpAction.action) {
                m_helpAction.action();
            }
        });
    }
}

// Call it last in the derived constructor: the size computed below counts just the controls
// already in the sizers.
void CQuestionDialogBase::FinishLayout(const std::vector<wxButton*>& declining, wxButton* cancel,
                                       const std::vector<wxButton*>& goingAhead) {
    if (m_helpAction.button) {
        m_help = new wxButton(this, wxID_HELP, "&Help");
        m_help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (m_helpAction.action) {
                m_helpAction.action();
            }
        });
    }
    GetSizer()->Add(CreateAnswerRow(m_help, declining, cancel, goingAhead), 0, wxEXPAND | wxALL,
                    10);
    // Fits the window to its content and makes that its least size; centring follows because it
    // needs the final size.
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

// ---- Two options and OK ----------------------------------------------------------------

CRadioQuestionDialog::CRadioQuestionDialog(wxWindow* parent, const std::string& caption,
                                           const std::string& question,
                                           const RadioQuestionLabels& labels,
                                           const CRadioQuestionRules& rules, QuestionHelp help)
    : CQuestionDialogBase(parent, caption, question, std::move(help)), m_rules(rules) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, WxText(labels.group));
    // wxRB_GROUP starts a new radio group and the second button joins it, so picking one clears
    // the other.
    m_first = new wxRadioButton(group->GetStaticBox(), wxID_ANY, WxText(labels.first),
                                wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_second = new wxRadioButton(group->GetStaticBox(), wxID_ANY, WxText(labels.second));
    group->Add(m_first, 0, wxALL, 4);
    group->Add(m_second, 0, wxALL, 4);
    Body()->Add(group, 0, wxEXPAND | wxBOTTOM, 8);
    m_all = new wxCheckBox(this, wxID_ANY, WxText(labels.applyToAll));
    Body()->Add(m_all, 0, wxBOTTOM, 4);

    // The options and the box as the rules open them, whatever the caller preset.
    (m_rules.InitialOption() == 1 ? m_second : m_first)->SetValue(true);
    for (int option = 0; option < 2; ++option) {
        if (m_rules.OptionLosesWork(option)) {
            MarkAnswerLosingWork(option == 0 ? *m_first : *m_second);
        }
    }
    m_all->SetValue(m_rules.InitialApplyToAll() != 0);

    m_ok = new wxButton(this, wxID_OK, "&OK");
    m_ok->SetDefault();
    FinishLayout({}, new wxButton(this, wxID_CANCEL, "&Cancel"), {m_ok});
    m_ok->SetFocus();

    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // -1 stands for neither option chosen; OnOk gets it like any other value.
        const int option = m_first->GetValue() ? 0 : m_second->GetValue() ? 1 : -1;
        m_answer = m_rules.OnOk(option, m_all->GetValue());
        EndWith(wxID_OK);
    });
}

// ---- Yes / No to all -------------------------------------------------------------------

CYesNoAllDialog::CYesNoAllDialog(wxWindow* parent, const std::string& caption,
                                 const std::string& question, const CYesNoAllRules& rules,
                                 QuestionHelp help)
    : CQuestionDialogBase(parent, caption, question, std::move(help)) {
    struct ButtonRow {
        YesNoAllPress button;
        const char* label;
    };
    // The shortcut letters are Y, A, N and O, so no two of these buttons share one. Cancel, made
    // below, has no letter.
    static constexpr ButtonRow kRows[] = {{YesNoAllPress::yes, "&Yes"},
                                          {YesNoAllPress::yesAll, "Yes &All"},
                                          {YesNoAllPress::no, "&No"},
                                          {YesNoAllPress::noAll, "N&o All"}};
    for (const ButtonRow& row : kRows) {
        auto* button = new wxButton(this, wxID_ANY, row.label);
        // The enum value is the index into m_buttons, so the four presses must have the values 0
        // to 3; Button() relies on the same numbering.
        m_buttons[static_cast<int>(row.button)] = button;
        if (rules.LosesWork(row.button)) {
            MarkAnswerLosingWork(*button);
        }
        // Captures the press by value, because row is a reference that ends with its loop pass
        // while the handler runs much later.
        button->Bind(wxEVT_BUTTON, [this, which = row.button](wxCommandEvent&) {
            m_answer = AnswerOfYesNoAll(which);
            EndWith(wxID_OK);
        });
    }
    // The desktop's order mirrors the choices: the main answer ends the row.
    FinishLayout({Button(YesNoAllPress::noAll), Button(YesNoAllPress::no)},
                 new wxButton(this, wxID_CANCEL, "Cancel"),
                 {Button(YesNoAllPress::yesAll), Button(YesNoAllPress::yes)});
    wxButton* chosen = Button(rules.DefaultPress());
    chosen->SetDefault();
    chosen->SetFocus();
}

wxButton* CYesNoAllDialog::Button(YesNoAllPress button) const {
    return m_buttons[static_cast<int>(button)];
}

// ---- A row of choice buttons -----------------------------------------------------------

CChoiceButtonsDialog::CChoiceButtonsDialog(wxWindow* parent, const std::string& caption,
                                           const std::string& question,
                                           const std::vector<ChoiceButton>& buttons,
                                           const std::string& applyToAllLabel,
                                           const CChoiceButtonsRules& rules, QuestionHelp help)
    : CQuestionDialogBase(parent, caption, question, std::move(help)), m_rules(rules) {
    m_all = new wxCheckBox(this, wxID_ANY, WxText(applyToAllLabel));
    m_all->SetValue(m_rules.InitialApplyToAll() != 0);
    Body()->Add(m_all, 0, wxBOTTOM, 4);
    // choices, buttons and m_choiceButtons keep the same order, so one index names the same answer
    // in all three.
    std::vector<int> choices;
    for (const ChoiceButton& choice : buttons) {
        choices.push_back(choice.choice);
        auto* button = new wxButton(this, wxID_ANY, WxText(choice.label));
        m_choiceButtons.push_back(button);
        if (m_rules.LosesWork(choice.choice)) {
            MarkAnswerLosingWork(*button);
        }
        button->Bind(wxEVT_BUTTON, [this, value = choice.choice](wxCommandEvent&) {
            // The box is read at the click, so the answer carries its last state, not the initial
            // one.
            m_answer = m_rules.OnButton(value, m_all->GetValue());
            EndWith(wxID_OK);
        });
    }
    // RowOf gives positions in choices, not choice values: with choices 7 and 3, index 1 means the
    // button for 3.
    const ChoiceRow row = CChoiceButtonsRules::RowOf(choices);
    std::vector<wxButton*> declining;
    std::vector<wxButton*> goingAhead;
    for (std::size_t index : row.declining) {
        declining.push_back(m_choiceButtons[index]);
    }
    for (std::size_t index : row.goingAhead) {
        goingAhead.push_back(m_choiceButtons[index]);
    }
    FinishLayout(declining, new wxButton(this, wxID_CANCEL, "Cancel"), goingAhead);
    // With no choices, Cancel is the only answer button and no default is set here, since there is
    // no button to index.
    if (!m_choiceButtons.empty()) {
        wxButton* chosen = m_choiceButtons[m_rules.DefaultChoice(choices)];
        chosen->SetDefault();
        chosen->SetFocus();
    }
}

}  // namespace qst
