#pragma once

// Access to one registry value at a time, under the client settings and the explorer
// state. Every operation names the hive, the key path and the value, opens the hive's
// store, reads or writes that one value and keeps nothing open afterwards, so an object
// may live as long as its owner and serve any number of keys.
//
// Three kinds of value: booleans as the texts "TRUE" and "FALSE", numbers as 32-bit
// numbers, texts as texts. Reads take a default, which the caller gets whenever the key
// or the value is missing, so a first run with an empty store needs no special case.
//
// The reads see a value as the registry's bytes: a text is its bytes and a terminating
// zero, a number its four bytes. A boolean must be exactly "FALSE" or "TRUE" (case
// counts); any other value of at most six bytes, a number included, gives the default
// with success. A text is read back only up to 254 characters: a longer one gives the
// default and failure. A value of the other kind for a number or a text read counts as
// missing.
//
// Operations return 1 for success and 0 for failure and never throw. A failure that is
// more than a missing key or value (a damaged or unreadable store) leaves its
// description in GetLastError, for callers that report it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/RegistryStore.h"

namespace qst {

using platform::RegistryHive;

class CRegistryKey {
public:
    // Longest text a read returns: the bytes that fit a 255-byte buffer before its zero.
    static constexpr std::size_t kLongestText = 254;

    [[nodiscard]] int CreateKey(RegistryHive root, const std::string& subkey);
    [[nodiscard]] int KeyExists(RegistryHive root, const std::string& subkey);

    [[nodiscard]] int ReadBool(RegistryHive root, const std::string& subkey,
                               const std::string& name, int& value, int defaultValue);
    [[nodiscard]] int ReadDword(RegistryHive root, const std::string& subkey,
                                const std::string& name, std::uint32_t& value,
                                std::uint32_t defaultValue);
    [[nodiscard]] int ReadString(RegistryHive root, const std::string& subkey,
                                 const std::string& name, std::string& value,
                                 const std::string& defaultValue);

    // 1 is written as "TRUE"; every other value as "FALSE".
    [[nodiscard]] int WriteBool(RegistryHive root, const std::string& subkey,
                                const std::string& name, int value);
    [[nodiscard]] int WriteDword(RegistryHive root, const std::string& subkey,
                                 const std::string& name, std::uint32_t value);
    [[nodiscard]] int WriteString(RegistryHive root, const std::string& subkey,
                                  const std::string& name, const std::string& value);

    // What a write does to a store file that cannot be read (platform::UnreadableFile): by
    // default it fails and leaves the file alone.
    void SetUnreadableFile(platform::UnreadableFile rule) { m_unreadable = rule; }

    // Why the last operation failed when the store itself failed; empty after a success
    // or a failure that was only a missing key or value.
    const std::string& GetLastError() const { return m_lastError; }

private:
    // Queries one value; 1 when found. Sets m_lastError as described above.
    [[nodiscard]] int Query(RegistryHive root, const std::string& subkey, const std::string& name,
                            platform::RegistryValue& value);
    [[nodiscard]] int Set(RegistryHive root, const std::string& subkey, const std::string& name,
                          const platform::RegistryValue& value);
    // Records a store result; 1 for success.
    int Note(int result, std::string& error);

    std::string m_lastError;
    platform::UnreadableFile m_unreadable = platform::UnreadableFile::keep;
};

// Combines the results of the calls of one load or save: the result stays 1 while every
// call succeeds, and the first reason the store itself gave is kept, so that a damaged
// store is reported once and clearly.
class CRegistryResults {
public:
    explicit CRegistryResults(const CRegistryKey& registry) : m_registry(registry) {}

    void Note(int result);
    int Result() const { return m_result; }
    // "Completed" after success; otherwise failureText, followed by ": " and the store's
    // reason when there is one.
    std::string Message(const char* failureText) const;

private:
    const CRegistryKey& m_registry;
    int m_result = 1;
    std::string m_storeError;
};

}  // namespace qst
