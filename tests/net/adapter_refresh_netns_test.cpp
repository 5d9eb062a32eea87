// SPDX-License-Identifier: GPL-3.0-or-later
// The refresh of the real adapter table, once a second per tab: an unchanged table is not dumped
// again, /proc is listed at most once per refresh and not at all while no interface waits for an
// address, and a change the kernel announces is seen on the next refresh. Root only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "net/linux/adapter_table_linux.h"
#include "netns_fixture.h"
#include "support/root_tests.h"

namespace {

// The local interface's record, or nullopt.
std::optional<AdapterRecord> Local(LinuxAdapterSource& source) {
  const std::optional<std::vector<AdapterRecord>> records = source.Adapters();
  if (!records) return std::nullopt;
  for (const AdapterRecord& record : *records) {
    if (record.name == NetnsPair::kLocal) return record;
  }
  return std::nullopt;
}

class AdapterRefreshNetnsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> blocker = RootTestBlocker({"ip"})) {
      VOR_ROOT_TEST_CANNOT_RUN(*blocker);
    }
    namespaces_ = std::make_unique<NetnsPair>();
    if (!namespaces_->error().empty()) VOR_ROOT_TEST_CANNOT_RUN(namespaces_->error());
  }

  // Runs `body` on a thread inside the local namespace, where the source must be made and used.
  void InLocalNamespace(const std::function<void()>& body) {
    std::thread worker([&] {
      const int fd = open(("/run/netns/" + namespaces_->local()).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const bool entered = setns(fd, CLONE_NEWNET) == 0;
      close(fd);
      ASSERT_TRUE(entered);
      body();
    });
    worker.join();
  }

  bool Ip(std::vector<std::string> words) { return namespaces_->Ip(namespaces_->local(), words); }

  std::unique_ptr<NetnsPair> namespaces_;
};

// Ticks one refresh apart (longer than one refresh's shared /proc listing).
void NextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(450)); }

TEST_F(AdapterRefreshNetnsTest, UnchangedTableIsReadOnceAndChangesAreSeen) {
  ASSERT_TRUE(Ip({"addr", "add", "198.51.100.2/24", "dev", NetnsPair::kLocal}));
  InLocalNamespace([&] {
    LinuxAdapterSource source;
    for (int tick = 0; tick < 3; ++tick) {
      // Both tabs look up in each refresh.
      for (int tab = 0; tab < 2; ++tab) {
        const std::optional<AdapterRecord> record = Local(source);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->ip, "198.51.100.2");
      }
      NextTick();
    }
    EXPECT_EQ(source.dumps(), 1);
    // Every interface holds an address, so only the first refresh looks for DHCP clients.
    EXPECT_EQ(source.proc_scans(), 1);

    ASSERT_TRUE(Ip({"addr", "flush", "dev", NetnsPair::kLocal}));
    ASSERT_TRUE(Ip({"addr", "add", "198.51.100.9/24", "dev", NetnsPair::kLocal}));
    const std::optional<AdapterRecord> record = Local(source);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->ip, "198.51.100.9");
    EXPECT_EQ(source.dumps(), 2);
  });
}

TEST_F(AdapterRefreshNetnsTest, WaitingInterfaceListsProcAtMostOncePerRefresh) {
  InLocalNamespace([&] {
    LinuxAdapterSource source;
    for (int tick = 0; tick < 3; ++tick) {
      const int before = source.proc_scans();
      for (int tab = 0; tab < 2; ++tab) {
        const std::optional<AdapterRecord> record = Local(source);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->ip, "0.0.0.0");
      }
      EXPECT_LE(source.proc_scans() - before, 1);
      NextTick();
    }
    EXPECT_EQ(source.dumps(), 1);
  });
}

TEST_F(AdapterRefreshNetnsTest, ClientStartedLaterIsFoundAndItsEndIsSeen) {
  InLocalNamespace([&] {
    LinuxAdapterSource source;
    std::optional<AdapterRecord> record = Local(source);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->dhcp);
    {
      // `ip netns exec` turns into the client without a new PID: the young process is looked at
      // again until it has become one.
      Child client({"ip", "netns", "exec", namespaces_->local(), "udhcpc", "-f", "-i",
                    NetnsPair::kLocal, "-s", "/bin/true", "-t", "1000", "-T", "1", "-A", "1"});
      for (int tick = 0; tick < 20 && !(record && record->dhcp); ++tick) {
        NextTick();
        record = Local(source);
      }
      ASSERT_TRUE(client.running()) << "udhcpc did not start";
      ASSERT_TRUE(record.has_value());
      EXPECT_TRUE(record->dhcp);
    }
    NextTick();
    record = Local(source);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->dhcp);
  });
}

}  // namespace
