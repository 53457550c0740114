// Instances of one host name in one process share their HDB files: the
// second live one is warned about in its event list and its log, and still
// starts. A name is held from a successful Init until DisposeDriver; a
// failed Init and a start again of the same instance hold nothing extra.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/par_fixture.h"
#include "diag/cp1250.h"
#include "host/driver_handle.h"
#include "host/instance_names.h"
#include "host/lifecycle.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

// The event-list warning is matched after the event is converted from CP1250; the log line is
// found by a plain search of the instance's log.
const std::string kWarning = "Varování: název PUMPS již používá jiná instance ovladače (společné soubory HDB)";
const std::string kLogWarning = "host name PUMPS is held by another live instance of this process";

// One instance as a host drives it, on its own pty as COM<port>.
class HostInstance {
 public:
  // The pty is bound to COM<port> only when it opened.
  HostInstance(const testing::TempDir& dir, int port) : dir_(dir), port_(port) {
    if (pty_.ok()) pty_.BindToPort(port);
  }
  ~HostInstance() { Dispose(); }

  // Each instance gets its own parameter file, whose DRIVER SYSTEM line names its port. The host
  // name travels in the message buffer, copied with room left for its NUL. parFileThere false
  // hands Init a missing file, so the start fails.
  bool Init(const std::string& hostName, bool parFileThere = true) {
    const std::string path = dir_.file("line" + std::to_string(port_) + ".par");
    std::string par = test::With(test::ValidFile(), "DRIVER SYSTEM 1", "DRIVER SYSTEM " + std::to_string(port_));
    testing::WriteFile(path, "{ $DIAGS }\r\n" + par);
    const std::string name = parFileThere ? path : dir_.file("missing.par");
    char message[256] = {};
    hostName.copy(message, sizeof message - 1);
    return InitFromHost(*h, static_cast<std::int32_t>(name.size()), name.c_str(), message, 1);
  }
  void Done() { DoneInstance(*h); }
  // A null handle means the instance is already disposed, so the destructor does nothing after an
  // explicit Dispose; Done always runs before DisposeInstance.
  void Dispose() {
    if (!h) return;
    DoneInstance(*h);
    DisposeInstance(h);
    h = nullptr;
  }
  bool Warned() const {
    const auto events = h->Window->Snapshot().EventList;
    return std::any_of(events.begin(), events.end(), [](const std::string& e) { return Cp1250ToUtf8(e) == kWarning; });
  }

  // Each HostInstance makes its handle when it is constructed.
  DriverHandle* h = MakeDriverInstance();

 private:
  const testing::TempDir& dir_;
  int port_;
  test::PtyPair pty_;
};

class InstanceNames : public ::testing::Test {
 protected:
  std::string Log() const { return testing::ReadFile(dir.file("QZDRK485_PUMPS.LOG")); }
  std::size_t Warnings() const {
    const std::string log = Log();
    std::size_t n = 0;
    // Counts every occurrence of the log warning, which appears once for each warned start.
    for (std::size_t at = log.find(kLogWarning); at != std::string::npos; at = log.find(kLogWarning, at + 1)) ++n;
    return n;
  }

  // dir is declared first so that it exists before root and hdb are built from its path; both put
  // the log and the HDB files in it.
  testing::TempDir dir;
  testing::ScopedEnv root{"QZ_ROOT", dir.path().string()};
  testing::ScopedEnv hdb{"QZ_HDB_DIR", dir.path().string()};
};

TEST_F(InstanceNames, ASecondLiveInstanceOfTheNameIsWarnedAboutAndStarts) {
  // other runs under a different name, which shows that names are counted apart.
  HostInstance first(dir, 1), second(dir, 2), other(dir, 3);
  ASSERT_TRUE(first.Init("PUMPS"));
  EXPECT_FALSE(first.Warned());
  ASSERT_TRUE(other.Init("WELLS"));
  EXPECT_FALSE(other.Warned()) << "another name";
  EXPECT_EQ(Warnings(), 0u);

  ASSERT_TRUE(second.Init("PUMPS")) << "the start goes on";
  EXPECT_EQ(second.h->Running, 1);
  EXPECT_TRUE(second.Warned());
  EXPECT_EQ(Warnings(), 1u) << Log();
  EXPECT_FALSE(first.Warned());
  EXPECT_EQ(InstancesNamed("PUMPS"), 2);
}

TEST_F(InstanceNames, TheNameIsHeldUntilDisposeDriver) {
  {
    HostInstance first(dir, 1);
    ASSERT_TRUE(first.Init("PUMPS"));
    // After Done the name is still held.
    first.Done();
    EXPECT_EQ(InstancesNamed("PUMPS"), 1) << "DisposeDriver still saves its HDB files";
    first.Dispose();
    EXPECT_EQ(InstancesNamed("PUMPS"), 0);
  }
  HostInstance next(dir, 2);
  ASSERT_TRUE(next.Init("PUMPS"));
  EXPECT_FALSE(next.Warned());
}

TEST_F(InstanceNames, AFailedStartHoldsNoName) {
  HostInstance noParFile(dir, 1);
  EXPECT_FALSE(noParFile.Init("PUMPS", false));
  EXPECT_EQ(InstancesNamed("PUMPS"), 0);

  HostInstance noPortInstance(dir, 2);
  // QZ_COM2 names a device that does not exist, so this start fails at the port.
  testing::ScopedEnv noPort("QZ_COM2", dir.file("no-such-port"));
  EXPECT_FALSE(noPortInstance.Init("PUMPS"));
  EXPECT_EQ(InstancesNamed("PUMPS"), 0);

  HostInstance running(dir, 3);
  ASSERT_TRUE(running.Init("PUMPS"));
  EXPECT_FALSE(running.Warned()) << "the failed instances hold nothing";
  EXPECT_EQ(InstancesNamed("PUMPS"), 1);
}

TEST_F(InstanceNames, StartingTheSameInstanceAgainIsNoSecondInstance) {
  HostInstance one(dir, 1);
  ASSERT_TRUE(one.Init("PUMPS"));
  // A second Init of the same handle does not count as another instance.
  ASSERT_TRUE(one.Init("PUMPS"));
  EXPECT_FALSE(one.Warned());
  EXPECT_EQ(InstancesNamed("PUMPS"), 1);
  ASSERT_TRUE(one.Init("WELLS"));
  EXPECT_EQ(InstancesNamed("PUMPS"), 0) << "the old name is let go";
  EXPECT_EQ(InstancesNamed("WELLS"), 1);
  // The failed start again also lets go of WELLS.
  EXPECT_FALSE(one.Init("PUMPS", false));
  EXPECT_EQ(InstancesNamed("WELLS"), 0) << "a failed start again holds nothing";
  EXPECT_EQ(InstancesNamed("PUMPS"), 0);
}

}  // namespace
}  // namespace qz
