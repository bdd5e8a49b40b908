#pragma once

// The byte buffer of every request and reply: typed fields in the protocol's encodings,
// a 12-byte frame header (wire length, uncompressed length, compressed flag, each a
// big-endian int32), bodies of at least a minimum size compressed as a one-entry ZIP
// archive, and in the Blowfish mode the body enciphered as a whole.
//
// Field encodings: int32 big-endian; byte; bool as int32 1 or 0; date as two int32, the
// whole days and the milliseconds of the day of an OLE date; string as int32 length and
// its bytes. Reading past the body throws CCancelableSocketBufferException.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

namespace qst {

class CSocketChannel;

// Bodies and strings larger than this are refused: no peer of ours sends them, and a
// larger length is a malformed or hostile frame.
inline constexpr std::int32_t kMaxMessageBody = 256 << 20;
inline constexpr int kDefaultMinimumCompressed = 1024;
inline constexpr std::size_t kCipherKeySize = 16;

// A failed read of the buffer or a body that cannot be expanded; the request's thread
// turns it into status 12008.
class CCancelableSocketBufferException : public std::exception {
public:
    explicit CCancelableSocketBufferException(std::string message = {})
        : m_message(std::move(message)) {}
    const std::string& GetMessage() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Compression of bodies through temporary files and the zip wrapper; expansion from memory.
class CMessageTempFiles {
public:
    // minimumSize 0 means the default; an empty folder keeps the process's temp folder.
    void Init(bool enabled, int minimumSize, const std::string& folder);
    bool IsEnabled() const { return m_enabled; }

    std::string MakeTempFileName(const std::string& tag);
    // The compressed body, or nothing when it is too short or compression failed.
    std::optional<std::vector<std::uint8_t>> Compress(const std::uint8_t* data, std::size_t length);
    // The expanded body, or nothing with the reason in error.
    std::optional<std::vector<std::uint8_t>> Decompress(const std::uint8_t* data,
                                                        std::size_t length,
                                                        std::size_t expectedLength,
                                                        std::string& error);

private:
    bool m_enabled = true;
    int m_minimumSize = kDefaultMinimumCompressed;
    std::string m_folder;
};

class CMessageBuffer {
public:
    virtual ~CMessageBuffer() = default;
    CMessageBuffer(const CMessageBuffer&) = delete;
    CMessageBuffer& operator=(const CMessageBuffer&) = delete;

    // Writing: each returns 0, or 2 when memory cannot be had.
    void Reset();
    [[nodiscard]] int PutByte(std::uint8_t value);
    [[nodiscard]] int PutInt32(std::int32_t value);
    [[nodiscard]] int PutBool(bool value);
    [[nodiscard]] int PutDate(const platform::COleDateTime& date);
    [[nodiscard]] int PutString(const std::string& text);
    [[nodiscard]] int PutBytes(const void* data, std::size_t count);
    // A 64-bit number as two int32, the low word first.
    [[nodiscard]] int PutInt64(std::int32_t low, std::int32_t high);
    // A file time as eight 16-bit calendar fields in UTC (year, month, day of the week,
    // day, hour, minute, second, milliseconds); the current time when it has no calendar
    // form.
    [[nodiscard]] int PutFileTime(platform::FileTime fileTime);

    // Reading at the read position.
    void ReadBytes(void* destination, std::size_t count);
    std::uint8_t GetByte();
    std::int32_t GetInt32();
    bool GetBool();
    platform::COleDateTime GetDate();
    // The text ends at its first zero byte; the position moves past all its bytes.
    std::string GetString();
    // A name or path of an item, which the client shows, keeps and sends back: as GetString,
    // but a zero byte with other bytes after it throws, since the name cut there would stand
    // for another item (zero bytes only at the end are a terminator).
    std::string GetName();
    std::int64_t GetInt64();
    // The eight 16-bit calendar fields in their order.
    std::array<std::uint16_t, 8> GetSystemTime();
    // The calendar fields as a file time; the current time when they name no moment.
    platform::FileTime GetFileTime();

    // Frames and sends the body written since the last reset; the socket status.
    [[nodiscard]] int Send(CSocketChannel& channel, bool noCompression);
    // Reads one framed message, readable from position 0; the socket status. Throws
    // CCancelableSocketBufferException for a malformed frame or a body that does not
    // expand to its stated length.
    [[nodiscard]] int Receive(CSocketChannel& channel);

    // Only the enciphering kinds keep a key.
    virtual void SetCipherKey(const std::uint8_t key[kCipherKeySize]);

    CMessageTempFiles& TempFiles() { return m_tempFiles; }
    const std::vector<std::uint8_t>& Body() const { return m_data; }
    std::size_t GetPosition() const { return m_position; }
    std::int32_t GetWireLength() const { return m_wireLength; }
    std::int32_t GetUncompressedLength() const { return m_uncompressedLength; }
    bool WasCompressed() const { return m_compressed != 0; }

protected:
    CMessageBuffer() = default;
    // Body transforms of the enciphering kinds; the plain kinds leave the body alone.
    virtual bool Enciphers() const { return false; }
    virtual void EncipherBody(std::vector<std::uint8_t>& /*body*/) const {}
    virtual void DecipherBody(std::vector<std::uint8_t>& /*body*/) const {}

private:
    void Need(std::size_t count) const;
    // The bytes of a string field, the position moved past them.
    std::string_view TakeStringBytes();

    CMessageTempFiles m_tempFiles;
    std::int32_t m_wireLength = 0;
    std::int32_t m_uncompressedLength = 0;
    std::int32_t m_compressed = 0;
    std::vector<std::uint8_t> m_data;
    std::size_t m_position = 0;
};

class CReceiveBuffer : public CMessageBuffer {};
class CSendBuffer : public CMessageBuffer {};

// Blowfish over the whole body with a 16-byte key, zero-padded to whole blocks.
class CEncryptedReceiveBuffer : public CReceiveBuffer {
public:
    void SetCipherKey(const std::uint8_t key[kCipherKeySize]) override;

protected:
    void DecipherBody(std::vector<std::uint8_t>& body) const override;

private:
    std::uint8_t m_key[kCipherKeySize] = {};
};

class CEncryptedSendBuffer : public CSendBuffer {
public:
    void SetCipherKey(const std::uint8_t key[kCipherKeySize]) override;

protected:
    bool Enciphers() const override { return true; }
    void EncipherBody(std::vector<std::uint8_t>& body) const override;

private:
    std::uint8_t m_key[kCipherKeySize] = {};
};

// The wire form of a date: whole days and milliseconds of the day.
void SplitOleDate(double value, std::int32_t& days, std::int32_t& milliseconds);

}  // namespace qst
