/*
 * Opens a path on Windows only when it names a disk file no larger than maxBytes, then wraps the
 * handle as a binary C stream. Folders are refused by their attributes before any open, and pipes,
 * consoles and ports are refused after the open by their file type.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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
  // A folder does not open as a file at all; say what it is.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES (a missing or unreadable name) falls through, so CreateFileA reports
  // the reason as CannotOpen.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Refused(FileRefusal::NotRegular);
  }
  // Sharing write and delete lets a file that other processes hold open still be read.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Refused(FileRefusal::CannotOpen, static_cast<std::int32_t>(GetLastError()));
  // Pipes, consoles and ports ("CON", "COM1", "\\.\pipe\...") are no disk files.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Refused(FileRefusal::NotRegular);
  }
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle, &length)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return Refused(FileRefusal::CannotOpen, static_cast<std::int32_t>(error));
  }
  const auto size = static_cast<std::uint64_t>(length.QuadPart);
  if (size > maxBytes) {
    CloseHandle(handle);
    return Refused(FileRefusal::TooLarge, 0, size);
  }
  // On success the descriptor owns the handle, so from then on closing the descriptor or the
  // stream closes the handle too.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return Refused(FileRefusal::CannotOpen, ERROR_TOO_MANY_OPEN_FILES);
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (!file) {
    _close(fd);  // closes the handle as well
    return Refused(FileRefusal::CannotOpen, ERROR_TOO_MANY_OPEN_FILES);
  }
  OpenedFile r;
  r.File.reset(file);
  r.Size = size;
  return r;
}

}  // namespace qz
