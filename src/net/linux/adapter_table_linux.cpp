// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter table on Linux: rtnetlink links and addresses, with the DHCP flag gathered from
// address lifetimes, running DHCP clients and the front end's hint.
#include "net/linux/adapter_table_linux.h"

#include <memory>
#include <string>

namespace {

// Both tabs look up within the same refresh: one /proc scan serves them both.
constexpr auto kScanServes = std::chrono::milliseconds(400);

bool Leased(const NetlinkInterface& link) {
  // Leases carry a lifetime; a fixed address has none.
  for (const NetlinkAddress& address : link.addresses) {
    if (!address.permanent) return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<AdapterRecord>> LinuxAdapterSource::Adapters() {
  const bool changed = changes_.Changed() || !links_;
  if (changed) {
    links_ = ReadNetlinkInterfaces();
    ++dumps_;
  }
  if (!links_) return std::nullopt;

  // A client already known keeps counting while it runs. A new one matters to an interface still
  // waiting for an address; one started for an addressed interface replaces or adds an address,
  // which the kernel announces. A lease shows by itself, so its interface needs no client.
  bool clients_matter = false;
  bool waiting = false;
  for (const NetlinkInterface& link : *links_) {
    clients_matter = clients_matter || !Leased(link);
    waiting = waiting || link.addresses.empty();
  }
  const Clock::time_point now = Clock::now();
  if (clients_matter && (!scanned_at_ || now - *scanned_at_ >= kScanServes)) {
    std::vector<std::string> names;
    names.reserve(links_->size());
    for (const NetlinkInterface& link : *links_) names.push_back(link.name);
    served_ = clients_.Scan(names, changed || waiting);
    scanned_at_ = now;
  }

  std::vector<AdapterRecord> records;
  records.reserve(links_->size());
  for (const NetlinkInterface& link : *links_) {
    AdapterRecord record;
    record.name = link.name;
    record.link = LinkState(link.flags);
    if (!link.addresses.empty()) record.ip = link.addresses.front().ip;
    record.dhcp = Leased(link) || served_.Serves(link.name);
    // Asked last, and only for an interface still waiting for an address: a lease already shows
    // by its lifetime.
    if (!record.dhcp && link.addresses.empty() && hint_) {
      record.dhcp = hint_->UsesDhcp(link.name);
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::unique_ptr<AdapterSource> MakeSystemAdapterSource(std::unique_ptr<DhcpHint> hint) {
  return std::make_unique<LinuxAdapterSource>(std::move(hint));
}
