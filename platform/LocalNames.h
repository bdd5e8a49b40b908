#pragma once

// File and project names between the server and this desktop's file system. The server
// keeps its names in Windows-1252; file names here are UTF-8. So a name is converted where
// it meets a local folder, and only there: requests, caches of server items and texts keep
// the server's bytes, and file contents are never touched.
//
// - Server to local: each byte becomes its Windows-1252 character in UTF-8. The five bytes
//   the code page leaves undefined (81, 8D, 8F, 90, 9D) become the private-use characters
//   U+F081, U+F08D, U+F08F, U+F090 and U+F09D: they convert back exactly, and unlike the
//   C1 controls of the same number (90 and 9D open control strings in a terminal) they
//   cannot act on a terminal that lists the folder.
// - Local to server: the exact inverse. A character Windows-1252 has no byte for (CJK, an
//   emoji, a C1 control) is refused, and the caller sends nothing for that name. A name
//   that is not valid UTF-8 was written under the server's own bytes by an earlier version
//   of the clients, which did not convert, and is taken as those bytes.
//
// "/" is the same byte on both sides and never part of a longer sequence, so a relative
// path converts step by step as one text.
//
// Paths the user chose (a working folder, a folder typed into a dialog) are the user's and
// are never converted; only the names joined below them are.

#include <string>
#include <string_view>

namespace qst::platform {

// The local form of a server name (or of server names joined by "/").
std::string LocalName(std::string_view serverName);

// The server's form of a local name (or names joined by "/"). False when a character has
// no Windows-1252 byte: refused is then that character, and serverName is left alone.
[[nodiscard]] bool ToServerName(std::string_view localName, std::string& serverName,
                                char32_t& refused);
[[nodiscard]] bool ToServerName(std::string_view localName, std::string& serverName);

// The same with the refusal as a message that names the file or folder (named: the path the
// user knows it by, the name itself when empty).
[[nodiscard]] bool ToServerName(std::string_view localName, std::string& serverName,
                                std::string& message, std::string_view named);

// Why a local name cannot be sent: the path and the first character the server's names
// cannot hold. Empty when the name can be sent.
std::string UnsendableNameText(std::string_view localName, std::string_view named = {});

// The entry that an earlier version wrote for the server name inside the folder, under the
// server's raw bytes, takes its local name: folder/<raw> is renamed to folder/<local>
// when the local name is free, keeping the entry's contents, mode and times (a changed copy
// stays changed, a read-only one read-only). So every later look finds one entry, under the
// UTF-8 name. Nothing happens when there is no such entry, when the local name is taken
// (both stay as they are) or when the raw name is valid UTF-8 (it may then be another
// item's local name).
void AdoptEarlierLocalName(const std::string& folder, std::string_view serverName);

// folder joined with the local forms of the server names of rest (steps joined by "/"),
// each step's earlier entry adopted on the way (AdoptEarlierLocalName). The steps must have
// been checked as names.
std::string JoinLocalNames(const std::string& folder, std::string_view rest);

}  // namespace qst::platform
