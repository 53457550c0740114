/*
 * LogFollower reopens the file on every Poll, seeks to the offset reached so far, reads at most
 * one chunk and feeds it to a LineSplitter that holds a partial last line until its end arrives.
 */
#include "follow.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "file_bytes.h"

namespace qz::readers {

std::vector<std::string> LogFollower::Poll() {
  behind_ = false;
  OpenedFile file = OpenRegularFile(path_, std::numeric_limits<std::uint64_t>::max());
  // The refusal text stays set; later polls keep returning nothing while the name is not a regular
  // file.
  if (file.Refusal == FileRefusal::NotRegular) {
    refused_ = RefusalText(file.Refusal, 0, 0, 0);
    return {};
  }
  if (!file.File) return {};  // not there (yet, or removed): wait for it
  // A file shorter than the offset is taken as a new file, so counting and splitting start over.
  if (file.Size < offset_) {
    offset_ = 0;  // a new file under the same name
    lines_ = 0;
    splitter_ = LineSplitter();
  }
  if (file.Size > offset_ && ::fseeko(file.File.get(), static_cast<off_t>(offset_), SEEK_SET) == 0) {
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(file.Size - offset_, kChunkBytes)), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.File.get()));
    offset_ += bytes.size();
    splitter_.Feed(bytes);
    // Set only when this read took bytes and the file still holds more.
    behind_ = !bytes.empty() && offset_ < file.Size;
  }
  std::vector<std::string> lines = splitter_.Take();
  lines_ += lines.size();
  return lines;
}

}  // namespace qz::readers
