// The layout check and the readiness wait seen to fail: small windows with one known fault
// each, and a sound one that passes.

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/ui/DialogButtons.h"
#include "explorer/dialogs/QuestionDialogs.h"
#include "plugin/webtool/ui/WebToolWindows.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/LayoutCheck.h"

// After the toolkit's headers, whose macros clash with it.
#include <glib.h>
#include <gtk/gtk.h>

namespace qst {
namespace {

using namespace std::chrono_literals;

// A dialog laid out by a sizer with a label, a field, a check box and a row of OK (the
// default), Cancel, Help and a further button, centred on the screen.
class CSoundDialog : public wxDialog {
public:
    CSoundDialog() : wxDialog(nullptr, wxID_ANY, "Sound") {
        auto* column = new wxBoxSizer(wxVERTICAL);
        label = new wxStaticText(this, wxID_ANY, "&Name of the new project:");
        field = new wxTextCtrl(this, wxID_ANY, "Orders");
        check = new wxCheckBox(this, wxID_ANY, "&Recursive");
        column->Add(label, 0, wxALL, 8);
        column->Add(field, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
        column->Add(check, 0, wxALL, 8);
        details = new wxButton(this, wxID_ANY, "&Details");
        auto* ok = new wxButton(this, wxID_OK);
        column->Add(CreateButtonRow({ok, new wxButton(this, wxID_CANCEL), details,
                                     new wxButton(this, wxID_HELP)}),
                    0, wxEXPAND | wxALL, 8);
        ok->SetDefault();
        SetSizerAndFit(column);
        CentreOnScreen();
    }

    wxStaticText* label;
    wxTextCtrl* field;
    wxCheckBox* check;
    wxButton* details;
};

struct FaultCase {
    const char* name;
    // Spoils the sound dialog in one way.
    std::function<void(CSoundDialog&)> spoil;
    const char* fault;
    // Whether the dialog is centred again after the spoiling.
    bool centred = true;
};

TEST(LayoutCheck, SoundDialogPasses) {
    CSoundDialog dialog;
    dialog.Show();
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    EXPECT_THAT(test::FindLayoutFaults(dialog), testing::IsEmpty());
    // The desktop's order: the further button first, Help, then Cancel and OK at the end.
    const int ok = dialog.FindWindow(wxID_OK)->GetPosition().x;
    const int cancel = dialog.FindWindow(wxID_CANCEL)->GetPosition().x;
    const int help = dialog.FindWindow(wxID_HELP)->GetPosition().x;
    EXPECT_LT(dialog.details->GetPosition().x, help);
    EXPECT_LT(help, cancel);
    EXPECT_LT(cancel, ok);
}

TEST(LayoutCheck, FindsEachKnownFault) {
    const FaultCase cases[] = {
        {"a squashed check box",
         [](CSoundDialog& dialog) {
             dialog.check->SetMinSize(wxSize(-1, 3));
             dialog.check->SetSize(wxSize(-1, 3));
             dialog.check->SetMaxSize(wxSize(-1, 3));
         },
         "lower than its best height"},
        {"a squashed field",
         [](CSoundDialog& dialog) {
             dialog.field->SetMinSize(wxSize(-1, 12));
             dialog.field->SetMaxSize(wxSize(-1, 12));
         },
         "lower than its best height"},
        {"a squashed field without a border",
         [](CSoundDialog& dialog) {
             auto* bare = new wxTextCtrl(&dialog, wxID_ANY, "Bare", wxDefaultPosition,
                                         wxDefaultSize, wxBORDER_NONE | wxTE_READONLY);
             bare->SetMaxSize(wxSize(-1, 6));
             dialog.GetSizer()->Insert(0, bare, 0, wxEXPAND);
             dialog.GetSizer()->SetSizeHints(&dialog);
         },
         "lower than its best height"},
        {"a field stretched to the height of a taller button beside it",
         [](CSoundDialog& dialog) {
             auto* row = new wxBoxSizer(wxHORIZONTAL);
             row->Add(new wxTextCtrl(&dialog, wxID_ANY, "/home/someone"), 1, wxEXPAND);
             auto* tall = new wxButton(&dialog, wxID_ANY, "&Browse...");
             tall->SetMinSize(wxSize(-1, 60));
             row->Add(tall);
             dialog.GetSizer()->Insert(0, row, 0, wxEXPAND | wxALL, 8);
         },
         "taller than its best height"},
        {"a clipped button",
         [](CSoundDialog& dialog) { dialog.details->SetMaxSize(wxSize(12, -1)); }, "label cut"},
        {"overlapping siblings",
         [](CSoundDialog& dialog) {
             dialog.GetSizer()->Detach(dialog.check);
             dialog.check->Move(dialog.field->GetPosition());
         },
         "overlaps"},
        {"a cut label", [](CSoundDialog& dialog) { dialog.label->SetMaxSize(wxSize(40, -1)); },
         "text cut"},
        {"a control outside its parent",
         [](CSoundDialog& dialog) {
             dialog.GetSizer()->Detach(dialog.check);
             dialog.check->Move(-30, 4);
         },
         "outside its parent's client area"},
        {"a dialog sized below what its controls need",
         [](CSoundDialog& dialog) {
             dialog.SetMinSize(wxDefaultSize);
             dialog.SetClientSize(wxSize(120, 60));
         },
         "smaller than its best size"},
        {"a dialog at the screen's corner", [](CSoundDialog& dialog) { dialog.Move(0, 0); },
         "not centred on its screen", false},
        // Taller than the screen too, since a window manager moves a window that fits back
        // onto the screen.
        {"a dialog partly off the screen",
         [](CSoundDialog& dialog) {
             dialog.SetSize(wxSize(400, wxDisplay(&dialog).GetGeometry().height + 200));
             dialog.Move(-150, -60);
         },
         "off the screen", false},
        {"an OK button of its own row",
         [](CSoundDialog& dialog) {
             new wxButton(&dialog, wxID_OK, "OK", wxPoint(2, 2), wxSize(1, 1));
         },
         "not placed by the standard dialog button sizer"},
        {"a Browse button spelt apart",
         [](CSoundDialog& dialog) {
             dialog.GetSizer()->Insert(0, new wxButton(&dialog, wxID_ANY, "&Browse"));
         },
         "spells \"Browse...\" otherwise"},
        {"answers in their ids' order but not the desktop's",
         [](CSoundDialog& dialog) {
             auto* row = new wxBoxSizer(wxHORIZONTAL);
             row->Add(new wxButton(&dialog, wxID_ANY, "&Replace"));
             row->Add(new wxButton(&dialog, wxID_ANY, "&Leave"));
             dialog.GetSizer()->Insert(0, row);
         },
         "an answer that declines after wxButton \"&Replace\""},
        {"Close before a declining answer",
         [](CSoundDialog& dialog) {
             auto* row = new wxBoxSizer(wxHORIZONTAL);
             row->Add(new wxButton(&dialog, wxID_ANY, "&Close"));
             row->Add(new wxButton(&dialog, wxID_ANY, "&Skip"));
             dialog.GetSizer()->Insert(0, row);
         },
         "out of the desktop's order"},
        {"an answering dialog without a default button",
         [](CSoundDialog& dialog) { dialog.SetDefaultItem(nullptr); }, "no default button"},
        {"a group box narrower than its caption",
         [](CSoundDialog& dialog) {
             auto* group =
                 new wxStaticBoxSizer(wxVERTICAL, &dialog, "Options of the comparison of folders");
             group->GetStaticBox()->SetMaxSize(wxSize(60, -1));
             group->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, "x"));
             dialog.GetSizer()->Insert(0, group, 0, wxLEFT, 8);
         },
         "caption cut"},
        {"a field narrower than its value",
         [](CSoundDialog& dialog) {
             dialog.field->SetValue("/home/someone/projects/orders/receipts/2026");
             dialog.field->SetMaxSize(wxSize(90, -1));
             dialog.GetSizer()->GetItem(dialog.field)->SetFlag(wxLEFT | wxRIGHT);
         },
         "narrower than its value \"/home/someone"},
        {"a dialog far larger than its contents",
         [](CSoundDialog& dialog) { dialog.SetClientSize(wxSize(900, 640)); },
         "far larger than its contents"},
        {"OK the default, marked as losing the user's work, where No loses nothing",
         [](CSoundDialog& dialog) {
             MarkAnswerLosingWork(*dialog.FindWindow(wxID_OK));
             dialog.GetSizer()->Insert(0, new wxButton(&dialog, wxID_ANY, "&No"));
         },
         "the default answer loses something"},
        {"a default button GTK does not hold as the default",
         [](CSoundDialog& dialog) { dialog.SetDefaultItem(dialog.FindWindow(wxID_CANCEL)); },
         "not the window's default for GTK"},
        {"Help above Close in a column",
         [](CSoundDialog& dialog) {
             auto* column = new wxBoxSizer(wxVERTICAL);
             column->Add(new wxButton(&dialog, wxID_ANY, "&Help"), 0, wxEXPAND);
             column->Add(new wxButton(&dialog, wxID_ANY, "&View"), 0, wxEXPAND);
             column->Add(new wxButton(&dialog, wxID_ANY, "Close"), 0, wxEXPAND);
             dialog.GetSizer()->Insert(0, column, 0, wxALL, 8);
         },
         "out of the desktop's order in its column: Help above"},
        {"a drop-down narrower than its value",
         [](CSoundDialog& dialog) {
             auto* choice = new wxChoice(&dialog, wxID_ANY);
             choice->Append("Check out the newest version of every file");
             choice->SetSelection(0);
             choice->SetMaxSize(wxSize(90, -1));
             dialog.GetSizer()->Insert(0, choice, 0, wxALL, 8);
         },
         "narrower than its value \"Check out"},
        {"a date picker narrower than its date",
         [](CSoundDialog& dialog) {
             auto* picker =
                 new wxDatePickerCtrl(&dialog, wxID_ANY, wxDateTime(14, wxDateTime::Dec, 2026));
             picker->SetMaxSize(wxSize(40, -1));
             dialog.GetSizer()->Insert(0, picker, 0, wxALL, 8);
         },
         "narrower than its value \""},
    };
    // A squashed control makes GTK complain too; here that is the point.
    test::CToolkitMessagesAllowed squashing;
    for (const FaultCase& fault : cases) {
        CSoundDialog dialog;
        fault.spoil(dialog);
        dialog.Layout();
        if (fault.centred) {
            dialog.CentreOnScreen();
        }
        dialog.Show();
        ASSERT_TRUE(test::WaitUntilReady(dialog)) << fault.name;
        const std::vector<std::string> found = test::FindLayoutFaults(dialog);
        EXPECT_THAT(found, testing::Contains(testing::HasSubstr(fault.fault))) << fault.name;
    }
}

bool FindsLosingDefault(wxDialog& dialog) {
    dialog.Show();
    EXPECT_TRUE(test::WaitUntilReady(dialog));
    const std::vector<std::string> found = test::FindLayoutFaults(dialog);
    dialog.Hide();
    return std::any_of(found.begin(), found.end(), [](const std::string& fault) {
        return fault.find("the default answer loses something") != std::string::npos;
    });
}

// Which answers lose the user's work the dialogs say themselves, by the marks they set as they
// are built, whatever their words: each question as built passes, and is found once Enter
// would give its losing answer. The web plug-in's undo of a changed file once had Yes as its
// default, though its question names no loss.
TEST(LayoutCheck, FindsADefaultAnswerMarkedAsLosingTheUsersWork) {
    constexpr char kChanged[] = "contact.html has changed. Undo the check-out anyway?";
    constexpr char kWritable[] = "index.html is writable.";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<wxDialog>()> make;
        std::function<void(wxDialog&)> loseOnEnter;
    };
    const auto yesByDefault = [](wxDialog& dialog) {
        auto* yes = wxDynamicCast(wxWindow::FindWindowByLabel("&Yes", &dialog), wxButton);
        ASSERT_NE(yes, nullptr);
        yes->SetDefault();
    };
    const Case cases[] = {
        {"the web plug-in's undo of a changed file, Yes by default",
         [&] {
             return std::make_unique<webtool::CYesNoAllWebDialog>(
                 nullptr, "Undo Check Out Changed File Handling", kChanged, 1062);
         },
         yesByDefault},
        {"the web plug-in's writable file, Replace selected",
         [&] { return std::make_unique<webtool::CLocalWritableFileDialog>(nullptr, kWritable); },
         [](wxDialog& dialog) {
             static_cast<CRadioQuestionDialog&>(dialog).SecondOption()->SetValue(true);
         }},
        {"the explorer's undo of a changed file, Yes by default",
         [&] {
             return std::make_unique<CDialogQuestion>(
                 nullptr, CQuestion{QuestionDialog::yesNoAllCompact, kChanged});
         },
         yesByDefault},
        {"the explorer's writable file, Replace selected",
         [&] {
             return std::make_unique<CDialogQuestion>(
                 nullptr, CQuestion{QuestionDialog::writableFile, kWritable});
         },
         [](wxDialog& dialog) { static_cast<CDialogQuestion&>(dialog).Option(1)->SetValue(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<wxDialog> dialog = c.make();
        EXPECT_FALSE(FindsLosingDefault(*dialog));
        c.loseOnEnter(*dialog);
        EXPECT_TRUE(FindsLosingDefault(*dialog));
    }
    // Words of loss decide nothing where no answer is marked.
    webtool::CYesNoAllWebDialog unchanged(
        nullptr, "Unchanged File Handling",
        "index.html is unchanged: check it in, and lose or overwrite nothing?", 1051);
    EXPECT_FALSE(FindsLosingDefault(unchanged));
}

// A frame is held to what its controls need, as a dialog is.
TEST(LayoutCheck, FindsAFrameSmallerThanItsControls) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Small");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(frame, wxID_ANY, "A label that needs its whole width to read"), 0,
                wxALL, 8);
    column->Add(new wxTextCtrl(frame, wxID_ANY, "value"), 0, wxEXPAND | wxALL, 8);
    frame->SetSizer(column);
    frame->SetClientSize(column->GetMinSize());
    frame->CentreOnScreen();
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    EXPECT_THAT(test::FindLayoutFaults(*frame),
                testing::Not(testing::Contains(testing::HasSubstr("smaller than its best size"))));
    {
        // Squashed controls make GTK complain too; here that is the point.
        test::CToolkitMessagesAllowed squashing;
        frame->SetClientSize(wxSize(60, 30));
        ASSERT_TRUE(test::WaitUntilReady(*frame));
        EXPECT_THAT(test::FindLayoutFaults(*frame),
                    testing::Contains(testing::HasSubstr("smaller than its best size")));
        frame->Destroy();
        test::RunPendingEvents();
    }
}

// GTK's own question dialogs, with the alternative button order off as on this desktop: the
// answers' labels from left to right.
std::vector<std::string> GtkAnswerOrder(GtkButtonsType buttons) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_QUESTION,
                                               buttons, "%s", "Replace the file?");
    gtk_widget_show(dialog);
    test::RunEventsUntil([dialog] { return gtk_widget_get_mapped(dialog) != 0; });
    std::vector<std::pair<int, std::string>> placed;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget)) {
            GtkAllocation at{};
            gtk_widget_get_allocation(widget, &at);
            // GTK marks a mnemonic with '_', wx with '&'.
            std::string label = gtk_button_get_label(GTK_BUTTON(widget));
            std::replace(label.begin(), label.end(), '_', '&');
            placed.emplace_back(at.x, label);
        } else if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* child = children; child != nullptr; child = child->next) {
                collect(static_cast<GtkWidget*>(child->data));
            }
            g_list_free(children);
        }
    };
    collect(dialog);
    gtk_widget_destroy(dialog);
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> labels;
    for (const auto& [x, label] : placed) {
        labels.push_back(label);
    }
    return labels;
}

