/*
 * Reads a whole file opened by OpenRegularFile, carrying over its refusal, size and error, and
 * appending 64 KiB chunks until fread returns none.
 */
#include "diag/regular_file.h"

#include <cerrno>
#include <vector>

namespace qz {

FileContent ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
  OpenedFile opened = OpenRegularFile(path, maxBytes);
  FileContent content;
  content.Refusal = opened.Refusal;
  content.Size = opened.Size;
  content.SystemError = opened.SystemError;
  if (!opened.File) return content;
  content.Bytes.reserve(static_cast<std::size_t>(opened.Size));
  std::vector<char> chunk(64 * 1024);
  std::size_t n = 0;
  errno = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), opened.File.get())) > 0) {
    content.Bytes.append(chunk.data(), n);
    // A file that grew since the open is refused here, with Size set to the bytes read so far.
    if (content.Bytes.size() > maxBytes) {
      content.Refusal = FileRefusal::TooLarge;
      content.Size = content.Bytes.size();
      content.Bytes.clear();
      return content;
    }
  }
  if (std::ferror(opened.File.get())) {
    content.Refusal = FileRefusal::ReadFailed;
    // EIO is used when fread left errno at zero, so the failure never reports error 0.
    content.SystemError = errno ? errno : EIO;
    content.Bytes.clear();
    return content;
  }
  content.Size = content.Bytes.size();
  return content;
}

}  // namespace qz
