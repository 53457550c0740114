/*
 * Windows forms of the log's file operations: the size and truncation act on the system handle
 * behind the C stream, and the move replaces an existing older file.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>

#include "diag/log_file.h"

namespace qz::log_file {

namespace {

// Gives the Win32 handle behind the stream's descriptor, which GetFileSizeEx and the truncation
// calls need.
HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

std::FILE* OpenForAppend(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::int64_t SizeOf(std::FILE* file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(HandleOf(file), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
}

bool TruncateTo(std::FILE* file, std::int64_t size) {
  const HANDLE h = HandleOf(file);
  LARGE_INTEGER at{};
  at.QuadPart = size;
  // Moves the file pointer to size and ends the file there.
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

std::int32_t MoveOver(const std::string& from, const std::string& to) {
  // std::rename does not replace an existing file on Windows.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                          : static_cast<std::int32_t>(GetLastError());
}

}  // namespace qz::log_file