// GTK's own message box, as wx has GTK run one, with the buttons given in that order (or
// GTK's own set), shown on the screen.
GtkWidget* ShowGtkBox(const char* text, GtkButtonsType set,
                      const std::vector<std::pair<const char*, int>>& buttons = {},
                      int defaultResponse = GTK_RESPONSE_NONE) {
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_QUESTION, set, "%s", text);
    for (const auto& [label, response] : buttons) {
        gtk_dialog_add_button(GTK_DIALOG(box), label, response);
    }
    if (defaultResponse != GTK_RESPONSE_NONE) {
        gtk_dialog_set_default_response(GTK_DIALOG(box), defaultResponse);
    }
    gtk_widget_show(box);
    test::RunEventsUntil([box] { return gtk_widget_get_mapped(box) != 0; });
    return box;
}

// The check reads a GTK message box: sound boxes pass, and each fault is found.
TEST(LayoutCheck, ReadsGtkMessageBoxes) {
    {
        GtkWidget* box =
            ShowGtkBox("Save changes to orders.cpp?", GTK_BUTTONS_NONE,
                       {{"_No", GTK_RESPONSE_NO}, {"_Yes", GTK_RESPONSE_YES}}, GTK_RESPONSE_YES);
        EXPECT_THAT(test::FindMessageBoxFaults(box), testing::IsEmpty());
        gtk_widget_destroy(box);
    }
    struct Case {
        const char* fault;
        const char* text;
        std::vector<std::pair<const char*, int>> buttons;
        int defaultResponse;
        bool narrow;
    };
    const Case cases[] = {
        {"out of the desktop's order",
         "Save changes to orders.cpp?",
         {{"_Yes", GTK_RESPONSE_YES}, {"_No", GTK_RESPONSE_NO}},
         GTK_RESPONSE_YES,
         false},
        {"no default answer",
         "Save changes to orders.cpp?",
         {{"_No", GTK_RESPONSE_NO}, {"_Yes", GTK_RESPONSE_YES}},
         GTK_RESPONSE_NONE,
         false},
        {"the default answer loses something",
         "Overwrite orders.cpp with the merged result?",
         {{"_No", GTK_RESPONSE_NO}, {"_Yes", GTK_RESPONSE_YES}},
         GTK_RESPONSE_YES,
         false},
        {"text cut",
         "Unable to save the merged file while conflicts remain in it",
         {{"_OK", GTK_RESPONSE_OK}},
         GTK_RESPONSE_OK,
         true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.fault);
        GtkWidget* box =
            ShowGtkBox(each.text, GTK_BUTTONS_NONE, each.buttons, each.defaultResponse);
        if (each.narrow) {
            // The text on one line, shortened to the room a narrow box leaves it.
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
            GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
            for (GList* label = labels; label != nullptr; label = label->next) {
                gtk_label_set_line_wrap(GTK_LABEL(label->data), FALSE);
                gtk_label_set_ellipsize(GTK_LABEL(label->data), PANGO_ELLIPSIZE_END);
            }
            g_list_free(labels);
            gtk_window_set_resizable(GTK_WINDOW(box), TRUE);
            gtk_window_resize(GTK_WINDOW(box), 120, 80);
            EXPECT_TRUE(test::RunEventsUntil([box] {
                return gtk_widget_get_allocated_width(box) < 200;
            })) << "the box kept its width";
        }
        const std::vector<std::string> found = test::FindMessageBoxFaults(box);
        EXPECT_THAT(found, testing::Contains(testing::HasSubstr(each.fault)));
        EXPECT_EQ(found.size(), 1u) << testing::PrintToString(found);
        gtk_widget_destroy(box);
    }
}

