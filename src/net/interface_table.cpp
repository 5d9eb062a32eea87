// SPDX-License-Identifier: GPL-3.0-or-later
// The interface table: capture devices listed once, adapters looked up on every refresh.
#include "net/interface_table.h"

#include <algorithm>
#include <utility>

#include "common/desk.h"

namespace {

constexpr char kDeviceListError[] = "pcap_findalldevs error: Can't get the NIC information";
constexpr char kAdapterTableError[] = "Call to WINAPI GetAdaptersInfo failed.\n";
constexpr char kNoAddress[] = "0.0.0.0";
// The panel of a listed device whose adapter has gone.
constexpr char kNoAdapter[] = " <no adapter>:   ----  Not Ready";

}  // namespace

InterfaceTable::InterfaceTable(MainState& state, Desk& desk, DeviceSource& devices,
                               AdapterSource& adapters)
    : state_(state), desk_(desk), devices_(devices), adapters_(adapters) {}

std::optional<std::vector<std::string>> InterfaceTable::FillInterfaceList() {
  std::optional<std::vector<CaptureDevice>> devices = devices_.Devices();
  if (!devices) {
    desk_.ShowError(kDeviceListError, "Error");
    return std::nullopt;
  }
  // Only devices the kernel knows as network links are interfaces; the capture library's
  // pseudo-devices ("any", nflog, nfqueue, the D-Bus buses, usbmon...) have no adapter entry and
  // could never be ready. Without an adapter table there is nothing to tell them apart by, so
  // every device stays.
  if (std::optional<std::vector<AdapterRecord>> adapters = adapters_.Adapters()) {
    std::erase_if(*devices, [&](const CaptureDevice& device) {
      const std::string key = AdapterKey(device.name);
      return key.empty() || std::none_of(adapters->begin(), adapters->end(),
                                         [&](const AdapterRecord& a) { return a.name == key; });
    });
  }
  // The table grows with the list, so slot n stays item n.
  if (state_.Interfaces.size() < devices->size()) state_.Interfaces.resize(devices->size());
  std::vector<std::string> labels;
  labels.reserve(devices->size());
  for (std::size_t n = 0; n < devices->size(); ++n) {
    CaptureDevice& device = (*devices)[n];
    InterfaceEntry& slot = state_.Interfaces[n];
    slot.IpAddress = device.ipv4;
    slot.Description = device.description.value_or("");
    slot.DeviceName = device.name;
    // A device without description (most Linux NICs) is shown by its name, not as a bare number.
    const std::string& shown = slot.Description.empty() ? slot.DeviceName : slot.Description;
    labels.push_back(std::to_string(n + 1) + ": " + shown);
  }
  return labels;
}

int InterfaceTable::UpdateInterfaceStatus(std::optional<std::size_t> slot, PanelState& panel) {
  std::optional<std::vector<AdapterRecord>> adapters = adapters_.Adapters();
  if (!adapters) {
    // The box runs the event loop, so the next tick may arrive while it is open: mark the streak
    // as reported before showing it.
    if (!adapter_failure_reported_) {
      adapter_failure_reported_ = true;
      desk_.ShowError(kAdapterTableError, "Error");
    }
    return 0;
  }
  adapter_failure_reported_ = false;

  if (!slot || *slot >= state_.Interfaces.size()) return 0;
  InterfaceEntry& entry = state_.Interfaces[*slot];
  const std::string key = AdapterKey(entry.DeviceName);
  if (key.empty()) return 0;

  int ready = 0;
  bool matched = false;
  panel.found = false;
  for (const AdapterRecord& adapter : *adapters) {
    if (adapter.name != key) continue;
    matched = true;
    entry.IpAddress = adapter.ip;
    panel.found = true;
    panel.dhcp = adapter.dhcp;
    panel.link = adapter.link;
    panel.caption = adapter.dhcp ? " <dynamic IP>: " : " <fixed IP>: ";
    if (entry.IpAddress == kNoAddress) {
      panel.caption += "  ----  Not Ready";
      panel.colour = PanelState::Colour::kRed;
      ready = 0;
      state_.DhcpPending = adapter.dhcp ? 1 : 0;
    } else {
      panel.caption += entry.IpAddress;
      panel.colour = PanelState::Colour::kAqua;
      ready = 1;
      state_.DhcpPending = 0;
    }
  }
  if (!matched) {
    // Never leave a previous interface's caption beside this one's greyed buttons.
    panel.caption = kNoAdapter;
    panel.colour = PanelState::Colour::kRed;
  }
  return ready;
}
