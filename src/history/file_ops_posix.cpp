/*
 * Implements the file operations on POSIX, where File.Native holds a file descriptor and every
 * call returns 0 or the errno value. A save runs CreateNew, WriteAll, Flush and Close on a File,
 * then RenameOver and SyncFolderOf on its names. NamesIn, FolderOf, NameTaken and IsLink look at
 * names in a folder. CurrentProcessId and ProcessRuns tell whether the process that a name carries
 * still exists.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "history/file_ops.h"

namespace qz::file_ops {

std::int32_t DiskFullCode() { return ENOSPC; }

std::int32_t RemoveIfPresent(const std::string& path) {
  // ENOENT counts as success, so removing a name that is already gone returns 0, however often it
  // is called.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

std::int32_t CreateNew(const std::string& path, File& file) {
  // O_EXCL: a name that exists, a planted link among them, is refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file.Native = fd;
  return 0;
}

std::int32_t WriteAll(File& file, std::string_view bytes) {
  const int fd = static_cast<int>(file.Native);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that arrives before any byte is written only interrupts the call, so it is retried.
    // A partial write advances done: 65536 bytes with 40000 written go on with 25536 from offset
    // 40000.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes no byte would loop for ever, so it ends the loop as EIO.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::int32_t Flush(File& file) { return ::fsync(static_cast<int>(file.Native)) == 0 ? 0 : errno; }

std::int32_t Close(File& file) {
  const int fd = static_cast<int>(file.Native);
  // Native is -1 before the close, so a second Close finds fd < 0 and returns 0 without closing a
  // descriptor again.
  file.Native = -1;
  return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

std::int32_t RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::int32_t RenameAside(const std::string& from, const std::string& to) {
  // rename() replaces an existing target, so a taken name is refused first; the test and the
  // rename are two separate calls.
  if (NameTaken(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SyncFolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  // "a/b.hdb" gives "a", "/b.hdb" gives "/", and "b.hdb" gives ".".
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot; the rename itself has happened
  ::close(fd);
}

bool IsLink(const std::string& path, std::string& target) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink() writes no terminating NUL, so its count sets the length. A failed read leaves
  // target empty and still returns true.
  target.assign(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  return true;
}

bool NameTaken(const std::string& path) {
  struct stat st {};
  // lstat() does not follow links, so a link whose target is missing still counts as taken.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  // An empty folder, which FolderOf gives for a bare name, means the current directory.
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  // The trailing slash is kept so that folder + name forms a path: "a/b.hdb" gives "a/", and a
  // bare name gives "".
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessRuns(std::uint32_t pid) {
  // Larger values would turn negative as pid_t, and kill() would then address a process group.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return true;  // no single process: never taken for gone
  // Signal 0 only checks the process. EPERM means it exists under another user, so only ESRCH
  // counts as gone.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace qz::file_ops
