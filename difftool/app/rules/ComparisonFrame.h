#pragma once

// What the comparison window decides, apart from its windows: it opens a plain diff, a
// two-way or a three-way merge in its views (the application runs the comparison and holds
// the buffers and blocks), titles the window and the path fields, keeps the current
// difference and moves between differences, carries out the merge edits the side views ask
// for (taking one side's lines of a block into the result, taking them out again, taking
// both, resolving every block in favour of one side) and saves the result, refusing a
// three-way result (and Save As of any result) while conflicts remain. The Save command
// writes the result to the file named for it without a question: a client that started
// the merge named that file, often one of its own temporary files. The question comes only
// when an unsaved result is about to be dropped.
//
// Every block is a difference to step to: a merge's conflicts, and also the changes it took
// into the result by itself (one side's own, or both sides' alike), which are no two-sided
// change and have nothing to take in or out.
//
// Two words of each two-sided block double as lines-taken counts: rightPad holds how many
// lines of the left side stand in the result and leftPad how many of the right side (0:
// none, -1: the side was taken but gave no line). The merge edits go through the result's
// undo history with the blocks' state (CMergeResultEdits), so Undo and Redo take a side
// taken back with its lines, its conflict and its counts. Lines the user typed over in a
// block's result resolve it; taking or removing a side there asks first.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "difftool/app/rules/DiffTextView.h"
#include "difftool/app/rules/LocationView.h"
#include "difftool/app/rules/MergeResultEdits.h"
#include "difftool/app/rules/MergeTextView.h"
#include "difftool/app/rules/PathCaption.h"

namespace qst::difftool {

// Commands of the comparison window.
inline constexpr int kCmdLocationBar = 1012;
inline constexpr int kCmdLastDiff = 32772;
inline constexpr int kCmdSave = 32774;
inline constexpr int kCmdSaveAs = 32776;
inline constexpr int kCmdFirstDiff = 32780;
inline constexpr int kCmdPrevDiff = 32781;
inline constexpr int kCmdNextDiff = 32782;
inline constexpr int kCmdMergeViewBar = 32789;

// SaveModified results: the caller goes on only on kSaveGoOn.
inline constexpr int kSaveGoOn = 0;
inline constexpr int kSaveFailed = 1;
inline constexpr int kSaveCancelled = 3;

inline constexpr char kTextSaveTheChanges[] = "Do you want to save the changes?";
inline constexpr char kTextSaveChangesTo[] = "Save changes to %s?";
inline constexpr char kTextConflictsRemaining[] =
    "Unable to save merged file, %d conflict(s) remaining!";
inline constexpr char kTextReplaceTyped[] =
    "Do you want to replace the lines you typed in this change?";
inline constexpr char kTextReplaceTypedInChanges[] =
    "Do you want to replace the lines you typed in %d change(s)?";
inline constexpr char kTextTitleThreeWay[] = "%s -- Three-Way Diff and Merge";
inline constexpr char kTextTitleTwoWay[] = "%s -- Files Diff and Merge";
inline constexpr char kTextTitleDiffOnly[] = "%s -- Files Diff Only";

enum class Answer { yes, no, cancel };

// What the comparison window's rules ask of its window.
class IComparisonWindow {
public:
    virtual ~IComparisonWindow() = default;
    // A question with Yes, No and Cancel, captioned "Seamwright".
    virtual Answer AskYesNoCancel(const std::string& text) = 0;
    // A question with Yes and No, captioned "Seamwright"; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // An error box captioned "Seamwright".
    virtual void ShowError(const std::string& text) = 0;
    // The save dialog (all files, asking before it overwrites); none when cancelled.
    virtual std::optional<std::string> ChooseSavePath(const std::string& defaultName,
                                                      const std::string& defaultExtension) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void ShowMergeBar(bool show) = 0;
    // The view that has (or last had) the keyboard focus; null when none.
    virtual CTextView* ActiveView() = 0;
};

class CComparisonFrameRules final : public IComparisonFrame {
public:
    // ownStatus: the window's own two-pane status line of the side views; pathFields: the
    // path bar.
    CComparisonFrameRules(CSeamwrightApp& app, IComparisonWindow& window, IStatusPanes* ownStatus,
                          IPathFields* pathFields);
    ~CComparisonFrameRules() override;
    CComparisonFrameRules(const CComparisonFrameRules&) = delete;
    CComparisonFrameRules& operator=(const CComparisonFrameRules&) = delete;

    // The views the window made (the merged view may be null).
    void SetViews(CDiffTextView* left, CDiffTextView* right, CMergeTextView* merged,
                  CLocationView* location);
    // The main window's status bar, which the merged view and a diff write to.
    void SetStatusBar(IStatusPanes* statusBar) { m_statusBar = statusBar; }
    IStatusPanes* StatusBar() const { return m_statusBar; }
    // The views leave the buffers and stop asking this object; before either goes.
    void DetachViews();

