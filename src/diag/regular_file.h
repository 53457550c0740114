#pragma once
// Opening a file that is read from front to back: only a regular file of a
// size the caller can take is opened. A FIFO without a writer, a device that
// never ends (/dev/zero), a folder or a socket is refused at once instead of
// holding the reader, and so is a file far larger than the caller expects.
// One implementation per platform (regular_file_posix.cpp, _win32.cpp).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qz {

enum class FileRefusal : std::uint8_t {
  None,
  CannotOpen,  // missing, not permitted, ...: SystemError says why
  NotRegular,  // a FIFO, a device, a folder, a socket
  TooLarge,    // more bytes than the caller's limit
  ReadFailed,  // opened, but a read failed: SystemError says why
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedFile {
  FilePtr File;  // binary reading from the start; none when refused
  FileRefusal Refusal = FileRefusal::None;
  std::uint64_t Size = 0;        // at the open (also of a file too large)
  std::int32_t SystemError = 0;  // errno or GetLastError of CannotOpen
};

// Opens path (as this platform spells it) for reading when it names a
// regular file of at most maxBytes. Never waits: a FIFO is refused, not
// opened for a writer to come.
OpenedFile OpenRegularFile(const std::string& path, std::uint64_t maxBytes);

struct FileContent {
  std::string Bytes;  // the whole file; empty when refused
  FileRefusal Refusal = FileRefusal::None;
  std::uint64_t Size = 0;  // as OpenedFile, or the bytes read past the limit
  std::int32_t SystemError = 0;
  bool Ok() const { return Refusal == FileRefusal::None; }
};

// The whole file under the rules of OpenRegularFile, read in chunks; a file
// that grows past maxBytes while it is read is refused as too large.
FileContent ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace qz
