#include "host/instance_names.h"

#include <map>
#include <mutex>

#include "diag/sync.h"

namespace qz {

namespace {

// Windows does not tell the case of file names apart, so neither do the
// names whose files would be shared there.
std::string Key(std::string_view name) {
  std::string key(name);
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
#endif
  return key;
}

class Registry {
 public:
  // The holders of the name before this one.
  int Enter(const std::string& key) {
    std::lock_guard guard(lock_);
    return holders_[key]++;
  }
  void Leave(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto it = holders_.find(key);
    if (it != holders_.end() && --it->second <= 0) holders_.erase(it);
  }
  int Count(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto it = holders_.find(key);
    return it == holders_.end() ? 0 : it->second;
  }

 private:
  Mutex lock_;
  std::map<std::string, int> holders_;
};

// At namespace scope, not a function's static: a guarded static belongs to
// the runtime's thread layer, which a DLL cannot give back when unloaded.
Registry gNames;

Registry& Names() { return gNames; }

}  // namespace

bool HeldInstanceName::Hold(std::string_view name) {
  Release();
  name_ = Key(name);
  held_ = true;
  return Names().Enter(name_) > 0;
}

void HeldInstanceName::Release() {
  if (!held_) return;
  held_ = false;
  Names().Leave(name_);
}

int InstancesNamed(std::string_view name) { return Names().Count(Key(name)); }

}  // namespace qz
