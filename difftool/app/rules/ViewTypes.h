#pragma once

// What the text views of Seamwright share between their rules and their windows: colours
// (fixed ones and the system's, which only the window can resolve), command ids and keys,
// mouse cursor shapes, and the interfaces through which a view's rules ask its window to
// repaint, scroll, show the caret or reach the clipboard, and write status texts.

#include <cstdint>
#include <optional>
#include <string>

namespace qst::difftool {

// A colour of a view: a fixed RGB value or one of the system's colours.
struct ViewColour {
    enum class Kind : std::uint8_t { rgb, window, windowText, scrollBar };
    Kind kind = Kind::rgb;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr ViewColour Rgb(int r, int g, int b) {
        return ViewColour{Kind::rgb, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(b)};
    }
    static constexpr ViewColour System(Kind kind) { return ViewColour{kind, 0, 0, 0}; }
    bool operator==(const ViewColour&) const = default;
};

// The colours a view draws a line with. No background means the view's colour 1, no text
// colour the colour of each run; carry fills the rest of the row with the line's background
// (otherwise with the view's colour 0).
struct LineColours {
    std::optional<ViewColour> background;
    std::optional<ViewColour> text;
    bool carry = false;

    bool operator==(const LineColours&) const = default;
};

// Colour indexes of GetColor.
inline constexpr int kColourWhitespace = 0;  // the row right of the text
inline constexpr int kColourBackground = 1;
inline constexpr int kColourNormalText = 2;
inline constexpr int kColourSelMargin = 3;
inline constexpr int kColourSelBackground = 4;
inline constexpr int kColourSelText = 5;

// Commands of the text views (their ids in the menus of the program).
enum ViewCommand : int {
    kCmdDelete = 21000,
    kCmdBackspace = 21001,
    kCmdWordDelete = 21002,
    kCmdWordBackspace = 21003,
    kCmdIndent = 21004,
    kCmdUnindent = 21005,
    kCmdToggleOverwrite = 21006,
    kCmdCharLeft = 21100,
    kCmdExtCharLeft = 21101,
    kCmdCharRight = 21102,
    kCmdExtCharRight = 21103,
    kCmdWordLeft = 21104,
    kCmdExtWordLeft = 21105,
    kCmdWordRight = 21106,
    kCmdExtWordRight = 21107,
    kCmdLineUp = 21108,
    kCmdExtLineUp = 21109,
    kCmdLineDown = 21110,
    kCmdExtLineDown = 21111,
    kCmdScrollUp = 21112,
    kCmdScrollDown = 21113,
    kCmdPageUp = 21114,
    kCmdExtPageUp = 21115,
    kCmdPageDown = 21116,
    kCmdExtPageDown = 21117,
    kCmdLineEnd = 21118,
    kCmdExtLineEnd = 21119,
    kCmdHome = 21120,
    kCmdExtHome = 21121,
    kCmdTextBegin = 21122,
    kCmdExtTextBegin = 21123,
    kCmdTextEnd = 21124,
    kCmdExtTextEnd = 21125,
    kCmdToggleSelMargin = 21402,
    kCmdWordWrap = 21404,
    kCmdRedraw = 21999,
    kCmdFindNext = 32777,
    kCmdApplyBoth = 32793,
    kCmdApplyChange = 32797,
    kCmdRemoveChange = 32799,
    kCmdResolveLeft = 32807,
    kCmdResolveRight = 32808,
    kCmdCopy = 57634,
    kCmdCut = 57635,
    kCmdFind = 57636,
    kCmdPaste = 57637,
    kCmdSelectAll = 57642,
    kCmdUndo = 57643,
    kCmdRedo = 57644,
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

// The keys the views take as commands.
enum class ViewKey {
    left,
    right,
    up,
    down,
    pageUp,
    pageDown,
    home,
    end,
    insert,
    del,
    back,
    tab,
    f3,
    letterA,
    letterC,
    letterF,
    letterV,
    letterX,
    letterY,
    letterZ,
};

// The view command of a key with its modifiers (editing keys and the edit menu's keys);
// none for a key the views do not take.
std::optional<int> ViewCommandOfKey(ViewKey key, bool shift, bool ctrl);

struct ViewPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ViewPoint&) const = default;
};

struct ViewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ViewRect&) const = default;
};

enum class CursorShape { keep, arrow, iBeam, hand };

enum class ScrollOrientation { vertical, horizontal };

// A scroll bar's request.
enum class ScrollCode {
    lineUp,
    lineDown,
    pageUp,
    pageDown,
    top,
    bottom,
    thumbTrack,
    thumbPosition
};

// Drag results.
inline constexpr int kDropEffectNone = 0;
inline constexpr int kDropEffectCopy = 1;
inline constexpr int kDropEffectMove = 2;

enum class MessageIcon { information, error };

// What a text view's rules ask of its window.
class ITextViewHost {
public:
    virtual ~ITextViewHost() = default;
    virtual void InvalidateAll() = 0;
    // A part of the client area (client coordinates).
    virtual void InvalidateRect(const ViewRect& rect) = 0;
    // The client area's text moved by these pixels (the window may scroll or repaint).
    virtual void ScrollContent(int dx, int dy) = 0;
    // A scroll bar's range 0 .. maximum, page and position; positionOnly leaves the rest.
    virtual void SetScrollBar(ScrollOrientation orientation, int position, int page, int maximum,
                              bool positionOnly) = 0;
    virtual void EnableScrollBar(ScrollOrientation orientation, bool enable) = 0;
    virtual void ShowCaret(int x, int y, int width, int height) = 0;
    virtual void HideCaret() = 0;
    virtual bool HasFocus() const = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual void StartSelectionTimer() = 0;
    virtual void StopSelectionTimer() = 0;
    virtual bool IsClipboardTextAvailable() const = 0;
    virtual bool PutClipboardText(const std::u16string& text) = 0;
    virtual std::optional<std::u16string> GetClipboardText() const = 0;
    // Runs a drag of the text; the effect the target chose (kDropEffect...).
    virtual int DoDragText(const std::u16string& text, bool allowMove) = 0;
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // Shows the view's context menu at a client point.
    virtual void ShowContextMenu(ViewPoint point) = 0;
};

// A status bar's panes, as a view writes them.
class IStatusPanes {
public:
    virtual ~IStatusPanes() = default;
    virtual void SetPaneText(int pane, const std::string& text) = 0;
};

}  // namespace qst::difftool
