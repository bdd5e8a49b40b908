/*
 * Converts names between Windows-1252 bytes and UTF-8, and moves entries stored under raw server
 * bytes to their UTF-8 names. LocalName maps byte by byte and cannot fail, while ToServerName goes
 * character by character through ServerByteOf and stops at the first one without a byte. The
 * overloads and UnsendableNameText wrap that one conversion and add the message. JoinLocalNames
 * walks a relative path and calls AdoptEarlierLocalName on each step before it appends the step's
 * local name.
 */
#include "platform/LocalNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/DisplayText.h"

namespace qst::platform {
namespace {

// The private-use block that holds the bytes Windows-1252 leaves undefined.
constexpr char32_t kUndefinedByteBase = 0xF000;

constexpr bool IsUndefined1252(std::uint8_t byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

char32_t LocalCharacterOf(std::uint8_t byte) {
    return IsUndefined1252(byte) ? kUndefinedByteBase + byte : Windows1252ToUnicode(byte);
}

// The byte of a character, or -1 when Windows-1252 has none.
int ServerByteOf(char32_t codePoint) {
    // ASCII and U+00A0 to U+00FF have the same numbers in both sets. What remains are the bytes
    // 0x80 to 0x9F, searched for below: U+20AC, the euro sign, gives 0x80.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<int>(codePoint);
    }
    // Undoes LocalCharacterOf for the five undefined bytes: U+F081 gives 0x81, while U+F082 is
    // refused because 0x82 has a character of its own.
    if (codePoint > kUndefinedByteBase && codePoint <= kUndefinedByteBase + 0xFF &&
        IsUndefined1252(static_cast<std::uint8_t>(codePoint - kUndefinedByteBase))) {
        return static_cast<int>(codePoint - kUndefinedByteBase);
    }
    for (int index = 0; index < 32; ++index) {
        // The table's undefined entries are C1 controls, which names never hold.
        if (kWindows1252High[index] == codePoint && !IsUndefined1252(0x80 + index)) {
            return 0x80 + index;
        }
    }
    return -1;
}

// Two traced results: U+00E9 becomes C3 A9, and U+F081 becomes EF 82 81.
void AppendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Nothing here lies past U+FFFF.
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and would
        // pass for ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string LocalName(std::string_view serverName) {
    if (IsAscii(serverName)) {
        return std::string(serverName);
    }
    std::string local;
    local.reserve(serverName.size() + serverName.size() / 2);
    for (const char c : serverName) {
        AppendUtf8(local, LocalCharacterOf(static_cast<std::uint8_t>(c)));
    }
    return local;
}

bool ToServerName(std::string_view localName, std::string& serverName, char32_t& refused) {
    if (IsAscii(localName) || !IsValidUtf8(localName)) {
        serverName = std::string(localName);
        return true;
    }
    // Built apart from the result, so that a refusal halfway leaves the caller's serverName
    // untouched.
    std::string converted;
    converted.reserve(localName.size());
    for (std::size_t at = 0; at < localName.size();) {
        char32_t codePoint = 0;
        at += DecodeUtf8At(localName, at, codePoint);
        const int byte = ServerByteOf(codePoint);
        if (byte < 0) {
            refused = codePoint;
            return false;
        }
        converted += static_cast<char>(byte);
    }
    serverName = std::move(converted);
    return true;
}

bool ToServerName(std::string_view localName, std::string& serverName) {
    char32_t refused = 0;
    return ToServerName(localName, serverName, refused);
}

bool ToServerName(std::string_view localName, std::string& serverName, std::string& message,
                  std::string_view named) {
    char32_t refused = 0;
    if (ToServerName(localName, serverName, refused)) {
        return true;
    }
    std::string character;
    // Control characters are shown by number, U+0085 for instance, so that the message never
    // carries one raw from this branch.
    if (refused < 0x20 || (refused >= 0x7F && refused <= 0x9F)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refused));
        character = code;
    } else {
        // The character as it stood in the name, which is valid UTF-8.
        character = "\"";
        // Decodes the name again up to the first match, which is the character that stopped the
        // conversion, and copies its bytes. AppendUtf8 would not do here, since a refused emoji
        // lies past U+FFFF.
        for (std::size_t at = 0; at < localName.size();) {
            char32_t codePoint = 0;
            const std::size_t length = DecodeUtf8At(localName, at, codePoint);
            if (codePoint == refused) {
                character += localName.substr(at, length);
                break;
            }
            at += length;
        }
        character += "\"";
    }
    message = "The name of " + std::string(named.empty() ? localName : named) +
              " cannot be stored on the server: its names are Windows-1252, which has no " +
              character;
    return false;
}

std::string UnsendableNameText(std::string_view localName, std::string_view named) {
    std::string ignored;
    std::string message;
    return ToServerName(localName, ignored, message, named) ? std::string() : message;
}

void AdoptEarlierLocalName(const std::string& folder, std::string_view serverName) {
    // Pure ASCII is valid UTF-8 too, so the common name returns here without a system call.
    if (folder.empty() || IsValidUtf8(serverName)) {
        return;
    }
    const std::string base = WithSlash(folder);
    const std::string earlier = base + std::string(serverName);
    const std::string local = base + LocalName(serverName);
    // The kernel checks for a taken name and renames in one step. Other errors than the two below,
    // such as ENOENT for no earlier entry or EEXIST for a taken name, end the attempt with both
    // names as they are.
    if (renameat2(AT_FDCWD, earlier.c_str(), AT_FDCWD, local.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: look first.
        struct stat info {};
        // Only ENOENT counts as a free name; a look that fails for another reason, such as EACCES,
        // proves nothing. lstat makes a dangling link count as taken.
        if (lstat(local.c_str(), &info) != 0 && errno == ENOENT &&
            lstat(earlier.c_str(), &info) == 0) {
            // Left as it was when the rename fails: the earlier entry is still found by name.
            static_cast<void>(std::rename(earlier.c_str(), local.c_str()));
        }
    }
}

std::string JoinLocalNames(const std::string& folder, std::string_view rest) {
    std::string path = folder;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (step.empty()) {
            continue;
        }
        // The step is adopted before it joins the path, because the next step is looked up inside
        // the folder under its new name. Empty steps are dropped, so "a//b" below "/w" gives
        // "/w/a/b".
        AdoptEarlierLocalName(path, step);
        path = WithSlash(path) + LocalName(step);
    }
    return path;
}

}  // namespace qst::platform
