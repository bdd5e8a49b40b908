#pragma once

// The file list of a project as the client library fills it: one row per file with its
// icon, name, check-out users, dates, versions, local status and folder. The explorer's
// list control implements this interface; tests use a plain in-memory list.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/OleDateTime.h"

namespace qst {

class CProjectTreeCache;

// The values of one row; how they are laid out in columns belongs to the list.
struct FileListRow {
    std::int32_t iconCode = 0;
    std::string name;
    std::string checkedOutUsers;
    platform::COleDateTime date;
    platform::COleDateTime localModification;
    std::int32_t localVersion = 0;
    std::int32_t serverVersion = 0;
    std::string statusText;
    std::string folderText;

    bool operator==(const FileListRow&) const = default;
};

class IFileListView {
public:
    virtual ~IFileListView() = default;

    // Brings the cached items of the cache's current project up to date with their
    // working folders and local state before the rows are made.
    virtual void LoadProjectFileItems(CProjectTreeCache& cache) = 0;

    virtual void RemoveAllItems() = 0;
    virtual void AddFileItem(const FileListRow& row) = 0;
    virtual void UpdateFileItem(int row, const FileListRow& values) = 0;

    virtual int GetItemCount() const = 0;
    virtual int GetColumnCount() const = 0;
    // The text shown in a cell; column 0 is the file name.
    virtual std::string GetItemText(int row, int column) const = 0;

    // The list keeps its sort column and direction; a refill sorts by them again.
    virtual int GetSortColumn() const = 0;
    virtual bool IsSortAscending() const = 0;
    virtual void SortItems(int column, bool ascending) = 0;
    // Selects again the rows that were selected before the list was refilled.
    virtual void RestoreSelection() = 0;
    virtual void Redraw() = 0;
};

// Rows of texts that are no file list (a history, say) as a list to read: what the export
// of a list writes. Nothing is added, sorted or selected.
class CTextRowsView final : public IFileListView {
public:
    CTextRowsView(std::size_t rows, int columns,
                  std::function<std::vector<std::string>(std::size_t)> texts)
        : m_rows(rows), m_columns(columns), m_texts(std::move(texts)) {}

    void LoadProjectFileItems(CProjectTreeCache&) override {}
    void RemoveAllItems() override {}
    void AddFileItem(const FileListRow&) override {}
    void UpdateFileItem(int, const FileListRow&) override {}
    int GetItemCount() const override { return static_cast<int>(m_rows); }
    int GetColumnCount() const override { return m_columns; }
    // A cell past a row's texts is empty.
    std::string GetItemText(int row, int column) const override {
        const std::vector<std::string> texts = m_texts(static_cast<std::size_t>(row));
        return static_cast<std::size_t>(column) < texts.size() ? texts[column] : std::string();
    }
    int GetSortColumn() const override { return 0; }
    bool IsSortAscending() const override { return true; }
    void SortItems(int, bool) override {}
    void RestoreSelection() override {}
    void Redraw() override {}

private:
    std::size_t m_rows;
    int m_columns;
    std::function<std::vector<std::string>(std::size_t)> m_texts;
};

}  // namespace qst
