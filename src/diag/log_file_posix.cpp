/*
 * POSIX forms of the log's file operations: unbuffered append streams, the size from fstat,
 * truncation with ftruncate, and rename for the move.
 */
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "diag/log_file.h"

namespace qz::log_file {

std::FILE* OpenForAppend(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  // With no buffer, each fwrite goes to the file at once.
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::int64_t SizeOf(std::FILE* file) {
  struct stat st {};
  return ::fstat(::fileno(file), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool TruncateTo(std::FILE* file, std::int64_t size) {
  return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0;
}

std::int32_t MoveOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace qz::log_file