// A button of a row: its label, and its id when it has one.
struct RowButton {
    RowButton(std::string text, int buttonId = wxID_ANY) : label(std::move(text)), id(buttonId) {}
    RowButton(const char* text, int buttonId = wxID_ANY) : label(text), id(buttonId) {}
    std::string label;
    int id;
};

// A dialog whose only buttons are the given ones side by side, in that order.
class CButtonRowDialog : public wxDialog {
public:
    explicit CButtonRowDialog(const std::vector<RowButton>& buttons)
        : wxDialog(nullptr, wxID_ANY, "Row") {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        for (const RowButton& each : buttons) {
            auto* button = new wxButton(this, each.id, wxString::FromUTF8(each.label));
            row->Add(button, 0, wxALL, 4);
            SetDefaultItem(button);
        }
        SetSizerAndFit(row);
        CentreOnScreen();
    }
};

bool FindsOrderFault(const std::vector<RowButton>& buttons) {
    CButtonRowDialog dialog(buttons);
    dialog.Show();
    EXPECT_TRUE(test::WaitUntilReady(dialog));
    const std::vector<std::string> found = test::FindLayoutFaults(dialog);
    return std::any_of(found.begin(), found.end(), [](const std::string& fault) {
        return fault.find("out of the desktop's order") != std::string::npos;
    });
}

