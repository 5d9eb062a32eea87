// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux adapter table behind MakeSystemAdapterSource, with what its refreshes cost.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "net/linux/dhcp_clients.h"
#include "net/linux/netlink_table.h"
#include "net/sources.h"

// rtnetlink links and addresses, with the DHCP flag gathered from address lifetimes, running DHCP
// clients and the front end's hint (NetworkManager for the window). The window asks once a second for each tab, so the table is dumped
// again only after the kernel announced a change, and /proc is read at most once per refresh and
// only while some interface's mode is not already shown by a lease. Reads the network namespace
// of the thread that made it.
class LinuxAdapterSource final : public AdapterSource {
 public:
  explicit LinuxAdapterSource(std::unique_ptr<DhcpHint> hint = nullptr) : hint_(std::move(hint)) {}
  std::optional<std::vector<AdapterRecord>> Adapters() override;

  // The work done so far: netlink dumps and /proc scans.
  int dumps() const { return dumps_; }
  int proc_scans() const { return clients_.scans(); }

 private:
  using Clock = std::chrono::steady_clock;

  NetlinkChanges changes_;  // subscribed before the first dump, so no change falls between
  std::optional<std::vector<NetlinkInterface>> links_;
  int dumps_ = 0;
  DhcpClientScanner clients_;
  DhcpClientInterfaces served_;
  std::optional<Clock::time_point> scanned_at_;
  std::unique_ptr<DhcpHint> hint_;
};
