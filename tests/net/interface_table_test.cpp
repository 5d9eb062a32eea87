// SPDX-License-Identifier: GPL-3.0-or-later
// The interface table against fake device and adapter sources and a recording desk.
#include "net/interface_table.h"

#include <gtest/gtest.h>

#include "support/fake_sources.h"
#include "support/recorder_desk.h"

namespace {

// The exact boxes the table is expected to show, compared against what the recording desk
// captured.
const RecordedBox kDeviceListBox =
    ErrorBox("pcap_findalldevs error: Can't get the NIC information");
const RecordedBox kAdapterTableBox = ErrorBox("Call to WINAPI GetAdaptersInfo failed.\n");

// `table` is declared last because it holds the four members above it, which must already be
// constructed when it is.
class InterfaceTableTest : public testing::Test {
 protected:
  // Lists `names` as devices without description, each with an adapter (so that all are listed),
  // and fills the table from them.
  void ListDevices(const std::vector<std::string>& names) {
    // emplace() replaces any earlier list with an engaged, empty one. A second call therefore
    // starts over instead of appending.
    devices.list.emplace();
    adapters.table.emplace();
    for (const std::string& name : names) {
      devices.list->push_back({name, std::nullopt, ""});
      adapters.table->push_back({name, false, "0.0.0.0"});
    }
    table.FillInterfaceList();
  }

  MainState state;
  RecorderDesk desk;
  FakeDevices devices;
  FakeAdapters adapters;
  InterfaceTable table{state, desk, devices, adapters};
};

TEST_F(InterfaceTableTest, LabelsNumberFromOneAndFallBackToTheDeviceName) {
  // Slot 4 is preloaded to show that slots past the listed devices are not touched by a fill.
  state.Interfaces[4] = {"old description", "old0", "10.9.9.9"};
  // Three descriptions: none, non-empty and empty. Labels use the description when it is non-empty
  // and the device name otherwise, so nflog's empty description gives "3: nflog". The IP comes
  // from the device list, not the adapter table.
  devices.list = std::vector<CaptureDevice>{
      {"eth0", std::nullopt, "192.0.2.7"},
      {"wlan0", std::string("Wireless adapter"), ""},
      {"nflog", std::string(""), ""},
  };
  adapters.table = std::vector<AdapterRecord>{
      {"eth0", false, "0.0.0.0"}, {"wlan0", false, "0.0.0.0"}, {"nflog", false, "0.0.0.0"}};

  EXPECT_EQ(table.FillInterfaceList(),
            (std::vector<std::string>{"1: eth0", "2: Wireless adapter", "3: nflog"}));
  EXPECT_EQ(state.Interfaces[0].DeviceName, "eth0");
  // A missing description is stored as an empty string.
  EXPECT_EQ(state.Interfaces[0].Description, "");
  EXPECT_EQ(state.Interfaces[0].IpAddress, "192.0.2.7");
  EXPECT_EQ(state.Interfaces[1].Description, "Wireless adapter");
  EXPECT_EQ(state.Interfaces[1].IpAddress, "");
  // Slots past the last device keep what they held.
  EXPECT_EQ(state.Interfaces[4].DeviceName, "old0");
  EXPECT_EQ(state.Interfaces[4].IpAddress, "10.9.9.9");
  // Three devices leave the table at its fixed slot count.
  EXPECT_EQ(state.Interfaces.size(), kInterfaceSlots);
  EXPECT_TRUE(desk.boxes.empty());
}

TEST_F(InterfaceTableTest, SecondFillRewritesFromSlotZeroAndKeepsTheRest) {
  ListDevices({"a0", "a1", "a2"});
  // The second fill has two devices. Slots 0 and 1 are overwritten and slot 2 still holds a2 from
  // the first fill.
  ListDevices({"b0", "b1"});
  EXPECT_EQ(state.Interfaces[0].DeviceName, "b0");
  EXPECT_EQ(state.Interfaces[1].DeviceName, "b1");
  EXPECT_EQ(state.Interfaces[2].DeviceName, "a2");
}

TEST_F(InterfaceTableTest, MoreThanTenDevicesGrowTheTableAlignedWithTheLabels) {
  devices.list.emplace();
  adapters.table.emplace();
  // Thirteen devices exceed the fixed slots, so the table must grow to 13 while label i+1 still
  // names slot i.
  for (int i = 0; i < 13; ++i) {
    devices.list->push_back({"dev" + std::to_string(i), std::nullopt, ""});
    adapters.table->push_back({"dev" + std::to_string(i), false, "0.0.0.0"});
  }
  // Only the last adapter has an address, so slot 12 must resolve to it past the original slot
  // count.
  adapters.table->back().ip = "198.51.100.12";

  const std::vector<std::string> labels =
      table.FillInterfaceList().value_or(std::vector<std::string>{});

  ASSERT_EQ(labels.size(), 13u);
  ASSERT_EQ(state.Interfaces.size(), 13u);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i], std::to_string(i + 1) + ": " + state.Interfaces[i].DeviceName);
  }
  PanelState panel;
  // A ready lookup returns 1 and copies the adapter's IP into the slot.
  EXPECT_EQ(table.UpdateInterfaceStatus(12, panel), 1);
  EXPECT_EQ(panel.caption, " <fixed IP>: 198.51.100.12");
  EXPECT_EQ(state.Interfaces[12].IpAddress, "198.51.100.12");
}

