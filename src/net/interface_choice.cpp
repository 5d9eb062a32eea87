// SPDX-License-Identifier: GPL-3.0-or-later
// Interface choice by name or list number, the not-ready reason, and the operation's address.
#include "net/interface_choice.h"

#include <algorithm>
#include <charconv>

#include "common/desk.h"

std::optional<std::size_t> FindInterfaceSlot(const MainState& state, std::size_t listed,
                                             std::string_view name_or_index) {
  // The search is limited to both `listed` and the real table size, so a large `listed` cannot
  // reach past the table.
  const std::size_t count = std::min(listed, state.Interfaces.size());
  if (name_or_index.empty()) return std::nullopt;
  // A name match is tried first, so a device literally named "2" is found by name, not as the
  // second item.
  for (std::size_t slot = 0; slot < count; ++slot) {
    if (state.Interfaces[slot].DeviceName == name_or_index) return slot;
  }
  std::size_t number = 0;
  const char* end = name_or_index.data() + name_or_index.size();
  const auto [stop, error] = std::from_chars(name_or_index.data(), end, number);
  // The whole text must be a number from 1 to count. With three items, "1" gives slot 0, while
  // "0", "4", "2x" and " 2" give nullopt.
  if (error != std::errc() || stop != end || number < 1 || number > count) return std::nullopt;
  return number - 1;
}

std::string NotReadyReason(const PanelState& panel) {
  if (!panel.found) return "not in the system's adapter table";
  if (panel.dhcp) return "no IPv4 address yet (DHCP pending)";
  return "no IPv4 address";
}

bool TakeInterfaceIp(MainState& state, Desk& desk, std::optional<std::size_t> selected) {
  // Cleared first, so any failure leaves InterfaceIp empty.
  state.InterfaceIp.clear();
  // A selection past the table is treated like no selection.
  if (selected && *selected < state.Interfaces.size()) {
    state.InterfaceIp = state.Interfaces[*selected].IpAddress;
  }
  if (state.InterfaceIp.empty()) {
    desk.ShowError("Can't get the Interface IP", "Error");
    return false;
  }
  return true;
}
