// SPDX-License-Identifier: GPL-3.0-or-later
// The real adapter table (rtnetlink, DHCP clients) read inside network namespaces made for the
// test. Root only; addresses from 198.51.100.0/24; no traffic leaves the namespaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "netns_fixture.h"
#include "support/root_tests.h"

namespace {

// Every test builds a fresh namespace pair, so no address or link state carries over between
// tests. When the `ip` tool is missing, root is lacking or the pair cannot be made, the reason
// goes to VOR_ROOT_TEST_CANNOT_RUN before any test body runs.
class AdapterTableNetnsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> blocker = RootTestBlocker({"ip"})) {
      VOR_ROOT_TEST_CANNOT_RUN(*blocker);
    }
    namespaces_ = std::make_unique<NetnsPair>();
    if (!namespaces_->error().empty()) VOR_ROOT_TEST_CANNOT_RUN(namespaces_->error());
  }

  bool AddLocalAddress(std::vector<std::string> extra = {}) {
    std::vector<std::string> words = {"addr", "add", "198.51.100.2/24", "dev", NetnsPair::kLocal};
    words.insert(words.end(), extra.begin(), extra.end());
    return namespaces_->Ip(namespaces_->local(), words);
  }

  // Looks up until `done` holds, for at most `seconds`; the last lookup.
  template <typename Done>
  Lookup LookUpUntil(Done done, int seconds) {
    // The first lookup happens before any check. Whether or not `done` ever holds, the last lookup
    // is returned, so callers assert on its fields rather than on a timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Lookup lookup = LookUpIn(namespaces_->local());
    // Polls every 200 ms, so a 10-second bound allows about fifty lookups after the first.
    while (!done(lookup) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      lookup = LookUpIn(namespaces_->local());
    }
    return lookup;
  }

  std::unique_ptr<NetnsPair> namespaces_;
};

struct AddressCase {
  const char* what;
  std::vector<std::string> address;  // `ip addr add` words after the device; none: no address
  bool dhcp;
  std::string ip;
  // The value the lookup's `ready` is expected to hold: 1 when the interface has an address, 0
  // when it has none.
  int ready;
  std::string caption;
};