TEST_F(InterfaceTableTest, OnlyDevicesWithAnAdapterAreListedNumberedFromOne) {
  // What libpcap lists on a Linux PC, pseudo-devices included.
  devices.list.emplace();
  for (const char* name : {"any", "enp3s0", "nflog", "nfqueue", "dbus-system", "dbus-session", "lo",
                           "bluetooth-monitor", "usbmon0", "usbmon1", "wlp2s0"}) {
    devices.list->push_back({name, std::nullopt, ""});
  }
  // Devices without a record (any, nflog, usbmon0 and the others) are dropped. docker0 has a
  // record but no device, so it is not listed either. The listed order follows the device list, so
  // lo becomes slot 1 although it is first in the adapter table.
  adapters.table = std::vector<AdapterRecord>{{"lo", false, "127.0.0.1"},
                                              {"enp3s0", true, "0.0.0.0"},
                                              {"wlp2s0", true, "192.0.2.4"},
                                              {"docker0", false, "172.17.0.1"}};

  EXPECT_EQ(table.FillInterfaceList(),
            (std::vector<std::string>{"1: enp3s0", "2: lo", "3: wlp2s0"}));
  EXPECT_EQ(state.Interfaces[1].DeviceName, "lo");
  PanelState panel;
  // Slot 2 is wlp2s0, a dynamic adapter with an address, so it is ready with a dynamic caption.
  EXPECT_EQ(table.UpdateInterfaceStatus(2, panel), 1);
  EXPECT_EQ(panel.caption, " <dynamic IP>: 192.0.2.4");

  // An adapter table that cannot be read tells nothing apart: every device stays listed, and no
  // box shows here (the refresh reports the failure).
  adapters.table = std::nullopt;
  // With no adapter table, all eleven devices are listed.
  EXPECT_EQ(table.FillInterfaceList().value_or(std::vector<std::string>{}).size(),
            devices.list->size());
  EXPECT_TRUE(desk.boxes.empty());
}

TEST_F(InterfaceTableTest, DeviceListFailureShowsTheBoxAndLeavesTheTableAlone) {
  ListDevices({"eth0", "eth1"});
  // Copy of the slots to check that a failed fill leaves them unchanged.
  const std::vector<InterfaceEntry> before = state.Interfaces;
  devices.list = std::nullopt;

  // A failure, not a PC without interfaces.
  EXPECT_EQ(table.FillInterfaceList(), std::nullopt);

  EXPECT_EQ(desk.boxes, std::vector<RecordedBox>{kDeviceListBox});
  ASSERT_EQ(state.Interfaces.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(state.Interfaces[i].DeviceName, before[i].DeviceName);
    EXPECT_EQ(state.Interfaces[i].IpAddress, before[i].IpAddress);
  }
}

struct PanelCase {
  bool dhcp;
  std::string ip;
  std::string caption;
  PanelState::Colour colour;
  int ready;
  // The DhcpPending value expected after the lookup.
  std::uint8_t pending;
};

class PanelStateTest : public InterfaceTableTest, public testing::WithParamInterface<PanelCase> {};

