#pragma once

// Helpers of the view rule tests: a window stand-in that records what a view asks of it
// (with a clipboard of its own), buffers filled from lines, a comparison run by the
// application on files of a private folder, and a comparison window stand-in that writes
// down the side views' requests.

#include <optional>
#include <string>
#include <vector>

#include "difftool/app/SeamwrightApp.h"
#include "difftool/app/rules/DiffTextView.h"
#include "difftool/app/rules/LocationView.h"
#include "difftool/app/rules/MergeTextView.h"
#include "difftool/app/rules/PaneGroup.h"
#include "tests/support/TempDir.h"

namespace qst::test {

class CFakeViewHost final : public difftool::ITextViewHost {
public:
    void InvalidateAll() override { ++invalidations; }
    void InvalidateRect(const difftool::ViewRect&) override { ++invalidations; }
    void ScrollContent(int, int) override { ++scrolls; }
    void SetScrollBar(difftool::ScrollOrientation orientation, int position, int page, int maximum,
                      bool positionOnly) override;
    void EnableScrollBar(difftool::ScrollOrientation, bool) override {}
    void ShowCaret(int x, int y, int, int) override {
        caretShown = true;
        caretX = x;
        caretY = y;
    }
    void HideCaret() override { caretShown = false; }
    bool HasFocus() const override { return focus; }
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    void StartSelectionTimer() override { timer = true; }
    void StopSelectionTimer() override { timer = false; }
    bool IsClipboardTextAvailable() const override { return clipboard.has_value(); }
    bool PutClipboardText(const std::u16string& text) override {
        clipboard = text;
        return true;
    }
    std::optional<std::u16string> GetClipboardText() const override { return clipboard; }
    int DoDragText(const std::u16string& text, bool allowMove) override {
        dragged = text;
        return allowMove ? dragResult : difftool::kDropEffectCopy;
    }
    void ShowMessage(const std::string& text, difftool::MessageIcon) override {
        messages.push_back(text);
    }
    void ShowContextMenu(difftool::ViewPoint point) override { menuAt = point; }

    struct Bar {
        int position = 0;
        int page = 0;
        int maximum = 0;
    };
    Bar vertical;
    Bar horizontal;
    bool focus = true;
    bool caretShown = false;
    int caretX = 0;
    int caretY = 0;
    bool captured = false;
    bool timer = false;
    int invalidations = 0;
    int scrolls = 0;
    std::optional<std::u16string> clipboard;
    std::optional<std::u16string> dragged;
    int dragResult = difftool::kDropEffectMove;
    std::vector<std::string> messages;
    std::optional<difftool::ViewPoint> menuAt;
};

class CStatusRecorder final : public difftool::IStatusPanes {
public:
    void SetPaneText(int pane, const std::string& text) override {
        panes[pane] = text;
        ++writes;
    }
    std::string panes[8];
    int writes = 0;
};

// Lines given with their line ends; the buffer is ready and writable.
void FillBuffer(difftool::CTextBuffer& buffer, const std::vector<std::u16string>& lines,
                int mode = difftool::kLineEndDos);
std::vector<std::u16string> BufferLines(const difftool::CDynamicTextBuffer& buffer);

// Metrics every view test uses: rows of 10 pixels, characters of 5, a margin of 20.
inline constexpr int kTestLineHeight = 10;
inline constexpr int kTestCharWidth = 5;
// A view sized for rows visible lines and columns characters.
void SizeView(difftool::CTextView& view, int rows, int columns);
// The client point of the middle of a character cell.
difftool::ViewPoint CellPoint(const difftool::CTextView& view, int column, int line);

class CNullFrontEnd final : public difftool::ISeamwrightFrontEnd {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool CreateMainWindow(difftool::CSeamwrightApp&) override { return true; }
    int RunMessageLoop() override { return 0; }
    std::vector<std::string> messages;
};

enum class ComparisonKind { diff, twoWayMerge, threeWayMerge };

// Files written into a private folder and compared by the application as the kind asks
// (three-way: base, theirs, yours; the others: first, second).
class CComparison {
public:
    CComparison(ComparisonKind kind, const std::vector<std::string>& texts);
    CNullFrontEnd frontEnd;
    difftool::CSeamwrightApp app{frontEnd};
    bool ok = false;
    TempDir folder;
};

// The comparison window as the views see it: it writes down their requests.
class CFrameDouble final : public difftool::IComparisonFrame {
public:
    struct Request {
        std::string kind;
        int block = 0;
        int pane = -1;
    };
    void OnRemoveChange(int block, difftool::CDiffTextView& sender) override {
        requests.push_back({"remove", block, sender.GetPaneNumber()});
    }
    void OnApplyChange(int block, difftool::CDiffTextView& sender) override {
        requests.push_back({"apply", block, sender.GetPaneNumber()});
    }
    void OnApplyBothChanges(int block, difftool::CDiffTextView& sender) override {
        requests.push_back({"both", block, sender.GetPaneNumber()});
    }
    void OnResolveAll(int side) override { requests.push_back({"resolve", side, -1}); }
    void OnSelectBlock(int block, bool inside) override {
        requests.push_back({inside ? "select-inside" : "select", block, -1});
    }
    difftool::CDiffTextView* GetLeftView() override { return left; }
    difftool::CDiffTextView* GetRightView() override { return right; }
    difftool::CMergeTextView* GetMergedView() override { return merged; }
    difftool::CLocationView* GetLocationView() override { return location; }

    std::vector<Request> requests;
    difftool::CDiffTextView* left = nullptr;
    difftool::CDiffTextView* right = nullptr;
    difftool::CMergeTextView* merged = nullptr;
    difftool::CLocationView* location = nullptr;
};

// Two side views, a merged view and a strip over a comparison, wired as a window would.
class CViewSet {
public:
    explicit CViewSet(difftool::CSeamwrightApp& app, bool threeWay);
    CFakeViewHost leftHost;
    CFakeViewHost rightHost;
    CFakeViewHost mergedHost;
    int stripRepaints = 0;
    CStatusRecorder frameStatus;
    CStatusRecorder mainStatus;
    difftool::PaneStatus leftStatus{&frameStatus, 0};
    difftool::PaneStatus rightStatus{&frameStatus, 1};
    CFrameDouble frame;
    difftool::CPaneGroup panes;
    difftool::CDiffTextView left;
    difftool::CDiffTextView right;
    difftool::CMergeTextView merged;
    difftool::CLocationView location;
};

}  // namespace qst::test
