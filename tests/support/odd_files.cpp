#include "support/odd_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::test {

std::string MakeFifo(const std::filesystem::path& path) {
  ::mkfifo(path.c_str(), 0600);
  return path.string();
}

std::string MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    (void)::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
  }
  return path.string();
}

std::string PathOfLength(const std::filesystem::path& folder, std::size_t length) {
  constexpr std::size_t kSegment = 50;  // well below any file system's name limit
  std::string path = folder.string();
  // Folders while more than a segment and a file name are left to fill.
  while (path.size() + 1 + kSegment + 1 + 8 <= length) {
    path += "/" + std::string(kSegment, 'd');
    std::filesystem::create_directory(path);
  }
  const std::size_t rest = length - path.size() - 1;  // the file name
  const std::string suffix = ".par";
  path += "/" + std::string(rest > suffix.size() ? rest - suffix.size() : 0, 'p') + suffix.substr(0, rest);
  return path;
}

}  // namespace qz::test
