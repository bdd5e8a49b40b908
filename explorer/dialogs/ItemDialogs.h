#pragma once

// The explorer's item dialogs over rules/ItemDialogs.h: Add File's comment and Add Folder,
// which only collect values, and Create Project, Rename, Delete, Label and Branch, which run
// their operation from OK while they stay open. While one runs, its Close button reads
// "Cancel" and stops the operation, its other buttons are disabled and closing the window is
// ignored; the window keeps handling events, because the host runs the engine on a worker
// thread (IExplorerHost::Run). What each one does on OK is its flow in rules/ItemOperations.h.

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/TreeView.h"
#include "client/foundation/ui/DialogBase.h"
#include "explorer/dialogs/DialogControls.h"
#include "explorer/dialogs/ProjectTreeItems.h"
#include "explorer/dialogs/rules/ItemDialogs.h"
#include "explorer/dialogs/rules/ItemOperations.h"
#include "platform/OleDateTime.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace qst {

class CAddFileListCtrl;
class CLocalFolderTree;
class CProjectTreeCache;
class CSortListCtrl;
class CServerProjectTree;

// ---- Add File comment and Add Folder --------------------------------------------------------

// The label over the comment box, a row of check boxes ending with "Store only latest
// version" and the file type, then OK, Cancel and Help. OK keeps the values and ends the
// dialog.
class CAddCommentDialog : public CDialogBase {
public:
    // After OK.
    const std::string& GetComment() const { return m_comment; }
    bool GetStoreOnlyLatest() const { return m_storeOnlyLatest; }
    AddedFileType GetFileType() const { return m_fileType; }

    wxTextCtrl* CommentEdit() const { return m_commentEdit; }
    wxCheckBox* StoreOnlyLatestBox() const { return m_latestBox; }
    wxChoice* FileTypeBox() const { return m_typeBox; }
    wxStaticText* CommentLabel() const { return m_label; }

protected:
    CAddCommentDialog(wxWindow* parent, const std::string& caption);
    // With a leadingLabel, a check box (leadingId) goes before "Store only latest version":
    // the box, or null without one.
    wxCheckBox* LayOut(const std::string& label, int labelId, int commentId, int latestId,
                       int helpId, const char* leadingLabel = nullptr, int leadingId = wxID_ANY);
    // OK: reads the controls into the values.
    virtual void ReadValues();

private:
    std::string m_comment;
    bool m_storeOnlyLatest = false;
    AddedFileType m_fileType = AddedFileType::autoDetect;
    wxStaticText* m_label = nullptr;
    wxTextCtrl* m_commentEdit = nullptr;
    wxCheckBox* m_latestBox = nullptr;
    wxChoice* m_typeBox = nullptr;
};

class CDialogAddFileComment final : public CAddCommentDialog {
public:
    // The last chosen file's name, the first one's server path, and whether there is one.
    CDialogAddFileComment(wxWindow* parent, const std::string& fileName,
                          const std::string& firstServerPath, bool singleFile);
};

class CDialogAddFolder final : public CAddCommentDialog {
public:
    // The recursive box starts from the "Recursive" setting.
    CDialogAddFolder(wxWindow* parent, const std::string& folder, const std::string& project,
                     bool plainCaption = false);

    // The project the folder becomes.
    const std::string& GetTargetProject() const { return m_texts.targetProject; }
    // After OK.
    bool GetRecursive() const { return m_recursive; }

    wxCheckBox* RecursiveBox() const { return m_recursiveBox; }

private:
    void ReadValues() override;

    AddFolderTexts m_texts;
    bool m_recursive = false;
    wxCheckBox* m_recursiveBox = nullptr;
};

// The Add File comment dialog and the Add Folder dialog shown modal over parent, as Add
// Files and a drop of local files ask them; nothing when cancelled.
std::optional<AddFilesChoices> AskAddFilesChoices(wxWindow* parent, const std::string& lastName,
                                                  const std::string& firstServerPath,
                                                  bool singleFile);
