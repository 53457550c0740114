#pragma once
// Replacing a whole file so that a crash at any moment leaves under its
// name either the old file or the new one, complete: the bytes go to a
// temporary file in the same folder, are flushed to the disk, and the
// temporary file is renamed over the old one. A reader of the name sees the
// whole old file or the whole new one, never a part.
//
// Temporary names are unique to the process, the driver instance and the
// save: name.<pid>.<instance>.<save>.tmp (DRV1.hdb.4711.2.15.tmp). So
// several instances, in one process or in several, that save the same file
// never touch each other's temporary file; the last rename wins.
//
// A crashed save leaves its temporary file behind. Each save (and each load
// of an HDB file) first removes the leftovers of its file that are provably
// stale: those whose process no longer runs, and those of this process that
// no save of it is writing. A running process's temporary file is never
// removed. A name.tmp of an older driver carries no process and is left
// alone. (The process test is this computer's: a folder that several
// computers save into needs an instance name each.)
//
// The name itself is replaced: when it is a symbolic link, the link becomes
// the new file and whatever it pointed at is left untouched.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qz {

enum class ReplaceStep : std::uint8_t {
  RemoveStaleTemporary,  // whatever has this save's temporary name
  CreateTemporary,
  Write,  // one chunk
  Flush,
  Close,
  Rename,
  SyncFolder,
};

enum class ProbeAction : std::uint8_t {
  Continue,
  Crash,  // stop here as if the process died: its file is closed, nothing cleaned up
  Fail,   // the step fails as on a full disk
};

// Test seam: asked before every step.
using ReplaceProbe = std::function<ProbeAction(ReplaceStep step)>;

// Bytes written per Write step.
inline constexpr std::size_t kReplaceChunk = 64 * 1024;

struct ReplaceResult {
  bool Ok = false;
  std::string Error;       // what failed and why, when not Ok
  std::string Reason;      // the system's reason alone, when not Ok
  std::string Temporary;   // the temporary file's name
  std::string LinkTarget;  // set when the name was a link that is now a file
  bool WasLink = false;
};

// The temporary name of a save: path.<pid>.<instance>.<save>.tmp.
std::string TemporaryNameFor(const std::string& path, std::uint32_t pid, std::uint32_t instance, std::uint64_t save);
// The temporary name that the next save in this process will take, when no
// other save starts first.
std::string NextTemporaryNameFor(const std::string& path, std::uint32_t instance = 0);
// Whether name (without folder) is a temporary name of path's; its pid.
bool IsTemporaryNameOf(const std::string& path, std::string_view name, std::uint32_t& pid);

// Removes the stale temporary files of path (see above); how many.
int RemoveStaleTemporaries(const std::string& path);

// Writes bytes as the new content of path; instance tells whose save it is.
// When it fails the old file is as it was and the temporary file is gone.
ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceProbe& probe = {},
                          std::uint32_t instance = 0);

// Renames a file to the first free name of path + ".bad", path + ".1.bad",
// path + ".2.bad", ...; never over an existing file. Returns the new name,
// or empty with the reason in error.
std::string KeepFileAside(const std::string& path, std::string& error);

}  // namespace qz