// The order the check asks for is the one GTK itself gives its question dialogs, and the one
// the standard button sizer gives answers of any kind; the reversed rows are flagged.
TEST(LayoutCheck, AnswerOrderIsTheDesktops) {
    for (GtkButtonsType buttons : {GTK_BUTTONS_YES_NO, GTK_BUTTONS_OK_CANCEL}) {
        const std::vector<std::string> labels = GtkAnswerOrder(buttons);
        ASSERT_EQ(labels.size(), 2U);
        EXPECT_FALSE(FindsOrderFault({labels[0], labels[1]})) << labels[0] << ", " << labels[1];
        EXPECT_TRUE(FindsOrderFault({labels[1], labels[0]})) << labels[1] << ", " << labels[0];
    }

    wxDialog dialog(nullptr, wxID_ANY, "Every answer");
    auto* answers = new wxStdDialogButtonSizer();
    for (int id : {wxID_YES, wxID_NO, wxID_CANCEL, wxID_APPLY, wxID_HELP}) {
        answers->AddButton(new wxButton(&dialog, id));
    }
    answers->Realize();
    dialog.SetSizerAndFit(answers);
    // Enter gives the answer that loses nothing.
    static_cast<wxButton*>(dialog.FindWindow(wxID_NO))->SetDefault();
    dialog.CentreOnScreen();
    dialog.Show();
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    EXPECT_THAT(test::FindLayoutFaults(dialog), testing::IsEmpty());
    std::vector<int> order;
    for (int id : {wxID_HELP, wxID_NO, wxID_APPLY, wxID_CANCEL, wxID_YES}) {
        order.push_back(dialog.FindWindow(id)->GetPosition().x);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    // The answers a choice of the clients offers beside the standard ones.
    EXPECT_FALSE(FindsOrderFault({"&Help", "No &All", "&Skip", "&Cancel", "Yes &All", "&Merge"}));
    EXPECT_TRUE(FindsOrderFault({"&Yes", "&No"}));
    EXPECT_TRUE(FindsOrderFault({"&Cancel", "&Apply"}));
    // A button named by its action answers as its id says.
    EXPECT_FALSE(FindsOrderFault({{"Close", wxID_CANCEL}, {"&Connect", wxID_OK}}));
    EXPECT_TRUE(FindsOrderFault({{"&Connect", wxID_OK}, {"Close", wxID_CANCEL}}));
    EXPECT_FALSE(FindsOrderFault({{"&Details"}, {"Close", wxID_CANCEL}}));
}

// A frame's status bar, group boxes and tabs, each with room for its text or without.
TEST(LayoutCheck, FindsCutStatusFieldsAndTabs) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Texts", wxDefaultPosition, wxSize(720, 300));
    wxStatusBar* bar = frame->CreateStatusBar(2);
    const int widths[] = {-1, 60};
    bar->SetStatusWidths(2, widths);
    bar->SetStatusText("Ready", 0);
    bar->SetStatusText("Sort: Remote Version", 1);
    auto* panel = new wxPanel(frame);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* book = new wxNotebook(panel, wxID_ANY);
    for (const char* tab : {"General", "Local Files", "Command Line Options", "Integration"}) {
        book->AddPage(new wxPanel(book), tab);
    }
    column->Add(book, 1, wxEXPAND | wxALL, 8);
    panel->SetSizer(column);
    frame->CentreOnScreen();
    frame->Show();
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    std::vector<std::string> found = test::FindLayoutFaults(*frame);
    EXPECT_THAT(found, testing::Contains(testing::HasSubstr("field 1 cuts \"Sort: Remote")));
    EXPECT_THAT(found, testing::Not(testing::Contains(testing::HasSubstr("field 0"))));
    EXPECT_THAT(found, testing::Not(testing::Contains(testing::HasSubstr("tab"))));

    // Too narrow for all four tabs: those past the edge are scrolled out of sight.
    frame->SetSize(wxSize(260, 300));
    const int wide[] = {-1, 180};
    bar->SetStatusWidths(2, wide);
    ASSERT_TRUE(test::WaitUntilReady(*frame));
    found = test::FindLayoutFaults(*frame);
    EXPECT_THAT(found, testing::Contains(testing::HasSubstr("the tabs do not fit")));
    EXPECT_THAT(found, testing::Not(testing::Contains(testing::HasSubstr("field 1"))));
    frame->Destroy();
    test::RunPendingEvents();
}

