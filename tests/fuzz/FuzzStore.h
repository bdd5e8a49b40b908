#pragma once

// Files of the in-memory file store for the fuzz targets whose code reads and writes
// through it: whole files in and out, without touching the disk.

#include <optional>
#include <string>
#include <string_view>

namespace qst::fuzz {

// Creates or replaces the file with the bytes.
void WriteStoreFile(const std::string& path, std::string_view bytes);
// The whole file, or nothing when it does not exist.
std::optional<std::string> ReadStoreFile(const std::string& path);
// Removes the file if it is there.
void DeleteStoreFile(const std::string& path);

}  // namespace qst::fuzz
