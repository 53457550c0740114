#pragma once
// Names that no reader may wait on or read whole, and paths of an exact
// length, for the tests of the readers' refusals.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qz::test {

// What a reader of regular files must refuse at once.
inline constexpr const char* kEndlessDevice = "/dev/zero";

// A FIFO that nobody writes to.
std::string MakeFifo(const std::filesystem::path& path);

// A file of size bytes that takes no room on the disk (all zero bytes).
std::string MakeSparseFile(const std::filesystem::path& path, std::uint64_t size);

// A file path of exactly length characters under folder, reached through
// nested folders (which are created); the file itself is not.
std::string PathOfLength(const std::filesystem::path& folder, std::size_t length);

}  // namespace qz::test
