#pragma once
// The few file operations of the log that differ by platform
// (log_file_posix.cpp, log_file_win32.cpp).

#include <cstdint>
#include <cstdio>
#include <string>

namespace qz::log_file {

// Opens the file for appending, creating it when missing, without a stream
// buffer: each write goes to the system whole. None when it cannot.
std::FILE* OpenForAppend(const std::string& path);

// The file's size in bytes; -1 when it cannot be told.
std::int64_t SizeOf(std::FILE* file);

// Cuts the file back to size bytes.
bool TruncateTo(std::FILE* file, std::int64_t size);

// Renames from to to, replacing a file of that name. 0, or the platform's
// error code (errno, GetLastError).
std::int32_t MoveOver(const std::string& from, const std::string& to);

}  // namespace qz::log_file
