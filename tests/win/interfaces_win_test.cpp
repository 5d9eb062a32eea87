// SPDX-License-Identifier: GPL-3.0-or-later
// The interface backend under Windows: wpcap.dll's device list, the adapter table, and the two
// joined by the "\Device\NPF_{GUID}" rule into ready interfaces. Run against Wine's wpcap.dll and
// adapter table, which mirror this machine's interfaces; a second CTest entry runs the program with
// wpcap.dll disabled (VOR_EXPECT_NO_WPCAP=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/main_state.h"
#include "net/interface_table.h"
#include "net/sources.h"
#include "support/recorder_desk.h"

namespace {

bool WpcapDisabled() {
  const char* value = std::getenv("VOR_EXPECT_NO_WPCAP");
  return value != nullptr && std::string(value) == "1";
}

class InterfacesWin : public testing::Test {
 protected:
  void SetUp() override {
    if (WpcapDisabled()) GTEST_SKIP() << "wpcap.dll is disabled in this run";
  }
  std::unique_ptr<DeviceSource> devices_ = MakeCaptureDeviceSource();
  std::unique_ptr<AdapterSource> adapters_ = MakeSystemAdapterSource();
};

TEST_F(InterfacesWin, EveryDeviceIsNamedAfterAnAdapter) {
  std::optional<std::vector<CaptureDevice>> devices = devices_->Devices();
  ASSERT_TRUE(devices.has_value()) << "wpcap.dll missing or pcap_findalldevs failed";
  ASSERT_FALSE(devices->empty());
  std::optional<std::vector<AdapterRecord>> adapters = adapters_->Adapters();
  ASSERT_TRUE(adapters.has_value());
  for (const CaptureDevice& device : *devices) {
    EXPECT_TRUE(device.name.starts_with("\\Device\\NPF_{")) << device.name;
    const std::string key = AdapterKey(device.name);
    EXPECT_TRUE(key.starts_with("{") && key.ends_with("}")) << device.name;
    EXPECT_TRUE(std::any_of(adapters->begin(), adapters->end(),
                            [&](const AdapterRecord& a) { return a.name == key; }))
        << device.name << " matches no adapter";
  }
  for (const AdapterRecord& adapter : *adapters) {
    // Dotted IPv4 text, "0.0.0.0" without an address.
    EXPECT_EQ(std::count(adapter.ip.begin(), adapter.ip.end(), '.'), 3) << adapter.ip;
  }
}

// The loopback adapter is listed with its address, so its device becomes ready; an adapter without
// an IPv4 address is "Not Ready".
TEST_F(InterfacesWin, TableJoinsDevicesWithTheAdapterTable) {
  MainState state;
  RecorderDesk desk;
  InterfaceTable table(state, desk, *devices_, *adapters_);
  const std::vector<std::string> labels =
      table.FillInterfaceList().value_or(std::vector<std::string>{});
  ASSERT_FALSE(labels.empty());
  EXPECT_TRUE(labels[0].starts_with("1: "));
  bool loopback_seen = false;
  for (std::size_t slot = 0; slot < labels.size(); ++slot) {
    PanelState panel;
    const int ready = table.UpdateInterfaceStatus(slot, panel);
    const std::string& ip = state.Interfaces[slot].IpAddress;
    if (ip == "127.0.0.1") {
      loopback_seen = true;
      EXPECT_EQ(ready, 1);
      EXPECT_EQ(panel.caption, " <fixed IP>: 127.0.0.1");
      EXPECT_EQ(panel.colour, PanelState::Colour::kAqua);
    } else if (ip == "0.0.0.0") {
      EXPECT_EQ(ready, 0);
      EXPECT_TRUE(panel.caption.ends_with("  ----  Not Ready")) << panel.caption;
      EXPECT_EQ(panel.colour, PanelState::Colour::kRed);
    } else {
      EXPECT_EQ(ready, 1) << state.Interfaces[slot].DeviceName << " " << ip;
    }
  }
  EXPECT_TRUE(loopback_seen);
  EXPECT_TRUE(desk.boxes.empty());
}

// Without a capture library the program still starts and says why the lists are empty.
TEST(InterfacesWinWithoutWpcap, DeviceListFailsWithItsBox) {
  if (!WpcapDisabled()) GTEST_SKIP() << "only with wpcap.dll disabled";
  std::unique_ptr<DeviceSource> devices = MakeCaptureDeviceSource();
  EXPECT_FALSE(devices->Devices().has_value());
  MainState state;
  RecorderDesk desk;
  std::unique_ptr<AdapterSource> adapters = MakeSystemAdapterSource();
  InterfaceTable table(state, desk, *devices, *adapters);
  EXPECT_EQ(table.FillInterfaceList(), std::nullopt);
  EXPECT_EQ(desk.boxes, (std::vector<RecordedBox>{
                            ErrorBox("pcap_findalldevs error: Can't get the NIC information")}));
}

}  // namespace