std::optional<AddFolderChoices> AskAddFolderChoices(wxWindow* parent, const std::string& folder,
                                                    const std::string& project);

// ---- The dialogs that run their operation ---------------------------------------------------

class CItemOperationDialog : public CRequestDialog, protected IItemDialogUi {
public:
    wxButton* OkButton() const { return m_ok; }
    wxButton* HelpButton() const { return m_help; }

protected:
    CItemOperationDialog(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                         const std::string& caption, int helpId);
    // OK, Close and Help under the controls; the window then takes its size.
    void FinishLayout(wxSizer* top);
    // A name box above a comment box, then the buttons; OK is enabled while the name is not
    // empty and no operation runs.
    void LayOutNameAndComment(const char* nameLabel, int nameId, int maxLength, int commentId,
                              wxTextCtrl*& name, wxTextCtrl*& comment);
    // A server tree's events: selections and expansions wait while an operation runs (it
    // owns the cache); onSelected and onExpanded get the project chosen or opened by the
    // user, not those of a fill.
    void BindServerTree(CServerProjectTree& tree,
                        std::function<void(const std::string&)> onSelected,
                        std::function<void(const std::string&)> onExpanded);
    virtual void OnOk() = 0;
    // The dialog as the UI of a flow: locked are the controls disabled while the engine
    // runs, nameField takes the focus back after a refused name.
    IItemDialogUi& Ui(std::vector<wxWindow*> locked, wxTextCtrl* nameField = nullptr);

    // IItemDialogUi
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void RefuseName(const std::string& message) override;
    int Locked(const std::function<int()>& work) override;
    // Dialogs without a server tree have no item to rebuild.
    void RebuildDialogItem(const std::string& /*path*/) override {}
    IFrameForFlows& Views() override { return m_views; }

    IExplorerHost& m_host;
    IFrameForFlows& m_views;
    wxButton* m_ok = nullptr;
    wxButton* m_help = nullptr;

private:
    int m_helpId;
    std::vector<wxWindow*> m_locked;
    wxTextCtrl* m_nameField = nullptr;
};

// ---- Add File -------------------------------------------------------------------------------

// The local folders on the left, the chosen folder's files that the project does not hold
// on the right. Add takes the selected files when the file list had the focus last, else
// the folder; the dialog stays open for the next batch. Its place and size are kept for
// the next opening.
class CDialogAddFile final : public CItemOperationDialog, private IAddFileUi {
public:
    CDialogAddFile(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                   const std::string& project);
    ~CDialogAddFile() override;

    CLocalFolderTree* FolderTree() const { return m_tree; }
    CAddFileListCtrl* FileList() const { return m_list; }
    wxChoice* FileTypeBox() const { return m_types; }
    // Which of the two panes had the keyboard focus last: true for the file list.
    bool ListHadFocus() const { return m_listHasFocus; }
    void SetListHadFocus(bool list) { m_listHasFocus = list; }
    // Opens the tree at a folder and lists its files.
    void ShowFolder(const std::string& folder);

private:
    void OnOk() override;
    void OnFileTypeChosen();
    // The busy cursor while an add runs.
    int Locked(const std::function<int()>& work) override;
    // IAddFileUi
    std::optional<AddFilesChoices> AskAddFiles(const std::string& lastName,
                                               const std::string& firstServerPath,
                                               bool singleFile) override;
    std::optional<AddFolderChoices> AskAddFolder(const std::string& folder,
                                                 const std::string& project) override;
    bool OfferWorkingFolder(const std::string& folder, const std::string& project) override;
    void RelistFolder() override;

    std::string m_project;
    std::vector<std::string> m_filters;
    bool m_listHasFocus = false;
    CLocalFolderTree* m_tree = nullptr;
    CAddFileListCtrl* m_list = nullptr;
    wxChoice* m_types = nullptr;
};

