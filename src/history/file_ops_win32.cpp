/*
 * Implements the same file operations with the Win32 API, where File.Native holds a HANDLE and
 * every call returns 0 or the GetLastError code. The order of calls is the same as on POSIX:
 * create, write, flush, close, rename. Renames carry MOVEFILE_WRITE_THROUGH, so SyncFolderOf has
 * nothing left to do. Names are listed with FindFirstFileA. A process is judged running from
 * OpenProcess and its exit code.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "history/file_ops.h"

#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000  // Vista and later; older systems refuse it: the process "runs"
#endif

namespace qz::file_ops {

namespace {

// Native holds the HANDLE cast to an integer, and -1 there is INVALID_HANDLE_VALUE.
HANDLE Native(const File& file) { return reinterpret_cast<HANDLE>(file.Native); }

std::int32_t LastError() { return static_cast<std::int32_t>(GetLastError()); }

}  // namespace

std::int32_t DiskFullCode() { return ERROR_DISK_FULL; }

std::int32_t RemoveIfPresent(const std::string& path) {
  if (DeleteFileA(path.c_str())) return 0;
  const DWORD error = GetLastError();
  // A missing file and a missing folder both mean that nothing is left to remove, so both return
  // 0.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : static_cast<std::int32_t>(error);
}

std::int32_t CreateNew(const std::string& path, File& file) {
  // CREATE_NEW: a name that exists, a planted link among them, is refused.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Share mode 0 keeps any other open of the temporary file out while it is being written.
  if (h == INVALID_HANDLE_VALUE) return LastError();
  file.Native = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

std::int32_t WriteAll(File& file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done);
    DWORD written = 0;
    if (!WriteFile(Native(file), bytes.data() + done, chunk, &written, nullptr)) return LastError();
    // A call that succeeds but writes nothing would loop for ever, so it returns
    // ERROR_WRITE_FAULT.
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return 0;
}

std::int32_t Flush(File& file) { return FlushFileBuffers(Native(file)) ? 0 : LastError(); }

std::int32_t Close(File& file) {
  const HANDLE h = Native(file);
  file.Native = -1;
  // After the first Close, Native(file) is INVALID_HANDLE_VALUE, so a second Close returns 0
  // without closing again.
  return h == INVALID_HANDLE_VALUE || CloseHandle(h) ? 0 : LastError();
}

std::int32_t RenameOver(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets the new file take an existing name. WRITE_THROUGH returns only
  // once the move is on the disk.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

std::int32_t RenameAside(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, so no NameTaken test is
  // needed as on POSIX.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

void SyncFolderOf(const std::string&) {
  // MOVEFILE_WRITE_THROUGH has made the rename durable.
}

bool IsLink(const std::string& path, std::string& target) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The reparse-point attribute is set for symbolic links and junctions alike. The target is not
  // read, so it stays empty.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  target.clear();
  return true;
}

bool NameTaken(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  // folder is empty or ends in a separator, so "C:\\d\\" searches "C:\\d\\*" and an empty folder
  // searches "*" in the current directory.
  const HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

std::string FolderOf(const std::string& path) {
  // The drive colon counts as a separator too: "C:b.hdb" gives "C:".
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

bool ProcessRuns(std::uint32_t pid) {
  if (pid == 0) return true;  // no single process: never taken for gone
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process; access denied: it runs
  DWORD code = 0;
  // A handle stays valid after the process ends, so the exit code tells them apart. An unreadable
  // code counts as running.
  const bool runs = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  CloseHandle(h);
  return runs;
}

}  // namespace qz::file_ops