// Every column's cells are measured, names and versions as much as dates: a name cut to a
// few letters is as unreadable as a cut date. The first column's text starts after its picture.
TEST(LayoutCheck, FindsCutColumns) {
    CSoundDialog dialog;
    auto* list =
        new wxListCtrl(&dialog, wxID_ANY, wxDefaultPosition, wxSize(400, 120), wxLC_REPORT);
    auto* pictures = new wxImageList(16, 16);
    pictures->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));
    list->AssignImageList(pictures, wxIMAGE_LIST_SMALL);
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 60);
    list->InsertColumn(1, "Date", wxLIST_FORMAT_LEFT, 40);
    list->InsertColumn(2, "Comment of the version", wxLIST_FORMAT_LEFT, 30);
    list->InsertColumn(3, "Version", wxLIST_FORMAT_LEFT, 70);
    list->InsertItem(0, "orders.cpp", 0);
    list->SetItem(0, 1, "2026-12-14 11:17:39");
    list->SetItem(0, 2, "x");
    list->SetItem(0, 3, "1234567890123");
    dialog.GetSizer()->Insert(0, list, 1, wxEXPAND | wxALL, 8);
    // Its least size follows what it now holds, as a window that grows keeps it.
    dialog.GetSizer()->SetSizeHints(&dialog);
    dialog.CentreOnScreen();
    dialog.Show();
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    const std::vector<std::string> found = test::FindLayoutFaults(dialog);
    EXPECT_THAT(found, testing::Contains(testing::HasSubstr("column \"Name\" cuts \"orders.cpp")));
    EXPECT_THAT(found, testing::Contains(testing::HasSubstr("column \"Date\" cuts \"2026-12-14")));
    EXPECT_THAT(found, testing::Contains(testing::HasSubstr("column \"Version\" cuts \"123")));
    EXPECT_THAT(
        found,
        testing::Contains(testing::HasSubstr("column \"Comment of the version\" cuts its header")));

    // Wide enough for the text but not for the picture before it: still cut.
    const int text = list->GetTextExtent("orders.cpp").GetWidth();
    list->SetColumnWidth(0, text + test::kListCellMargin + 2);
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    EXPECT_THAT(test::FindLayoutFaults(dialog),
                testing::Contains(testing::HasSubstr("column \"Name\" cuts \"orders.cpp")));

    for (int column = 0; column < list->GetColumnCount(); ++column) {
        list->SetColumnWidth(column, column == 2 ? wxLIST_AUTOSIZE_USEHEADER : wxLIST_AUTOSIZE);
    }
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    EXPECT_THAT(test::FindLayoutFaults(dialog), testing::IsEmpty());
}

