#pragma once

// A project tree item's name as the server gave it, kept in the item's data. The label shows
// the name, but a name that is not UTF-8 shows in another form, from which its bytes cannot
// be had back (WxText.h).

#include <wx/treebase.h>

#include <string>
#include <utility>

namespace qst {

class CProjectName final : public wxTreeItemData {
public:
    explicit CProjectName(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

}  // namespace qst