class CDialogCreateProject final : public CItemOperationDialog {
public:
    // An empty parent means the cache's current project.
    CDialogCreateProject(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                         const std::string& parentProject);

    wxTextCtrl* NameEdit() const { return m_name; }
    wxTextCtrl* CommentEdit() const { return m_comment; }
    // The project OK created.
    const std::string& CreatedPath() const { return m_created; }

private:
    void OnOk() override;

    std::string m_parent;
    std::string m_created;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_comment = nullptr;
};

class CDialogRename final : public CItemOperationDialog {
public:
    // listMode: the file list is the active pane; oldName its one selected item (a
    // sub-project with itemIsProject), or empty.
    CDialogRename(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views, bool listMode,
                  const std::string& oldName, bool itemIsProject);

    wxTextCtrl* NameEdit() const { return m_name; }

private:
    void OnOk() override;

    bool m_listMode;
    std::string m_oldName;
    bool m_itemIsProject;
    std::string m_project;
    std::string m_parent;
    std::string m_ownName;
    wxTextCtrl* m_name = nullptr;
};

class CDialogDelete final : public CItemOperationDialog {
public:
    // names: the selected files, or the one selected sub-project with itemsAreProjects;
    // none for a whole project. project: where the names are, or with no names the project
    // to delete (empty: the current one).
    CDialogDelete(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                  const std::vector<std::string>& names, bool itemsAreProjects,
                  const std::string& project = {});

    wxTextCtrl* ItemEdit() const { return m_item; }
    wxCheckBox* DestroyBox() const { return m_destroy; }
    // The full paths OK handed the engine.
    const std::vector<std::string>& DeletedPaths() const { return m_deleted; }

private:
    void OnOk() override;

    std::vector<std::string> m_names;
    bool m_projects;
    std::string m_project;
    std::vector<std::string> m_deleted;
    wxTextCtrl* m_item = nullptr;
    wxCheckBox* m_destroy = nullptr;
};

class CDialogLabel final : public CItemOperationDialog {
public:
    // names: the selected files, or the one selected sub-project with itemsAreProjects;
    // none for the current project.
    CDialogLabel(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                 const std::vector<std::string>& names, bool itemsAreProjects);

    wxTextCtrl* LabelEdit() const { return m_label; }
    wxTextCtrl* CommentEdit() const { return m_comment; }

private:
    void OnOk() override;

    std::vector<std::string> m_names;
    bool m_projects;
    wxTextCtrl* m_label = nullptr;
    wxTextCtrl* m_comment = nullptr;
};

class CDialogBranch final : public CItemOperationDialog {
public:
    CDialogBranch(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views);
    // The full server paths of the chosen files and their project.
    void SetItems(const std::vector<std::string>& paths, const std::string& project);

    wxTextCtrl* CommentEdit() const { return m_comment; }

private:
    void OnOk() override;

    std::vector<std::string> m_paths;
    std::string m_project;
    wxTextCtrl* m_comment = nullptr;
};

// ---- Share under a new name ----------------------------------------------------------------

class CDialogShareNewName final : public CDialogBase {
public:
    // The "Recursive" box starts from the "Recursive" setting (and is never saved back).
    explicit CDialogShareNewName(wxWindow* parent);
    // Before ShowModal: the proposed name.
    void SetNewName(const std::string& name);

    // After OK: the name trimmed.
    const std::string& GetNewName() const { return m_name; }
    const std::string& GetComment() const { return m_comment; }
    bool GetRecursive() const { return m_recursive; }

    wxTextCtrl* NameEdit() const { return m_nameEdit; }
    wxTextCtrl* CommentEdit() const { return m_commentEdit; }
    wxCheckBox* RecursiveBox() const { return m_recursiveBox; }

private:
    std::string m_name;
    std::string m_comment;
    bool m_recursive = false;
    wxTextCtrl* m_nameEdit = nullptr;
    wxTextCtrl* m_commentEdit = nullptr;
    wxCheckBox* m_recursiveBox = nullptr;
};

