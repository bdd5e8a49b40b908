#pragma once

// The small images of the explorer's project trees and file lists, drawn from our own XPM
// pictures (images/): a folder for each project state (plain, cloaked, a web project, both)
// and a page for each file state (the check-out state codes 0 to 7: pinned, shared, checked
// out by one user or by several, and their shared forms), with the project states again
// after them for lists that show projects.

#include <wx/imaglist.h>

class wxListCtrl;
class wxTreeCtrl;

namespace qst {

// The eight images of a project tree, in pairs (image, selected image): plain, cloaked,
// marked, marked and cloaked (GetProjectImageIndex).
wxImageList* CreateProjectTreeImageList();
// The twelve images of a file list: a file's check-out state code indexes it.
wxImageList* CreateFileListImageList();

// Each gives the control its images (the control owns them): 1, or 0 when the images
// could not be made.
[[nodiscard]] int InitProjectTreeImageList(wxTreeCtrl& tree);
[[nodiscard]] int InitFileListImageList(wxListCtrl& list);

}  // namespace qst