TEST_F(AdapterTableNetnsTest, AddressLifetimeDecidesTheMode) {
  const AddressCase cases[] = {
      {"permanent address", {""}, false, "198.51.100.2", 1, " <fixed IP>: 198.51.100.2"},
      {"leased address",
       {"valid_lft", "300", "preferred_lft", "300"},
       true,
       "198.51.100.2",
       1,
       " <dynamic IP>: 198.51.100.2"},
      {"no address", {}, false, "0.0.0.0", 0, " <fixed IP>:   ----  Not Ready"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Flushing first makes each case start from an interface without addresses, whatever the
    // previous case left.
    ASSERT_TRUE(namespaces_->Ip(namespaces_->local(), {"addr", "flush", "dev", NetnsPair::kLocal}));
    if (!c.address.empty()) {
      std::vector<std::string> extra = c.address;
      // Turns the {""} marker into an empty word list, so the address is added as permanent.
      if (extra.front().empty()) extra.clear();
      ASSERT_TRUE(AddLocalAddress(extra));
    }
    const Lookup lookup = LookUpIn(namespaces_->local());
    ASSERT_TRUE(lookup.table_read);
    ASSERT_TRUE(lookup.record.has_value());
    EXPECT_EQ(lookup.record->dhcp, c.dhcp);
    EXPECT_EQ(lookup.record->ip, c.ip);
    EXPECT_EQ(lookup.ready, c.ready);
    EXPECT_EQ(lookup.panel.caption, c.caption);
    // No case here is both dynamic and without an address, so none leaves a DHCP wait pending.
    EXPECT_EQ(lookup.dhcp_pending, 0);
  }
}

// The link state as `interfaces` shows it: a veth has its carrier while its peer is up.
TEST_F(AdapterTableNetnsTest, LinkStateFollowsTheFlags) {
  struct Case {
    const char* what;
    const char* local;
    const char* peer;
    std::string link;
  };
  // The cases run in order on the same pair. Each sets both ends, so none depends on the state the
  // previous case left.
  const Case cases[] = {
      {"both ends up", "up", "up", "up"},
      {"peer down", "up", "down", "no carrier"},
      {"set down", "down", "up", "down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The peer end is set before the local end, so the local end's carrier already reflects the
    // peer when the lookup runs.
    ASSERT_TRUE(
        namespaces_->Ip(namespaces_->peer(), {"link", "set", "dev", NetnsPair::kPeer, c.peer}));
    ASSERT_TRUE(
        namespaces_->Ip(namespaces_->local(), {"link", "set", "dev", NetnsPair::kLocal, c.local}));
    const Lookup lookup = LookUpIn(namespaces_->local());
    ASSERT_TRUE(lookup.record.has_value());
    EXPECT_EQ(lookup.record->link, c.link);
    EXPECT_EQ(lookup.panel.link, c.link);
  }
}

TEST_F(AdapterTableNetnsTest, FirstAddressOfTheDumpIsShown) {
  ASSERT_TRUE(AddLocalAddress());
  // A second address on the same device; the record must still show the one added first.
  ASSERT_TRUE(namespaces_->Ip(namespaces_->local(),
                              {"addr", "add", "198.51.100.3/24", "dev", NetnsPair::kLocal}));
  const Lookup lookup = LookUpIn(namespaces_->local());
  ASSERT_TRUE(lookup.record.has_value());
  EXPECT_EQ(lookup.record->ip, "198.51.100.2");
}

TEST_F(AdapterTableNetnsTest, WaitingDhcpClientIsPendingUntilTheServerAnswers) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The client's own script would rewrite the host's resolver settings; this one only sets the
  // leased address inside the namespace.
  const std::string script = dir.path() + "/lease.sh";
  {
    // The script handles only the `bound` and `renew` events. It replaces the interface's
    // addresses with the leased one, and uses prefix 24 when `mask` is unset or empty.
    std::ofstream out(script);
    out << "#!/bin/sh\n"
           "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
           "case \"$1\" in\n"
           "  bound|renew) ip addr flush dev \"$interface\"\n"
           "               ip addr add \"$ip/${mask:-24}\" dev \"$interface\" ;;\n"
           "esac\n";
  }
  // The client runs the script as a program, so it must be executable.
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);

  // -f keeps udhcpc in the foreground, so the Child holds the client process itself. -t 1000 with
  // -T 1 keeps it sending discovers about once a second for the whole test, and -A 1 shortens its
  // pause after a failed round.
  Child client({"ip", "netns", "exec", namespaces_->local(), "udhcpc", "-f", "-i",
                NetnsPair::kLocal, "-s", script, "-t", "1000", "-T", "1", "-A", "1"});
  // Waits up to 10 s for the client to be recognised, shown by the record turning dynamic while no
  // server answers yet.
  Lookup lookup = LookUpUntil([](const Lookup& l) { return l.record && l.record->dhcp; }, 10);
  ASSERT_TRUE(client.running()) << "udhcpc did not start";
  EXPECT_EQ(lookup.ready, 0);
  EXPECT_EQ(lookup.panel.caption, " <dynamic IP>:   ----  Not Ready");
  EXPECT_EQ(lookup.panel.colour, PanelState::Colour::kRed);
  EXPECT_EQ(lookup.dhcp_pending, 1);

  ASSERT_TRUE(namespaces_->Ip(namespaces_->peer(),
                              {"addr", "add", "198.51.100.1/24", "dev", NetnsPair::kPeer}));
  // --port=0 turns off DNS and --conf-file=/dev/null ignores the host's configuration. The lease
  // and pid files go to the temporary directory, so no host file is written.
  Child server({"ip", "netns", "exec", namespaces_->peer(), "dnsmasq", "--keep-in-foreground",
                "--conf-file=/dev/null", "--port=0", "--no-hosts", "--no-resolv", "--user=root",
                std::string("--interface=") + NetnsPair::kPeer, "--bind-interfaces",
                "--dhcp-range=198.51.100.50,198.51.100.99,255.255.255.0,10m",
                "--dhcp-leasefile=" + dir.path() + "/leases", "--pid-file=" + dir.path() + "/pid"});
  // A lookup reads the table twice (the record, then the window's table); the lease may land
  // between the two, so wait until both have seen it.
  lookup = LookUpUntil(
      [](const Lookup& l) { return l.ready == 1 && l.record && l.record->ip != "0.0.0.0"; }, 20);
  ASSERT_TRUE(server.running()) << "dnsmasq ended early";
  ASSERT_TRUE(lookup.record.has_value());
  EXPECT_TRUE(lookup.record->dhcp);
  // rfind with position 0 checks for the prefix only, since the leased address can be any address
  // in the range.
  EXPECT_EQ(lookup.record->ip.rfind("198.51.100.", 0), 0u) << lookup.record->ip;
  EXPECT_EQ(lookup.ready, 1);
  EXPECT_EQ(lookup.panel.caption, " <dynamic IP>: " + lookup.record->ip);
  EXPECT_EQ(lookup.panel.colour, PanelState::Colour::kAqua);
  EXPECT_EQ(lookup.dhcp_pending, 0);
}

}  // namespace