    // ---- Opening. Each false after the failure was shown (the panes are then empty).
    [[nodiscard]] bool OpenDiff();
    [[nodiscard]] bool OpenTwoWayMerge();
    [[nodiscard]] bool OpenThreeWayMerge();
    // Files dropped on the main window: by the merge flag and the number of listed paths.
    [[nodiscard]] bool OpenDroppedFiles();
    // The comparison the application ran from its command line.
    void ShowComparison();

    // ---- Saving.
    // Asks whether to save a modified result before it is dropped: kSaveGoOn, kSaveFailed
    // or kSaveCancelled.
    [[nodiscard]] int SaveModified();
    // The Save command: a modified result goes to the file named for it, or through the
    // save dialog when none is; the same results.
    [[nodiscard]] int SaveResult();
    // The Save As command: 1 when saved or cancelled, 0 when not saved.
    [[nodiscard]] int SaveMergeResultAs();

    // ---- Commands: navigation and saving (the bars' visibility is the window's).
    bool OnCommand(int id);
    CommandState QueryCommand(int id) const;

    // ---- IComparisonFrame
    void OnRemoveChange(int block, CDiffTextView& sender) override;
    void OnApplyChange(int block, CDiffTextView& sender) override;
    void OnApplyBothChanges(int block, CDiffTextView& sender) override;
    void OnResolveAll(int side) override;
    void OnSelectBlock(int block, bool inside) override;
    CDiffTextView* GetLeftView() override { return m_left; }
    CDiffTextView* GetRightView() override { return m_right; }
    CMergeTextView* GetMergedView() override { return m_merged; }
    CLocationView* GetLocationView() override { return m_location; }

    // ---- The merge edits; each gives the result row where the block starts, or -1.
    int ApplyBlockSideA(DiffBlock& block, CDiffTextBuffer& side);
    int ApplyBlockSideB(DiffBlock& block, CDiffTextBuffer& side);
    int RemoveBlockSideA(DiffBlock& block, CDiffTextBuffer& side, int blockIndex);
    int RemoveBlockSideB(DiffBlock& block, CDiffTextBuffer& side, int blockIndex);

    // ---- Navigation.
    void GoToDifference();
    void SyncViews();
    int CurrentDifference() const { return m_current; }
    // The merge edits and the blocks' state beside the result.
    const CMergeResultEdits& Edits() const { return m_edits; }
    const std::vector<int>& NavigationList() const { return m_navigation; }

    bool IsFirstFile() const { return m_firstFile; }
    const std::string& Title() const { return m_title; }
    bool IsMergeFlag() const;
    bool IsThreeWay() const;

private:
    enum class SaveAsOutcome { saved, cancelled, failed };

    [[nodiscard]] bool OpenMerge(bool threeWay, bool keepCurrent);
    [[nodiscard]] bool RunMerge();
    [[nodiscard]] bool RunDiff();
    // Detaches the views and empties the application's comparison, before a new run.
    void ResetComparison();
    void PrepareViews(bool withMergedView);
    void AttachViews(bool withMergedView);
    void AfterFailedRun();
    void SetPathFields();
    void RebuildNavigation();
    void SetTitle(const char* format);
    void Move(int current);
    bool RequestChecks(int block, CDiffTextView& sender) const;
    // The left side's buffer: theirs in a three-way merge, else the first file.
    CDiffTextBuffer& LeftBuffer();
    CDiffTextBuffer& Result();
    void RefreshAfterChange(const DiffBlock& block, int row);
    // After Undo or Redo took the blocks' state back: the views show it.
    void RefreshAfterRestore();
    // Whether a side may replace the lines typed in the block (asked when there are some).
    bool MayReplaceTyped(int block);
    int BlockIndex(const DiffBlock& block);
    [[nodiscard]] SaveAsOutcome SaveAs();
    // Where the path list names the result's file: after the two files of a two-way merge,
    // after base, theirs and yours in a three-way one.
    std::size_t ResultIndex() const;
    // Save As: kSaveGoOn when saved, kSaveFailed or kSaveCancelled.
    [[nodiscard]] int SaveThroughDialog();
    // Writes the result to the file the path list names: kSaveGoOn or kSaveFailed.
    [[nodiscard]] int WriteNamedResult();
    bool RefuseWhileConflicts();

    CSeamwrightApp& m_app;
    IComparisonWindow& m_window;
    CMergeResultEdits m_edits{m_app};
    IStatusPanes* m_statusBar = nullptr;
    IPathFields* m_pathFields;
    PaneStatus m_leftStatus;
    PaneStatus m_rightStatus;
    bool m_firstFile = true;
    int m_current = -1;
    std::string m_title;
    std::vector<int> m_navigation;
    CDiffTextView* m_left = nullptr;
    CDiffTextView* m_right = nullptr;
    CMergeTextView* m_merged = nullptr;
    CLocationView* m_location = nullptr;
};

}  // namespace qst::difftool
