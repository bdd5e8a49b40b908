/*
 * Stores the typed fields per proxy type, with the type forced into 0 to 3 before it serves as an
 * index.
 */
#include "plugin/common/ProxyFieldsRules.h"

namespace qst {
namespace {

int ValidType(int type) {
    return type >= 0 && type <= 3 ? type : 0;
}

}  // namespace

CProxyFieldsRules::CProxyFieldsRules(int type, const ProxyFields& fields)
    : m_type(ValidType(type)) {
    OnEdit(fields);
}

ProxyFields CProxyFieldsRules::Shown() const {
    if (m_type == 0) {
        return {};
    }
    // Types 1 to 3 use indexes 0 to 2.
    return m_entries[m_type - 1];
}

void CProxyFieldsRules::ChooseType(int type) {
    m_type = ValidType(type);
}

void CProxyFieldsRules::OnEdit(const ProxyFields& fields) {
    if (m_type != 0) {
        m_entries[m_type - 1] = fields;
    }
}

}  // namespace qst
