#pragma once
// The host names of the live driver instances of this process. Instances
// of one name share their HDB files and their default log, so a second one
// is worth a warning; it still runs, as it always has.

#include <string>
#include <string_view>

namespace qz {

// One instance's hold on its name; let go when it is destroyed.
class HeldInstanceName {
 public:
  HeldInstanceName() = default;
  ~HeldInstanceName() { Release(); }
  HeldInstanceName(const HeldInstanceName&) = delete;
  HeldInstanceName& operator=(const HeldInstanceName&) = delete;

  // Lets go of the name held so far, then holds name. Tells whether
  // another live instance holds it too.
  bool Hold(std::string_view name);
  void Release();

 private:
  std::string name_;
  bool held_ = false;
};

// How many live instances hold the name (for tests).
int InstancesNamed(std::string_view name);

}  // namespace qz
