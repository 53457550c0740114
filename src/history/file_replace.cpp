#include "history/file_replace.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <set>

#include "diag/sync.h"
#include "diag/system_error.h"
#include "history/file_ops.h"

namespace qz {

namespace {

constexpr int kMaxAsideNames = 1000;
constexpr std::string_view kTemporarySuffix = ".tmp";

// Numbers the saves of this process: no two take the same temporary name.
std::atomic<std::uint64_t> lastSave{0};

// The temporary files this process is writing now.
class SavesInProgress {
 public:
  void Add(const std::string& name) {
    std::lock_guard guard(lock_);
    names_.insert(name);
  }
  void Remove(const std::string& name) {
    std::lock_guard guard(lock_);
    names_.erase(name);
  }
  // Removes the file unless a save is writing it; under the lock, so that
  // the answer still holds when the file goes.
  void RemoveUnlessWritten(const std::string& name) {
    std::lock_guard guard(lock_);
    if (!names_.contains(name)) file_ops::RemoveIfPresent(name);
  }

 private:
  Mutex lock_;
  std::set<std::string> names_;
};

// At namespace scope, not a function's static: a guarded static belongs to
// the runtime's thread layer, which a DLL cannot give back when unloaded.
SavesInProgress gSavesInProgress;

SavesInProgress& InProgress() { return gSavesInProgress; }

// Holds the temporary name in the list of saves in progress for the life
// of one save.
class InProgressName {
 public:
  explicit InProgressName(std::string name) : name_(std::move(name)) { InProgress().Add(name_); }
  ~InProgressName() { InProgress().Remove(name_); }
  InProgressName(const InProgressName&) = delete;
  InProgressName& operator=(const InProgressName&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

std::string BaseNameOf(const std::string& path) { return path.substr(file_ops::FolderOf(path).size()); }

// Reads digits up to the next dot; false when there are none.
bool ReadNumber(std::string_view& text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || end == text.data() + text.size() || *end != '.') return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

class Replacement {
 public:
  Replacement(const std::string& path, const ReplaceProbe& probe, std::uint32_t instance)
      : path_(path),
        temp_(TemporaryNameFor(path, file_ops::CurrentProcessId(), instance, ++lastSave)),
        probe_(probe) {}

  ReplaceResult Run(std::string_view bytes);

 private:
  // Runs one step; false when it failed or the probe stopped the save.
  template <class Op>
  bool Do(ReplaceStep step, const char* what, const std::string& name, Op op);
  ReplaceResult Failed();

  const std::string& path_;
  const InProgressName temp_;
  const ReplaceProbe& probe_;
  file_ops::File file_;
  bool crashed_ = false;
  std::string error_;
  std::string reason_;
};

template <class Op>
bool Replacement::Do(ReplaceStep step, const char* what, const std::string& name, Op op) {
  const ProbeAction action = probe_ ? probe_(step) : ProbeAction::Continue;
  if (action == ProbeAction::Crash) {
    crashed_ = true;
    error_ = reason_ = "interrupted";
    return false;
  }
  const std::int32_t code = action == ProbeAction::Fail ? file_ops::DiskFullCode() : op();
  if (code == 0) return true;
  reason_ = SystemErrorText(code);
  error_ = std::string(what) + " " + name + ": " + reason_;
  return false;
}

ReplaceResult Replacement::Failed() {
  ReplaceResult result;
  result.Error = error_;
  result.Reason = reason_;
  result.Temporary = temp_.Name();
  file_ops::Close(file_);  // as the system does for a process that died
  if (crashed_) return result;
  file_ops::RemoveIfPresent(temp_.Name());  // the old file was never touched
  return result;
}

ReplaceResult Replacement::Run(std::string_view bytes) {
  ReplaceResult result;
  result.Temporary = temp_.Name();
  result.WasLink = file_ops::IsLink(path_, result.LinkTarget);
  // Leftovers of crashed saves first: their room on the disk is needed.
  RemoveStaleTemporaries(path_);
  const std::string& temp = temp_.Name();
  // Nothing running has this save's name: whatever has it (a leftover of
  // an earlier process with the same id, a planted name) is stale.
  if (!Do(ReplaceStep::RemoveStaleTemporary, "remove", temp, [&] { return file_ops::RemoveIfPresent(temp); }))
    return Failed();
  if (!Do(ReplaceStep::CreateTemporary, "create", temp, [&] { return file_ops::CreateNew(temp, file_); }))
    return Failed();
  for (std::size_t at = 0; at < bytes.size(); at += kReplaceChunk) {
    const std::string_view chunk = bytes.substr(at, kReplaceChunk);
    if (!Do(ReplaceStep::Write, "write", temp, [&] { return file_ops::WriteAll(file_, chunk); })) return Failed();
  }
  if (!Do(ReplaceStep::Flush, "flush", temp, [&] { return file_ops::Flush(file_); })) return Failed();
  if (!Do(ReplaceStep::Close, "close", temp, [&] { return file_ops::Close(file_); })) return Failed();
  if (!Do(ReplaceStep::Rename, "rename to", path_, [&] { return file_ops::RenameOver(temp, path_); }))
    return Failed();
  // The new file is in place; a folder that cannot be synced changes nothing.
  Do(ReplaceStep::SyncFolder, "sync", path_, [&] {
    file_ops::SyncFolderOf(path_);
    return 0;
  });
  result.Ok = !crashed_;
  return result;
}

}  // namespace

std::string TemporaryNameFor(const std::string& path, std::uint32_t pid, std::uint32_t instance, std::uint64_t save) {
  return path + "." + std::to_string(pid) + "." + std::to_string(instance) + "." + std::to_string(save) +
         std::string(kTemporarySuffix);
}

std::string NextTemporaryNameFor(const std::string& path, std::uint32_t instance) {
  return TemporaryNameFor(path, file_ops::CurrentProcessId(), instance, lastSave.load() + 1);
}

bool IsTemporaryNameOf(const std::string& path, std::string_view name, std::uint32_t& pid) {
  const std::string base = BaseNameOf(path) + ".";
  if (name.size() < base.size() + kTemporarySuffix.size() || !name.starts_with(base) ||
      !name.ends_with(kTemporarySuffix))
    return false;
  std::string_view numbers = name.substr(base.size(), name.size() - base.size() - kTemporarySuffix.size() + 1);
  std::uint64_t process = 0, instance = 0, save = 0;
  if (!ReadNumber(numbers, process) || !ReadNumber(numbers, instance) || !ReadNumber(numbers, save)) return false;
  if (!numbers.empty() || process > UINT32_MAX) return false;
  pid = static_cast<std::uint32_t>(process);
  return true;
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = file_ops::FolderOf(path);
  const std::uint32_t self = file_ops::CurrentProcessId();
  int removed = 0;
  for (const std::string& name : file_ops::NamesIn(folder)) {
    std::uint32_t pid = 0;
    if (!IsTemporaryNameOf(path, name, pid)) continue;
    const std::string leftover = folder + name;
    if (pid == self) {
      InProgress().RemoveUnlessWritten(leftover);
    } else if (!file_ops::ProcessRuns(pid)) {
      file_ops::RemoveIfPresent(leftover);
    } else {
      continue;
    }
    if (!file_ops::NameTaken(leftover)) ++removed;
  }
  return removed;
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceProbe& probe,
                          std::uint32_t instance) {
  return Replacement(path, probe, instance).Run(bytes);
}

std::string KeepFileAside(const std::string& path, std::string& error) {
  std::int32_t code = 0;
  for (int n = 0; n < kMaxAsideNames; ++n) {
    const std::string aside = n == 0 ? path + ".bad" : path + "." + std::to_string(n) + ".bad";
    if (file_ops::NameTaken(aside)) continue;
    code = file_ops::RenameAside(path, aside);
    if (code == 0) return aside;
    if (file_ops::NameTaken(aside)) continue;  // taken in the meantime
    break;
  }
  error = code ? SystemErrorText(code) : "no free name";
  return {};
}

}  // namespace qz
