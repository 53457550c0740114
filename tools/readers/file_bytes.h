#pragma once
// The files the readers take: regular files only, so that a FIFO, a device
// that never ends (/dev/zero) or a folder is refused at once, with the
// reason in words for the terminal.

#include <cstdint>
#include <optional>
#include <string>

#include "diag/regular_file.h"

namespace qz::readers {

// The whole file when it is a regular file of at most maxBytes; nothing,
// with error set ("not a regular file ...", "too large: ..."), otherwise.
std::optional<std::string> ReadFileBytes(const std::string& path, std::uint64_t maxBytes, std::string& error);

// A regular file of any size, for reading in chunks; none, with error set,
// when it is not one.
FilePtr OpenFileForChunks(const std::string& path, std::string& error);

// Why a file was refused ("cannot open: No such file or directory").
std::string RefusalText(FileRefusal refusal, std::uint64_t size, std::uint64_t maxBytes, std::int32_t systemError);

}  // namespace qz::readers
