/*
 * Turns the regular-file checks' refusals into terminal text and wraps those checks for whole-file
 * reads and for chunked reads.
 */
#include "file_bytes.h"

#include <cstring>
#include <limits>

namespace qz::readers {

// size and maxBytes appear only in the TooLarge text, and systemError only in CannotOpen and
// ReadFailed.
std::string RefusalText(FileRefusal refusal, std::uint64_t size, std::uint64_t maxBytes, std::int32_t systemError) {
  switch (refusal) {
    case FileRefusal::None: return {};
    case FileRefusal::CannotOpen: return std::string("cannot open: ") + std::strerror(systemError);
    case FileRefusal::NotRegular: return "not a regular file (a folder, a FIFO, a device or a socket): not read";
    case FileRefusal::TooLarge:
      return "too large: " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
             " bytes this reader takes";
    case FileRefusal::ReadFailed: return std::string("cannot read: ") + std::strerror(systemError);
  }
  // Reached only for a value outside the listed refusals.
  return {};
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::uint64_t maxBytes, std::string& error) {
  FileContent content = ReadRegularFile(path, maxBytes);
  if (!content.Ok()) {
    error = RefusalText(content.Refusal, content.Size, maxBytes, content.SystemError);
    return std::nullopt;
  }
  return std::move(content.Bytes);
}

FilePtr OpenFileForChunks(const std::string& path, std::string& error) {
  constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();
  // The largest uint64 as the limit leaves only the kind of file and the open itself to refuse it.
  OpenedFile opened = OpenRegularFile(path, kAnySize);
  if (!opened.File) error = RefusalText(opened.Refusal, opened.Size, kAnySize, opened.SystemError);
  return std::move(opened.File);
}

}  // namespace qz::readers
