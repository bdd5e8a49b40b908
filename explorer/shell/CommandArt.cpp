/*
 * Turns a command number into a toolbar picture and into an id the toolkit accepts. CommandBitmap
 * finds the command's row, maps its art value to a stock art id and asks the art provider for it;
 * when that yields nothing usable, it draws a badge from the command's number and caption.
 * DisabledCommandBitmap fades a finished picture from either path. The two id functions at the end
 * undo each other through one shared shift.
 */
#include "explorer/shell/CommandArt.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "explorer/shell/rules/ShellCommands.h"

namespace qst {
namespace {

wxArtID ArtIdOf(CommandArt art) {
    using enum CommandArt;
    switch (art) {
        case connect:
            return wxART_GO_FORWARD;
        case stop:
            return wxART_STOP;
        case addFiles:
            return wxART_NEW;
        case createProject:
            return wxART_NEW_DIR;
        case workingFolder:
            return wxART_FOLDER_OPEN;
        case deleteItem:
            return wxART_DELETE;
        case rename:
            return wxART_EDIT;
        case properties:
            return wxART_INFORMATION;
        case label:
            return wxART_ADD_BOOKMARK;
        case move:
            return wxART_CUT;
        case viewFile:
            return wxART_NORMAL_FILE;
        case refresh:
            return wxART_REFRESH;
        case getLatest:
            return wxART_GO_DOWN;
        case checkOut:
            return wxART_GO_BACK;
        case checkIn:
            return wxART_GO_UP;
        case undoCheckOut:
            return wxART_UNDO;
        case share:
            return wxART_COPY;
        case branch:
            return wxART_PASTE;
        case history:
            return wxART_LIST_VIEW;
        case differences:
            return wxART_FIND_AND_REPLACE;
        // The missing-image id acts as a marker: CommandBitmap refuses it, so this command gets a
        // drawn badge.
        case cloak:
            return wxART_MISSING_IMAGE;
        case password:
            return wxART_TICK_MARK;
        case importKey:
            return wxART_FILE_OPEN;
        case options:
            return wxART_HELP_SETTINGS;
        case exit:
            return wxART_QUIT;
        case about:
            return wxART_INFORMATION;
        case editFile:
            return wxART_EDIT;
        case webDeploy:
            return wxART_GO_HOME;
        case clearOutput:
            return wxART_CLOSE;
        case helpContents:
            return wxART_HELP_BOOK;
        case helpSearch:
            return wxART_FIND;
        case helpIndex:
            return wxART_HELP_PAGE;
        case deltaTransfer:
            return wxART_REDO;
        case exploreFolder:
            return wxART_FOLDER;
        case statusSearch:
            return wxART_FIND;
        case wildcardSearch:
            return wxART_FIND;
        case selectAll:
            return wxART_REPORT_VIEW;
        case invertSelection:
            return wxART_REPORT_VIEW;
        case projectTree:
            return wxART_FOLDER;
        case output:
            return wxART_REPORT_VIEW;
        case style:
            return wxART_HELP_SETTINGS;
        case none:
            break;
    }
    return {};
}

wxBitmap Badge(int command, const wxSize& size) {
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    // The unsigned product wraps modulo 2^32, so a command has the same colour on every call.
    // Command 1 gives 2654435761, which makes red 60 + 1, green 80 + 49 and blue 110 + 63.
    const unsigned hue = static_cast<unsigned>(command) * 2654435761u;
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(wxColour(60 + hue % 120, 80 + (hue >> 8) % 120, 110 + (hue >> 16) % 120)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRoundedRectangle(1, 1, size.GetWidth() - 2, size.GetHeight() - 2, 3);
    const std::string caption = CommandCaption(command);
    wxFont font = wxNORMAL_FONT->Bold();
    // A width of 0 leaves the letter's width to the font; a badge 24 pixels high gets a font of
    // 16.
    font.SetPixelSize(wxSize(0, size.GetHeight() * 2 / 3));
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    // Takes one byte, so a caption has to begin with an ASCII character to show its letter.
    const wxString letter = caption.empty() ? wxString("?") : wxString(caption.substr(0, 1));
    const wxSize extent = dc.GetTextExtent(letter);
    dc.DrawText(letter, (size.GetWidth() - extent.GetWidth()) / 2,
                (size.GetHeight() - extent.GetHeight()) / 2);
    // The bitmap must leave the device context before it is handed on for use elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

wxBitmap CommandBitmap(int command, const wxSize& size) {
    const CommandRow* info = FindCommand(command);
    // An unknown command has no row and goes on with an empty art id, which leads to the badge.
    const wxArtID art = info != nullptr ? ArtIdOf(info->art) : wxArtID();
    if (!art.empty() && art != wxART_MISSING_IMAGE) {
        const wxBitmap bitmap = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, size);
        if (bitmap.IsOk()) {
            return bitmap;
        }
    }
    return Badge(command, size);
}

wxBitmap DisabledCommandBitmap(const wxBitmap& bitmap) {
    wxImage image = bitmap.ConvertToImage().ConvertToGreyscale();
    // Without an alpha channel GetAlpha would return null, so one is made first and the loop can
    // treat all pictures alike.
    if (!image.HasAlpha()) {
        image.InitAlpha();
    }
    // A third of the picture's strength over the background, and lighter.
    unsigned char* alpha = image.GetAlpha();
    unsigned char* rgb = image.GetData();
    const int pixels = image.GetWidth() * image.GetHeight();
    for (int at = 0; at < pixels; ++at) {
        // Opaque 255 becomes 85, while fully transparent 0 stays 0, so the picture keeps its
        // outline.
        alpha[at] = static_cast<unsigned char>(alpha[at] / 3);
        for (int channel = 0; channel < 3; ++channel) {
            unsigned char& value = rgb[3 * at + channel];
            // Halves the distance to white: 0 becomes 127, 100 becomes 177 and 255 stays.
            value = static_cast<unsigned char>(value + (255 - value) / 2);
        }
    }
    return wxBitmap(image);
}

namespace {
// Menu ids must stay below 32767, and 4999 to 5999 are the toolkit's stock ids: the commands
// from 32768 on move down to 10000 and up, where nothing else of the frame has an id.
constexpr int kHighCommands = 32768;
constexpr int kHighCommandIds = 10000;
constexpr int kHighCommandShift = kHighCommands - kHighCommandIds;
}  // namespace

// The shift is 22768: command 33000 travels as id 10232, and CommandOfWxId turns 10232 back into
// 33000. The round trip needs commands to stay out of 10000 to 32767, since such an id would be
// shifted up on the way back.
int WxIdOfCommand(int command) {
    return command >= kHighCommands ? command - kHighCommandShift : command;
}

int CommandOfWxId(int id) {
    return id >= kHighCommandIds && id < kHighCommands ? id + kHighCommandShift : id;
}

}  // namespace qst