// The dialog shown modal over parent with the proposed name, as Share and a dragged
// project ask it; nothing when cancelled.
std::optional<ShareNameChoices> AskShareNewName(wxWindow* parent, const std::string& proposed);

// ---- Set Working Folder ---------------------------------------------------------------------

// The folders of the local disk from "/", read as they are expanded. Names that are not
// UTF-8 are left out: a working folder is a path the settings and the cache store as text.
class CLocalFolderTree final : public wxTreeCtrl {
public:
    CLocalFolderTree(wxWindow* parent, wxWindowID id, const wxSize& size);
    // Expands the folders down to the path and selects the deepest one that exists; a
    // folder made since its parent was read is read again.
    void SelectPath(const std::string& path);
    // The selected folder's path; empty for none.
    std::string GetPath() const;

private:
    void FillChildren(const wxTreeItemId& item);
    std::string PathOf(const wxTreeItemId& item) const;
};

class CDialogSetWorkingFolder final : public CDialogBase {
public:
    CDialogSetWorkingFolder(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views);
    // Before ShowModal: the project; the name and the tree start at its working folder (the
    // program's folder when it has none).
    void SetProjectPath(const std::string& project);

    wxTextCtrl* NameEdit() const { return m_name; }
    wxStaticText* FolderLabel() const { return m_folder; }
    CLocalFolderTree* FolderTree() const { return m_tree; }
    wxButton* OkButton() const { return m_ok; }
    wxButton* NewFolderButton() const { return m_newFolder; }

    // OK and New Folder as their presses do them.
    void OnOk();
    void OnNewFolder();

private:
    void ShowFolder(const std::string& folder);

    IExplorerHost& m_host;
    IFrameForFlows& m_views;
    std::string m_project;
    wxTextCtrl* m_name = nullptr;
    wxStaticText* m_folder = nullptr;
    CLocalFolderTree* m_tree = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_newFolder = nullptr;
    bool m_showingFolder = false;
    // The folder last shown in the label, as the file system spells it.
    std::string m_shownFolder;
};

// ---- Move ----------------------------------------------------------------------------------

// The server's projects as the project-tree cache holds them, in a dialog. A project whose
// sub-projects were never read shows an expander.
class CServerProjectTree final : public wxTreeCtrl {
public:
    CServerProjectTree(wxWindow* parent, wxWindowID id, const CProjectTreeCache& cache);
    ~CServerProjectTree() override;

    IEditableProjectTree& Items();
    std::string ProjectPathOf(const wxTreeItemId& item) const;
    // "$/" with the cached tree below it.
    void FillFromCache(CProjectTreeCache& cache);
    // Expands down to the project and selects it (the selection event follows).
    void SelectProject(CProjectTreeCache& cache, const std::string& path);
    // True while the tree is filled from the cache: its expansions are no user's.
    bool IsFilling() const { return m_filling; }

    // Both expand the item's collapsed projects first (RevealProjectItem).
    void SelectItem(const wxTreeItemId& item, bool select = true) override;
    void EnsureVisible(const wxTreeItemId& item) override;

private:
    std::unique_ptr<CWxProjectTreeItems> m_items;
    bool m_filling = false;
};

class CDialogMove final : public CItemOperationDialog {
public:
    // items: server paths of the files, or of the one sub-project with projectMode; none
    // moves the current project.
    CDialogMove(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                const std::vector<std::string>& items, bool projectMode);

    CServerProjectTree* Tree() const { return m_tree; }
    const std::string& Destination() const { return m_destination; }

private:
    void OnOk() override;
    void RebuildDialogItem(const std::string& path) override;
    // Reads the project from the server when the "Auto Refresh Option" asks for it; the
    // dialog's and the explorer's trees follow.
    void LoadProject(const std::string& path, bool expanded);
    void UpdateOk();

