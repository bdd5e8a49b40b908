#pragma once

// OpenSSL as a reference for tests and benchmarks. MD4 and the Blowfish cipher object live
// in its legacy provider; loading a provider explicitly stops the default one from loading
// by itself, so both are loaded. They are unloaded at exit so that leak checkers stay quiet.

#include <openssl/provider.h>

namespace qst::test {

class COpenSslProviders {
public:
    COpenSslProviders()
        : m_legacy(OSSL_PROVIDER_load(nullptr, "legacy")),
          m_default(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~COpenSslProviders() {
        for (OSSL_PROVIDER* provider : {m_default, m_legacy}) {
            if (provider != nullptr) {
                OSSL_PROVIDER_unload(provider);
            }
        }
    }
    COpenSslProviders(const COpenSslProviders&) = delete;
    COpenSslProviders& operator=(const COpenSslProviders&) = delete;

    bool Loaded() const { return m_legacy != nullptr && m_default != nullptr; }

private:
    OSSL_PROVIDER* m_legacy;
    OSSL_PROVIDER* m_default;
};

// Loads both providers once per process; false when either is missing.
inline bool LoadOpenSslProviders() {
    static const COpenSslProviders kProviders;
    return kProviders.Loaded();
}

}  // namespace qst::test
