#pragma once

// The proxy part of a connect dialog or an options page: a proxy type (0 none, 1 SOCKS4,
// 2 SOCKS5, 3 HTTP) and four fields. While the window is open each proxy type keeps its own
// host, port, user and password as last typed, so switching the type back and forth shows
// each type's values again; None empties and disables every field, SOCKS4 has no user and
// password.

#include <array>
#include <string>

namespace qst {

struct ProxyFields {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    bool operator==(const ProxyFields&) const = default;
};

class CProxyFieldsRules {
public:
    // The type and fields as loaded; a type outside 0 to 3 becomes 0. For a proxy type the
    // fields become that type's entry; for none they are dropped.
    CProxyFieldsRules(int type, const ProxyFields& fields);

    int Type() const { return m_type; }
    // The fields to show for the current type: its entry, or empty ones for none.
    ProxyFields Shown() const;
    bool HostAndPortEnabled() const { return m_type != 0; }
    bool UserAndPasswordEnabled() const { return m_type >= 2; }

    // A type chosen in the list (outside 0 to 3: none).
    void ChooseType(int type);
    // A field edited: the current type's entry takes the fields (nothing for none).
    void OnEdit(const ProxyFields& fields);

private:
    int m_type = 0;
    std::array<ProxyFields, 3> m_entries;
};

}  // namespace qst
