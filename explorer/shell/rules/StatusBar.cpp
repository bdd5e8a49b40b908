/*
 * Builds the sort and item-count texts and works out the pane widths. StatusPaneWidths measures
 * the very texts that SortPaneText and ItemCountPaneText produce, so those panes stay wide enough
 * when the sort column or the count changes.
 */
#include "explorer/shell/rules/StatusBar.h"

#include <algorithm>

#include "explorer/dialogs/rules/LoginDialogs.h"
#include "explorer/shell/rules/FileList.h"
#include "explorer/shell/rules/FrameLayout.h"

namespace qst {

std::string SortPaneText(const std::string& columnWord) {
    return "Sort: " + columnWord;
}

std::string ItemCountPaneText(int count) {
    if (count < 0) {
        return {};
    }
    return std::to_string(count) + (count > 0 ? " Items" : " Item");
}

std::vector<int> StatusPaneWidths(const std::vector<std::string>& shown, const TextMeasure& measure,
                                  int padding, int grip) {
    std::vector<int> widths(kStatusBarPanes, -1);
    for (int pane = 1; pane < kStatusBarPanes; ++pane) {
        std::vector<std::string> texts;
        // The list may be shorter than the number of panes; a pane without a current text is sized
        // by its possible texts, or by the padding alone.
        if (static_cast<std::size_t>(pane) < shown.size()) {
            texts.push_back(shown[static_cast<std::size_t>(pane)]);
        }
        switch (pane) {
            case kEncryptionPane:
                for (int mode = 0; mode <= 2; ++mode) {
                    texts.push_back(GetEncryptionModeName(mode));
                }
                break;
            case kSortPane:
                for (int column = 0; column < kFileListColumns; ++column) {
                    texts.push_back(SortPaneText(SortColumnWord(column)));
                }
                break;
            case kItemCountPane:
                texts.push_back(ItemCountPaneText(99999));
                break;
            default:
                break;
        }
        int widest = 0;
        for (const std::string& text : texts) {
            widest = std::max(widest, measure(text));
        }
        // With a widest text of 60, padding 10 and grip 16, an inner pane gets 70 and the last one
        // 86.
        widths[static_cast<std::size_t>(pane)] =
            widest + padding + (pane == kStatusBarPanes - 1 ? grip : 0);
    }
    return widths;
}

}  // namespace qst