TEST_P(PanelStateTest, AdapterDecidesCaptionColourReadinessAndDhcpFlag) {
  const PanelCase& c = GetParam();
  ListDevices({"eth0"});
  // lo comes before eth0, so the match has to go by name, not by position.
  adapters.table = std::vector<AdapterRecord>{{"lo", false, "127.0.0.1"}, {"eth0", c.dhcp, c.ip}};
  // Start from the opposite flag so that a missing write shows.
  state.DhcpPending = c.pending ? 0 : 1;
  PanelState panel;

  EXPECT_EQ(table.UpdateInterfaceStatus(0, panel), c.ready);
  EXPECT_EQ(panel.caption, c.caption);
  EXPECT_EQ(panel.colour, c.colour);
  EXPECT_EQ(state.DhcpPending, c.pending);
  EXPECT_EQ(state.Interfaces[0].IpAddress, c.ip);
}

INSTANTIATE_TEST_SUITE_P(
    FourStates, PanelStateTest,
    testing::Values(PanelCase{true, "0.0.0.0", " <dynamic IP>:   ----  Not Ready",
                              PanelState::Colour::kRed, 0, 1},
                    PanelCase{true, "198.51.100.7", " <dynamic IP>: 198.51.100.7",
                              PanelState::Colour::kAqua, 1, 0},
                    PanelCase{false, "0.0.0.0", " <fixed IP>:   ----  Not Ready",
                              PanelState::Colour::kRed, 0, 0},
                    PanelCase{false, "198.51.100.8", " <fixed IP>: 198.51.100.8",
                              PanelState::Colour::kAqua, 1, 0}));

TEST_F(InterfaceTableTest, EveryMatchingRecordIsWalkedAndTheLastDecides) {
  ListDevices({"eth0"});
  // Both records match eth0. The later one (dynamic, no address) overrides the earlier fixed .9,
  // giving not ready and pending 1.
  adapters.table =
      std::vector<AdapterRecord>{{"eth0", false, "198.51.100.9"}, {"eth0", true, "0.0.0.0"}};
  PanelState panel;
  EXPECT_EQ(table.UpdateInterfaceStatus(0, panel), 0);
  EXPECT_EQ(panel.caption, " <dynamic IP>:   ----  Not Ready");
  EXPECT_EQ(state.DhcpPending, 1);
}

TEST_F(InterfaceTableTest, DeviceWhoseAdapterWentShowsNotReadyAndKeepsSlotAndDhcpFlag) {
  ListDevices({"eth0", "usb0", "eth1"});
  // A stale IP in slot 1, which a lookup without an adapter must leave as it is.
  state.Interfaces[1].IpAddress = "192.0.2.1";
  // The USB adapter has been pulled since the list was filled.
  adapters.table =
      std::vector<AdapterRecord>{{"eth0", true, "0.0.0.0"}, {"eth1", false, "198.51.100.3"}};
  PanelState upgrade_panel;
  // The diagnostic panel starts aqua with another interface's address, so the test can check that
  // it is overwritten.
  PanelState diag_panel{" <fixed IP>: 198.51.100.3", PanelState::Colour::kAqua};

  // The upgrade tab's DHCP interface waits for its lease...
  EXPECT_EQ(table.UpdateInterfaceStatus(0, upgrade_panel), 0);
  EXPECT_EQ(state.DhcpPending, 1);
  // ...and the diagnostic tab's device has no adapter: its panel says not ready instead of the
  // previous interface's address; its slot and the shared flag stay.
  EXPECT_EQ(table.UpdateInterfaceStatus(1, diag_panel), 0);
  // A slot whose device has no record gets its own caption rather than the fixed or dynamic one.
  EXPECT_EQ(diag_panel.caption, " <no adapter>:   ----  Not Ready");
  EXPECT_EQ(diag_panel.colour, PanelState::Colour::kRed);
  EXPECT_EQ(state.Interfaces[1].IpAddress, "192.0.2.1");
  EXPECT_EQ(state.DhcpPending, 1);
  // A ready interface on either tab clears the shared flag.
  EXPECT_EQ(table.UpdateInterfaceStatus(2, diag_panel), 1);
  EXPECT_EQ(state.DhcpPending, 0);
}

