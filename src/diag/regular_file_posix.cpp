#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "diag/regular_file.h"

namespace qz {

namespace {

OpenedFile Refused(FileRefusal refusal, std::int32_t error = 0, std::uint64_t size = 0) {
  OpenedFile r;
  r.Refusal = refusal;
  r.SystemError = error;
  r.Size = size;
  return r;
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path, std::uint64_t maxBytes) {
  // A look before the open: a device is never opened at all, since opening
  // one can act on it (a serial line raises its control lines).
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return Refused(FileRefusal::CannotOpen, errno);
  if (!S_ISREG(named.st_mode)) return Refused(FileRefusal::NotRegular);
  // The name may have been replaced since: what is opened is checked again.
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refused(FileRefusal::CannotOpen, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return Refused(FileRefusal::CannotOpen, error);
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    return Refused(FileRefusal::NotRegular);
  }
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  if (size > maxBytes) {
    ::close(fd);
    return Refused(FileRefusal::TooLarge, 0, size);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    return Refused(FileRefusal::CannotOpen, error);
  }
  OpenedFile r;
  r.File.reset(file);
  r.Size = size;
  return r;
}

}  // namespace qz