    std::vector<std::string> m_items;
    bool m_projectMode;
    std::string m_destination;
    CServerProjectTree* m_tree = nullptr;
};

// ---- Select project ----------------------------------------------------------------------

class CDialogSelectProject final : public CDialogBase, private IItemDialogUi {
public:
    CDialogSelectProject(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views);

    // After OK: the selected project's path; empty when none was selected.
    const std::string& GetSelectedProject() const { return m_selected; }

    CServerProjectTree* Tree() const { return m_tree; }
    wxTextCtrl* PathEdit() const { return m_path; }
    wxButton* OkButton() const { return m_ok; }
    bool IsFetching() const { return m_fetching; }

private:
    // Reads a project whose sub-projects were never read; both trees follow.
    void Fetch(const std::string& path, bool expanded);
    // IItemDialogUi
    MessageBoxResult ShowMessageBox(const std::string& text, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) override;
    void RefuseName(const std::string& message) override;
    int Locked(const std::function<int()>& work) override;
    void RebuildDialogItem(const std::string& path) override;
    IFrameForFlows& Views() override { return m_views; }

    IExplorerHost& m_host;
    IFrameForFlows& m_views;
    std::string m_selected;
    bool m_fetching = false;
    CServerProjectTree* m_tree = nullptr;
    wxTextCtrl* m_path = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_help = nullptr;
};

// ---- Share ---------------------------------------------------------------------------------

// A project as it was at a version (byVersion) or at a date, shared from its history.
struct ShareVersionSource {
    std::string project;
    bool byVersion = true;
    int version = 0;
    platform::COleDateTime date;
};

// The server's projects on the left; in the normal mode the files of the project chosen there
// on the right, less those the target holds. Share shares the files selected in the list when
// the list was used last, else the chosen project under a name asked for; the dialog stays
// open after each share. In share-by-version mode there is no list: the project of the
// history goes into the project chosen in the tree.
class CDialogShare final : public CItemOperationDialog, private IShareUi {
public:
    // Into target (the explorer's current project).
    CDialogShare(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                 const std::string& target);
    // The source as it was, into the project chosen in the dialog's tree.
    CDialogShare(wxWindow* parent, IExplorerHost& host, IFrameForFlows& views,
                 const ShareVersionSource& source);
    ~CDialogShare() override;

    CServerProjectTree* Tree() const { return m_tree; }
    CSortListCtrl* FileList() const { return m_list; }
    wxChoice* FileTypeBox() const { return m_types; }
    wxCheckBox* BranchBox() const { return m_branch; }
    // The project chosen in the tree ("$/" at first).
    const std::string& ChosenProject() const { return m_chosen; }
    bool IsFilesMode() const { return m_filesMode; }
    // The names the list offers, in its order.
    std::vector<std::string> ListedNames() const;
    // Selects the listed files of those names, as a click would (files mode with any).
    void SelectFiles(const std::vector<std::string>& names);

private:
    void Build();
    void OnOk() override;
    void FillFileList();
    void LoadProject(const std::string& path, bool expanded);
    std::vector<wxWindow*> Controls() const;
    // IShareUi
    void RebuildDialogItem(const std::string& path) override;
    std::optional<ShareNameChoices> AskShareName(const std::string& proposed) override;
    void RefillShareList() override { FillFileList(); }

    std::string m_target;
    ShareVersionSource m_version;
    bool m_versionMode = false;
    std::string m_chosen = "$/";
    bool m_filesMode = false;
    std::vector<std::string> m_filters;
    wxStaticText* m_chosenLabel = nullptr;
    CServerProjectTree* m_tree = nullptr;
    CSortListCtrl* m_list = nullptr;
    wxChoice* m_types = nullptr;
    wxCheckBox* m_branch = nullptr;
};

}  // namespace qst
