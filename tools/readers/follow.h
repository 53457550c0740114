#pragma once
// Reading a log that the driver is still writing: every call takes what
// has been appended since the last one, at most one chunk, so that a long
// log is taken a piece at a time. The driver opens and closes the file for
// every line, so a log removed or cut while it runs starts over.

#include <cstdint>
#include <string>
#include <vector>

#include "log_lines.h"

namespace qz::readers {

class LogFollower {
 public:
  static constexpr std::size_t kChunkBytes = 1024 * 1024;

  explicit LogFollower(std::string path) : path_(std::move(path)) {}

  // The complete lines appended since the last call, from at most
  // kChunkBytes of the file.
  std::vector<std::string> Poll();
  // More has been appended than the last call took: poll again at once.
  bool Behind() const { return behind_; }
  // Set when the name is taken by something that is not a regular file
  // (a FIFO, a device, a folder): there is no log to follow.
  const std::string& Refused() const { return refused_; }
  // The lines so far, counted from the start of the file.
  std::size_t LinesRead() const { return lines_; }

 private:
  std::string path_;
  std::uintmax_t offset_ = 0;
  std::size_t lines_ = 0;
  bool behind_ = false;
  std::string refused_;
  LineSplitter splitter_;
};

}  // namespace qz::readers