TEST(LayoutCheck, ReadinessWaitFailsClearlyForAHiddenWindow) {
    CSoundDialog dialog;  // never shown
    EXPECT_NONFATAL_FAILURE(test::WaitUntilReady(dialog, 200ms),
                            "was not ready after 200 ms: not yet shown");
}

TEST(LayoutCheck, ToolkitWarningFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(g_warning("a negative size was asked of a widget"),
                            "the toolkit printed a");
}

// A dialog owned by a second frame lies above that frame, yet the main window brought
// forward covers it: as a dialog owned by a floating pane can open behind the main window.
TEST(LayoutCheck, FindsADialogBehindTheMainWindow) {
    if (!test::WindowManagerRuns()) {
        GTEST_SKIP() << "only a window manager stacks windows";
    }
    const auto destroy = [](wxWindow* window) { window->Destroy(); };
    // The first top-level window is the program's main window.
    std::unique_ptr<wxFrame, decltype(destroy)> main(
        new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(60, 80), wxSize(900, 700)), destroy);
    std::unique_ptr<wxFrame, decltype(destroy)> second(
        new wxFrame(nullptr, wxID_ANY, "Second", wxPoint(300, 300), wxSize(600, 500)), destroy);
    main->Show();
    second->Show();
    ASSERT_TRUE(test::WaitUntilReady(*main));
    ASSERT_TRUE(test::WaitUntilReady(*second));
    wxDialog dialog(second.get(), wxID_ANY, "Owned", wxDefaultPosition, wxSize(300, 200));
    dialog.CentreOnParent();
    dialog.Show();
    ASSERT_TRUE(test::WaitUntilReady(dialog));
    const auto behind = testing::Contains(testing::HasSubstr("behind"));
    EXPECT_THAT(test::FindLayoutFaults(dialog), testing::Not(behind));

    // The program brings its main window forward, as when the user clicks it.
    main->Raise();
    ASSERT_TRUE(test::RunEventsUntil([&] {
        const int dialogPlace = test::StackingPlace(test::XWindowOf(dialog));
        return dialogPlace >= 0 && test::StackingPlace(test::XWindowOf(*main)) > dialogPlace;
    }));
    EXPECT_THAT(test::FindLayoutFaults(dialog),
                testing::Contains(testing::HasSubstr("behind the main window wxFrame \"Main\"")));
}

}  // namespace
}  // namespace qst
