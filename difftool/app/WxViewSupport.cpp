#include "difftool/app/WxViewSupport.h"

#include <wx/defs.h>
#include <wx/settings.h>

#include "difftool/engine/TextEncoding.h"

namespace qst::difftool {

wxString ToWx(std::u16string_view text) {
    std::string utf8;
    AppendUtf16AsUtf8(text, utf8);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::u16string FromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::u16string out;
    AppendUtf8AsUtf16(std::span<const std::uint8_t>(
                          reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.length()),
                      out);
    return out;
}

wxString Utf8ToWx(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

wxColour ResolveColour(const ViewColour& colour) {
    switch (colour.kind) {
        case ViewColour::Kind::window:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        case ViewColour::Kind::windowText:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        case ViewColour::Kind::scrollBar:
            return wxSystemSettings::GetColour(wxSYS_COLOUR_SCROLLBAR);
        case ViewColour::Kind::rgb:
            break;
    }
    return wxColour(colour.red, colour.green, colour.blue);
}

ViewColour FromWxColour(const wxColour& colour) {
    return ViewColour::Rgb(colour.Red(), colour.Green(), colour.Blue());
}

std::optional<ViewKey> ViewKeyOfKeyCode(int keyCode) {
    switch (keyCode) {
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            return ViewKey::left;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            return ViewKey::right;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            return ViewKey::up;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            return ViewKey::down;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            return ViewKey::pageUp;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            return ViewKey::pageDown;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            return ViewKey::home;
        case WXK_END:
        case WXK_NUMPAD_END:
            return ViewKey::end;
        case WXK_INSERT:
        case WXK_NUMPAD_INSERT:
            return ViewKey::insert;
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            return ViewKey::del;
        case WXK_BACK:
            return ViewKey::back;
        case WXK_TAB:
        case WXK_NUMPAD_TAB:
            return ViewKey::tab;
        case WXK_F3:
            return ViewKey::f3;
        case 'A':
            return ViewKey::letterA;
        case 'C':
            return ViewKey::letterC;
        case 'F':
            return ViewKey::letterF;
        case 'V':
            return ViewKey::letterV;
        case 'X':
            return ViewKey::letterX;
        case 'Y':
            return ViewKey::letterY;
        case 'Z':
            return ViewKey::letterZ;
        default:
            return std::nullopt;
    }
}

namespace {

struct CommandId {
    int command;
    int id;
};

const CommandId kCommandIds[] = {
    {kCmdCopy, wxID_COPY},
    {kCmdCut, wxID_CUT},
    {kCmdPaste, wxID_PASTE},
    {kCmdUndo, wxID_UNDO},
    {kCmdRedo, wxID_REDO},
    {kCmdSelectAll, wxID_SELECTALL},
    {kCmdFind, wxID_FIND},
    {kCmdFindNext, wxID_HIGHEST + 1},
    {kCmdApplyChange, wxID_HIGHEST + 2},
    {kCmdRemoveChange, wxID_HIGHEST + 3},
    {kCmdApplyBoth, wxID_HIGHEST + 4},
    {kCmdResolveLeft, wxID_HIGHEST + 5},
    {kCmdResolveRight, wxID_HIGHEST + 6},
    {kCmdToggleSelMargin, wxID_HIGHEST + 7},
    {kCmdWordWrap, wxID_HIGHEST + 8},
    {kCmdRedraw, wxID_HIGHEST + 9},
    {kCmdToggleOverwrite, wxID_HIGHEST + 10},
};

}  // namespace

std::optional<int> WxIdOfCommand(int command) {
    for (const CommandId& entry : kCommandIds) {
        if (entry.command == command) {
            return entry.id;
        }
    }
    return std::nullopt;
}

int CommandOfWxId(int id) {
    for (const CommandId& entry : kCommandIds) {
        if (entry.id == id) {
            return entry.command;
        }
    }
    return 0;
}

wxFont ViewFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    if (!font.IsOk() || !font.IsFixedWidth()) {
        font = wxFont(wxFontInfo(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize())
                          .Family(wxFONTFAMILY_TELETYPE));
    }
    return font;
}

}  // namespace qst::difftool