TEST_F(InterfaceTableTest, NoSelectionOrASlotPastTheTableMatchesNothing) {
  ListDevices({"eth0"});
  adapters.table =
      std::vector<AdapterRecord>{{"eth0", true, "0.0.0.0"}, {"", false, "198.51.100.4"}};
  state.DhcpPending = 0;
  for (std::optional<std::size_t> slot :
       {std::optional<std::size_t>{}, std::optional<std::size_t>{99}}) {
    PanelState panel{"kept", PanelState::Colour::kAqua};
    // No selection and slot 99, past the one-device table, both return 0. They change neither the
    // panel nor the flag.
    EXPECT_EQ(table.UpdateInterfaceStatus(slot, panel), 0);
    EXPECT_EQ(panel.caption, "kept");
    EXPECT_EQ(panel.colour, PanelState::Colour::kAqua);
    EXPECT_EQ(state.DhcpPending, 0);
  }
  // An empty slot has no key, so it does not match an adapter without name either.
  PanelState panel;
  EXPECT_EQ(table.UpdateInterfaceStatus(5, panel), 0);
  // The panel's caption stays at its default empty value.
  EXPECT_EQ(panel.caption, "");
  EXPECT_EQ(state.Interfaces[5].IpAddress, "");
}

TEST_F(InterfaceTableTest, AdapterTableFailureIsReportedOncePerStreak) {
  ListDevices({"eth0"});
  state.Interfaces[0].IpAddress = "198.51.100.5";
  state.DhcpPending = 1;
  PanelState panel{" <fixed IP>: 198.51.100.5", PanelState::Colour::kAqua};
  adapters.table = std::nullopt;
  // A timer tick that arrives while the box is open looks up again.
  desk.on_box = [&](const RecordedBox&) { EXPECT_EQ(table.UpdateInterfaceStatus(0, panel), 0); };

  // Three failing ticks, plus one nested lookup for each box shown, yield a single box. Panel,
  // slot IP and flag keep their earlier values.
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(table.UpdateInterfaceStatus(0, panel), 0);
  EXPECT_EQ(desk.boxes, std::vector<RecordedBox>{kAdapterTableBox});
  EXPECT_EQ(panel.caption, " <fixed IP>: 198.51.100.5");
  EXPECT_EQ(panel.colour, PanelState::Colour::kAqua);
  EXPECT_EQ(state.Interfaces[0].IpAddress, "198.51.100.5");
  EXPECT_EQ(state.DhcpPending, 1);

  // Even a lookup that matches nothing ends the streak.
  adapters.table = std::vector<AdapterRecord>{};
  // A successful read ends the streak, even of an empty table with no selection. The next failure
  // then shows the box again and the one after it does not, making two boxes in all.
  EXPECT_EQ(table.UpdateInterfaceStatus(std::nullopt, panel), 0);
  adapters.table = std::nullopt;
  EXPECT_EQ(table.UpdateInterfaceStatus(0, panel), 0);
  EXPECT_EQ(table.UpdateInterfaceStatus(0, panel), 0);
  EXPECT_EQ(desk.boxes, (std::vector<RecordedBox>{kAdapterTableBox, kAdapterTableBox}));
}

struct KeyCase {
  std::string device;
  std::string key;
};

TEST(AdapterKeyTest, NpfRuleTakesTheFirstWordAfterThePrefix) {
  // The key is the first word after the exact, case-sensitive prefix `\Device\NPF_`. Leading
  // spaces are skipped and the word ends at the next space. With no word, no underscore, a
  // different case or another name, the key is empty.
  const KeyCase cases[] = {
      {"\\Device\\NPF_{4D36E972-E325}", "{4D36E972-E325}"},
      {"\\Device\\NPF_  {ABC} trailing", "{ABC}"},
      {"\\Device\\NPF_", ""},
      {"\\Device\\NPF_   ", ""},
      {"\\Device\\NPF", ""},
      {"\\device\\npf_{ABC}", ""},
      {"eth0", ""},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(NpfAdapterKey(c.device), c.key) << c.device;
}

TEST(AdapterKeyTest, ElsewhereTheDeviceNameIsTheKey) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows uses the NPF rule";
#else
  // Off Windows, every name is its own key, including one shaped like an NPF device.
  for (const char* name : {"eth0", "any", "nflog", "\\Device\\NPF_{X}"}) {
    EXPECT_EQ(AdapterKey(name), name);
  }
#endif
}

}  // namespace
