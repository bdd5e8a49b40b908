/*
 * Composes 16-pixel pictures from a few XPM bases: ProjectPicture greys and marks the folder,
 * FilePicture stamps marks on the page. The Create functions append the results in a fixed order,
 * because a control names an image by its index alone. The Init functions check the finished
 * list's count, then hand it to the control or delete it.
 */
#include "client/foundation/ui/ExplorerImages.h"

#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include "client/foundation/ExplorerTreeRoutines.h"
#include "client/foundation/ui/images/check.xpm"
#include "client/foundation/ui/images/file.xpm"
#include "client/foundation/ui/images/folder.xpm"
#include "client/foundation/ui/images/globe.xpm"
#include "client/foundation/ui/images/pin.xpm"
#include "client/foundation/ui/images/shared.xpm"

namespace qst {
namespace {

constexpr int kImageSize = 16;
constexpr int kMarkSize = 8;
// How far a cloaked project's grey is lightened toward white, in percent.
constexpr int kCloakLightening = 45;

wxImage Picture(const char* const* xpm) {
    return wxImage(xpm);
}

// The marks sit in the corners of the lower half.
wxImage WithMark(wxImage base, const char* const* mark, bool left) {
    // With sizes 16 and 8 the mark lands at (0, 8) on the left or (8, 8) on the right.
    base.Paste(Picture(mark), left ? 0 : kImageSize - kMarkSize, kImageSize - kMarkSize);
    return base;
}

// A cloaked project: its folder in light grey.
wxImage Cloaked(wxImage image) {
    const bool masked = image.HasMask();
    const unsigned char maskRed = masked ? image.GetMaskRed() : 0;
    const unsigned char maskGreen = masked ? image.GetMaskGreen() : 0;
    const unsigned char maskBlue = masked ? image.GetMaskBlue() : 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char red = image.GetRed(x, y);
            const unsigned char green = image.GetGreen(x, y);
            const unsigned char blue = image.GetBlue(x, y);
            // Transparent pixels keep the exact mask colour; recoloured, they would no longer
            // match it and would show.
            if (masked && red == maskRed && green == maskGreen && blue == maskBlue) {
                continue;
            }
            // Weighted brightness, then 45 percent of the way to white: (200, 100, 0) gives grey
            // 119 and light 180. Black becomes 114 and white stays 255, so the result fits a byte.
            const int grey = (red * 30 + green * 59 + blue * 11) / 100;
            const auto light =
                static_cast<unsigned char>(grey + (255 - grey) * kCloakLightening / 100);
            image.SetRGB(x, y, light, light, light);
        }
    }
    return image;
}

enum class ProjectLook { plain, cloaked, marked, markedCloaked };

wxImage ProjectPicture(ProjectLook look) {
    wxImage folder = Picture(folder_xpm);
    if (look == ProjectLook::cloaked || look == ProjectLook::markedCloaked) {
        // Greyed before the mark goes on, so the globe keeps its own colours.
        folder = Cloaked(folder);
    }
    if (look == ProjectLook::marked || look == ProjectLook::markedCloaked) {
        folder = WithMark(folder, globe_xpm, false);
    }
    return folder;
}

wxImage FilePicture(int iconCode) {
    wxImage page = Picture(file_xpm);
    const bool shared = iconCode == kIconShared || iconCode == kIconSharedCheckedOut ||
                        iconCode == kIconSharedCheckedOutBySeveral;
    // A shared pinned file gets the pin alone; both marks would take the right corner.
    const bool pinned = iconCode == kIconPinned || iconCode == kIconSharedPinned;
    // The range test relies on the checked-out codes, shared forms included, being numbered
    // together.
    const bool checkedOut =
        iconCode >= kIconCheckedOut && iconCode <= kIconSharedCheckedOutBySeveral;
    const bool several =
        iconCode == kIconCheckedOutBySeveral || iconCode == kIconSharedCheckedOutBySeveral;
    if (shared) {
        page = WithMark(page, shared_xpm, false);
    }
    if (pinned) {
        page = WithMark(page, pin_xpm, false);
    }
    if (checkedOut) {
        page = WithMark(page, check_xpm, true);
        if (several) {
            // A second check beside the first: more than one user.
            page.Paste(Picture(check_xpm), 3, kImageSize - kMarkSize - 3);
        }
    }
    return page;
}

void Add(wxImageList& list, const wxImage& image) {
    list.Add(wxBitmap(image));
}

}  // namespace

wxImageList* CreateProjectTreeImageList() {
    auto* list = new wxImageList(kImageSize, kImageSize, true, kProjectImageCount);
    // Two slots per look: plain takes 0 and 1, cloaked 2 and 3, marked 4 and 5, both 6 and 7.
    for (const ProjectLook look : {ProjectLook::plain, ProjectLook::cloaked, ProjectLook::marked,
                                   ProjectLook::markedCloaked}) {
        const wxImage picture = ProjectPicture(look);
        // The selected item shows the same folder; the selection colour marks it.
        Add(*list, picture);
        Add(*list, picture);
    }
    return list;
}

wxImageList* CreateFileListImageList() {
    auto* list = new wxImageList(kImageSize, kImageSize, true, kFileListImageCount);
    // Appended in code order so that slot and code agree; a skipped code would shift the later
    // pictures.
    for (int code = kIconNotCheckedOut; code <= kIconSharedPinned; ++code) {
        Add(*list, FilePicture(code));
    }
    // Slots 8 to 11. Marked comes before cloaked here, unlike in the tree's list.
    for (const ProjectLook look : {ProjectLook::plain, ProjectLook::marked, ProjectLook::cloaked,
                                   ProjectLook::markedCloaked}) {
        Add(*list, ProjectPicture(look));
    }
    return list;
}

int InitProjectTreeImageList(wxTreeCtrl& tree) {
    wxImageList* list = CreateProjectTreeImageList();
    // Add drops the result of each append, so a picture that did not go in shows only as a short
    // count. The list is still ours at this point, hence the delete.
    if (list->GetImageCount() != kProjectImageCount) {
        delete list;
        return 0;
    }
    tree.AssignImageList(list);
    return 1;
}

int InitFileListImageList(wxListCtrl& list) {
    wxImageList* images = CreateFileListImageList();
    if (images->GetImageCount() != kFileListImageCount) {
        delete images;
        return 0;
    }
    list.AssignImageList(images, wxIMAGE_LIST_SMALL);
    return 1;
}

}  // namespace qst
