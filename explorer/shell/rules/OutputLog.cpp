#include "explorer/shell/rules/OutputLog.h"

namespace qst {
namespace {

// U+2028 LINE SEPARATOR in UTF-8.
constexpr char kLineSeparator[] = "\xE2\x80\xA8";

}  // namespace

OutputColour OutputColourOfKind(int kind) {
    return kind == kOutputKindFailure ? OutputColour{255, 0, 0} : OutputColour{0, 0, 0};
}

std::string OutputLineText(const std::string& message) {
    std::string text;
    text.reserve(message.size());
    for (const char c : message) {
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            text += kLineSeparator;
            continue;
        }
        text += c;
    }
    return text;
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        bool whole = at + length <= text.size();
        for (std::size_t next = 1; whole && next < length; ++next) {
            whole = (static_cast<unsigned char>(text[at + next]) & 0xC0) == 0x80;
        }
        at += whole ? length : 1;
        ++count;
    }
    return count;
}

void COutputLog::Clear() {
    m_lineLengths.clear();
}

OutputBatch COutputLog::Append(const std::vector<OutputMessage>& messages, int lineLimit) {
    OutputBatch batch;
    if (lineLimit <= 0 || messages.empty()) {
        return batch;
    }
    batch.show = true;
    const std::size_t limit = static_cast<std::size_t>(lineLimit);
    std::size_t oldLinesLeft = m_lineLengths.size();
    const bool breakBeforeFirst = oldLinesLeft > 0;
    std::vector<std::string> texts;
    texts.reserve(messages.size());
    // Messages at the start of the batch that go again before the batch ends.
    std::size_t skipped = 0;
    for (const OutputMessage& message : messages) {
        texts.push_back(OutputLineText(message.text));
        m_lineLengths.push_back(CharacterCount(texts.back()));
        if (m_lineLengths.size() <= limit) {
            continue;
        }
        if (oldLinesLeft > 0) {
            --oldLinesLeft;
            batch.removeFromStart += RemoveFirstLine();
        } else {
            m_lineLengths.pop_front();
            ++skipped;
        }
    }
    for (std::size_t index = skipped; index < messages.size(); ++index) {
        const OutputColour colour = OutputColourOfKind(messages[index].kind);
        if (batch.runs.empty() || batch.runs.back().colour != colour) {
            batch.runs.push_back({{}, colour});
        }
        std::string& text = batch.runs.back().text;
        if (index > skipped || breakBeforeFirst) {
            text += '\n';
        }
        text += texts[index];
    }
    return batch;
}

std::size_t COutputLog::SetLineLimit(int lineLimit) {
    const std::size_t keep = lineLimit < 0 ? 0 : static_cast<std::size_t>(lineLimit);
    std::size_t removed = 0;
    while (m_lineLengths.size() > keep) {
        removed += RemoveFirstLine();
    }
    return removed;
}

std::size_t COutputLog::RemoveFirstLine() {
    const std::size_t length = m_lineLengths.front();
    m_lineLengths.pop_front();
    return m_lineLengths.empty() ? length : length + 1;
}

OutputSelection COutputLog::AdjustSelection(OutputSelection selection, std::size_t removed) {
    const long shift = static_cast<long>(removed);
    OutputSelection moved{selection.from - shift, selection.to - shift};
    if (moved.from < 0 || moved.to < 0) {
        return {0, 0};
    }
    return moved;
}

}  // namespace qst
