/*
 * Reads and writes typed values under a registry hive, passing each operation to a store object
 * obtained for that hive. Every store call returns an errno-style result that is turned into 1 for
 * success or 0 for failure, with the error text kept in the key object until its next store call.
 * The typed reads share one query step and fall back to the caller's default; the typed writes
 * share one set step. A second class gathers the results of several operations into one message,
 * so it must be told of each result before the next operation replaces the error text.
 */
#include "client/foundation/RegistryKey.h"

#include <cerrno>
#include <cstring>

#include "client/foundation/StatusCodes.h"

namespace qst {
namespace {

using platform::CRegistryStore;
using platform::RegistryValue;
using platform::RegistryValueKind;

constexpr char kTrueText[] = "TRUE";
constexpr char kFalseText[] = "FALSE";
// A boolean read looks at no more bytes than "FALSE" and its zero take.
constexpr std::size_t kBoolBufferSize = sizeof(kFalseText);

}  // namespace

// ENOENT returns 0 like other failures but leaves the last error empty, which lets a caller tell a
// missing key or value from a store that failed.
int CRegistryKey::Note(int result, std::string& error) {
    if (result == 0 || result == ENOENT) {
        m_lastError.clear();
    } else {
        m_lastError = std::move(error);
    }
    return result == 0 ? 1 : 0;
}

int CRegistryKey::Query(RegistryHive root, const std::string& subkey, const std::string& name,
                        RegistryValue& value) {
    std::string error;
    return Note(CRegistryStore::ForHive(root).QueryValue(subkey, name, value, error), error);
}

int CRegistryKey::Set(RegistryHive root, const std::string& subkey, const std::string& name,
                      const RegistryValue& value) {
    std::string error;
    CRegistryStore store = CRegistryStore::ForHive(root);
    // Has to be set on this store object before the write below; the read paths do not pass it on.
    store.SetUnreadableFile(m_unreadable);
    return Note(store.SetValue(subkey, name, value, error), error);
}

int CRegistryKey::CreateKey(RegistryHive root, const std::string& subkey) {
    std::string error;
    CRegistryStore store = CRegistryStore::ForHive(root);
    store.SetUnreadableFile(m_unreadable);
    return Note(store.CreateKey(subkey, error), error);
}

int CRegistryKey::KeyExists(RegistryHive root, const std::string& subkey) {
    std::string error;
    return Note(CRegistryStore::ForHive(root).KeyExists(subkey, error), error);
}

// Returns 1 when a value was found and fits the buffer, even if it is neither word and the default
// is handed back. The match is case-sensitive: "true" yields the default with 1, while "FALSE "
// with a trailing space is too long and yields it with 0.
int CRegistryKey::ReadBool(RegistryHive root, const std::string& subkey, const std::string& name,
                           int& value, int defaultValue) {
    RegistryValue stored;
    if (!Query(root, subkey, name, stored)) {
        value = defaultValue;
        return 0;
    }
    // The value's bytes as the registry holds them, in a zero-filled buffer.
    char buffer[kBoolBufferSize] = {};
    if (stored.kind == RegistryValueKind::number) {
        for (std::size_t i = 0; i < sizeof(stored.number); ++i) {
            // Lays the number out low byte first, so 1 becomes a byte 01 followed by zeros,
            // matches neither word and gives the default.
            buffer[i] = static_cast<char>(stored.number >> (8 * i));
        }
    } else {
        if (stored.text.size() + 1 > kBoolBufferSize) {
            value = defaultValue;
            return 0;
        }
        std::memcpy(buffer, stored.text.data(), stored.text.size());
    }
    if (std::memcmp(buffer, kFalseText, sizeof(kFalseText)) == 0) {
        value = 0;
    } else if (std::memcmp(buffer, kTrueText, sizeof(kTrueText)) == 0) {
        value = 1;
    } else {
        value = defaultValue;
    }
    return 1;
}

int CRegistryKey::ReadDword(RegistryHive root, const std::string& subkey, const std::string& name,
                            std::uint32_t& value, std::uint32_t defaultValue) {
    RegistryValue stored;
    // A value of the wrong kind returns 0 with an empty last error, because the query itself
    // succeeded.
    if (!Query(root, subkey, name, stored) || stored.kind != RegistryValueKind::number) {
        value = defaultValue;
        return 0;
    }
    value = stored.number;
    return 1;
}

int CRegistryKey::ReadString(RegistryHive root, const std::string& subkey, const std::string& name,
                             std::string& value, const std::string& defaultValue) {
    RegistryValue stored;
    if (!Query(root, subkey, name, stored) || stored.kind != RegistryValueKind::text ||
        stored.text.size() > kLongestText) {
        value = defaultValue;
        return 0;
    }
    // A text ends at its first zero byte, as it would in the registry's buffer.
    value = stored.text.substr(0, stored.text.find('\0'));
    return 1;
}

int CRegistryKey::WriteBool(RegistryHive root, const std::string& subkey, const std::string& name,
                            int value) {
    // Only 1 is stored as TRUE; 2 or -1 is stored as FALSE.
    return Set(root, subkey, name, RegistryValue::Text(value == 1 ? kTrueText : kFalseText));
}

int CRegistryKey::WriteDword(RegistryHive root, const std::string& subkey, const std::string& name,
                             std::uint32_t value) {
    return Set(root, subkey, name, RegistryValue::Number(value));
}

int CRegistryKey::WriteString(RegistryHive root, const std::string& subkey, const std::string& name,
                              const std::string& value) {
    return Set(root, subkey, name, RegistryValue::Text(value));
}

void CRegistryResults::Note(int result) {
    if (result == 0) {
        m_result = 0;
        // Keeps the first error text. A missing value adds none, so a later store error can still
        // fill it.
        if (m_storeError.empty()) {
            m_storeError = m_registry.GetLastError();
        }
    }
}

std::string CRegistryResults::Message(const char* failureText) const {
    if (m_result == 1) {
        return kTextCompleted;
    }
    return m_storeError.empty() ? std::string(failureText)
                                : std::string(failureText) + ": " + m_storeError;
}

}  // namespace qst
