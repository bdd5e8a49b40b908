/*
 * Builds what the view tests stand on: a host that records scroll bars, small buffers, views of a
 * known size, and a whole comparison with its views. CComparison writes the given texts to a
 * temporary folder and runs the app's real file compare on them. CViewSet is then built on that
 * app, wires views, frame, panes and location strip together and updates them, so the comparison
 * has to come first and must outlive the set.
 */
#include "tests/difftool/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qst::test {

using namespace difftool;

void CFakeViewHost::SetScrollBar(ScrollOrientation orientation, int position, int page, int maximum,
                                 bool positionOnly) {
    Bar& bar = orientation == ScrollOrientation::vertical ? vertical : horizontal;
    bar.position = position;
    // A position-only call keeps the page and maximum from the last full one.
    if (!positionOnly) {
        bar.page = page;
        bar.maximum = maximum;
    }
}

void FillBuffer(CTextBuffer& buffer, const std::vector<std::u16string>& lines, int mode) {
    buffer.ResetBuffer();
    buffer.Init(mode);
    for (const std::u16string& line : lines) {
        buffer.InsertLine(line);
    }
    // Comes after the last insertion, so the map covers every line.
    buffer.RebuildRealLineMap();
    buffer.SetReadOnly(false);
}

std::vector<std::u16string> BufferLines(const CDynamicTextBuffer& buffer) {
    std::vector<std::u16string> lines;
    for (int row = 0; row < buffer.GetLineCount(); ++row) {
        // Copies the text, so the result stays valid when the buffer changes.
        lines.emplace_back(buffer.GetLine(row).chars.view());
    }
    return lines;
}

void SizeView(CTextView& view, int rows, int columns) {
    view.SetMetrics(kTestLineHeight, kTestCharWidth);
    // The margin is added on top, leaving exactly the asked number of text columns.
    view.SetClientSize(view.GetMarginWidth() + columns * kTestCharWidth, rows * kTestLineHeight);
}

ViewPoint CellPoint(const CTextView& view, int column, int line) {
    // Scroll offsets are taken off, so column and line count from the start of the text.
    return ViewPoint{view.GetMarginWidth() + (column - view.GetOffsetChar()) * kTestCharWidth + 1,
                     (line - view.GetTopLine()) * kTestLineHeight + kTestLineHeight / 2};
}

// Takes at most three texts, in the order of the names.
CComparison::CComparison(ComparisonKind kind, const std::vector<std::string>& texts) {
    static const char* const names[] = {"base.txt", "theirs.txt", "yours.txt"};
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const std::string path = folder.Path() + "/" + names[index];
        // The temporary stream closes here, so the file is complete before the compare; binary
        // mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << texts[index];
        app.Paths().push_back(path);
    }
    app.SetTwoWayMerge(kind != ComparisonKind::diff);
    if (kind == ComparisonKind::threeWayMerge) {
        app.SetModeBits(kModeThreeWayMerge);
    }
    bool conflicts = false;
    ok = app.RunFileCompare(&conflicts);
    // A constructor can't use a fatal assertion, so callers check ok themselves.
    EXPECT_TRUE(ok) << (frontEnd.messages.empty() ? "" : frontEnd.messages.back());
}

CViewSet::CViewSet(CSeamwrightApp& app, bool threeWay) {
    left.SetHost(&leftHost);
    right.SetHost(&rightHost);
    merged.SetHost(&mergedHost);
    // The callback holds this, so the set must stay where it was built.
    location.SetRepaint([this] { ++stripRepaints; });
    frame.left = &left;
    frame.right = &right;
    frame.merged = &merged;
    frame.location = &location;
    panes.AddPane(&left, 0, 0);
    panes.AddPane(&right, 0, 1);
    left.SetContext(&app, &frame);
    right.SetContext(&app, &frame);
    left.SetPaneNumber(threeWay ? kPaneTheirs : kPaneBase);
    right.SetPaneNumber(kPaneYours);
    left.SetPaneStatus(&leftStatus);
    right.SetPaneStatus(&rightStatus);
    merged.SetApp(&app);
    merged.SetStatusBar(&mainStatus);
    location.SetApp(&app);
    location.SetFrame(&frame);
    for (CTextView* view : {static_cast<CTextView*>(&left), static_cast<CTextView*>(&right),
                            static_cast<CTextView*>(&merged)}) {
        SizeView(*view, 10, 40);
        view->OnInitialUpdate();
    }
    // Leaves 200 pixels of scale between margins of 5.
    location.SetClientSize(40, 210);
    location.OnUpdate();
}

}  // namespace qst::test
